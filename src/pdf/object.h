// The PDF object model: one class for the scalar kinds and derived classes for arrays,
// dictionaries, references and streams. Kinds are one-bit flags tested through masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pdf/block_pool.h"
#include "pdf/object_records.h"
#include "pdf/text_buffer.h"

namespace vellumine {

inline constexpr uint32_t OBJ_BOOLEAN = 0x001;
inline constexpr uint32_t OBJ_INTEGER = 0x002;
inline constexpr uint32_t OBJ_REAL = 0x004;
inline constexpr uint32_t OBJ_STRING = 0x008;
inline constexpr uint32_t OBJ_NAME = 0x010;
inline constexpr uint32_t OBJ_ARRAY = 0x020;
inline constexpr uint32_t OBJ_DICT = 0x040;
inline constexpr uint32_t OBJ_STREAM = 0x080;
inline constexpr uint32_t OBJ_REF = 0x100;
inline constexpr uint32_t OBJ_KEYWORD = 0x200;
inline constexpr uint32_t OBJ_NUMBER = OBJ_INTEGER | OBJ_REAL;
inline constexpr uint32_t OBJ_TEXT = OBJ_STRING | OBJ_NAME | OBJ_KEYWORD;

class CPDFObject;

// What objects need from the document: loading an indirect object by number. Implemented by
// CPDFDoc; the object model keeps no cache of its own.
class CPDFResolver {
  public:
    virtual ~CPDFResolver() = default;
    // The object, or null when the parser produced none (a malformed hex string).
    virtual CPDFObject* GetIndirectObject(int32_t num, int32_t gen) = 0;
    // Follows references until the object is not a reference (or is null).
    void ResolveInPlace(CPDFObject*& obj);
};

class CPDFObject {
  public:
    CPDFObject() = default;
    CPDFObject(const CPDFObject&) = delete;
    CPDFObject& operator=(const CPDFObject&) = delete;
    virtual ~CPDFObject() = default;

    // Every object of the family takes its block from the calling thread's block pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept { FreeObjectBlock(p, size); }

    static std::unique_ptr<CPDFObject> MakeInteger(int32_t v);
    static std::unique_ptr<CPDFObject> MakeReal(float v);
    static std::unique_ptr<CPDFObject> MakeBoolean(bool v);
    static std::unique_ptr<CPDFObject> MakeText(std::string_view bytes, uint32_t kind);

    // Makes this object a copy of other; arrays and dictionaries share other's record.
    virtual void Copy(const CPDFObject& other);
    // Value equality of numbers and of texts; other kinds throw CPSException notimpl.
    virtual bool IsEqual(const CPDFObject& other) const;
    virtual std::unique_ptr<CPDFObject> Clone() const;

    bool Is(uint32_t mask) const { return (m_nKind & mask) != 0; }

    void SetInteger(int32_t v);
    void SetReal(float v);
    void SetBoolean(bool v);
    // Sets a string, name or keyword holding exactly these bytes (zero bytes included).
    void SetText(std::string_view bytes, uint32_t kind);
    void AppendByte(uint8_t byte);

    // The bytes of a string, name or keyword; others throw CPSException undefined.
    std::string_view GetText() const;
    int32_t GetInt() const;
    float GetNumber() const;
    // The bytes of a name; others throw CPSException undefined.
    std::string_view GetName() const;

    uint32_t m_nKind = 0;
    union {
        int32_t i;
        float f;
    } m_value{0};
    CTextBuffer m_text;  // the bytes of a string, name or keyword
};

class CPDFArray : public CPDFObject {
  public:
    using Elements = CPDFArrayElements;

    explicit CPDFArray(CPDFResolver* doc = nullptr) noexcept : m_pDoc(doc) { m_nKind = OBJ_ARRAY; }
    ~CPDFArray() override;
    void Copy(const CPDFObject& other) override;
    std::unique_ptr<CPDFObject> Clone() const override;

    int32_t GetSize() const { return m_pElements ? static_cast<int32_t>(m_pElements->size()) : 0; }
    // The element as stored (may be null); an index outside the array throws rangecheck.
    CPDFObject* GetAt(int32_t i) const;
    // The element resolved through the document (when the array has one).
    CPDFObject* GetResolvedAt(int32_t i) const;
    float GetNumberAt(int32_t i) const;
    void Add(std::unique_ptr<CPDFObject> obj);

    CSharedRecord<Elements> m_pElements;
    CPDFResolver* m_pDoc = nullptr;
};

class CPDFDict : public CPDFObject {
  public:
    using Entries = CPDFDictEntries;

    explicit CPDFDict(CPDFResolver* doc = nullptr) noexcept : m_pDoc(doc) { m_nKind = OBJ_DICT; }
    void Copy(const CPDFObject& other) override;
    std::unique_ptr<CPDFObject> Clone() const override;

    void SetAt(std::string_view key, std::unique_ptr<CPDFObject> obj);
    // The typed lookup: the entry resolved through the document, or null when absent and
    // not required. A required entry that is absent, or an entry whose kind is not in kinds,
    // throws CPDFException "Unable to parse document".
    // In line, so that the key's length is known where its bytes are compared; a value that
    // is a reference or is of another kind, or a required entry that is absent, takes
    // LookupRest.
    CPDFObject* Lookup(std::string_view key, uint32_t kinds, bool required) const {
        CPDFObject* v = m_pEntries ? m_pEntries->Find(key) : nullptr;
        if (v && v->m_nKind != OBJ_REF && v->Is(kinds)) return v;
        // An optional entry that is absent needs no call either.
        if (!v && !required) return nullptr;
        return LookupRest(v, kinds, required);
    }

    CSharedRecord<Entries> m_pEntries;
    CPDFResolver* m_pDoc = nullptr;

  private:
    // The typed lookup's steps after the entry is found (v, null when absent): a reference
    // followed, the kind checked, an absent required entry refused.
    CPDFObject* LookupRest(CPDFObject* v, uint32_t kinds, bool required) const;
};

class CPDFRef : public CPDFObject {
  public:
    CPDFRef(int32_t num = 0, int32_t gen = 0) noexcept : m_nGen(gen) {
        m_nKind = OBJ_REF;
        m_value.i = num;
    }
    int32_t m_nGen = 0;
};

}  // namespace vellumine
