// Objects for font tests, written as PDF text and parsed with the real parser, and a resolver
// that serves numbered objects the same way.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/lexer.h"
#include "pdf/object.h"

namespace vellumine::test {

// Parses one object of PDF text as the file parser does (references and stream bodies are
// recognised). Streams point into the text, so the text must outlive the result.
inline std::unique_ptr<CPDFObject> ParseText(std::string_view text, CPDFResolver* doc) {
    CPDFLexer lexer(reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<int32_t>(text.size()));
    return ParseObject(lexer, doc);
}

inline std::unique_ptr<CPDFDict> ParseDict(std::string_view text, CPDFResolver* doc) {
    std::unique_ptr<CPDFObject> obj = ParseText(text, doc);
    if (!obj || !obj->Is(OBJ_DICT)) return nullptr;
    return std::unique_ptr<CPDFDict>(static_cast<CPDFDict*>(obj.release()));
}

// The text of a stream object holding data, with its Length computed.
inline std::string StreamText(std::string_view data, std::string_view extraEntries = "") {
    return "<< /Length " + std::to_string(data.size()) + std::string(extraEntries) +
           " >>\nstream\n" + std::string(data) + "\nendstream";
}

// Numbered objects parsed from text; an unknown number resolves to nothing.
class TestResolver : public CPDFResolver {
  public:
    void Set(int32_t num, std::string text) {
        auto& slot = m_objects[num];
        slot.text = std::move(text);
        slot.object = ParseText(slot.text, this);
    }
    CPDFObject* GetIndirectObject(int32_t num, int32_t /*gen*/) override {
        auto it = m_objects.find(num);
        return it == m_objects.end() ? nullptr : it->second.object.get();
    }

  private:
    struct Slot {
        std::string text;
        std::unique_ptr<CPDFObject> object;
    };
    std::map<int32_t, Slot> m_objects;
};

}  // namespace vellumine::test
