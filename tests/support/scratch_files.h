// A fixture for tests that read files from disk: a directory of its own under the test
// temporary directory, and the files written into it, all removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vellumine::test {

class ScratchFiles : public ::testing::Test {
  protected:
    // The directory is named prefix followed by the process id, so that test programs running
    // at the same time do not share it.
    explicit ScratchFiles(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override {
        m_dir = ::testing::TempDir() + m_prefix + std::to_string(::getpid());
        ::mkdir(m_dir.c_str(), 0700);
    }
    void TearDown() override {
        for (const auto& f : m_files)
            ::unlink(f.c_str());
        ::rmdir(m_dir.c_str());
    }
    // Writes bytes to the file name in the directory; its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        m_files.push_back(path);
        return path;
    }

    std::string m_prefix;
    std::string m_dir;
    std::vector<std::string> m_files;
};

}  // namespace vellumine::test
