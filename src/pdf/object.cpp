/*
 * Stores PDF values as objects tagged with a kind, and reads them back with a check of that kind.
 * Arrays and dictionaries create their contents on the first insertion and hold them through
 * shared pointers, so a copy shares them instead of duplicating the tree. References stay in place
 * as elements and entries; they are followed through the document's resolver each time one is
 * fetched. A wrong kind throws a PS exception from the plain getters, but a PDF_PARSE one from a
 * dictionary lookup.
 */
#include "pdf/object.h"

#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

// Replaces the caller's pointer with the object at the end of the chain, or with null when the
// chain leads to nothing. If 1 0 R leads to 2 0 R and that to the integer 5, two steps leave obj
// at the 5.
void CPDFResolver::ResolveInPlace(CPDFObject*& obj) {
    // A chain of references longer than any real document has is a reference loop.
    for (int steps = 0; obj && obj->m_nKind == OBJ_REF; ++steps) {
        if (steps >= limits::kMaxReferenceChain) ThrowPDFException(PDF_PARSE, "reference chain");
        const auto& ref = static_cast<const CPDFRef&>(*obj);
        obj = GetIndirectObject(ref.m_value.i, ref.m_nGen);
    }
}

std::unique_ptr<CPDFObject> CPDFObject::MakeInteger(int32_t v) {
    auto o = std::make_unique<CPDFObject>();
    o->SetInteger(v);
    return o;
}

std::unique_ptr<CPDFObject> CPDFObject::MakeReal(float v) {
    auto o = std::make_unique<CPDFObject>();
    o->SetReal(v);
    return o;
}

std::unique_ptr<CPDFObject> CPDFObject::MakeBoolean(bool v) {
    auto o = std::make_unique<CPDFObject>();
    o->SetBoolean(v);
    return o;
}

std::unique_ptr<CPDFObject> CPDFObject::MakeText(std::string_view bytes, uint32_t kind) {
    auto o = std::make_unique<CPDFObject>();
    o->SetText(bytes, kind);
    return o;
}

// The setters clear old text, so an object reused after holding a string keeps none of its bytes.
void CPDFObject::SetInteger(int32_t v) {
    m_text.clear();
    m_nKind = OBJ_INTEGER;
    m_value.i = v;
}

void CPDFObject::SetReal(float v) {
    m_text.clear();
    m_nKind = OBJ_REAL;
    m_value.f = v;
}

void CPDFObject::SetBoolean(bool v) {
    m_text.clear();
    m_nKind = OBJ_BOOLEAN;
    m_value.i = v ? 1 : 0;
}

// The kind is taken as given, so the caller must pass one that carries text.
void CPDFObject::SetText(std::string_view bytes, uint32_t kind) {
    m_nKind = kind;
    m_value.i = 0;
    m_text.assign(bytes);
}

void CPDFObject::AppendByte(uint8_t byte) {
    if (m_nKind != OBJ_STRING) ThrowPSException(PS_UNDEFINED, "append: not a string");
    m_text.push_back(static_cast<char>(byte));
}

// Accepts strings and names alike, where GetName takes names alone. The view is into this object's
// own bytes and ends when they change.
std::string_view CPDFObject::GetText() const {
    if (!Is(OBJ_TEXT)) ThrowPSException(PS_UNDEFINED, "text: wrong kind");
    return m_text;
}

int32_t CPDFObject::GetInt() const {
    if (m_nKind != OBJ_INTEGER) ThrowPSException(PS_UNDEFINED, "integer: wrong kind");
    return m_value.i;
}

// Integers beyond 2^24 may be rounded: 16777217 comes back as 16777216.
float CPDFObject::GetNumber() const {
    if (m_nKind == OBJ_INTEGER) return static_cast<float>(m_value.i);
    if (m_nKind == OBJ_REAL) return m_value.f;
    ThrowPSException(PS_UNDEFINED, "number: wrong kind");
}

std::string_view CPDFObject::GetName() const {
    if (m_nKind != OBJ_NAME) ThrowPSException(PS_UNDEFINED, "name: wrong kind");
    return m_text;
}

void CPDFObject::Copy(const CPDFObject& other) {
    m_nKind = other.m_nKind;
    m_value = other.m_value;
    m_text = other.m_text;
}

// Numbers compare as floats, so the integer 1 equals the real 1.0. This object's kind picks the
// comparison, and another object of a different group is simply unequal.
bool CPDFObject::IsEqual(const CPDFObject& other) const {
    if (Is(OBJ_NUMBER)) {
        if (!other.Is(OBJ_NUMBER)) return false;
        return GetNumber() == other.GetNumber();
    }
    if (Is(OBJ_TEXT)) {
        // The kinds are not compared: the string (abc) equals the name /abc.
        if (!other.Is(OBJ_TEXT)) return false;
        return m_text.view() == other.m_text.view();
    }
    ThrowPSException(PS_NOTIMPL, "equality: no value");
}

std::unique_ptr<CPDFObject> CPDFObject::Clone() const {
    auto o = std::make_unique<CPDFObject>();
    o->Copy(*this);
    return o;
}

// Both arrays then hold the same element list, so a later Add through one shows in the other. An
// array still without a list shares nothing.
void CPDFArray::Copy(const CPDFObject& other) {
    CPDFObject::Copy(other);
    if (const auto* a = dynamic_cast<const CPDFArray*>(&other)) {
        // Counted before the release, so copying an array onto itself keeps its elements.
        m_pElements = a->m_pElements;
    }
}

std::unique_ptr<CPDFObject> CPDFArray::Clone() const {
    auto o = std::make_unique<CPDFArray>(m_pDoc);
    o->Copy(*this);
    return o;
}

// The array keeps ownership of the result, which may be null if a null element was added.
CPDFObject* CPDFArray::GetAt(int32_t i) const {
    if (!m_pElements || i < 0 || i >= GetSize()) ThrowPSException(PS_RANGECHECK, "array index");
    return m_pElements->m_items[static_cast<size_t>(i)].get();
}

// Only the local pointer is resolved; the element itself stays a reference. Without a document the
// reference is returned as it is.
CPDFObject* CPDFArray::GetResolvedAt(int32_t i) const {
    CPDFObject* obj = GetAt(i);
    if (obj && obj->m_nKind == OBJ_REF && m_pDoc) m_pDoc->ResolveInPlace(obj);
    return obj;
}

float CPDFArray::GetNumberAt(int32_t i) const {
    CPDFObject* obj = GetResolvedAt(i);
    // An element the parser could not make, or one that resolves to nothing, is not a number.
    if (!obj) ThrowPSException(PS_UNDEFINED, "number: no object");
    return obj->GetNumber();
}

void CPDFArray::Add(std::unique_ptr<CPDFObject> obj) {
    if (!m_pElements) {
        m_pElements = std::make_shared<CElements>();
        // Room for a typical array's elements at once.
        m_pElements->m_items.reserve(4);
    }
    m_pElements->m_items.push_back(std::move(obj));
}

void CPDFDict::Copy(const CPDFObject& other) {
    CPDFObject::Copy(other);
    if (const auto* d = dynamic_cast<const CPDFDict*>(&other)) m_pEntries = d->m_pEntries;
}

std::unique_ptr<CPDFObject> CPDFDict::Clone() const {
    auto o = std::make_unique<CPDFDict>(m_pDoc);
    o->Copy(*this);
    return o;
}

void CPDFDict::SetAt(std::string_view key, std::unique_ptr<CPDFObject> obj) {
    if (!m_pEntries) m_pEntries = std::make_shared<CPDFDictEntries>();
    m_pEntries->Set(key, std::move(obj));
}

// Replacing a key's value keeps its position but destroys the old object, so pointers to it from
// Find end here. Small tables are scanned; larger ones go through an index from key to position.
void CPDFDictEntries::Set(std::string_view key, std::unique_ptr<CPDFObject> obj) {
    if (!m_pIndex) {
        for (CEntry& entry : m_entries) {
            if (entry.first == key) {
                entry.second = std::move(obj);
                return;
            }
        }
        // Room for a typical dictionary's entries at once.
        if (m_entries.empty()) m_entries.reserve(8);
        m_entries.emplace_back(key, std::move(obj));
        // Built once, when the count first passes kIndexedSize. The scan above has kept the keys
        // unique, so each entry gets its own slot.
        if (m_entries.size() > kIndexedSize) {
            m_pIndex = std::make_unique<decltype(m_pIndex)::element_type>();
            for (size_t i = 0; i < m_entries.size(); ++i)
                m_pIndex->emplace(m_entries[i].first, i);
        }
        return;
    }
    // The size before insertion is the new entry's position: with 40 entries, a new key maps to
    // 40. For a known key try_emplace leaves the stored position alone. Positions, unlike
    // pointers, stay valid when the vector grows.
    const auto [it, added] = m_pIndex->try_emplace(std::string(key), m_entries.size());
    if (added)
        m_entries.emplace_back(key, std::move(obj));
    else
        m_entries[it->second].second = std::move(obj);
}

CPDFObject* CPDFDictEntries::Find(std::string_view key) const {
    if (!m_pIndex) {
        for (const CEntry& entry : m_entries)
            if (entry.first == key) return entry.second.get();
        return nullptr;
    }
    const auto it = m_pIndex->find(key);
    return it == m_pIndex->end() ? nullptr : m_entries[it->second].second.get();
}

// A reference that resolves to nothing counts as a missing entry. A present value of the wrong
// kind throws even when the entry is optional, so null means absence alone.
CPDFObject* CPDFDict::Lookup(std::string_view key, uint32_t kinds, bool required) const {
    CPDFObject* v = m_pEntries ? m_pEntries->Find(key) : nullptr;
    if (v && v->m_nKind == OBJ_REF && m_pDoc) m_pDoc->ResolveInPlace(v);
    if (v) {
        if (v->Is(kinds)) return v;
        ThrowPDFException(PDF_PARSE, "lookup: wrong kind");
    }
    if (required) ThrowPDFException(PDF_PARSE, "lookup: missing entry");
    return nullptr;
}

}  // namespace vellumine
