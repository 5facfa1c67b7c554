#!/bin/sh
# Runs a Windows program of the cross-built tests under Wine: the emulator ctest puts before
# each test command (CMAKE_CROSSCOMPILING_EMULATOR of the build scripts/test.sh's windows step
# makes). That step sets up the Wine prefix (WINEPREFIX, with the null display driver, so that
# message boxes are made and wait for an answer without an X server) and keeps one wineserver
# running; this runs the 64-bit loader directly, with Wine's own messages off.
#
# On a freshly made prefix Wine now and then fails to start a process at all: it exits non-zero
# before the program has written a byte. A test program always writes its header first, so such
# a run is started once more, saying so; a program that fails once it has started is not. The
# output goes on to ctest as it comes, a copy kept to tell whether there was any.
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-emulator.sh: WINEPREFIX is not set; scripts/test.sh windows sets up the prefix" >&2
    exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
out=$(mktemp) || exit 2
trap 'rm -f "$out" "$out.status"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
for attempt in 1 2; do
    { /usr/lib/wine/wine64 "$@"; echo $? > "$out.status"; } | tee "$out"
    status=$(cat "$out.status")
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 2 ]; then
        break
    fi
    echo "wine-emulator.sh: $1 exited with $status before writing anything; starting it again" >&2
done
exit "$status"
