// What happens when a mapped input file shrinks under the program. Another process may
// truncate the file while its mapping is read; the bytes past the new end are then gone and
// touching them raises SIGBUS. While a file is mapped, a handler for SIGBUS turns a fault
// inside a mapping into the report of a file that cannot be read: it writes that file's
// message (and the note of the step that was running, if any) to standard error and ends the
// process with exit code 1. A SIGBUS from anywhere else is passed on as if the handler were
// not there.
#pragma once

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

}  // namespace vellumine
