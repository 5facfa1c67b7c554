#!/usr/bin/env bash
# Cross-builds the Windows program on Debian 12 with mingw-w64: build/windows/vellumine.exe, a
# GUI-subsystem program with the C and C++ runtimes linked in (no DLL to ship beside it), and
# build/windows/vellumine-<version>-win64.zip, the program with the README and the licence. It
# installs the Debian packages it needs and does not yet have (through sudo when not run as
# root). The build's output goes to build/windows/build.log, shown when the build fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}" >&2
dir=build/windows
mkdir -p "$dir"
log=$dir/build.log
if ! { cmake -S . -B "$dir" --toolchain "$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF &&
    cmake --build "$dir" --target vellumine -j"$(nproc)" &&
    (cd "$dir" && cpack -G ZIP); } > "$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "The build failed; its whole output is in $log" >&2
    exit 1
fi
zip=$(ls -t "$dir"/vellumine-*-win64.zip | head -n 1)
echo "Built $dir/vellumine.exe and $zip" >&2
