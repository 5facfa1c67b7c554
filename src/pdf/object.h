// The PDF object model: one class for the scalar kinds and derived classes for arrays,
// dictionaries, references and streams. Kinds are one-bit flags tested through masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

class CInflater;
class CPDFObject;

// The value of a number (integer or real), a boolean (1 or 0) or a reference (its number).
union CPDFValue {
    int32_t i = 0;
    float f;
};

// What objects need from the document: loading an indirect object by number, and the inflater
// its streams are decoded with. Implemented by CPDFDoc; the object model keeps no cache of its
// own.
class CPDFResolver {
  public:
    virtual ~CPDFResolver() = default;
    // The object, or null when the parser produced none (a malformed hex string).
    virtual CPDFObject* GetIndirectObject(int32_t num, int32_t gen) = 0;
    // The inflater the document's streams share, or null: each stream then makes its own.
    virtual CInflater* Inflater() { return nullptr; }
    // Follows references until the object is not a reference (or is null).
    void ResolveInPlace(CPDFObject*& obj);
};

class CPDFObject {
  public:
    CPDFObject() = default;
    CPDFObject(const CPDFObject&) = delete;
    CPDFObject& operator=(const CPDFObject&) = delete;
    virtual ~CPDFObject() = default;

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
    CPDFValue m_value;
    CTextBuffer m_text;  // the bytes of a string, name or keyword
};

class CPDFArray : public CPDFObject {
  public:
    // The element list, shared by the arrays that Copy made from one another. An element may
    // be null (an object the parser could not make). The elements are destroyed from the last
    // to the first.
    class CElements {
      public:
        CElements() = default;
        CElements(const CElements&) = delete;
        CElements& operator=(const CElements&) = delete;
        ~CElements() {
            while (!m_items.empty())
                m_items.pop_back();
        }
        std::vector<std::unique_ptr<CPDFObject>> m_items;
    };

    explicit CPDFArray(CPDFResolver* doc = nullptr) : m_pDoc(doc) { m_nKind = OBJ_ARRAY; }
    void Copy(const CPDFObject& other) override;
    std::unique_ptr<CPDFObject> Clone() const override;

    int32_t GetSize() const {
        return m_pElements ? static_cast<int32_t>(m_pElements->m_items.size()) : 0;
    }
    // The element as stored (may be null); an index outside the array throws rangecheck.
    CPDFObject* GetAt(int32_t i) const;
    // The element resolved through the document (when the array has one).
    CPDFObject* GetResolvedAt(int32_t i) const;
    float GetNumberAt(int32_t i) const;
    void Add(std::unique_ptr<CPDFObject> obj);

    std::shared_ptr<CElements> m_pElements;
    CPDFResolver* m_pDoc = nullptr;
};

// The entries of a dictionary in the order their keys first appeared, shared by the
// dictionaries that Copy made from one another. Dictionaries are small (a handful of keys),
// so a key is found by comparing it with each; past kIndexedSize keys a hash index over the
// keys keeps building and looking up linear in the size of the file.
class CPDFDictEntries {
  public:
    using CEntry = std::pair<std::string, std::unique_ptr<CPDFObject>>;
    static constexpr size_t kIndexedSize = 16;

    // Stores obj under key; a key already present gets the new value.
    void Set(std::string_view key, std::unique_ptr<CPDFObject> obj);
    // The value stored under key; null when absent or when the parser made no object for it.
    CPDFObject* Find(std::string_view key) const;
    size_t Size() const { return m_entries.size(); }
    // Gives back the room kept for more entries: a parsed dictionary stays as it is.
    void ShrinkToFit() { m_entries.shrink_to_fit(); }
    std::vector<CEntry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<CEntry>::const_iterator end() const { return m_entries.end(); }

  private:
    // Keys are looked up as views, without making a string of them.
    struct CKeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::vector<CEntry> m_entries;
    // key -> entry, made once there are more than kIndexedSize keys
    std::unique_ptr<std::unordered_map<std::string, size_t, CKeyHash, std::equal_to<>>> m_pIndex;
};

class CPDFDict : public CPDFObject {
  public:
    explicit CPDFDict(CPDFResolver* doc = nullptr) : m_pDoc(doc) { m_nKind = OBJ_DICT; }
    void Copy(const CPDFObject& other) override;
    std::unique_ptr<CPDFObject> Clone() const override;

    void SetAt(std::string_view key, std::unique_ptr<CPDFObject> obj);
    // The typed lookup: the entry resolved through the document, or null when absent and
    // not required. A required entry that is absent, or an entry whose kind is not in kinds,
    // throws CPDFException "Unable to parse document".
    CPDFObject* Lookup(std::string_view key, uint32_t kinds, bool required) const;

    std::shared_ptr<CPDFDictEntries> m_pEntries;
    CPDFResolver* m_pDoc = nullptr;
};

class CPDFRef : public CPDFObject {
  public:
    CPDFRef(int32_t num = 0, int32_t gen = 0) : m_nGen(gen) {
        m_nKind = OBJ_REF;
        m_value.i = num;
    }
    int32_t m_nGen = 0;
};

}  // namespace vellumine
