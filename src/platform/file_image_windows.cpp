// Reading the input file on Windows: the UTF-8 path is opened as UTF-16 with CreateFileW, so
// that any name the command line gave can be read, and read with ReadFile. Failures carry the
// Win32 error code, whose text the system gives (FileErrorText).
#include <windows.h>

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/file_image.h"
#include "platform/text.h"

namespace vellumine {

namespace {

// Closes the handle when the read ends, also by an exception.
class CFileHandle {
  public:
    explicit CFileHandle(HANDLE h) : m_hFile(h) {}
    ~CFileHandle() { ::CloseHandle(m_hFile); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

  private:
    HANDLE m_hFile;
};

// Reads up to size bytes at data; returns the count read (below size only at the end of the
// data). The end of a pipe whose writer has gone is its end of data; any other read error
// throws CFileException with the system's code.
size_t ReadFully(HANDLE h, uint8_t* data, size_t size, const std::string& path) {
    size_t got = 0;
    while (got < size) {
        // ReadFile counts in DWORD: large reads go in parts.
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        DWORD n = 0;
        if (!::ReadFile(h, data + got, ask, &n, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE) break;
            throw CFileException(path, static_cast<int>(error));
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace

CByteBuffer ReadFileImage(const std::string& path) {
    const std::u16string wide = Utf8ToUtf16(path);
    const HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw CFileException(path, static_cast<int>(::GetLastError()));
    CFileHandle file(h);

    // A disk file has a size; a pipe or a device has none.
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (disk && !::GetFileSizeEx(h, &size))
        throw CFileException(path, static_cast<int>(::GetLastError()));
    return ReadImageBytes(
        disk ? static_cast<int64_t>(size.QuadPart) : -1,
        [&](uint8_t* data, size_t count) { return ReadFully(h, data, count, path); });
}

}  // namespace vellumine
