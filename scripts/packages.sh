# Installs Debian packages that are not installed yet. Sourced by the other scripts.

# Runs apt-get update at most once per script run.
_vellumine_apt_updated=0

# ensure_packages NAME...: installs, with apt-get, those of the named packages that dpkg does
# not report as installed; through sudo when not run as root. A package whose triggers are
# still to run (man-db's, after any install that brings manual pages) counts as installed.
# apt-get's own output goes to standard error.
ensure_packages() {
    local missing=() name
    for name in "$@"; do
        if ! dpkg -s "$name" 2>/dev/null |
            grep -Eq '^Status: install ok (installed|triggers-pending|triggers-awaited)$'; then
            missing+=("$name")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}" >&2
    if [ "$_vellumine_apt_updated" -eq 0 ]; then
        "${sudo[@]}" apt-get update >&2
        _vellumine_apt_updated=1
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${missing[@]}" >&2
}

# The packages every build of the program needs.
BUILD_PACKAGES=(cmake g++ make libdeflate-dev)
# The packages the tests need besides: GoogleTest, and zlib, which the tests, the fuzz targets
# and the benchmark hold the inflater against.
TEST_PACKAGES=(googletest libgtest-dev zlib1g-dev)

# The packages of the Windows program, cross-built with mingw-w64 (cmake/mingw-w64.cmake): the
# compilers of the POSIX thread model and zlib for Windows, which inflates its streams.
WINDOWS_BUILD_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)
# The packages its tests need besides: GoogleTest's sources, cross-built with the tree, and Wine
# to run them.
WINDOWS_TEST_PACKAGES=(googletest wine64)

# The packages of the short fuzzing passes: clang and, for its fuzzer and sanitizer runtimes,
# the libclang-rt package of the same major version (Debian names it after the version).
fuzz_packages() {
    ensure_packages clang
    local major
    major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    ensure_packages "libclang-rt-$major-dev"
}
