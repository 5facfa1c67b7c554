#include "support/message_capture.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/program_windows.h"

namespace vellumine::test {

// A thread looks for this process's message boxes every millisecond until the capture ends.
// A box is recorded before it is answered, and the call that showed it returns only once it
// is answered, so that Text() holds every box shown before it was called.
struct CMessageCapture::CState {
    std::mutex m_mutex;
    std::string m_text;
    std::atomic<bool> m_bStop{false};
    std::thread m_watcher;
};

CMessageCapture::CMessageCapture() : m_pState(std::make_unique<CState>()) {
    CState& state = *m_pState;
    state.m_watcher = std::thread([&state] {
        const DWORD pid = ::GetCurrentProcessId();
        while (!state.m_bStop) {
            void* dialog = FindMessageBox(pid);
            if (!dialog) {
                ::Sleep(1);
                continue;
            }
            const ShownBox box = ReadMessageBox(dialog);
            {
                const std::lock_guard<std::mutex> lock(state.m_mutex);
                state.m_text += AsMessageLine(box);
            }
            AnswerMessageBox(dialog);
        }
    });
}

CMessageCapture::~CMessageCapture() {
    m_pState->m_bStop = true;
    m_pState->m_watcher.join();
}

std::string CMessageCapture::Text() const {
    const std::lock_guard<std::mutex> lock(m_pState->m_mutex);
    return m_pState->m_text;
}

}  // namespace vellumine::test
