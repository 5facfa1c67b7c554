#include "platform/file_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/exceptions.h"

namespace vellumine {

namespace {

// Closes the descriptor when the read ends, also by an exception.
class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd) : m_nFd(fd) {}
    ~CFileDescriptor() { ::close(m_nFd); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

  private:
    int m_nFd;
};

// Reads up to size bytes at data; returns the count read (below size only at end of file).
// A read error throws CFileException with the system's reason.
size_t ReadFully(int fd, uint8_t* data, size_t size, const std::string& path) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CFileException(path, errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

CByteBuffer ReadFileImage(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw CFileException(path, errno);
    CFileDescriptor file(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) throw CFileException(path, errno);
    if (S_ISDIR(st.st_mode)) throw CFileException(path, EISDIR);

    // A regular file has a size; a pipe or a device has none.
    const int64_t size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
    return ReadImageBytes(
        size, [&](uint8_t* data, size_t count) { return ReadFully(fd, data, count, path); });
}

}  // namespace vellumine
