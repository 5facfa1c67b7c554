/*
 * Opens a document from a file or from memory and holds its state until Close. Both ways lead to
 * OpenImage, which keeps the bytes, reads the last three non-empty lines backwards to find the
 * newest cross-reference section, and follows the chain of sections through ReadXRef before the
 * pages are counted. Failures are thrown and can leave the members partly filled. OpenImage does
 * not clear the list of sections read, so Close has to run before another document is opened.
 */
#include "document/document.h"

#include <cstring>

#include "pdf/lexer.h"
#include "platform/exceptions.h"
#include "platform/file_image.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Lines are not zero-terminated, so the length is checked against the end of the file before any
// byte is compared.
bool BeginsWith(const uint8_t* line, const uint8_t* end, std::string_view prefix) {
    return static_cast<size_t>(end - line) >= prefix.size() &&
           std::memcmp(line, prefix.data(), prefix.size()) == 0;
}

}  // namespace

CPDFDoc::CPDFDoc() : m_content(this) {}

CPDFDoc::~CPDFDoc() {
    Close();
}

bool CPDFDoc::Open(const std::string& path) {
    return OpenImage(ReadFileImage(path));
}

bool CPDFDoc::OpenFromMemory(std::string_view bytes) {
    CByteBuffer image;
    image.Resize(bytes.size());
    if (!bytes.empty()) std::memcpy(image.data(), bytes.data(), bytes.size());
    return OpenImage(std::move(image));
}

bool CPDFDoc::OpenImage(CByteBuffer image) {
    // The size is checked before it is narrowed to int32_t below, the type used for positions in
    // the file.
    if (static_cast<int64_t>(image.size()) >= limits::kMaxFileSize)
        ThrowMemoryException("file size");
    m_fileImage = std::move(image);
    m_pFileData = m_fileImage.data();
    m_nFileSize = static_cast<int32_t>(m_fileImage.size());
    const uint8_t* end = m_pFileData + m_nFileSize;

    int32_t pos = m_nFileSize;
    const uint8_t* eofLine = GetPrevLine(pos);
    if (!eofLine || !BeginsWith(eofLine, end, "%%EOF"))
        ThrowPDFException(PDF_PARSE, "open: no %%EOF");
    const uint8_t* offsetLine = GetPrevLine(pos);
    if (!offsetLine) ThrowPDFException(PDF_PARSE, "open: no startxref offset");
    const int32_t startxref =
        AtoI(std::string_view(reinterpret_cast<const char*>(offsetLine), end - offsetLine));
    const uint8_t* keywordLine = GetPrevLine(pos);
    if (!keywordLine || !BeginsWith(keywordLine, end, "startxref"))
        ThrowPDFException(PDF_PARSE, "open: no startxref");

    // The Prev chain, newest section first; the oldest section's reader returns -1. The
    // startxref section is always read, so a negative startxref fails there like any offset
    // outside the file. A section met twice would make the chain endless.
    int64_t offset = startxref;
    do {
        for (int64_t seen : m_sectionsRead)
            if (seen == offset) ThrowPDFException(PDF_PARSE, "open: Prev loop");
        m_sectionsRead.push_back(offset);
        offset = ReadXRef(offset);
    } while (offset >= 0);

    if (!m_trailers.empty()) {
        const CPDFObject* info = m_trailers[0]->Lookup("Info", OBJ_DICT, false);
        if (info) {
            const CPDFObject* title =
                static_cast<const CPDFDict*>(info)->Lookup("Title", OBJ_STRING, false);
            if (title) {
                const std::string_view t = title->GetText();
                // The title is compared up to its first zero byte.
                if (t.substr(0, t.find('\0')) == "ss1 convention card") m_bConventionCard = 1;
            }
        }
    }
    m_content.SetConventionCard(m_bConventionCard != 0);
    CountPages();
    return true;
}

// Puts the members back to their empty state, so calling it again, as the destructor may, is
// harmless. The file image is released after the objects and tables have been cleared.
void CPDFDoc::Close() {
    // The interpreter lets go of everything it holds of the document first.
    m_content.Reset();
    m_contents.clear();
    m_pPageResources = nullptr;
    m_pageNodes.clear();
    m_nPageWalks = 0;
    m_trailers.clear();
    m_xref.clear();
    m_retired.clear();
    m_nXRefLength = 0;
    m_sectionsRead.clear();
    m_nLoadDepth = 0;
    m_fileImage = CByteBuffer();
    m_pFileData = nullptr;
    m_nFileSize = 0;
    m_nPages = 0;
    m_nCurPage = 0;
    m_bConventionCard = 0;
}

// Returns the start of the last non-empty line before pos and moves pos there, so repeated calls
// walk backwards. For "abc", CR, LF, "%%EOF", CR, LF, pos 12 gives the line at 5, the next call
// the one at 0, and a third returns null. On null pos is unchanged.
const uint8_t* CPDFDoc::GetPrevLine(int32_t& pos) const {
    const uint8_t* data = m_pFileData;
    int32_t p = pos;
    if (p <= 0) return nullptr;
    while (data[p - 1] == 13 || data[p - 1] == 10) {
        if (--p == 0) return nullptr;
    }
    --p;
    while (p > 0 && data[p - 1] != 13 && data[p - 1] != 10)
        --p;
    pos = p;
    return data + p;
}

}  // namespace vellumine
