#include "pdf/text_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pdf/pdf_test_support.h"

namespace vellumine {
namespace {

using testing::Escape;

// n bytes that run through every value, zero included, so that a byte lost or moved shows.
std::string Bytes(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 37 + seed) % 256);
    return s;
}

// Sizes around the doublings of a text built a byte at a time, and a long one.
constexpr size_t kSizes[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 255, 256, 257, 5000};

CTextBuffer Holding(std::string_view bytes) {
    CTextBuffer b;
    b.assign(bytes);
    return b;
}

TEST(TextBuffer, HoldsEveryByteHoweverItIsBuilt) {
    struct Way {
        const char* name;
        void (*build)(CTextBuffer&, const std::string&);
        bool replaces;  // drops the bytes held before, rather than adding to them
    };
    const Way ways[] = {
        {"assign", [](CTextBuffer& b, const std::string& s) { b.assign(s); }, true},
        {"push_back",
         [](CTextBuffer& b, const std::string& s) {
             for (char c : s)
                 b.push_back(c);
         },
         false},
        {"append in pieces of 7",
         [](CTextBuffer& b, const std::string& s) {
             for (size_t i = 0; i < s.size(); i += 7)
                 b.append(std::string_view(s).substr(i, 7));
         },
         false},
    };
    for (const Way& way : ways) {
        for (size_t n : kSizes) {
            SCOPED_TRACE(::testing::Message() << way.name << ", " << n << " bytes");
            const std::string expected = Bytes(n);
            // From nothing, and over a buffer that held other bytes (cleared first for the ways
            // that add to them).
            CTextBuffer fresh;
            way.build(fresh, expected);
            EXPECT_EQ(fresh.size(), n);
            EXPECT_EQ(fresh.empty(), n == 0);
            EXPECT_EQ(Escape(fresh), Escape(expected));

            CTextBuffer reused = Holding(Bytes(300, 1));
            if (!way.replaces) reused.clear();
            way.build(reused, expected);
            EXPECT_EQ(Escape(reused), Escape(expected));
        }
    }
    // A buffer that never held a byte holds no memory and reads as empty.
    CTextBuffer none;
    none.assign("");
    none.append("");
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.view(), "");
}

// A content stream's operand slots keep their buffers: once a text's memory is large
// enough, setting the text again takes no other.
TEST(TextBuffer, ClearingAndRefillingKeepTheMemory) {
    for (size_t n : kSizes) {
        if (n == 0) continue;
        SCOPED_TRACE(n);
        CTextBuffer b = Holding(Bytes(n));
        const char* block = b.data();
        b.clear();
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(b.view(), "");
        for (size_t m : {n, n / 2, size_t{1}}) {
            b.assign(Bytes(m, 5));
            EXPECT_EQ(b.data(), block) << "assign " << m;
            EXPECT_EQ(Escape(b), Escape(Bytes(m, 5)));
            b.clear();
            for (char c : Bytes(m, 9))
                b.push_back(c);
            EXPECT_EQ(b.data(), block) << "push_back " << m;
            EXPECT_EQ(Escape(b), Escape(Bytes(m, 9)));
        }
    }
}

TEST(TextBuffer, CopiesAreIndependentAndMovesLeaveNothing) {
    for (size_t n : kSizes) {
        SCOPED_TRACE(n);
        const std::string bytes = Bytes(n, 3);
        const CTextBuffer a = Holding(bytes);

        CTextBuffer copy(a);
        EXPECT_EQ(copy, a.view());
        copy.push_back('x');
        EXPECT_EQ(Escape(a), Escape(bytes));
        CTextBuffer assigned = Holding(Bytes(700, 4));
        assigned = a;
        EXPECT_EQ(Escape(assigned), Escape(bytes));
        if (n != 0) {
            EXPECT_NE(assigned.data(), a.data());
        }

        CTextBuffer moved(std::move(copy));
        EXPECT_EQ(Escape(moved), Escape(bytes + "x"));
        EXPECT_TRUE(copy.empty());
        CTextBuffer target = Holding(Bytes(40, 6));
        target = std::move(moved);
        EXPECT_EQ(Escape(target), Escape(bytes + "x"));

        // Onto itself: the bytes stay.
        CTextBuffer& same = target;
        target = same;
        EXPECT_EQ(Escape(target), Escape(bytes + "x"));
        target = std::move(same);
        EXPECT_EQ(Escape(target), Escape(bytes + "x"));
    }
}

TEST(TextBuffer, TakesPartOfItsOwnBytes) {
    // An object's text set from a part of itself.
    CTextBuffer b = Holding(Bytes(100));
    b.assign(b.view().substr(10, 50));
    EXPECT_EQ(Escape(b), Escape(Bytes(100).substr(10, 50)));
    b.assign(b.view());
    EXPECT_EQ(Escape(b), Escape(Bytes(100).substr(10, 50)));
}

TEST(TextBuffer, Comparisons) {
    struct Case {
        std::string a, b;
        bool equal, aStartsWithB;
    };
    const Case cases[] = {
        {"", "", true, true},
        {"abc", "abc", true, true},
        {"abc", "ab", false, true},
        {"ab", "abc", false, false},
        {"abc", "abd", false, false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false, false},
        {std::string("a\0b", 3), "a", false, true},
        {std::string("a\0", 2), std::string("a\0", 2), true, true},
        {"endbfchar", "endbf", false, true},
        {"", "x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escape(c.a) + " and " + Escape(c.b));
        const CTextBuffer a = Holding(c.a);
        EXPECT_EQ(a == std::string_view(c.b), c.equal);
        EXPECT_EQ(a.starts_with(c.b), c.aStartsWithB);
    }
    // A buffer that has cleared its bytes equals one that never had any.
    CTextBuffer cleared = Holding("abc");
    cleared.clear();
    EXPECT_TRUE(cleared == CTextBuffer().view());
    EXPECT_TRUE(cleared == "");
}

TEST(TextBuffer, RefusesToGrowPastWhatItsCountHolds) {
    // Refused before a byte is read or any memory taken: the size is checked first, and an
    // append that is refused keeps what the buffer held.
    const char byte = 'q';
    // Pointer and length read through volatiles, so that the compiler does not hold the length
    // against the one byte there: none of it may be read.
    const char* volatile opaque = &byte;
    const char* const bytes = opaque;
    volatile size_t opaqueSize = size_t{UINT32_MAX};
    const size_t tooMany = opaqueSize;
    CTextBuffer b = Holding("held");
    const std::string memory = test::Because(test::kMemory, "text size");
    EXPECT_EQ(test::ProgramOutcomeAndReason([&] { b.append(std::string_view(bytes, tooMany)); }),
              memory);
    EXPECT_EQ(b, "held");
    EXPECT_EQ(test::ProgramOutcomeAndReason([&] { b.assign(std::string_view(bytes, tooMany)); }),
              memory);
}

}  // namespace
}  // namespace vellumine
