// scripts/profile.sh: where profiled_build tells the compiler to write and read the profile.
// cmake, the compiler check and the programs of the training run are stand-ins, so that the
// test runs the function itself in a moment and builds nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_tool.h"

namespace vellumine::test {
namespace {

namespace fs = std::filesystem;

// Runs profiled_build DIR from the directory work, with a cmake that logs its arguments and,
// for a --build, leaves programs where the training run looks for them (the stand-in for the
// program writes counts as the profile an instrumented program would write), and a compiler
// whose version text is GCC's. Returns the log, one call a line.
std::string ProfiledBuildLog(const fs::path& scratch, const fs::path& work, const std::string& dir,
                             const std::string& counts = "counts") {
    const fs::path gcc = scratch / "gcc";
    std::ofstream(gcc) << "#!/bin/sh\necho 'Copyright (C) Free Software Foundation, Inc.'\n";
    fs::permissions(gcc, fs::perms::owner_all);
    const fs::path log = scratch / "cmake.log";
    fs::remove(log);
    const std::string script = R"(
set -euo pipefail
source "$1/scripts/profile.sh"
scratch=$2
cmake() {
    printf '%s\n' "$*" >> "$scratch/cmake.log"
    if [ "$1" = --build ]; then
        mkdir -p "$2/bench"
        printf '#!/bin/sh\n' > "$2/bench/make_corpus"
        printf '#!/bin/sh\nmkdir -p "$(dirname "$0")/data"\nprintf %%s "$PROFILE_COUNTS" > "$(dirname "$0")/data/a.gcda"\ncat /proc/self/personality > "$(dirname "$0")/personality"\n' > "$2/vellumine"
        chmod +x "$2/bench/make_corpus" "$2/vellumine"
    fi
}
cd "$3"
PROFILE_COUNTS=$5 CXX="$scratch/gcc" VELLUMINE_PROFILE=1 profiled_build "$4"
)";
    const ToolRun run = RunCommand({"/bin/bash", "-c", script, "bash", VELLUMINE_SOURCE_DIR,
                                    scratch.string(), work.string(), dir, counts});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The values of VELLUMINE_PROFILE_DIR in the logged calls, in order.
std::vector<std::string> ProfileDirs(const std::string& log) {
    std::vector<std::string> dirs;
    const std::string key = "-DVELLUMINE_PROFILE_DIR=";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const size_t begin = at + key.size();
        dirs.push_back(log.substr(begin, log.find_first_of(" \n", begin) - begin));
    }
    return dirs;
}

// A scratch directory of its own for a test, with the directory the function runs from in it;
// made empty, and removed when the test ends, also by a failed assertion.
class CScratch {
  public:
    explicit CScratch(const std::string& name)
        : root(fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()))),
          work(root / "work") {
        Reset();
    }
    ~CScratch() { fs::remove_all(root); }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    void Reset() const {
        fs::remove_all(root);
        fs::create_directories(work);
    }

    const fs::path root;
    const fs::path work;
};

// A build directory given by absolute path keeps its profile beside it, not under the
// directory the function runs from; a relative one is taken from there.
TEST(ProfiledBuild, ProfileDirectoryIsAbsoluteForEitherFormOfDir) {
    const CScratch scratch("profile-sh");
    const fs::path& work = scratch.work;
    const struct {
        std::string dir;
        fs::path profile;
    } cases[] = {
        {(scratch.root / "abs").string(), scratch.root / "abs-profile" / "data"},
        {"rel", work / "rel-profile" / "data"},
    };
    for (const auto& c : cases) {
        scratch.Reset();
        const std::string log = ProfiledBuildLog(scratch.root, work, c.dir);
        // The instrumented build records there, the optimised build reads from there.
        EXPECT_EQ(ProfileDirs(log), (std::vector<std::string>{c.profile, c.profile})) << log;
        EXPECT_NE(log.find("-DVELLUMINE_PROFILE=generate"), std::string::npos) << log;
        EXPECT_NE(log.find("-DVELLUMINE_PROFILE=use"), std::string::npos) << log;
    }
}

// The training runs are made with the same addresses every time, where the system allows
// it, so that the counts they record do not depend on where objects happen to lie.
TEST(ProfiledBuild, TrainingRunsKeepTheirAddresses) {
    const ToolRun probe = RunCommand({"/bin/sh", "-c", "setarch \"$(uname -m)\" -R true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "address randomisation cannot be turned off here";
    const CScratch scratch("profile-aslr");
    ProfiledBuildLog(scratch.root, scratch.work, "rel");
    std::ifstream in(scratch.work / "rel-profile" / "personality");
    unsigned long personality = 0;
    ASSERT_TRUE(in >> std::hex >> personality);
    constexpr unsigned long kAddrNoRandomize = 0x0040000;
    EXPECT_NE(personality & kAddrNoRandomize, 0u);
}

// The objects of a build made with another profile are removed before the build, so that no
// file keeps code optimised for an older program; with the same profile they are kept.
TEST(ProfiledBuild, ObjectsOfAnotherProfileAreRemoved) {
    const CScratch scratch("profile-clean");
    const std::string clean = "--build rel --target clean";
    const struct {
        const char* name;
        const char* counts;
        bool cleaned;
    } runs[] = {
        {"a first build", "counts", true},
        {"the same profile again", "counts", false},
        {"another profile", "other counts", true},
        {"that profile again", "other counts", false},
    };
    for (const auto& r : runs) {
        const std::string log = ProfiledBuildLog(scratch.root, scratch.work, "rel", r.counts);
        EXPECT_EQ(log.find(clean) != std::string::npos, r.cleaned) << r.name << "\n" << log;
        // Cleaning comes after the configuration that reads the profile.
        if (r.cleaned) {
            EXPECT_GT(log.find(clean), log.find("-DVELLUMINE_PROFILE=use")) << r.name;
        }
    }
}

}  // namespace
}  // namespace vellumine::test
