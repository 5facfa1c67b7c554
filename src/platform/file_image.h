// The bytes of the input file as the document reads them: either a block in memory or a
// read-only private mapping of the file. Both are read through one pointer and one length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellumine {

class CFileImage {
  public:
    CFileImage();
    // Holds bytes in memory (a document opened from memory, a file that could not be mapped).
    CFileImage(std::vector<uint8_t> bytes);  // NOLINT: implicit, a block of bytes is an image
    ~CFileImage();
    CFileImage(CFileImage&&) noexcept;
    CFileImage& operator=(CFileImage&&) noexcept;
    CFileImage(const CFileImage&) = delete;
    CFileImage& operator=(const CFileImage&) = delete;

    // The bytes stay at the same address for the life of the image, also when it is moved.
    const uint8_t* data() const;
    size_t size() const;
    bool empty() const { return size() == 0; }
    const uint8_t& operator[](size_t i) const { return data()[i]; }
    bool IsMapped() const { return m_pMapping != nullptr; }
    // The bytes of an image held in memory, for callers that change them; null for a mapped
    // file, whose pages are read-only.
    uint8_t* MutableData();

  private:
    friend CFileImage ReadFileImage(const std::string& path);
    struct CMapping;
    bool Map(int fd, size_t size, const std::string& path);

    std::vector<uint8_t> m_bytes;
    std::unique_ptr<CMapping> m_pMapping;
};

// The image of the file at path. A regular file that is not empty is mapped; anything else,
// or a file whose mapping fails, is read into memory. Throws CFileException (path and the
// system's reason) when the file cannot be opened or read, CMemoryException when it is too
// large for the file image.
CFileImage ReadFileImage(const std::string& path);

}  // namespace vellumine
