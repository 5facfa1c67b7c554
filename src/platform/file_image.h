// Reading the input file whole into memory: file_image.cpp on Linux, file_image_windows.cpp on
// Windows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

// The bytes of the file at path (UTF-8), whether it is a regular file, a pipe or a device: read
// with read() on Linux; on Windows opened by its UTF-16 path with CreateFileW and read with
// ReadFile. Throws CFileException (path and the system's error code) when the file cannot be
// opened or read, CMemoryException when it is too large for the file image
// (limits::kMaxFileSize).
CByteBuffer ReadFileImage(const std::string& path);

// The reading both implementations share: the image of an open file of size bytes, or of a
// pipe or a device, which has no size (size negative), through readFully(data, count), which
// reads up to count bytes at data and returns the count read, below count only at the end of
// the data. The image holds at most kMaxFileSize - 1 bytes. A file of known size is read at
// its size, any other in growing steps to its end; either way one byte more than allowed is
// asked for, so that a file that grew past the bound is refused too.
template <class F>
CByteBuffer ReadImageBytes(int64_t size, F&& readFully) {
    const size_t limit = static_cast<size_t>(limits::kMaxFileSize) - 1;
    if (size > static_cast<int64_t>(limit)) ThrowMemoryException("file size");
    CByteBuffer image;
    size_t got = 0;
    size_t want = size >= 0 ? static_cast<size_t>(size) + 1 : 64 * 1024;
    for (;;) {
        want = std::min(want, limit + 1);
        image.Resize(want);
        got += readFully(image.data() + got, want - got);
        if (got > limit) ThrowMemoryException("file size");
        if (got < want) break;
        want *= 2;
    }
    image.Resize(got);
    return image;
}

}  // namespace vellumine
