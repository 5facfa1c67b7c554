// Collects the messages that the code under test shows (AfxMessageBox) for the life of the
// object, as the Linux program writes them to standard error: a line of UTF-8 each. On Linux
// standard error is captured (message_capture_posix.cpp); on Windows a thread of this process
// reads and answers each message box the test shows, as the box runner does for a program
// (message_capture_windows.cpp).
#pragma once

#include <memory>
#include <string>

namespace vellumine::test {

class CMessageCapture {
  public:
    CMessageCapture();
    ~CMessageCapture();
    CMessageCapture(const CMessageCapture&) = delete;
    CMessageCapture& operator=(const CMessageCapture&) = delete;

    // Everything shown since the capture began. On Windows each box gives its text and a line
    // feed unless the text ends with one, and its caption first in brackets when it is not
    // "Vellumine" (support/program_windows.h).
    std::string Text() const;

  private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};

}  // namespace vellumine::test
