// Builds zlib streams for the inflate tests and the inflate target's seeds: streams zlib
// compresses piece by piece, and streams written bit by bit where zlib cannot make them.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::test {

// One piece of a stream: its bytes, the level and strategy they are compressed with, and
// whether a full flush (which ends the block and writes an empty stored one) follows them.
struct DeflatePiece {
    std::string data;
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    bool flush = false;
};

// zlib-wrapped deflate data of the pieces in order, after a preset dictionary if one is given.
// status, when given, receives Z_OK, or the first error zlib's deflateInit2,
// deflateSetDictionary or deflateParams returned.
inline std::string Deflate(const std::vector<DeflatePiece>& pieces,
                           std::string_view dictionary = {}, int* status = nullptr) {
    int first = Z_OK;
    const auto check = [&first](int r) {
        if (first == Z_OK) first = r;
    };
    z_stream z{};
    check(deflateInit2(&z, pieces.front().level, Z_DEFLATED, 15, 8, pieces.front().strategy));
    if (!dictionary.empty()) {
        check(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())));
    }
    std::string out;
    // zlib sizes stored blocks by the room left in the output buffer: this size is part of the
    // streams' bytes, and fuzz/corpus/inflate holds the ones made with it.
    unsigned char buffer[16384];
    const auto run = [&](std::string_view in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        int r;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            r = deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const DeflatePiece& p = pieces[i];
        if (i > 0) {
            // Switching parameters ends the block of the earlier piece.
            z.next_in = nullptr;
            z.avail_in = 0;
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            check(deflateParams(&z, p.level, p.strategy));
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
        }
        run(p.data, p.flush ? Z_FULL_FLUSH : Z_NO_FLUSH);
    }
    run({}, Z_FINISH);
    deflateEnd(&z);
    if (status) *status = first;
    return out;
}

inline std::string Deflate(const std::string& data, int level = Z_DEFAULT_COMPRESSION,
                           int strategy = Z_DEFAULT_STRATEGY) {
    return Deflate({DeflatePiece{data, level, strategy}});
}

// Appends the trailer of a zlib stream: the Adler-32 checksum of the decoded bytes, high byte
// first.
inline void AppendAdler32(std::string& out, uLong sum) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((sum >> shift) & 0xFF);
}

// Writes deflate data: fields from their lowest bit up.
class BitWriter {
  public:
    void Bits(uint32_t value, int n) {
        m_acc |= uint64_t{value} << m_nBits;
        m_nBits += n;
        for (; m_nBits >= 8; m_nBits -= 8, m_acc >>= 8)
            m_out += static_cast<char>(m_acc);
    }
    std::string Finish() {
        if (m_nBits > 0) m_out += static_cast<char>(m_acc);
        return m_out;
    }

  private:
    std::string m_out;
    uint64_t m_acc = 0;
    int m_nBits = 0;
};

// A zlib stream of one dynamic block that declares more literal/length or distance codes than
// deflate has (287 and 32 at most instead of 286 and 30), every code but those of 'a', the end
// of the block and distance 0 of length 0, and decodes to "aaa", whose checksum is the
// trailer's. zlib refuses the counts; libdeflate reads the codes and decodes the bytes: the one
// difference between the two that the inflate target accepts.
inline std::string TooManyCodes(int lengthCodes, int distanceCodes) {
    BitWriter w;
    w.Bits(1, 1);  // the final block
    w.Bits(2, 2);  // dynamic codes
    w.Bits(static_cast<uint32_t>(lengthCodes - 257), 5);
    w.Bits(static_cast<uint32_t>(distanceCodes - 1), 5);
    // 18 code length codes, in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: only 18
    // (runs of zeros) and 1 have codes, 1 bit each (1 is 0, 18 is 1).
    w.Bits(18 - 4, 4);
    for (int i = 0; i < 18; ++i)
        w.Bits(i == 2 || i == 17 ? 1 : 0, 3);
    const auto zeros = [&w](int n) {  // n is 0, or 11 or more and not 139 to 148
        for (; n > 0; n -= std::min(n, 138)) {
            w.Bits(1, 1);
            w.Bits(static_cast<uint32_t>(std::min(n, 138) - 11), 7);
        }
    };
    zeros('a');
    w.Bits(0, 1);  // 'a': length 1
    zeros(256 - 'a' - 1);
    w.Bits(0, 1);  // the end of the block: length 1
    zeros(lengthCodes - 257);
    w.Bits(0, 1);  // distance code 0: length 1
    zeros(distanceCodes - 1);
    w.Bits(0, 3);  // "aaa"
    w.Bits(1, 1);  // the end of the block
    std::string out = "\x78\x01" + w.Finish();
    AppendAdler32(out, adler32(1, reinterpret_cast<const Bytef*>("aaa"), 3));
    return out;
}

}  // namespace vellumine::test
