// A fixture for tests that read files from disk: a directory of its own under the test
// temporary directory, and the files written into it, all removed when the test ends. Paths
// are UTF-8, on Windows too, where the files are made by their UTF-16 names.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vellumine::test {

// The path of a UTF-8 name, as the file system takes it.
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class ScratchFiles : public ::testing::Test {
  protected:
    // The directory is named prefix followed by the process id, so that test programs running
    // at the same time do not share it.
    explicit ScratchFiles(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override {
        m_dir = ::testing::TempDir() + m_prefix + std::to_string(::getpid());
        std::error_code ignored;
        std::filesystem::create_directory(PathOf(m_dir), ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& f : m_files)
            std::filesystem::remove(PathOf(f), ignored);
        std::filesystem::remove(PathOf(m_dir), ignored);
    }
    // Writes bytes to the file name in the directory; its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = m_dir + "/" + name;
        std::ofstream(PathOf(path), std::ios::binary) << bytes;
        m_files.push_back(path);
        return path;
    }

    std::string m_prefix;
    std::string m_dir;
    std::vector<std::string> m_files;
};

}  // namespace vellumine::test
