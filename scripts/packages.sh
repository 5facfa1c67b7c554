# Installs Debian packages that are not installed yet. Sourced by the other scripts.

# Runs apt-get update at most once per script run.
_vellumine_apt_updated=0

# ensure_packages NAME...: installs, with apt-get, those of the named packages that dpkg does
# not report as installed; through sudo when not run as root. A package whose triggers are
# still to run (man-db's, after any install that brings manual pages) counts as installed.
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
        "${sudo[@]}" apt-get update
        _vellumine_apt_updated=1
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${missing[@]}"
}

# The packages every build needs.
BUILD_PACKAGES=(cmake g++ make zlib1g-dev libdeflate-dev pkg-config)
# The packages the tests need besides.
TEST_PACKAGES=(googletest libgtest-dev)
# The packages of the short fuzzing passes: clang and its fuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
