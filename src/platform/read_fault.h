// What happens when a mapped input file shrinks under the program. Another process may
// truncate the file while its mapping is read; the bytes past the new end are then gone and
// touching them raises SIGBUS. While a file is mapped, a handler for SIGBUS turns a fault
// inside a mapping into the report of a file that cannot be read: it writes that file's
// message (and the note of the step that was running, if any) to standard error and ends the
// process with exit code 1. Output that was collected and not yet written goes out first, so
// that the lines completed before the fault stay in the output as they do when a page fails.
// A SIGBUS from anywhere else is passed on as if the handler were not there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vellumine {

// One mapped file as the fault handler knows it. Registering installs the handler when no
// other mapping is registered; the last one to go restores the action that was there before.
// Not movable: the handler reads the registration's address range and message in place.
class CReadFaultGuard {
  public:
    CReadFaultGuard() = default;
    ~CReadFaultGuard() { Unregister(); }
    CReadFaultGuard(const CReadFaultGuard&) = delete;
    CReadFaultGuard& operator=(const CReadFaultGuard&) = delete;

    // Registers bytes [base, base + size) with the text to write if touching them faults.
    // False when the handler cannot be installed or every slot is taken: the caller must
    // then not rely on the mapping and reads the file instead.
    bool Register(const uint8_t* base, size_t size, std::string message);
    void Unregister();

  private:
    int m_nSlot = -1;
    std::string m_message;
};

// Text written after the faulting file's message while the note lives: the driver names the
// step whose failure it would report (a file that fails during opening is followed by "Failed
// to open file"). Notes nest; the innermost is written.
class CReadFaultNote {
  public:
    explicit CReadFaultNote(std::string text);
    ~CReadFaultNote();
    CReadFaultNote(const CReadFaultNote&) = delete;
    CReadFaultNote& operator=(const CReadFaultNote&) = delete;

  private:
    std::string m_text;
    const std::string* m_pOuter;
};

// Bytes an output has collected and not yet written, as the fault handler reads them. The
// output keeps this up to date after each change; the bytes are never read from a mapped file,
// so a fault cannot come in the middle of such a change. Outputs nest; the innermost is
// written.
class CReadFaultOutput {
  public:
    explicit CReadFaultOutput(int fd);
    ~CReadFaultOutput();
    CReadFaultOutput(const CReadFaultOutput&) = delete;
    CReadFaultOutput& operator=(const CReadFaultOutput&) = delete;

    // The collected bytes are [buffer, buffer + count). The handler runs on this thread, so
    // keeping the compiler from reordering the stores is all the ordering it needs.
    void Collected(const uint8_t* buffer, size_t count) {
        m_pBuffer.store(buffer, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        m_nCount.store(count, std::memory_order_relaxed);
    }
    // Nothing more is written (a write failed, or the output was closed).
    void Stopped() {
        m_bStopped.store(true, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        m_nCount.store(0, std::memory_order_relaxed);
    }

  private:
    friend struct CReadFaultHandler;
    const int m_fd;
    std::atomic<const uint8_t*> m_pBuffer{nullptr};
    std::atomic<size_t> m_nCount{0};
    std::atomic<bool> m_bStopped{false};
    const CReadFaultOutput* m_pOuter;
};

}  // namespace vellumine
