// The stream extracted text goes to. It behaves as a text-mode C stream: every byte 10
// written goes out as the two bytes 13 10.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vellumine {

// Writes every byte to the file descriptor, going on after interruptions. Returns 0, or the
// errno of the first failure (EIO for a write that wrote nothing), after which nothing more
// is written.
int WriteAll(int fd, std::span<const uint8_t> bytes);

class COutputStream {
  public:
    virtual ~COutputStream() = default;
    // Writes bytes; a byte 10 becomes 13 10. Errors surface at Close.
    virtual void Write(std::span<const uint8_t> bytes) = 0;
    // Writes a line and the line feed that ends it.
    void WriteLine(std::span<const uint8_t> line) {
        static constexpr uint8_t kLineFeed[] = {10};
        Write(line);
        Write(kLineFeed);
    }
    // Flushes and closes; 0 on success, otherwise the errno of the failure.
    virtual int Close() = 0;
};

// Writes to a file descriptor through a buffer.
class CFileOutput : public COutputStream {
  public:
    explicit CFileOutput(int fd) : m_nFd(fd) {}
    ~CFileOutput() override;
    void Write(std::span<const uint8_t> bytes) override;
    int Close() override;

  private:
    void Flush();
    int m_nFd;
    int m_nError = 0;
    bool m_bClosed = false;
    std::unique_ptr<uint8_t[]> m_pBuffer;  // made at the first write
    size_t m_nBuffered = 0;
};

// Collects the output in memory (tests, fuzzing).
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
