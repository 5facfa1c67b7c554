// Collects what the code under test writes to standard error: descriptor 2 is pointed at a
// temporary file for the life of the object, and Text() returns what arrived so far.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <string>

namespace vellumine::test {

class CStderrCapture {
  public:
    CStderrCapture() {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = ::dup(STDERR_FILENO);
        if (m_file && m_saved >= 0) ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~CStderrCapture() {
        Restore();
        if (m_file) std::fclose(m_file);
    }
    CStderrCapture(const CStderrCapture&) = delete;
    CStderrCapture& operator=(const CStderrCapture&) = delete;

    // Everything written to standard error since the capture began.
    std::string Text() const {
        std::string text;
        if (!m_file) return text;
        char chunk[4096];
        off_t at = 0;
        ssize_t n;
        while ((n = ::pread(::fileno(m_file), chunk, sizeof chunk, at)) > 0) {
            text.append(chunk, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

  private:
    void Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

}  // namespace vellumine::test
