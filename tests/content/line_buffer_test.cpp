#include "content/line_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumine {
namespace {

// Pieces of many sizes, added by copy and by writing into the room Extend gives, make the
// buffer grow several times, from empty and from a line cut back: every byte added before a
// growth must still be there after it.
TEST(LineBuffer, KeepsEveryByteAcrossGrowth) {
    CLineBuffer line;
    std::string expected;
    EXPECT_TRUE(line.empty());
    size_t n = 1;
    for (int i = 0; i < 200; ++i) {
        std::string piece(n, static_cast<char>('a' + i % 26));
        if (i % 2 == 0) {
            line.append(piece);
        } else {
            char* room = line.Extend(n);
            for (size_t k = 0; k < n; ++k)
                room[k] = piece[k];
        }
        expected += piece;
        if (i % 37 == 36) {
            // A show undone: the line is cut back and goes on from there.
            line.Truncate(expected.size() / 3);
            expected.resize(expected.size() / 3);
        }
        ASSERT_EQ(line.View(), expected) << "after piece " << i;
        n = n * 5 % 301 + 1;
    }
    line.append("");
    EXPECT_EQ(line.size(), expected.size());
    line.clear();
    EXPECT_TRUE(line.empty());
    line.append("again");
    EXPECT_EQ(line.View(), "again");
}

}  // namespace
}  // namespace vellumine
