#!/usr/bin/env bash
# Builds and runs every test: a plain build in build/test, then the same tests against the build
# users get (the program of scripts/run-sample.sh, in build/release, and the library compiled as
# it is, in build/test-release), then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan, then a check of the installed program, its manual
# page and its Debian package, then a short pass of each fuzz target, then the Windows
# program's tests under Wine. Exits non-zero on the first failure.
#
#   scripts/test.sh            every step below, in order
#   scripts/test.sh STEP...    only the named steps
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

jobs=$(nproc)

# The packages the install check needs besides: dpkg-shlibdeps (dpkg-dev) for the Debian
# package's dependencies and file, which CPack's Debian generator runs on what it packs; man
# and groff to render the manual page.
INSTALL_CHECK_PACKAGES=(dpkg-dev file man-db groff-base)

install_packages() {
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${INSTALL_CHECK_PACKAGES[@]}"
    fuzz_packages
}

# build DIR CMAKE_ARGS...: configures DIR and builds everything there.
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j"$jobs"
}

# build_and_test DIR CMAKE_ARGS...: configures DIR, builds everything and runs ctest there.
build_and_test() {
    local dir=$1
    build "$@"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

unit_tests() {
    build_and_test build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# The tests against the build users get. scripts/run-sample.sh builds build/release, the plain
# Release build of the program, as users build it (what it prints, the card's text, is left to
# the card's test); build/test-release is the test tree in the same configuration, so that its
# library is compiled as the program's is. Every test runs there, and those that run the
# program (tests/e2e, through run_tool.h) run build/release/vellumine, which VELLUMINE_PROGRAM
# names.
shipped_tests() {
    scripts/run-sample.sh > /dev/null
    build build/test-release -DCMAKE_BUILD_TYPE=Release
    VELLUMINE_PROGRAM="$PWD/build/release/vellumine" \
        ctest --test-dir build/test-release --output-on-failure -j"$jobs" --timeout 600
}

sanitizer_tests() {
    (
        export ASAN_OPTIONS=detect_leaks=1
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DVELLUMINE_SANITIZE=ON
    )
}

# The install check, on the build of unit_tests (built here when that step has not run):
# installs it into a temporary prefix and checks the files installed; renders the installed
# manual page, which must give no warning; builds the Debian package and checks its contents
# and dependencies, and that a package built without dpkg-shlibdeps depends on no less; runs the installed program, and the program unpacked from the package, on
# the sample card and compares their output with the build tree program's, whose output the
# card's test compares with the expected text. The package is listed and unpacked, never
# installed on this machine.
install_check() (
    ensure_packages "${INSTALL_CHECK_PACKAGES[@]}"
    local dir=build/test sample=samples/card.pdf
    build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo

    local tmp
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    fail() {
        echo "install_check: $*" >&2
        exit 1
    }

    local prefix=$tmp/prefix
    cmake --install "$dir" --prefix "$prefix"
    local manpage=$prefix/share/man/man1/vellumine.1.gz file
    [ -x "$prefix/bin/vellumine" ] || fail "bin/vellumine not installed"
    for file in "$manpage" "$prefix/share/doc/vellumine/README.md" \
        "$prefix/share/doc/vellumine/LICENSE"; do
        [ -f "$file" ] || fail "${file#"$prefix"/} not installed"
    done

    # gzip -9n: deflate, no file name, no time stamp, so the page's bytes are reproducible.
    [ "$(head -c 8 "$manpage" | od -An -tx1 | tr -d ' \n')" = 1f8b080000000000 ] ||
        fail "the manual page is not compressed with gzip -n"
    # man exits 0 even when groff warns, so its standard error must stay empty. It is given
    # the installed tree and finds the page by name.
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -M "$prefix/share/man" vellumine \
        > "$tmp/man.txt" 2> "$tmp/man.err" || fail "man failed: $(cat "$tmp/man.err")"
    [ ! -s "$tmp/man.err" ] || fail "warnings from the manual page:"$'\n'"$(cat "$tmp/man.err")"
    grep -q '^SYNOPSIS' "$tmp/man.txt" || fail "the manual page renders without its SYNOPSIS"

    cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$tmp/package" > "$tmp/cpack.log" 2>&1 ||
        fail "cpack failed:"$'\n'"$(cat "$tmp/cpack.log")"
    local deb
    deb=$(find "$tmp/package" -maxdepth 1 -name 'vellumine_*.deb')
    [ -n "$deb" ] || fail "cpack made no .deb"
    dpkg-deb -c "$deb" | awk '{ print $6 }' > "$tmp/deb.list"
    for file in ./usr/bin/vellumine ./usr/share/man/man1/vellumine.1.gz \
        ./usr/share/doc/vellumine/README.md ./usr/share/doc/vellumine/LICENSE; do
        grep -qxF "$file" "$tmp/deb.list" || fail "$file missing from $(basename "$deb")"
    done
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "package section is not utils"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' ||
        fail "package does not depend on a version of libc6"
    dpkg-deb -x "$deb" "$tmp/root"

    # Without dpkg-shlibdeps the build writes the dependencies out itself when it is configured
    # (cmake/packaging.cmake), for cpack to put in the package as they stand: the same
    # packages, each at a version no lower than the one dpkg-shlibdeps finds.
    local bare=$tmp/no-shlibdeps
    cmake -S . -B "$bare" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DVELLUMINE_DPKG_SHLIBDEPS=VELLUMINE_DPKG_SHLIBDEPS-NOTFOUND > "$tmp/bare.log" 2>&1 ||
        fail "configuring without dpkg-shlibdeps:"$'\n'"$(cat "$tmp/bare.log")"
    local found written
    found=$(dpkg-deb -f "$deb" Depends)
    written=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$bare/CPackConfig.cmake")
    [ -n "$written" ] || fail "configured without dpkg-shlibdeps, the package names no dependencies"
    versions() { tr ',' '\n' | sed -n 's/^ *\([^ ]*\) (>= \([^)]*\)).*/\1 \2/p' | sort; }
    [ "$(versions <<< "$found" | cut -d' ' -f1)" = "$(versions <<< "$written" | cut -d' ' -f1)" ] ||
        fail "without dpkg-shlibdeps the package depends on \"$written\", with it on \"$found\""
    local name version least
    while read -r name version; do
        least=$(versions <<< "$found" | awk -v n="$name" '$1 == n { print $2 }')
        dpkg --compare-versions "$version" ge "$least" ||
            fail "without dpkg-shlibdeps the package depends on $name (>= $version), below $least"
    done < <(versions <<< "$written")

    # The installed program runs on its own: the usage text, and nothing on standard output.
    local status=0
    "$prefix/bin/vellumine" < /dev/null > "$tmp/usage.out" 2> "$tmp/usage.err" || status=$?
    [ "$status" -eq 1 ] || fail "installed program without argument: exit $status, not 1"
    [ ! -s "$tmp/usage.out" ] || fail "installed program without argument wrote to standard output"
    [ "$(cat "$tmp/usage.err")" = "Usage: Vellumine.exe pathname.pdf >out.txt" ] ||
        fail "installed program without argument: unexpected message: $(cat "$tmp/usage.err")"

    [ -f "$sample" ] || fail "$sample missing"
    "$dir/vellumine" "$sample" > "$tmp/built.txt" || fail "build tree program failed on $sample"
    local program
    for program in "$prefix/bin/vellumine" "$tmp/root/usr/bin/vellumine"; do
        "$program" "$sample" > "$tmp/out.txt" || fail "${program#"$tmp"/} failed on $sample"
        cmp "$tmp/built.txt" "$tmp/out.txt" ||
            fail "${program#"$tmp"/} and the build tree disagree on $sample"
    done
    # The expected text of the card is held by this test, which runs the build tree program.
    ctest --test-dir "$dir" --output-on-failure --no-tests=error \
        -R '^SampleCard\.ProgramPrintsTheCardText$' > "$tmp/ctest.log" ||
        fail "the card's text is not the expected one:"$'\n'"$(cat "$tmp/ctest.log")"
)

# Each fuzz target runs for a short, bounded time over a copy of its seed corpus and the
# regression inputs (the repository's files are not changed). Any crash, leak, timeout,
# undefined behaviour or difference fails the step; the input that caused it is left in
# build/fuzz/artifacts.
fuzz_passes() {
    fuzz_packages
    local seconds=${VELLUMINE_FUZZ_SECONDS:-60}
    local targets=(document content inflate to_unicode truetype readers)
    cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLUMINE_FUZZ=ON -DBUILD_TESTING=OFF
    cmake --build build/fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"
    mkdir -p build/fuzz/artifacts
    local target work options
    for target in "${targets[@]}"; do
        work=$(mktemp -d)
        cp fuzz/corpus/"$target"/* "$work"/
        find fuzz/regressions/"$target" -type f ! -name '.*' -exec cp {} "$work"/ \;
        # The PDF words help the targets that read PDF syntax; zlib streams and font programs
        # have none. Font programs are seeded with real fonts cut to well under 64 KiB.
        case $target in
            inflate) options=() ;;
            truetype) options=(-max_len=65536) ;;
            *) options=(-dict=fuzz/pdf.dict) ;;
        esac
        build/fuzz/fuzz/fuzz_"$target" "${options[@]}" -max_total_time="$seconds" \
            -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix=build/fuzz/artifacts/"$target"- "$work"
        rm -rf "$work"
    done
}

# The Windows program, cross-built with mingw-w64 and tested under Wine. GoogleTest is
# cross-built from Debian's sources into build/googletest-windows, the tree into
# build/windows-test, whose ctest runs every test program through Wine
# (scripts/wine-emulator.sh). Wine gets a prefix of its own in a temporary directory, with the
# null display driver: message boxes are made and wait for an answer as on Windows, without an X
# server. One wineserver serves the whole step, so that a program starts in some 50 ms rather
# than 0.6 s, and a first run with every standard stream on /dev/null starts the services of the
# session, which keep the descriptors of the process that started them: had a test started
# them, ctest would wait for ever on its output pipe. Then: the style of the message boxes of
# the usage, a missing file and a file that cannot be parsed, which only Wine's relay log shows;
# the shipped program and its zip (scripts/build-windows.sh); and the sample card's text from
# both Windows builds compared byte for byte with the Linux program's.
windows() (
    ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_BUILD_PACKAGES[@]}" \
        "${WINDOWS_TEST_PACKAGES[@]}"
    local gtest=build/googletest-windows dir=build/windows-test sample=samples/card.pdf
    cmake -S /usr/src/googletest -B "$gtest" --toolchain "$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$PWD/$gtest/install"
    cmake --build "$gtest" -j"$jobs"
    cmake --install "$gtest" > /dev/null
    build "$dir" --toolchain "$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGTest_DIR="$PWD/$gtest/install/lib/cmake/GTest" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-emulator.sh"

    local tmp wine=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver
    tmp=$(mktemp -d)
    # Wine names the files it makes in the locale's encoding: a UTF-8 one gives every Windows
    # name a Linux name (the tests make files named in Chinese and with a playing card).
    export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
    trap '"$server" -k 2> /dev/null; rm -rf "$tmp"' EXIT
    fail() {
        echo "windows: $*" >&2
        exit 1
    }
    # The prefix and its settings; the session that made them ends before the tests' begins, so
    # that every process of it has the null driver. RelayInclude restricts the relay log, when
    # it is asked for, to MessageBoxW.
    "$wine" wineboot -i < /dev/null > /dev/null 2>&1 || fail "wineboot failed"
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f < /dev/null > /dev/null 2>&1 ||
        fail "cannot set the null display driver"
    "$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d user32.MessageBoxW /f \
        < /dev/null > /dev/null 2>&1 || fail "cannot restrict the relay log"
    "$server" -w
    "$server" -p
    "$wine" "$dir/tests/vellumine_tests.exe" --gtest_list_tests < /dev/null > /dev/null 2>&1 ||
        fail "the warm-up run failed"

    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600

    # Each box is MessageBoxW(NULL, text, L"Vellumine", MB_ICONERROR): owner 0, style 0x10.
    local runner=$dir/tests/vellumine_box_runner.exe program=$dir/vellumine.exe
    local expected args calls boxes
    for expected in "1:" "2:$tmp/absent.pdf" "2:README.md"; do
        args=()
        if [ -n "${expected#*:}" ]; then
            args=("${expected#*:}")
        fi
        WINEDEBUG=-all,+relay "$wine" "$runner" "$tmp/report" "$tmp/out" "$tmp/err" 60 \
            "$program" "${args[@]}" < /dev/null > /dev/null 2> "$tmp/relay" ||
            fail "the box runner failed on ${args[*]:-no argument}"
        calls=$(grep -c 'Call user32\.MessageBoxW(' "$tmp/relay" || true)
        boxes=$(grep -Ec '^Call user32\.MessageBoxW\(00000000,[0-9a-f]+ L".*",[0-9a-f]+ L"Vellumine",00000010\)' \
            <(sed 's/^[0-9a-f]*://' "$tmp/relay") || true)
        [ "$calls" = "${expected%%:*}" ] && [ "$boxes" = "$calls" ] &&
            [ "$(grep -c '^box Vellumine' "$tmp/report")" = "$calls" ] ||
            fail "message boxes for ${args[*]:-no argument}: $calls calls, $boxes with the" \
                "caption and style expected:"$'\n'"$(grep MessageBoxW "$tmp/relay")"
    done

    # The shipped build and its zip, then the card's text from both builds against Linux's.
    scripts/build-windows.sh
    local zip listing file program
    zip=$(ls -t build/windows/vellumine-*-win64.zip | head -n 1)
    listing=$(cmake -E tar tf "$zip") || fail "cannot list $zip"
    for file in vellumine.exe README.md LICENSE; do
        grep -qx "vellumine-[0-9.]*-win64/$file" <<< "$listing" || fail "$file missing from $zip"
    done
    # The Linux program as users build it, which writes only the card's text on standard output.
    scripts/run-sample.sh > "$tmp/card-linux.txt" 2> "$tmp/run-sample.err" ||
        fail "scripts/run-sample.sh failed:"$'\n'"$(cat "$tmp/run-sample.err")"
    for program in "$dir/vellumine.exe" build/windows/vellumine.exe; do
        "$wine" "$program" "$sample" < /dev/null > "$tmp/card-windows.txt" 2> /dev/null ||
            fail "$program failed on $sample"
        cmp "$tmp/card-linux.txt" "$tmp/card-windows.txt" ||
            fail "$program and the Linux program disagree on $sample"
    done
)

# The steps of a full run, in order.
steps=(install_packages unit_tests shipped_tests sanitizer_tests install_check fuzz_passes windows)

if [ "$#" -gt 0 ]; then
    steps=("$@")
fi
for step in "${steps[@]}"; do
    if [ "$(type -t "$step")" != function ]; then
        echo "unknown step: $step" >&2
        exit 2
    fi
    echo "=== $step" >&2
    "$step"
done
