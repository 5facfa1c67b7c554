#!/usr/bin/env bash
# Times the program against two other text extractors (pdftotext -raw, mutool draw -F txt) and
# against the inflate floor (a program that only maps the file and inflates, once, the streams
# the extraction decodes; timed as the others are), on a corpus made here: bench/make_corpus writes it with the test PDF builder, ps2pdf adds one
# file of a real producer. Prints a table and keeps it in bench/results/table.md.
#
#   bench/run.sh              build, make the corpus if it is missing or stale, measure
#
# The machine's speed drifts over a few seconds (a shared host), so the commands of a file are
# timed in ROUNDS rounds, one after the other in each, and each median is taken over the runs
# of all rounds: every command is then timed across the same stretch of time.
#
# Environment: RUNS (timed runs per command and round, default 3), ROUNDS (default 3), WARMUP
# (warm-up runs per command and round, default 1), FILES (names of
# corpus files to measure, default all), VELLUMINE (the program to time instead of the one
# built here, e.g. an older build to compare with),
# SLOW_SECONDS (default 10: a command slower than this in its first run gets 2 timed runs and
# no warm-up, so that the slow peers do not take an hour), FAST_SECONDS and FAST_RUNS (defaults
# 0.2 and 15: a command faster than FAST_SECONDS in its first run gets FAST_RUNS timed runs per
# round, as a run of a few milliseconds is the one a short slow spell of the machine moves most,
# and more of them cost next to nothing).
#
# Every timed command runs on one CPU, BENCH_CPU (by default the last one the script may use),
# with hyperfine on it as well: BENCH_CPU=none leaves the placement to the scheduler.
#
# Every output goes to /dev/null while timed; the program's own output of each file is kept in
# bench/results/out/ (to compare the bytes across changes with cmp). Medians come from
# hyperfine's JSON export; peak resident memory from /usr/bin/time -f %M on a separate run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
source scripts/profile.sh

RUNS=${RUNS:-3}
ROUNDS=${ROUNDS:-3}
WARMUP=${WARMUP:-1}
SLOW_SECONDS=${SLOW_SECONDS:-10}
FAST_SECONDS=${FAST_SECONDS:-0.2}
FAST_RUNS=${FAST_RUNS:-15}
# Runs of a few milliseconds, started one after the other on whichever CPU the scheduler picks,
# took turns between fast and up to 60% slower (the last CPU used and another, the same
# program and file); on one CPU every run takes the fast time, and the medians hold still.
BENCH_CPU=${BENCH_CPU:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
pinned=()
if [ "$BENCH_CPU" != none ]; then
    pinned=(taskset -c "$BENCH_CPU")
fi

ensure_packages "${BUILD_PACKAGES[@]}" poppler-utils mupdf-tools hyperfine time \
    ghostscript python3 util-linux

build=build/bench
corpus=bench/corpus
results=bench/results
# The program as scripts/run-sample.sh builds it: optimised with a profile of its own runs.
profiled_build "$build" -DVELLUMINE_BENCH=ON
cmake --build "$build" -j"$(nproc)" --target vellumine make_corpus inflate_floor inflate_run >/dev/null
vellumine=${VELLUMINE:-$build/vellumine}
floor=$build/bench/inflate_floor
floor_run=$build/bench/inflate_run

# The corpus is made again when the generator has changed since it was made.
mkdir -p "$corpus" "$results/out" "$results/json"
stamp=$corpus/.made
if [ ! -f "$stamp" ] || [ "$build/bench/make_corpus" -nt "$stamp" ]; then
    echo "Making the corpus in $corpus" >&2
    "$build/bench/make_corpus" "$corpus" >&2
    ps2pdf "$corpus/gs-text-1000.ps" "$corpus/gs-text-1000.pdf"
    touch "$stamp"
fi

files=(${FILES:-text-2000.pdf small-2000.pdf small-20000.pdf stream-50mb.pdf type0-1000.pdf gs-text-1000.pdf})

# check NAME TOOL CMD...: one run with the peak memory measured; records the exit code, the
# peak resident kilobytes, the first line of standard error and the elapsed seconds in
# results/json/NAME.TOOL.check.
check() {
    local name=$1 tool=$2
    shift 2
    local out=/dev/null
    [ "$tool" = vellumine ] && out=$results/out/$name.txt
    local rc=0
    /usr/bin/time -f '%M %e' -o "$results/json/$name.$tool.mem" "$@" >"$out" 2>"$results/json/$name.$tool.err" || rc=$?
    # /usr/bin/time adds a line about the exit status before the number.
    local kb seconds
    read -r kb seconds < <(tail -n 1 "$results/json/$name.$tool.mem")
    local message
    message=$(grep -v -e '^warning:' -e '^Command exited' "$results/json/$name.$tool.err" | head -n 1 || true)
    printf '%s\t%s\t%s\t%s\n' "$rc" "$kb" "$message" "$seconds" >"$results/json/$name.$tool.check"
}

# timed ROUND NAME TOOL CMD...: hyperfine with warm-up and RUNS runs, its runs kept in
# results/json/NAME.TOOL.ROUND.json. A command whose check run was slow gets 2 runs and no
# warm-up, in the first round only; one whose check run was fast gets FAST_RUNS runs (or RUNS,
# when that is more).
timed() {
    local round=$1 name=$2 tool=$3
    shift 3
    local runs=$RUNS warmup=$WARMUP seconds
    seconds=$(cut -f 4 "$results/json/$name.$tool.check")
    if python3 -c "import sys; sys.exit(0 if ${seconds:-0} > $SLOW_SECONDS else 1)"; then
        [ "$round" = 1 ] || return 0
        runs=2
        warmup=0
    elif python3 -c "import sys; sys.exit(0 if ${seconds:-0} < $FAST_SECONDS else 1)"; then
        if ((runs < FAST_RUNS)); then runs=$FAST_RUNS; fi
    fi
    local cmd
    cmd=$(printf '%q ' "$@")
    "${pinned[@]}" hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --output=null -i \
        --export-json "$results/json/$name.$tool.$round.json" "$cmd" >/dev/null
}

for name in "${files[@]}"; do
    f=$corpus/$name
    echo "Measuring $name" >&2
    check "$name" vellumine "$vellumine" "$f"
    check "$name" pdftotext pdftotext -raw "$f" -
    check "$name" mutool mutool draw -F txt -o - "$f"
    # The floor: the streams' places are listed by one untimed run, then the program that only
    # inflates them is timed as a whole process; the zlib calls alone are timed in-process too.
    "$floor" --list "$f" "$results/json/$name.streams" 2>"$results/json/$name.floor.err" || true
    check "$name" floor "$floor_run" "$f" "$results/json/$name.streams"
    rm -f "$results/json/$name".*.[0-9]*.json
    for ((round = 1; round <= ROUNDS; ++round)); do
        timed "$round" "$name" vellumine "$vellumine" "$f"
        timed "$round" "$name" pdftotext pdftotext -raw "$f" -
        timed "$round" "$name" mutool mutool draw -F txt -o - "$f"
        timed "$round" "$name" floor "$floor_run" "$f" "$results/json/$name.streams"
    done
    "${pinned[@]}" "$floor" "$f" 7 >"$results/json/$name.floor" 2>&1 || true
    pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ {print $2}' >"$results/json/$name.pages"
done

python3 - "$corpus" "$results" "$BENCH_CPU" "${files[@]}" <<'EOF'
import glob, json, os, statistics, sys

corpus, results, cpu, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
j = lambda name, suffix: os.path.join(results, "json", f"{name}.{suffix}")

# The median over the runs of every round.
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

rows, notes = [], []
for name in names:
    size = os.path.getsize(os.path.join(corpus, name))
    with open(j(name, "pages")) as f:
        pages = int(f.read().strip() or 0)
    t = {tool: median(name, tool) for tool in ("vellumine", "pdftotext", "mutool", "floor")}
    c = {tool: check(name, tool) for tool in ("vellumine", "pdftotext", "mutool", "floor")}
    for tool, (rc, _, message) in c.items():
        if rc != 0:
            notes.append(f"{name}: {tool} exits {rc}: {message}")
    with open(j(name, "floor")) as f:
        fields = f.read().split()
    if len(fields) == 4:
        zlib_s, streams, decoded, kept = float(fields[0]), int(fields[1]), int(fields[2]), int(fields[3])
    else:
        zlib_s, streams, decoded, kept = None, 0, 0, 0
        notes.append(f"{name}: no inflate floor: {' '.join(fields)}")
    floor_s = t["floor"] if c["floor"][0] == 0 else None
    v = t["vellumine"]
    budget_kb = (size + kept) // 1024 + 32 * 1024
    ratio = lambda a, b: f"{a / b:.1f}" if a and b else "-"
    sec = lambda s: f"{s:.3f}" if s is not None else "-"
    rows.append([
        name, str(pages), f"{size / 1e6:.1f}", sec(v), sec(t["pdftotext"]), sec(t["mutool"]),
        sec(floor_s), sec(zlib_s),
        ratio(t["pdftotext"], v), ratio(t["mutool"], v), ratio(v, floor_s), ratio(v, zlib_s),
        f"{v / pages * 1e6:.1f}" if v and pages else "-",
        f"{c['vellumine'][1] // 1024}", f"{budget_kb // 1024}",
        f"{c['pdftotext'][1] // 1024}", f"{c['mutool'][1] // 1024}",
    ])

head = ["file", "pages", "MB", "vellumine s", "pdftotext s", "mutool s", "floor s", "zlib s",
        "pdftotext/v", "mutool/v", "v/floor", "v/zlib", "v us/page", "v MiB", "budget MiB",
        "pdftotext MiB", "mutool MiB"]
lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
lines += ["| " + " | ".join(r) + " |" for r in rows]
lines.append("")
lines.append("Seconds are medians of hyperfine's runs over all rounds; MiB is peak resident memory (/usr/bin/time %M); budget "
             "is file size + decoded bytes held at once (what the document keeps to the end, and "
             "the largest content stream it gives back after its page) + 32 MiB; floor is a program "
             "(bench/inflate_run) that only maps the file and inflates, once, every Flate stream "
             "the extraction decodes (zlib's Adler-32 check left out), timed as a whole process "
             "like the others; zlib is the in-process time of those zlib calls alone, without "
             "starting a process or reading the file. "
             + ("The timed commands ran on one CPU, " + cpu + "." if cpu != "none"
                else "The timed commands ran where the scheduler put them."))
lines += [f"- {n}" for n in notes]
table = "\n".join(lines) + "\n"
with open(os.path.join(results, "table.md"), "w") as f:
    f.write(table)
print(table, end="")
EOF

