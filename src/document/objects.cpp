// Loading indirect objects on demand, from the file or from object streams, once each.
#include <cstring>

#include "document/document.h"
#include "pdf/lexer.h"
#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Marks an entry as being loaded, so that an object whose loading needs itself (an object
// stream holding itself, a stream whose Length refers to the stream) is caught.
class CLoadingGuard {
  public:
    CLoadingGuard(CXRefEntry& entry, int& depth) : m_entry(entry), m_nDepth(depth) {
        if (m_entry.IsLoading()) ThrowPDFException(PDF_PARSE, "object: loads itself");
        if (m_nDepth >= limits::kMaxLoadDepth)
            ThrowPDFException(PDF_PARSE, "object: loads too deep");
        m_entry.SetLoading(true);
        ++m_nDepth;
    }
    ~CLoadingGuard() {
        m_entry.SetLoading(false);
        --m_nDepth;
    }
    CLoadingGuard(const CLoadingGuard&) = delete;
    CLoadingGuard& operator=(const CLoadingGuard&) = delete;

  private:
    CXRefEntry& m_entry;
    int& m_nDepth;
};

}  // namespace

CPDFObject* CPDFDoc::GetIndirectObject(int32_t num, int32_t gen) {
    // Entries beyond those a section wrote were never described; they fail below like
    // described-as-nothing entries do.
    CXRefEntry* held =
        num < 0 || num >= m_nXRefLength ? nullptr : m_xref.Find(static_cast<size_t>(num));
    if (!held) ThrowPDFException(PDF_PARSE, "object: not described");
    CXRefEntry& e = *held;
    if (e.IsFree()) ThrowPDFException(PDF_PARSE, "object: free entry");
    const int32_t stmObj = e.StmObj();
    if (stmObj == 0 && gen != e.Gen()) ThrowPDFException(PDF_PARSE, "object: generation");
    if (CPDFObject* loaded = m_xref.Loaded(static_cast<size_t>(num))) return loaded;
    // Entries never move, and the table does not change while objects load, so e stays valid.
    CLoadingGuard guard(e, m_nLoadDepth);
    if (stmObj != 0) return LoadFromObjectStream(num, e);
    if (e.Offset() == 0) ThrowPDFException(PDF_PARSE, "object: no offset");
    return LoadFromFile(num, gen, e.Offset());
}

CPDFObject* CPDFDoc::LoadFromObjectStream(int32_t num, const CXRefEntry& e) {
    auto* container = dynamic_cast<CPDFObjStm*>(GetIndirectObject(e.StmObj(), 0));
    if (!container) ThrowPDFException(PDF_PARSE, "object stream: not a stream");
    int64_t offset;
    if (!container->Locate(e.StmIndex(), offset))
        ThrowPDFException(PDF_PARSE, "object stream: index");
    const uint8_t* data = container->GetData();
    const int32_t length = container->GetDataLength();
    if (offset < 0 || offset > length) ThrowPDFException(PDF_PARSE, "object stream: offset");
    CPDFLexer lexer(data + offset, static_cast<int32_t>(length - offset));
    std::unique_ptr<CPDFObject> obj = ParseObject(lexer, this);
    CPDFObject* loaded = obj.get();
    m_xref.SetLoaded(static_cast<size_t>(num), std::move(obj));
    return loaded;
}

CPDFObject* CPDFDoc::LoadFromFile(int32_t num, int32_t gen, int32_t offset) {
    if (offset < 0 || offset >= m_nFileSize) ThrowPDFException(PDF_PARSE, "object: offset");
    CPDFLexer lexer(m_pFileData + offset, m_nFileSize - offset);
    // The header "num gen obj", its numbers read as strtol reads them.
    int32_t v;
    if (!lexer.GetToken() || !ParseLong(lexer.Token(), v) || v != num)
        ThrowPDFException(PDF_PARSE, "object: header number");
    if (!lexer.GetToken() || !ParseLong(lexer.Token(), v) || v != gen)
        ThrowPDFException(PDF_PARSE, "object: header generation");
    if (!lexer.GetToken() || lexer.Token() != "obj") ThrowPDFException(PDF_PARSE, "object: no obj");
    // Kept before endobj is checked: a later request returns it.
    std::unique_ptr<CPDFObject> obj = ParseObject(lexer, this);
    CPDFObject* loaded = obj.get();
    m_xref.SetLoaded(static_cast<size_t>(num), std::move(obj));
    // endobj must follow.
    if (!lexer.GetToken() || lexer.Token() != "endobj")
        ThrowPDFException(PDF_PARSE, "object: no endobj");
    return loaded;
}

}  // namespace vellumine
