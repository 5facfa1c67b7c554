#!/bin/sh
# Runs a Windows program of the cross-built tests under Wine: the emulator ctest puts before
# each test command (CMAKE_CROSSCOMPILING_EMULATOR of the build scripts/test.sh's windows step
# makes). That step sets up the Wine prefix (WINEPREFIX, with the null display driver, so that
# message boxes are made and wait for an answer without an X server) and keeps one wineserver
# running; this runs the 64-bit loader directly, with Wine's own messages off.
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-emulator.sh: WINEPREFIX is not set; scripts/test.sh windows sets up the prefix" >&2
    exit 2
fi
WINEDEBUG=${WINEDEBUG:--all} exec /usr/lib/wine/wine64 "$@"
