#include "platform/read_fault.h"

#include <signal.h>
#include <unistd.h>
#include <atomic>

#include "platform/system.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// A registered mapping as the handler reads it. The fields are atomics so that the handler,
// which may interrupt the thread between any two instructions, sees a slot either filled or
// empty: base is stored last when filling and cleared first when emptying.
struct CSlot {
    std::atomic<const uint8_t*> base{nullptr};
    std::atomic<size_t> size{0};
    std::atomic<const std::string*> message{nullptr};
    bool taken = false;  // only read and written outside the handler
};

CSlot g_slots[limits::kMaxMappedFiles];
int g_nRegistered = 0;
struct sigaction g_previous {};
std::atomic<const std::string*> g_pNote{nullptr};
std::atomic<const CReadFaultOutput*> g_pOutput{nullptr};

static_assert(std::atomic<const uint8_t*>::is_always_lock_free &&
                  std::atomic<size_t>::is_always_lock_free &&
                  std::atomic<const std::string*>::is_always_lock_free &&
                  std::atomic<const CReadFaultOutput*>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the fault handler reads these atomics and may not take a lock");

void WriteToStderr(const std::string* text) {
    if (text) WriteAll(STDERR_FILENO, text->data(), text->size());
}

}  // namespace

struct CReadFaultHandler {
    static void WritePendingOutput() {
        const CReadFaultOutput* out = g_pOutput.load();
        if (!out) return;
        const size_t count = out->m_nCount.load(std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const uint8_t* buffer = out->m_pBuffer.load(std::memory_order_relaxed);
        if (out->m_bStopped.load(std::memory_order_relaxed)) return;
        if (buffer && count > 0) WriteAll(out->m_fd, buffer, count);
    }
};

namespace {

void OnBusError(int, siginfo_t* info, void*) {
    const auto* addr = static_cast<const uint8_t*>(info->si_addr);
    for (const CSlot& slot : g_slots) {
        const uint8_t* base = slot.base.load(std::memory_order_acquire);
        if (base && addr >= base && static_cast<size_t>(addr - base) < slot.size.load()) {
            CReadFaultHandler::WritePendingOutput();
            WriteToStderr(slot.message.load());
            WriteToStderr(g_pNote.load());
            ::_exit(1);
        }
    }
    // Not a mapped file's fault: put the previous action back. A fault repeats when the
    // instruction runs again on return; a signal that was sent is sent again, to be delivered
    // when this handler returns.
    ::sigaction(SIGBUS, &g_previous, nullptr);
    if (info->si_code <= 0) ::raise(SIGBUS);
}

bool Install() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

}  // namespace

bool CReadFaultGuard::Register(const uint8_t* base, size_t size, std::string message) {
    Unregister();
    int free = -1;
    for (int i = 0; i < limits::kMaxMappedFiles && free < 0; ++i)
        if (!g_slots[i].taken) free = i;
    if (free < 0) return false;
    if (g_nRegistered == 0 && !Install()) return false;
    ++g_nRegistered;

    m_message = std::move(message);
    m_nSlot = free;
    CSlot& slot = g_slots[free];
    slot.taken = true;
    slot.message.store(&m_message);
    slot.size.store(size);
    slot.base.store(base, std::memory_order_release);
    return true;
}

void CReadFaultGuard::Unregister() {
    if (m_nSlot < 0) return;
    CSlot& slot = g_slots[m_nSlot];
    slot.base.store(nullptr, std::memory_order_release);
    slot.size.store(0);
    slot.message.store(nullptr);
    slot.taken = false;
    m_nSlot = -1;
    if (--g_nRegistered == 0) ::sigaction(SIGBUS, &g_previous, nullptr);
}

CReadFaultOutput::CReadFaultOutput(int fd) : m_fd(fd), m_pOuter(g_pOutput.load()) {
    g_pOutput.store(this);
}

CReadFaultOutput::~CReadFaultOutput() {
    g_pOutput.store(m_pOuter);
}

CReadFaultNote::CReadFaultNote(std::string text)
    : m_text(std::move(text)), m_pOuter(g_pNote.load()) {
    g_pNote.store(&m_text);
}

CReadFaultNote::~CReadFaultNote() {
    g_pNote.store(m_pOuter);
}

}  // namespace vellumine
