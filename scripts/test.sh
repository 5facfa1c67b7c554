#!/usr/bin/env bash
# Builds and runs every test: a plain build in build/test, then a build with AddressSanitizer
# and UndefinedBehaviorSanitizer in build/asan. Exits non-zero on the first failure.
#
#   scripts/test.sh            every step below, in order
#   scripts/test.sh STEP...    only the named steps
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

jobs=$(nproc)

install_packages() {
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
}

# build_and_test DIR CMAKE_ARGS...: configures DIR, builds everything and runs ctest there.
build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

unit_tests() {
    build_and_test build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

sanitizer_tests() {
    (
        export ASAN_OPTIONS=detect_leaks=1
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DVELLUMINE_SANITIZE=ON
    )
}

# Each fuzz target runs for a short, bounded time over a copy of its seed corpus and the
# regression inputs (the repository's files are not changed). Any crash, leak, timeout or
# undefined behaviour fails the step; the input that caused it is left in build/fuzz/artifacts.
fuzz_passes() {
    local seconds=${VELLUMINE_FUZZ_SECONDS:-60}
    cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLUMINE_FUZZ=ON -DBUILD_TESTING=OFF
    cmake --build build/fuzz -j"$jobs" --target fuzz_document fuzz_content
    mkdir -p build/fuzz/artifacts
    local target work
    for target in document content; do
        work=$(mktemp -d)
        cp fuzz/corpus/"$target"/* "$work"/
        find fuzz/regressions/"$target" -type f ! -name '.*' -exec cp {} "$work"/ \;
        build/fuzz/fuzz/fuzz_"$target" -dict=fuzz/pdf.dict -max_total_time="$seconds" \
            -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix=build/fuzz/artifacts/"$target"- "$work"
        rm -rf "$work"
    done
}

# The steps of a full run, in order. Later steps (fuzzing passes, the install check) are
# added here as functions of their own.
steps=(install_packages unit_tests sanitizer_tests fuzz_passes)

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
