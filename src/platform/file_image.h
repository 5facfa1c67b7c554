// Reading the input file whole into memory.
#pragma once

#include <string>

#include "platform/byte_buffer.h"

namespace vellumine {

// The bytes of the file at path, read with read() whether it is a regular file, a pipe or a
// device. Throws CFileException (path and the system's reason) when the file cannot be opened
// or read, CMemoryException when it is too large for the file image (limits::kMaxFileSize).
CByteBuffer ReadFileImage(const std::string& path);

}  // namespace vellumine
