#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <new>

#include "driver/exceptions.h"
#include "platform/text.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Writes all of text to fd, retrying after interruptions; a failure is ignored, as there
// is nowhere left to report it.
void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Closes the descriptor when the read ends, also by an exception.
class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

// Reads up to size bytes at data; returns the count read (below size only at end of file).
// A read error throws CFileException with the system's reason.
size_t ReadFully(int fd, uint8_t* data, size_t size, const std::string& path) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CFileException(path, errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void Resize(std::vector<uint8_t>& data, size_t size) {
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
}

}  // namespace

void AfxMessageBox(const std::u16string& text) {
    std::string line = Utf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    WriteAll(STDERR_FILENO, line);
}

bool StdoutNotRedirected() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw CFileException(path, errno);
    CFileDescriptor file(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) throw CFileException(path, errno);
    if (S_ISDIR(st.st_mode)) throw CFileException(path, EISDIR);

    std::vector<uint8_t> data;
    if (S_ISREG(st.st_mode)) {
        if (st.st_size >= limits::kMaxFileSize) ThrowMemoryException();
        size_t size = static_cast<size_t>(st.st_size);
        Resize(data, size);
        size_t got = ReadFully(fd, data.data(), size, path);
        if (got < size) throw CFileException(path, EIO);
        return data;
    }

    // A pipe or device has no length to ask for: read it to its end, within the same bound.
    constexpr size_t kChunk = 64 * 1024;
    size_t got = 0;
    for (;;) {
        size_t want = kChunk;
        size_t limit = static_cast<size_t>(limits::kMaxFileSize) - 1;
        if (got + want > limit + 1) want = limit + 1 - got;
        Resize(data, got + want);
        size_t n = ReadFully(fd, data.data() + got, want, path);
        got += n;
        if (got > limit) ThrowMemoryException();
        if (n < want) break;
    }
    data.resize(got);
    return data;
}

}  // namespace vellumine
