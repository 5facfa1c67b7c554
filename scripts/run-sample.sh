#!/usr/bin/env bash
# Builds the program (a plain Release build in build/release) and prints the text of the sample
# card. Only the card's text goes to standard output; the build's own output goes to
# build/release/build.log, shown when the build fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

sample=samples/card.pdf
if [ ! -f "$sample" ]; then
    echo "$sample missing" >&2
    exit 1
fi

ensure_packages "${BUILD_PACKAGES[@]}" >&2
dir=build/release
mkdir -p "$dir"
log=$dir/build.log
if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
    cmake --build "$dir" --target vellumine -j"$(nproc)"; } > "$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "The build failed; its whole output is in $log" >&2
    exit 1
fi
echo "Built $dir/vellumine; the text of $sample follows (Windows-1252 bytes, CR LF line ends)" >&2

# The program refuses to write to a terminal, so its text goes through a file.
out=$dir/card.txt
"$dir/vellumine" "$sample" > "$out"
cat "$out"
