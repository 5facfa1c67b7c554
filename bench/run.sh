#!/usr/bin/env bash
# Times the program as users build it (a plain Release build, in build/bench) on typical
# documents and on large ones, and prints a table that it keeps in bench/results/table.md.
#
#   bench/run.sh                          build, make the corpus if it is missing or stale, measure
#   BASE=/tmp/vbase bench/run.sh          the same, and another build timed beside it
#
# Typical documents come first: the sample card (samples/card.pdf) and gs-text-10.pdf, ten
# pages of a letter's amount of text each (bench/make_corpus writes the PostScript, ps2pdf makes
# the PDF), timed together with /bin/true: runs of a few milliseconds, where starting the
# program is most of the time, so their rows give the median and its ratio to /bin/true's.
# The large files follow (bench/make_corpus writes them with the test PDF builder; ps2pdf makes
# gs-text-1000.pdf, of a real producer's form). Every file is timed with the program, with two
# other text extractors (pdftotext -raw, mutool draw -F txt) and with the inflate floor: a
# program that only maps the file and inflates, once, with zlib, the streams the extraction
# decodes, timed as a whole process as the others are (bench/inflate_run; bench/inflate_floor
# lists the streams and also times the zlib calls alone, in-process). The tables, one for the
# typical documents and one for the large files, give medians, the ratios pdftotext/v,
# mutool/v and v/floor, the time per page of the large files and peak memory against its
# budget (file size + decoded bytes held at once + 32 MiB).
#
# BASE names another build of the program (a binary) to compare with: it is timed on every file
# in the same rounds as the program, right next to it, and gets its own columns (its median and
# base/v). Its standard output, standard error and exit code on each file are compared with
# the program's (cmp), and the notes under the table say whether they are identical. Both are
# timed from copies made in build/bench/timed (see below why).
#
# The machine's speed drifts over a few seconds (a shared host), so the commands are timed in
# ROUNDS rounds, and each round in SLICES passes that go over all the commands of a file (for
# the typical documents, over all of theirs and /bin/true), forwards and backwards in turn; a
# command's runs of a round are shared out over the passes. The program and BASE therefore
# alternate many times within every round, each half of the time the one that runs first, and
# each median is taken over the runs of all rounds: every command is timed across the same
# stretch of time. The order of the timings is kept in bench/results/json/schedule.txt.
#
# Environment: RUNS (timed runs per command and round, default 3), ROUNDS (default 3), SLICES
# (passes per round, default 3), WARMUP (warm-up runs per command and round, before its first
# pass, or before every pass for a fast command; default 1), FILES (names of the files to
# measure, default all: card.pdf, gs-text-10.pdf and the large files), VELLUMINE (the program
# to time instead of the one built here), BASE (another build to time beside it), SLOW_SECONDS
# (default 10: a command slower than this in its first run gets 2 timed runs in the first
# round only and no warm-up, so that the slow peers do not take an hour), FAST_SECONDS and
# FAST_RUNS (defaults 0.2 and 60: a command faster than FAST_SECONDS in its first run, and
# every command on a typical document, gets FAST_RUNS timed runs per round, as a run of a few
# milliseconds is the one a short slow spell of the machine moves most, and more of them cost
# next to nothing).
#
# Every timed command runs on one CPU, BENCH_CPU (by default the last one the script may use),
# with hyperfine on it as well: BENCH_CPU=none leaves the placement to the scheduler.
#
# Every output goes to /dev/null while timed; the program's own output of each file is kept in
# bench/results/out/ (BASE's as NAME.base.txt). Medians come from hyperfine's JSON export; peak
# resident memory from /usr/bin/time -f %M on a separate run; hyperfine's own warnings go to
# bench/results/json/hyperfine.log. The build's output goes to build/bench/build.log, shown
# when the build fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

RUNS=${RUNS:-3}
ROUNDS=${ROUNDS:-3}
SLICES=${SLICES:-3}
WARMUP=${WARMUP:-1}
SLOW_SECONDS=${SLOW_SECONDS:-10}
FAST_SECONDS=${FAST_SECONDS:-0.2}
FAST_RUNS=${FAST_RUNS:-60}
BASE=${BASE:-}
# Runs of a few milliseconds, started one after the other on whichever CPU the scheduler picks,
# took turns between fast and up to 60% slower (the last CPU used and another, the same
# program and file); on one CPU every run takes the fast time, and the medians hold still.
BENCH_CPU=${BENCH_CPU:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
pinned=()
if [ "$BENCH_CPU" != none ]; then
    pinned=(taskset -c "$BENCH_CPU")
fi

if [ -n "$BASE" ] && [ ! -x "$BASE" ]; then
    echo "bench: BASE=$BASE is not an executable program" >&2
    exit 2
fi

ensure_packages "${BUILD_PACKAGES[@]}" poppler-utils mupdf-tools hyperfine time ghostscript \
    python3 util-linux

build=build/bench
corpus=bench/corpus
results=bench/results
# The program as users build it: plain Release.
mkdir -p "$build"
log=$build/build.log
if ! {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLUMINE_BENCH=ON -DBUILD_TESTING=OFF &&
        cmake --build "$build" -j"$(nproc)" --target vellumine make_corpus inflate_floor inflate_run
} >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench: the build failed; its output is in $log" >&2
    exit 1
fi
# The program and BASE are timed from copies made here, both in the same way: started from the
# file the linker wrote, the program took 2% longer on the typical documents than a copy of it
# made with cp (as installing it does), enough to make a build look slower than itself when
# timed beside its own copy. Each copy keeps the program's name, in a folder of its own.
copies=$build/timed
rm -rf "$copies"
mkdir -p "$copies/v" "$copies/base"
vellumine=$copies/v/vellumine
cp "${VELLUMINE:-$build/vellumine}" "$vellumine"
base_copy=$copies/base/vellumine
[ -z "$BASE" ] || cp "$BASE" "$base_copy"
floor=$build/bench/inflate_floor
floor_run=$build/bench/inflate_run

# The corpus is made again when the generator has changed since it was made.
mkdir -p "$corpus" "$results/out" "$results/json"
stamp=$corpus/.made
if [ ! -f "$stamp" ] || [ "$build/bench/make_corpus" -nt "$stamp" ]; then
    echo "Making the corpus in $corpus" >&2
    "$build/bench/make_corpus" "$corpus" >&2
    ps2pdf "$corpus/gs-text-10.ps" "$corpus/gs-text-10.pdf"
    ps2pdf "$corpus/gs-text-1000.ps" "$corpus/gs-text-1000.pdf"
    touch "$stamp"
fi

typical=(card.pdf gs-text-10.pdf)
large=(text-2000.pdf small-2000.pdf small-20000.pdf stream-50mb.pdf type0-1000.pdf gs-text-1000.pdf)
read -r -a files <<<"${FILES:-${typical[*]} ${large[*]}}"
chosen_typical=() chosen_large=()
for name in "${files[@]}"; do
    if [[ " ${typical[*]} " == *" $name "* ]]; then
        chosen_typical+=("$name")
    else
        chosen_large+=("$name")
    fi
done

# The file a name stands for: the sample card is the one in samples/, the others are the corpus'.
path_of() {
    if [ "$1" = card.pdf ]; then
        echo samples/card.pdf
    else
        echo "$corpus/$1"
    fi
}

# The extractors each file is timed with, in the order of a pass; BASE next to the program.
tools=(vellumine)
if [ -n "$BASE" ]; then
    tools+=(base)
fi
tools+=(pdftotext mutool floor)

# command_of NAME TOOL: sets cmd to the command line of TOOL on the file NAME.
command_of() {
    local f
    f=$(path_of "$1")
    case $2 in
    true) cmd=(/bin/true) ;;
    vellumine) cmd=("$vellumine" "$f") ;;
    base) cmd=("$base_copy" "$f") ;;
    pdftotext) cmd=(pdftotext -raw "$f" -) ;;
    mutool) cmd=(mutool draw -F txt -o - "$f") ;;
    floor) cmd=("$floor_run" "$f" "$results/json/$1.streams") ;;
    esac
}

# check NAME TOOL: one run of TOOL on NAME with the peak memory measured; records the exit
# code, the peak resident kilobytes, the first line of standard error and the elapsed seconds
# in results/json/NAME.TOOL.check. The program's and BASE's standard output is kept in
# results/out, their standard error in results/json/NAME.TOOL.err, to be compared.
check() {
    local name=$1 tool=$2 cmd
    command_of "$name" "$tool"
    local out=/dev/null
    [ "$tool" = vellumine ] && out=$results/out/$name.txt
    [ "$tool" = base ] && out=$results/out/$name.base.txt
    local rc=0
    /usr/bin/time -f '%M %e' -o "$results/json/$name.$tool.mem" "${cmd[@]}" >"$out" \
        2>"$results/json/$name.$tool.err" || rc=$?
    # /usr/bin/time adds a line about the exit status before the numbers.
    local kb seconds
    read -r kb seconds < <(tail -n 1 "$results/json/$name.$tool.mem")
    local message
    message=$(grep -v -e '^warning:' "$results/json/$name.$tool.err" | head -n 1 || true)
    printf '%s\t%s\t%s\t%s\n' "$rc" "$kb" "$message" "$seconds" >"$results/json/$name.$tool.check"
}

# compare_base NAME: writes to results/json/NAME.cmp whether the program and BASE gave the same
# standard output, standard error and exit code in their check runs.
compare_base() {
    local name=$1 differs=()
    cmp -s "$results/out/$name.txt" "$results/out/$name.base.txt" || differs+=("standard output")
    cmp -s "$results/json/$name.vellumine.err" "$results/json/$name.base.err" ||
        differs+=("standard error")
    local rc_v rc_b
    rc_v=$(cut -f 1 "$results/json/$name.vellumine.check")
    rc_b=$(cut -f 1 "$results/json/$name.base.check")
    [ "$rc_v" = "$rc_b" ] || differs+=("exit code ($rc_v, base $rc_b)")
    if [ "${#differs[@]}" -eq 0 ]; then
        echo "identical standard output, standard error and exit code" >"$results/json/$name.cmp"
    else
        local text=${differs[0]} part
        for part in "${differs[@]:1}"; do
            text+="; $part"
        done
        echo "differs: $text" >"$results/json/$name.cmp"
    fi
}

# prepare NAME: the untimed runs of a file: the floor's list of streams, every tool's check run,
# the comparison with BASE, the in-process zlib time and the page count. Clears the timings of
# an earlier measurement.
prepare() {
    local name=$1 f tool
    f=$(path_of "$name")
    echo "Measuring $name" >&2
    "$floor" --list "$f" "$results/json/$name.streams" 2>"$results/json/$name.floor.err" || true
    for tool in "${tools[@]}"; do
        check "$name" "$tool"
    done
    rm -f "$results/json/$name".cmp
    [ -z "$BASE" ] || compare_base "$name"
    rm -f "$results/json/$name".*.[0-9]*.json
    "${pinned[@]}" "$floor" "$f" 7 >"$results/json/$name.floor" 2>&1 || true
    pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ {print $2}' >"$results/json/$name.pages"
}

# runs_of NAME TOOL FORCE_FAST ROUND: prints the timed runs and warm-up runs of the command in
# the round, and 1 when the warm-up comes before every pass instead of the first only ("0 0 0"
# after the first round for a slow command). A command whose check run was slow gets 2 runs
# and no warm-up, in the first round only; one whose check run was fast, or any when FORCE_FAST
# is 1, gets FAST_RUNS runs (or RUNS, when that is more) and its warm-up before every pass:
# the first run of a few milliseconds after other programs ran was mostly 10-50% slower than
# the rest, and warming up costs such a command next to nothing.
runs_of() {
    local name=$1 tool=$2 force_fast=$3 round=$4 seconds=0
    [ "$tool" = true ] || seconds=$(cut -f 4 "$results/json/$name.$tool.check")
    if [ "$force_fast" = 0 ] &&
        python3 -c "import sys; sys.exit(0 if ${seconds:-0} > $SLOW_SECONDS else 1)"; then
        if [ "$round" = 1 ]; then echo "2 0 0"; else echo "0 0 0"; fi
    elif [ "$force_fast" = 1 ] ||
        python3 -c "import sys; sys.exit(0 if ${seconds:-0} < $FAST_SECONDS else 1)"; then
        echo "$((FAST_RUNS > RUNS ? FAST_RUNS : RUNS)) $WARMUP 1"
    else
        echo "$RUNS $WARMUP 0"
    fi
}

# measure FORCE_FAST JOB...: times the jobs ("NAME TOOL") in ROUNDS rounds of SLICES passes.
# Each pass goes over the jobs, forwards in odd passes and backwards in even ones, and times
# each job's share of its round's runs with hyperfine (the warm-up runs before its first
# share, or before every share of a fast command), its runs kept in
# results/json/NAME.TOOL.ROUND.PASS.json.
measure() {
    local force_fast=$1
    shift
    local jobs=("$@") job round slice pass=0 i name tool runs warmup every share cmd
    local -A plan
    for ((round = 1; round <= ROUNDS; ++round)); do
        for job in "${jobs[@]}"; do
            read -r name tool <<<"$job"
            plan[$job]=$(runs_of "$name" "$tool" "$force_fast" "$round")
        done
        for ((slice = 1; slice <= SLICES; ++slice)); do
            ((++pass))
            local order=()
            for ((i = 0; i < ${#jobs[@]}; ++i)); do
                if ((pass % 2)); then
                    order+=("${jobs[i]}")
                else
                    order=("${jobs[i]}" "${order[@]}")
                fi
            done
            for job in "${order[@]}"; do
                read -r name tool <<<"$job"
                read -r runs warmup every <<<"${plan[$job]}"
                # Runs shared out over the passes, the first passes taking one more when they
                # do not divide evenly; a command of 2 slow runs takes both in the first.
                if ((runs < SLICES && slice == 1)); then
                    share=$runs
                elif ((runs < SLICES)); then
                    share=0
                else
                    share=$((runs / SLICES + (slice <= runs % SLICES ? 1 : 0)))
                fi
                ((share > 0)) || continue
                ((slice == 1 || every)) || warmup=0
                command_of "$name" "$tool"
                printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$slice" "$name" "$tool" "$share" \
                    >>"$results/json/schedule.txt"
                # hyperfine's warnings about outliers, expected on a shared host, go to its log.
                if ! "${pinned[@]}" hyperfine -N --style basic --warmup "$warmup" \
                    --runs "$share" --output=null -i \
                    --export-json "$results/json/$name.$tool.$round.$slice.json" \
                    "$(printf '%q ' "${cmd[@]}")" >/dev/null 2>>"$results/json/hyperfine.log"; then
                    tail -n 20 "$results/json/hyperfine.log" >&2
                    echo "bench: hyperfine failed on ${cmd[*]}" >&2
                    exit 1
                fi
            done
        done
    done
}

: >"$results/json/schedule.txt"
: >"$results/json/hyperfine.log"
if [ "${#chosen_typical[@]}" -gt 0 ]; then
    jobs=("true true")
    for name in "${chosen_typical[@]}"; do
        prepare "$name"
        for tool in "${tools[@]}"; do
            jobs+=("$name $tool")
        done
    done
    rm -f "$results/json/true".*.[0-9]*.json
    echo "Timing ${chosen_typical[*]} and /bin/true" >&2
    measure 1 "${jobs[@]}"
fi
for name in "${chosen_large[@]}"; do
    prepare "$name"
    jobs=()
    for tool in "${tools[@]}"; do
        jobs+=("$name $tool")
    done
    measure 0 "${jobs[@]}"
done

python3 - "$corpus" "$results" "$BENCH_CPU" "$BASE" "${#chosen_typical[@]}" \
    "${chosen_typical[@]}" "${chosen_large[@]}" <<'EOF'
import glob, json, os, statistics, sys

corpus, results, cpu, base = sys.argv[1:5]
n_typical = int(sys.argv[5])
typical, large = sys.argv[6:6 + n_typical], sys.argv[6 + n_typical:]
j = lambda name, suffix: os.path.join(results, "json", f"{name}.{suffix}")
path_of = lambda name: "samples/card.pdf" if name == "card.pdf" else os.path.join(corpus, name)
tools = ["vellumine"] + (["base"] if base else []) + ["pdftotext", "mutool", "floor"]

# The median over the runs of every round and pass.
def median(name, tool):
    times = []
    for path in glob.glob(j(name, f"{tool}.[0-9]*.json")):
        try:
            with open(path) as f:
                times += json.load(f)["results"][0]["times"]
        except (OSError, KeyError, IndexError, ValueError):
            pass
    return statistics.median(times) if times else None

def check(name, tool):
    with open(j(name, f"{tool}.check")) as f:
        rc, kb, message = (f.read().rstrip("\n").split("\t") + ["", "", ""])[:3]
    return int(rc), int(kb) if kb.isdigit() else 0, message

def ratio(a, b, digits=1):
    return f"{a / b:.{digits}f}" if a and b else "-"

notes = []

# The measurements of one file, as a dict of the values the rows are made of.
def measured(name):
    m = {"size": os.path.getsize(path_of(name))}
    with open(j(name, "pages")) as f:
        m["pages"] = int(f.read().strip() or 0)
    m["t"] = {tool: median(name, tool) for tool in tools}
    m["c"] = {tool: check(name, tool) for tool in tools}
    for tool, (rc, _, message) in m["c"].items():
        if rc != 0:
            notes.append(f"{name}: {tool} exits {rc}: {message}")
    with open(j(name, "floor")) as f:
        fields = f.read().split()
    if len(fields) == 4:
        m["zlib"], m["kept"] = float(fields[0]), int(fields[3])
    else:
        m["zlib"], m["kept"] = None, 0
        notes.append(f"{name}: no inflate floor: {' '.join(fields)}")
    if m["c"]["floor"][0] != 0:
        m["t"]["floor"] = None
    m["budget"] = (m["size"] + m["kept"]) // 1024 + 32 * 1024
    if base:
        with open(j(name, "cmp")) as f:
            notes.append(f"{name}: vellumine and base: {f.read().strip()}")
    return m

def table(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    return lines + ["| " + " | ".join(r) + " |" for r in rows]

lines = []
if typical:
    ms = lambda s: f"{s * 1e3:.2f}" if s is not None else "-"
    true_s = median("true", "true")
    head = ["file", "pages", "KB", "ms", "v/true"]
    if base:
        head += ["base ms", "base/v"]
    head += ["pdftotext ms", "mutool ms", "floor ms", "pdftotext/v", "mutool/v", "v/floor",
             "v MiB"] + (["base MiB"] if base else []) + ["budget MiB"]
    blank = ["-"] * (len(head) - 5)
    rows = [["/bin/true", "-", "-", ms(true_s), ratio(true_s, true_s, 2)] + blank]
    for name in typical:
        m = measured(name)
        t, c = m["t"], m["c"]
        v = t["vellumine"]
        row = [name, str(m["pages"]), f"{m['size'] / 1e3:.1f}", ms(v), ratio(v, true_s, 2)]
        if base:
            row += [ms(t["base"]), ratio(t["base"], v, 2)]
        row += [ms(t["pdftotext"]), ms(t["mutool"]), ms(t["floor"]),
                ratio(t["pdftotext"], v), ratio(t["mutool"], v), ratio(v, t["floor"], 2),
                f"{c['vellumine'][1] // 1024}"]
        row += ([f"{c['base'][1] // 1024}"] if base else []) + [f"{m['budget'] // 1024}"]
        rows.append(row)
    lines += ["Typical documents, timed with /bin/true:", ""] + table(head, rows) + [""]

if large:
    sec = lambda s: f"{s:.3f}" if s is not None else "-"
    head = ["file", "pages", "MB", "vellumine s"]
    if base:
        head += ["base s", "base/v"]
    head += ["pdftotext s", "mutool s", "floor s", "zlib s", "pdftotext/v", "mutool/v",
             "v/floor", "v/zlib", "v us/page", "v MiB"] + (["base MiB"] if base else []) + [
             "budget MiB", "pdftotext MiB", "mutool MiB"]
    rows = []
    for name in large:
        m = measured(name)
        t, c = m["t"], m["c"]
        v, pages = t["vellumine"], m["pages"]
        row = [name, str(pages), f"{m['size'] / 1e6:.1f}", sec(v)]
        if base:
            row += [sec(t["base"]), ratio(t["base"], v, 2)]
        row += [sec(t["pdftotext"]), sec(t["mutool"]), sec(t["floor"]), sec(m["zlib"]),
                ratio(t["pdftotext"], v), ratio(t["mutool"], v), ratio(v, t["floor"], 2),
                ratio(v, m["zlib"], 2), f"{v / pages * 1e6:.1f}" if v and pages else "-",
                f"{c['vellumine'][1] // 1024}"]
        row += ([f"{c['base'][1] // 1024}"] if base else []) + [
            f"{m['budget'] // 1024}", f"{c['pdftotext'][1] // 1024}", f"{c['mutool'][1] // 1024}"]
        rows.append(row)
    lines += ["Large files:", ""] + table(head, rows) + [""]

lines.append(
    "Times are medians of hyperfine's runs over all rounds; in the first table ms is the "
    "program's time (on its row, /bin/true's) and v/true its ratio to /bin/true's, timed in the "
    "same rounds. MiB is peak resident memory (/usr/bin/time %M); budget is file size + decoded "
    "bytes held at once (what the document keeps to the end, and the largest content stream it "
    "gives back after its page) + 32 MiB; floor is a program (bench/inflate_run) that only maps "
    "the file and inflates, once, with zlib, every Flate stream the extraction decodes (zlib's "
    "Adler-32 check left out), timed as a whole process like the others; zlib is the in-process "
    "time of those zlib calls alone, without starting a process or reading the file. "
    + (f"base is {base}, timed in the same rounds next to the program, and base/v the ratio of "
       "its median to the program's (above 1: the program is faster); the notes say whether "
       "the two gave the same standard output, standard error and exit code. " if base else "")
    + ("The timed commands ran on one CPU, " + cpu + "." if cpu != "none"
       else "The timed commands ran where the scheduler put them."))
lines += [f"- {n}" for n in notes]
out = "\n".join(lines) + "\n"
with open(os.path.join(results, "table.md"), "w") as f:
    f.write(out)
print(out, end="")
EOF
