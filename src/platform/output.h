// The stream extracted text goes to. It behaves as a text-mode C stream: every byte 10
// written goes out as the two bytes 13 10.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/read_fault.h"

namespace vellumine {

class COutputStream {
  public:
    virtual ~COutputStream() = default;
    // Writes bytes; a byte 10 becomes 13 10. Errors surface at Close.
    virtual void Write(std::span<const uint8_t> bytes) = 0;
    // Writes a line and the line feed that ends it: what Write gives for the line's bytes
    // followed by a byte 10.
    virtual void WriteLine(std::span<const uint8_t> line) {
        static constexpr uint8_t kLineFeed[] = {10};
        Write(line);
        Write(kLineFeed);
    }
    // Flushes and closes; 0 on success, otherwise the errno of the failure.
    virtual int Close() = 0;
};

// One way of copying a line into the output buffer as it is looked at for line feeds:
// m_pCopy copies the n bytes at p to out and tells whether none of them is a line feed. It
// reads only those n bytes and writes only the n bytes at out.
struct CLineCopyKernel {
    const char* m_pName;
    bool (*m_pCopy)(const uint8_t* p, size_t n, uint8_t* out);
};

// Every kernel this processor can run, the portable one first, so that tests can hold each of
// them against the same answers; CFileOutput::WriteLine runs the fastest.
std::span<const CLineCopyKernel> LineCopyKernels();

// Writes to a file descriptor through a buffer.
class CFileOutput : public COutputStream {
  public:
    explicit CFileOutput(int fd) : m_fd(fd), m_faultView(fd) {}
    ~CFileOutput() override;
    void Write(std::span<const uint8_t> bytes) override;
    void WriteLine(std::span<const uint8_t> line) override;
    int Close() override;

  private:
    void Flush();
    int m_fd;
    int m_nError = 0;
    bool m_bClosed = false;
    std::unique_ptr<uint8_t[]> m_pBuffer;  // made at the first write
    size_t m_nBuffered = 0;
    // What a read fault of the input writes out before the program ends.
    CReadFaultOutput m_faultView;
};

// Collects the output in memory (tests, fuzzing, benchmarks).
class CMemoryOutput : public COutputStream {
  public:
    void Write(std::span<const uint8_t> bytes) override;
    int Close() override {
        m_bClosed = true;
        return 0;
    }
    std::string m_data;
    bool m_bClosed = false;
};

}  // namespace vellumine
