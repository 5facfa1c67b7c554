#include "platform/file_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <new>

#include "driver/exceptions.h"
#include "platform/read_fault.h"
#include "platform/system.h"
#include "program_limits.h"

namespace vellumine {

struct CFileImage::CMapping {
    CMapping(void* b, size_t n) : base(static_cast<const uint8_t*>(b)), size(n) {}
    ~CMapping() {
        guard.Unregister();
        ::munmap(const_cast<uint8_t*>(base), size);
    }
    CMapping(const CMapping&) = delete;
    CMapping& operator=(const CMapping&) = delete;

    const uint8_t* base;
    size_t size;
    CReadFaultGuard guard;
};

CFileImage::CFileImage() = default;
CFileImage::CFileImage(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
CFileImage::~CFileImage() = default;
CFileImage::CFileImage(CFileImage&&) noexcept = default;
CFileImage& CFileImage::operator=(CFileImage&&) noexcept = default;

const uint8_t* CFileImage::data() const {
    return m_pMapping ? m_pMapping->base : m_bytes.data();
}

size_t CFileImage::size() const {
    return m_pMapping ? m_pMapping->size : m_bytes.size();
}

uint8_t* CFileImage::MutableData() {
    return m_pMapping ? nullptr : m_bytes.data();
}

namespace {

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

// A pipe or device has no length to ask for: read it to its end, within the file-size bound.
std::vector<uint8_t> ReadToEnd(int fd, const std::string& path) {
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> data;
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

}  // namespace

// Maps size bytes of the file; false (and nothing mapped) when the system will not map it or
// the fault handler cannot cover the mapping. The pages are read in at once: the whole file is
// read anyway, and faulting them in one by one costs far more.
bool CFileImage::Map(int fd, size_t size, const std::string& path) {
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (base == MAP_FAILED) return false;
    std::unique_ptr<CMapping> mapping(new (std::nothrow) CMapping(base, size));
    if (!mapping) {
        ::munmap(base, size);
        return false;
    }
    try {
        // Touching a page past the end of a file that has been cut short is reported as a
        // read failure of that file, with the text the reporter would show for it.
        if (!mapping->guard.Register(mapping->base, size,
                                     MessageBoxText(ReportText(CFileException(path, EIO)))))
            return false;
    } catch (const std::bad_alloc&) {
        return false;  // the read below reports running out of memory if it does too
    }
    m_pMapping = std::move(mapping);
    return true;
}

CFileImage ReadFileImage(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw CFileException(path, errno);
    CFileDescriptor file(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) throw CFileException(path, errno);
    if (S_ISDIR(st.st_mode)) throw CFileException(path, EISDIR);
    if (!S_ISREG(st.st_mode)) return ReadToEnd(fd, path);

    if (st.st_size >= limits::kMaxFileSize) ThrowMemoryException();
    size_t size = static_cast<size_t>(st.st_size);
    CFileImage image;
    if (size > 0 && image.Map(fd, size, path)) return image;

    std::vector<uint8_t> data;
    Resize(data, size);
    size_t got = ReadFully(fd, data.data(), size, path);
    if (got < size) throw CFileException(path, EIO);
    return data;
}

}  // namespace vellumine
