// Helpers shared by the tests of the object model, the parser, streams and object streams:
// exception checks by kind, code and reason, a stand-in for the document's object lookup, and
// parsing from text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "pdf/lexer.h"
#include "pdf/object.h"
#include "platform/exceptions.h"
#include "support/escape.h"
#include "support/outcome.h"

namespace vellumine::testing {

// Succeeds when f ends as expected says, in the words of support/outcome.h ("PDF 1", "PS 8").
template <class F>
::testing::AssertionResult EndsAs(const std::string& expected, F&& f) {
    const std::string outcome = test::ProgramOutcome(f);
    if (outcome == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << outcome << ", expected " << expected;
}

// Succeeds when f throws a CPDFException with this code.
template <class F>
::testing::AssertionResult ThrowsPDF(int code, F&& f) {
    return EndsAs(test::PdfFailure(code), std::forward<F>(f));
}

// Succeeds when f throws a CPDFException with this code from the check named by reason.
template <class F>
::testing::AssertionResult ThrowsPDF(int code, const char* reason, F&& f) {
    const std::string expected = test::Because(test::PdfFailure(code), reason);
    const std::string outcome = test::ProgramOutcomeAndReason(f);
    if (outcome == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << outcome << ", expected " << expected;
}

// Succeeds when f throws a CPSException with this code.
template <class F>
::testing::AssertionResult ThrowsPS(int code, F&& f) {
    return EndsAs(test::PsFailure(code), std::forward<F>(f));
}

// The document's object lookup reduced to a map from object number to owned objects.
class FakeResolver : public CPDFResolver {
  public:
    CPDFObject* GetIndirectObject(int32_t num, int32_t gen) override {
        ++m_nCalls;
        m_nLastGen = gen;
        auto it = m_objects.find(num);
        return it == m_objects.end() ? nullptr : it->second.get();
    }

    template <class T>
    T* Add(int32_t num, std::unique_ptr<T> obj) {
        T* raw = obj.get();
        m_objects[num] = std::move(obj);
        return raw;
    }

    std::map<int32_t, std::unique_ptr<CPDFObject>> m_objects;
    int m_nCalls = 0;
    int32_t m_nLastGen = -1;
};

inline const uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

using test::Escape;

// Bytes that compress, but not to nothing: letters drawn by a small linear congruential generator.
inline std::string Pattern(size_t size, uint32_t seed = 1) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 16);
    }
    return out;
}

inline CPDFLexer MakeLexer(std::string_view text, CPDFStream* source = nullptr) {
    return CPDFLexer(Bytes(text), static_cast<int32_t>(text.size()), source);
}

// Parses one object from text as the file reader does (no source stream). Streams in the
// result point into text, which must outlive them.
inline std::unique_ptr<CPDFObject> ParseText(std::string_view text, CPDFResolver* doc = nullptr) {
    CPDFLexer lexer = MakeLexer(text);
    return ParseObject(lexer, doc);
}

// Takes ownership of a parsed object as the derived class it must be.
template <class T>
std::unique_ptr<T> As(std::unique_ptr<CPDFObject> obj) {
    T* derived = dynamic_cast<T*>(obj.get());
    EXPECT_NE(derived, nullptr);
    if (!derived) return nullptr;
    obj.release();
    return std::unique_ptr<T>(derived);
}

}  // namespace vellumine::testing
