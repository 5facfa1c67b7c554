#include "platform/output.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vellumine {

namespace {

// Bytes collected before they are handed to the system in one write.
constexpr size_t kOutputBufferSize = 64 * 1024;

}  // namespace

int WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return 0;
}

CFileOutput::~CFileOutput() {
    Close();
}

void CFileOutput::Write(std::span<const uint8_t> bytes) {
    if (m_bClosed) return;
    if (!m_pBuffer) m_pBuffer = std::make_unique_for_overwrite<uint8_t[]>(kOutputBufferSize);
    while (!bytes.empty()) {
        // Each input byte takes at most two bytes of the buffer.
        const size_t room = (kOutputBufferSize - m_nBuffered) / 2;
        if (room == 0) {
            Flush();
            continue;
        }
        const size_t n = bytes.size() < room ? bytes.size() : room;
        uint8_t* out = m_pBuffer.get() + m_nBuffered;
        // The runs between line feeds are copied whole; each line feed goes out as 13 10.
        const uint8_t* p = bytes.data();
        const uint8_t* const end = p + n;
        while (p < end) {
            const auto* lf =
                static_cast<const uint8_t*>(std::memchr(p, 10, static_cast<size_t>(end - p)));
            const uint8_t* stop = lf ? lf : end;
            std::memcpy(out, p, static_cast<size_t>(stop - p));
            out += stop - p;
            p = stop;
            if (lf) {
                *out++ = 13;
                *out++ = 10;
                ++p;
            }
        }
        m_nBuffered = static_cast<size_t>(out - m_pBuffer.get());
        bytes = bytes.subspan(n);
    }
}

void CFileOutput::Flush() {
    // After the first failure nothing more is written; the error is reported by Close.
    if (m_nError == 0) m_nError = WriteAll(m_nFd, {m_pBuffer.get(), m_nBuffered});
    m_nBuffered = 0;
}

int CFileOutput::Close() {
    if (m_bClosed) return m_nError;
    if (m_nBuffered > 0) Flush();
    m_bClosed = true;
    if (::close(m_nFd) != 0 && m_nError == 0 && errno != EINTR) m_nError = errno;
    return m_nError;
}

void CMemoryOutput::Write(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) {
        if (b == 10) m_data.push_back(13);
        m_data.push_back(b);
    }
}

}  // namespace vellumine
