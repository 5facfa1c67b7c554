/*
 * Holds a CStderrCapture for the object's lifetime and reads from it.
 */
#include "support/message_capture.h"

#include "platform/stderr_capture.h"

namespace vellumine::test {

struct CMessageCapture::CState {
    CStderrCapture m_stderr;
};

CMessageCapture::CMessageCapture() : m_pState(std::make_unique<CState>()) {}

// Defaulted here because unique_ptr needs the complete CState to delete it.
CMessageCapture::~CMessageCapture() = default;

std::string CMessageCapture::Text() const {
    return m_pState->m_stderr.Text();
}

}  // namespace vellumine::test
