# Sourced by the scripts that build the program for use: a Release build optimised with a
# profile of the program's own runs.
#
#   profiled_build DIR [CMAKE_ARGS...]
#
# configures DIR as a Release build that uses a fresh profile. The profile is made first: a
# build in DIR-profile, instrumented to record which branches and calls the program takes,
# extracts the text of the sample card and of a training corpus written by
# bench/make_corpus --training (smaller documents than the benchmark's, of the same kinds).
# The caller then builds the targets it needs in DIR; when the profile differs from the one DIR
# was last built with, DIR is cleaned first, so that no object keeps an older profile. GCC
# only; with another compiler, or when VELLUMINE_PROFILE=0 is set, DIR is configured as a plain
# Release build.

profiled_build() {
    local dir=$1
    shift
    local common=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
    if [ "${VELLUMINE_PROFILE:-1}" = 0 ] || ! "${CXX:-c++}" --version 2>/dev/null | grep -q 'Free Software Foundation'; then
        cmake -S . -B "$dir" "${common[@]}" -DVELLUMINE_PROFILE= "$@" >/dev/null
        return
    fi
    local train=$dir-profile
    # The compiler writes and reads the profile at an absolute path: DIR may be given either way.
    local data=$train/data
    if [[ $data != /* ]]; then
        data=$PWD/$data
    fi
    echo "Recording a profile in $train" >&2
    cmake -S . -B "$train" "${common[@]}" -DVELLUMINE_PROFILE=generate \
        -DVELLUMINE_PROFILE_DIR="$data" >/dev/null
    cmake --build "$train" -j"$(nproc)" --target vellumine make_corpus >/dev/null
    # Counts add up over runs: each build's record starts empty.
    rm -rf "$data" "$train/training"
    mkdir -p "$train/training"
    "$train/bench/make_corpus" --training "$train/training" >/dev/null
    # The training runs keep their addresses from run to run (setarch -R, where the system
    # allows it): counts that depend on where objects lie, such as the buckets a table keyed by
    # address uses, are then the same every time, and so is the program built from them.
    local same=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        same=(setarch "$(uname -m)" -R)
    fi
    local f
    for f in samples/card.pdf "$train"/training/*.pdf; do
        "${same[@]}" "$train/vellumine" "$f" >/dev/null
    done
    cmake -S . -B "$dir" "${common[@]}" -DVELLUMINE_PROFILE=use -DVELLUMINE_PROFILE_DIR="$data" \
        "$@" >/dev/null
    # The build tool does not know which profile an object was compiled with, and leaves the
    # objects of unchanged files as they are: when the profile is not the one DIR was built
    # with last, DIR's objects are removed, so that every file is compiled with this profile.
    local sum
    sum=$(find "$data" -name '*.gcda' -print0 2>/dev/null | sort -z | xargs -0 -r cat | sha256sum)
    if [ "$(cat "$dir/profile.sha256" 2>/dev/null)" != "$sum" ]; then
        cmake --build "$dir" --target clean >/dev/null
        printf '%s\n' "$sum" >"$dir/profile.sha256"
    fi
}
