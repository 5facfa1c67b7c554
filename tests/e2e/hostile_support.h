// What the tests of hostile input share: whether this is the sanitizer build, whose runs are
// slower and use more memory, and a directory for the files the program is run on.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace vellumine::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The sanitizer build runs the large cases at this fraction of their size, and may take this
// much longer than an optimised build for them and for the small ones.
inline constexpr int kSizeDivisor = kSanitizerBuild ? 16 : 1;
inline constexpr double kSlowdown = kSanitizerBuild ? 4.0 : 1.0;

// A limit in seconds of the optimised build, scaled for this build.
inline double SecondsLimit(double seconds) {
    return seconds * kSlowdown;
}

// Wall-clock seconds since start.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh directory, removed with everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vellumine-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes bytes to a file of that name in the directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = (m_path / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) ADD_FAILURE() << "cannot write " << path;
        return path;
    }

  private:
    std::filesystem::path m_path;
};

}  // namespace vellumine::test
