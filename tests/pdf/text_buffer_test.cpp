#include "pdf/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/exceptions.h"
#include "pdf/pdf_test_support.h"

namespace vellumine {
namespace {

using testing::Escape;

// n bytes that run through every value, zero included, so that a byte lost or moved shows.
std::string Pattern(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 37 + seed) % 256);
    return s;
}

// Sizes around the pool's granules and its largest block (the 8-byte header included, a
// text of 504 bytes is the last that the pool holds), and past it on the heap.
constexpr size_t kSizes[] = {0,  1,   2,   3,   4,   5,   7,   8,   9,   15,  16,
                             17, 255, 256, 503, 504, 505, 506, 512, 513, 5000};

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
        {"append in chunks of 7",
         [](CTextBuffer& b, const std::string& s) {
             for (size_t i = 0; i < s.size(); i += 7)
                 b.append(s.data() + i, std::min<size_t>(7, s.size() - i));
         },
         false},
        {"resize then write",
         [](CTextBuffer& b, const std::string& s) {
             b.resize(s.size());
             for (size_t i = 0; i < s.size(); ++i)
                 b[i] = s[i];
         },
         false},
        {"Overwrite",
         [](CTextBuffer& b, const std::string& s) {
             char* out = b.Overwrite(s.size());
             for (size_t i = 0; i < s.size(); ++i)
                 out[i] = s[i];
         },
         true},
    };
    for (const Way& way : ways) {
        for (size_t n : kSizes) {
            SCOPED_TRACE(::testing::Message() << way.name << ", " << n << " bytes");
            const std::string expected = Pattern(n);
            // From nothing, and over a buffer that held other bytes (cleared first for the ways
            // that add to them).
            CTextBuffer fresh;
            way.build(fresh, expected);
            EXPECT_EQ(fresh.size(), n);
            EXPECT_EQ(fresh.empty(), n == 0);
            EXPECT_GE(fresh.capacity(), n);
            EXPECT_EQ(Escape(fresh), Escape(expected));

            CTextBuffer reused(Pattern(300, 1));
            if (!way.replaces) reused.clear();
            way.build(reused, expected);
            EXPECT_EQ(Escape(reused), Escape(expected));
        }
    }
    // A buffer that never held a byte has no block.
    CTextBuffer none;
    none.assign("");
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_EQ(none.view(), "");
}

// A content stream parses every operand over one object: once its block is large enough,
// setting the text again must not take another.
TEST(TextBuffer, ClearingAndRefillingKeepTheBlock) {
    for (size_t n : kSizes) {
        if (n == 0) continue;
        SCOPED_TRACE(n);
        CTextBuffer b(Pattern(n));
        const char* block = b.data();
        const size_t capacity = b.capacity();
        b.clear();
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(b.capacity(), capacity);
        EXPECT_EQ(b.data(), block);
        for (size_t m : {n, n / 2, size_t{1}, capacity}) {
            b.assign(Pattern(m, 5));
            EXPECT_EQ(b.data(), block) << "assign " << m;
            b.clear();
            for (char c : Pattern(m, 9))
                b.push_back(c);
            EXPECT_EQ(b.data(), block) << "push_back " << m;
            EXPECT_EQ(b.Overwrite(m), block) << "Overwrite " << m;
            b.resize(m / 3);
            EXPECT_EQ(b.data(), block) << "resize " << m;
            EXPECT_EQ(b.size(), m / 3);
        }
        // One byte past the room takes a larger block and keeps the bytes.
        b.assign(Pattern(capacity, 2));
        b.push_back('!');
        EXPECT_GT(b.capacity(), capacity);
        EXPECT_EQ(Escape(b), Escape(Pattern(capacity, 2) + "!"));
    }
}

TEST(TextBuffer, CopiesAreIndependentAndMovesLeaveNothing) {
    for (size_t n : kSizes) {
        SCOPED_TRACE(n);
        const std::string bytes = Pattern(n, 3);
        CTextBuffer a(bytes);

        CTextBuffer copy(a);
        EXPECT_EQ(copy, a);
        copy.push_back('x');
        EXPECT_EQ(Escape(a), Escape(bytes));
        CTextBuffer assigned(Pattern(700, 4));
        assigned = a;
        EXPECT_EQ(Escape(assigned), Escape(bytes));
        if (n != 0) {
            EXPECT_NE(assigned.data(), a.data());
        }

        // Copying a cleared buffer copies no bytes and takes no block.
        CTextBuffer cleared(bytes);
        cleared.clear();
        const CTextBuffer empty(cleared);
        EXPECT_EQ(empty.capacity(), 0u);

        CTextBuffer moved(std::move(copy));
        EXPECT_EQ(Escape(moved), Escape(bytes + "x"));
        EXPECT_EQ(copy.capacity(), 0u);
        EXPECT_TRUE(copy.empty());
        CTextBuffer target(Pattern(40, 6));
        target = std::move(moved);
        EXPECT_EQ(Escape(target), Escape(bytes + "x"));
        EXPECT_EQ(moved.capacity(), 0u);

        // Onto itself: the bytes stay.
        CTextBuffer& same = target;
        target = same;
        target = std::move(same);
        EXPECT_EQ(Escape(target), Escape(bytes + "x"));
    }
}

TEST(TextBuffer, TakesItsOwnBytes) {
    // Assigning or appending bytes the buffer holds, with room to spare and without.
    CTextBuffer b(Pattern(100));
    b.assign(b.view().substr(10, 50));
    EXPECT_EQ(Escape(b), Escape(Pattern(100).substr(10, 50)));

    for (size_t n : {size_t{3}, size_t{300}, size_t{504}, size_t{600}}) {
        SCOPED_TRACE(n);
        CTextBuffer grown(Pattern(n));
        const std::string before(grown);
        grown.append(grown.data(), grown.size());
        EXPECT_EQ(Escape(grown), Escape(before + before));
        // A larger block than the bytes need: appending a part fits in place.
        grown.resize(n);
        grown.append(grown.data() + 1, n - 1);
        EXPECT_EQ(Escape(grown), Escape(before + before.substr(1)));
        grown.assign(std::string_view(grown).substr(1));
        EXPECT_EQ(Escape(grown), Escape(before.substr(1) + before.substr(1)));
    }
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
        const CTextBuffer a(c.a);
        const CTextBuffer b(c.b);
        EXPECT_EQ(a == std::string_view(c.b), c.equal);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        EXPECT_EQ(a.starts_with(c.b), c.aStartsWithB);
    }
    // A buffer that has cleared its bytes equals one that never had any.
    CTextBuffer cleared("abc");
    cleared.clear();
    EXPECT_EQ(cleared, CTextBuffer());
    EXPECT_EQ(cleared, "");
}

TEST(TextBuffer, RefusesToGrowPastItsBound) {
    // Refused before anything is read or taken: the sizes are checked first, and what the
    // buffer held is kept.
    const char byte = 'q';
    // Read through a volatile, so that the compiler does not hold the lengths below against the
    // one byte there: none of them may be read.
    const char* volatile opaque = &byte;
    const char* const bytes = opaque;
    const size_t tooMany = limits::kMaxTextBytes + 1;
    CTextBuffer b("held");
    const auto memory = [](auto f) {
        return test::ProgramOutcome(f) ==
               "exception: " + Utf16ToUtf8(CMemoryException().MessageText());
    };
    EXPECT_TRUE(memory([&] { b.assign(std::string_view(bytes, tooMany)); }));
    EXPECT_TRUE(memory([&] { b.append(bytes, tooMany); }));
    EXPECT_TRUE(memory([&] { b.append(bytes, limits::kMaxTextBytes - 3); }));
    EXPECT_TRUE(memory([&] { b.Overwrite(tooMany); }));
    EXPECT_TRUE(memory([&] { b.resize(tooMany); }));
    EXPECT_EQ(b, "held");
}

// A text's block goes back to the pool, where the next text of its size finds it.
TEST(TextBuffer, PooledBlocksGoBackToThePool) {
    if (!kPoolObjectBlocks) GTEST_SKIP() << "objects use the global allocator here";
    for (size_t n : {size_t{1}, size_t{8}, size_t{9}, size_t{100}, size_t{504}}) {
        SCOPED_TRACE(n);
        const char* first;
        {
            const CTextBuffer b(Pattern(n));
            first = b.data();
        }
        const CTextBuffer again(Pattern(n, 1));
        EXPECT_EQ(again.data(), first);
    }
}

}  // namespace
}  // namespace vellumine
