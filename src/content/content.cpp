/*
 * Runs a content stream by reading its objects one by one into reusable operand slots; a keyword
 * runs its operator on the operands below it and then empties the stack. An operand's text may be
 * a view of the stream's data, so the stream must stay alive until EndContentStream has copied
 * what is left. Operands still on the stack then carry over to the next stream. BeginContentStream
 * must come first, as it sets the reader and the resources that operators use.
 */
#include "content/content.h"

#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

CPDFContent::CPDFContent(CPDFResolver* doc) : m_pDoc(doc) {}

CPDFContent::~CPDFContent() = default;

void CPDFContent::BeginContentStream(CPDFStream* stream, CPDFDict* resources) {
    stream->Rewind();
    // Thrown before the reader and the resource pointer are replaced, so a null dictionary never
    // reaches the operators.
    if (!resources) ThrowPDFException(PDF_PARSE, "content: no resources");
    if (m_pDC) m_pDC->SetBkMode(TRANSPARENT);
    m_reader.emplace(stream->GetData(), stream->GetDataLength(), stream);
    m_pPageResources = resources;
}

void CPDFContent::EndContentStream() {
    // Operands left on the stack outlive the stream's data, which is given back after it: the
    // bytes they hold of it are copied.
    const auto keepBytes = [](CElement& e) {
        const std::string_view text = e.m_scalar.m_text;
        // Text that already views the slot's own buffer is left alone, which also keeps the buffer
        // from being assigned from itself.
        if (text.empty() || text.data() == e.m_bytes.data()) return;
        e.m_bytes.assign(text);
        e.m_scalar.m_text = e.m_bytes.view();
    };
    for (size_t k = 0; k < m_nOperands; ++k) {
        COperand& operand = m_operands[k];
        keepBytes(operand);
        for (size_t i = 0; i < operand.m_nElements; ++i)
            keepBytes(operand.m_elements[i]);
    }
    m_reader.reset();
    m_pPageResources = nullptr;
    m_subpaths.clear();
}

void CPDFContent::RunStream(CPDFStream* stream, CPDFDict* resources) {
    BeginContentStream(stream, resources);
    CPDFLexer& reader = *m_reader;
    while (reader.SkipWhite()) {
        COperand& operand = NextOperand();
        ReadOperand(reader, operand);
        const uint32_t kind = operand.m_scalar.m_nKind;
        // The keyword's slot is not counted, so the operator sees only the operands before it.
        // With a full stack the keyword is read into m_dropped and still runs.
        if (kind == OBJ_KEYWORD) {
            ExecuteOperator(LookupOperator(operand.m_scalar.m_text));
            ClearOperands();
        } else if (kind != 0 && &operand != &m_dropped) {
            // A malformed hex string gives no object; it is skipped.
            ++m_nOperands;
        }
    }
    EndContentStream();
}

CPDFContent::COperand& CPDFContent::NextOperand() {
    // The count is raised by the caller once the slot is filled, so a slot given up is simply used
    // again for the next object.
    if (m_nOperands >= limits::kMaxOperands) return m_dropped;
    if (m_nOperands == m_operands.size()) m_operands.emplace_back();
    return m_operands[m_nOperands];
}

void CPDFContent::ReadOperand(CPDFLexer& reader, COperand& operand) {
    // A slot keeps its element buffers from one operand to the next, but only an array read
    // into it now has elements.
    operand.m_nElements = 0;
    ReadScalar(reader, operand.m_scalar, operand.m_bytes);
    const uint32_t kind = operand.m_scalar.m_nKind;
    if (kind == OBJ_ARRAY) {
        ReadArrayElements(reader, [&] {
            if (operand.m_nElements == operand.m_elements.size()) operand.m_elements.emplace_back();
            ReadElement(reader, operand.m_elements[operand.m_nElements++]);
        });
    } else if (kind == OBJ_DICT) {
        // The result is discarded; the call is made to take the reader past the dictionary.
        ParseContainer(reader, m_pDoc, OBJ_DICT);
    }
    NoteLength(operand, operand.m_nElements);
}

void CPDFContent::ReadElement(CPDFLexer& reader, CElement& element) {
    ReadScalar(reader, element.m_scalar, element.m_bytes);
    const uint32_t kind = element.m_scalar.m_nKind;
    if (kind & (OBJ_ARRAY | OBJ_DICT)) ParseContainer(reader, m_pDoc, kind);
    NoteLength(element, 0);
}

void CPDFContent::ClearOperands() {
    // Slots that took a long string or a long array give their room back, so that what the
    // stack keeps from one operator to the next stays small.
    if (m_bLongOperands) {
        for (size_t k = 0; k < m_nOperands; ++k)
            m_operands[k] = COperand();
        m_dropped = COperand();
        m_bLongOperands = false;
    }
    // Only the count goes back to zero: the slots and their buffers stay for the next operator.
    m_nOperands = 0;
}

void CPDFContent::NoteLength(const CElement& element, size_t elements) {
    constexpr size_t kKeptBytes = 4096;
    constexpr size_t kKeptElements = 1024;
    // The limits themselves are still kept: 4096 buffered bytes leave the flag alone, 4097 set it.
    if (element.m_bytes.size() > kKeptBytes || elements > kKeptElements) m_bLongOperands = true;
}

void CPDFContent::PushOperand(std::unique_ptr<CPDFObject> obj) {
    if (!obj) return;
    COperand& operand = NextOperand();
    if (&operand == &m_dropped) return;
    // Copies the text into the slot and views it there, since obj is destroyed on return. The view
    // is taken after the assignment, which may move the buffer.
    const auto set = [](CElement& e, const CPDFObject& from) {
        e.m_scalar.m_nKind = from.m_nKind;
        e.m_scalar.m_value = from.m_value;
        e.m_bytes.assign(from.m_text);
        e.m_scalar.m_text = e.m_bytes.view();
    };
    set(operand, *obj);
    operand.m_nElements = 0;
    if (obj->m_nKind == OBJ_ARRAY) {
        const auto& array = static_cast<const CPDFArray&>(*obj);
        for (int32_t i = 0; i < array.GetSize(); ++i) {
            if (operand.m_nElements == operand.m_elements.size()) operand.m_elements.emplace_back();
            CElement& element = operand.m_elements[operand.m_nElements++];
            const CPDFObject* item = array.GetAt(i);
            // The slot may hold an element of an earlier array, so it is emptied first; a null
            // item stays empty but keeps its place.
            element.m_scalar = {};
            if (item) set(element, *item);
            NoteLength(element, 0);
        }
    }
    NoteLength(operand, operand.m_nElements);
    ++m_nOperands;
}

void CPDFContent::Reset() {
    m_operands.clear();
    m_nOperands = 0;
    m_dropped = COperand();
    m_bLongOperands = false;
    ClearFontCache();
    m_reader.reset();
    m_pPageResources = nullptr;
    m_gsStack.clear();
    // m_pGS points into m_gsStack, so it goes with it. GS() may not be used again until PageSetup
    // has made a state.
    m_pGS = nullptr;
    m_subpaths.clear();
    m_line.clear();
    // Drawing objects belong to the surface they were made on, which may be gone by now.
    m_pDC = nullptr;
    m_hStrokePen = 0;
    m_hPendingClip = 0;
    m_bConventionCard = false;
}

void CPDFContent::RequireOperands(size_t count) const {
    if (m_nOperands < count) ThrowPDFException(PDF_PARSE, "operator: too few operands");
}

const CPDFScalar& CPDFContent::Operand(size_t k, uint32_t kinds) const {
    RequireOperands(k);
    // The count is checked first because slots above it may hold old operands. k must be at least
    // 1; for "3 4 Td", k = 1 gives 3 and k = 2 gives 4.
    const CPDFScalar& operand = m_operands[k - 1].m_scalar;
    if (!(operand.m_nKind & kinds)) ThrowPSException(PS_UNDEFINED, "operator: operand kind");
    return operand;
}

}  // namespace vellumine
