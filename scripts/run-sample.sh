#!/usr/bin/env bash
# Builds the program (Release, optimised with a profile of its runs: scripts/profile.sh, in
# build/release) and prints the text of the sample card.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
source scripts/profile.sh

sample=samples/card.pdf
if [ ! -f "$sample" ]; then
    echo "$sample missing" >&2
    exit 1
fi

ensure_packages "${BUILD_PACKAGES[@]}"
profiled_build build/release
cmake --build build/release --target vellumine -j"$(nproc)"

# The program refuses to write to a terminal, so its text goes through a file.
out=build/release/card.txt
build/release/vellumine "$sample" > "$out"
cat "$out"
