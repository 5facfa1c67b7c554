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
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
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

# The steps of a full run, in order. Later steps (fuzzing passes, the install check) are
# added here as functions of their own.
steps=(install_packages unit_tests sanitizer_tests)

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
