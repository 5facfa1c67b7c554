// Reading the input file whole into memory: file_image.cpp on Linux, file_image_windows.cpp on
// Windows.
#pragma once

#include <string>

#include "platform/byte_buffer.h"

namespace vellumine {

// The bytes of the file at path (UTF-8), whether it is a regular file, a pipe or a device: read
// with read() on Linux; on Windows opened by its UTF-16 path with CreateFileW and read with
// ReadFile. Throws CFileException (path and the system's error code) when the file cannot be
// opened or read, CMemoryException when it is too large for the file image
// (limits::kMaxFileSize).
CByteBuffer ReadFileImage(const std::string& path);

}  // namespace vellumine
