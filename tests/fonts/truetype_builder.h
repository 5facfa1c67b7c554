// Builds small TrueType programs for tests: an offset table, a table directory whose offsets
// are computed from the tables given, and the tables themselves. Any field of the offset table
// or of a table record can be overridden afterwards to make a broken program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumine::test {

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v);
}

inline void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// The big-endian number of a four-character tag, as the directory stores it.
inline uint32_t Tag(const char (&t)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// The same tag as the table-data contract takes it: first character in the lowest byte.
inline uint32_t GdiTag(const char (&t)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24);
}

// A 'maxp' table: version 0.5 and numGlyphs, 6 bytes.
inline std::vector<uint8_t> MaxpTable(uint16_t numGlyphs) {
    std::vector<uint8_t> t;
    PutU32(t, 0x00005000);
    PutU16(t, numGlyphs);
    return t;
}

struct CMapRecord {
    uint16_t platform;
    uint16_t encoding;
    uint16_t format;
};

// A 'cmap' table with one encoding record per entry, each pointing to its own 6-byte
// subtable header (format, length, language) placed after the records.
inline std::vector<uint8_t> CMapTable(const std::vector<CMapRecord>& records) {
    std::vector<uint8_t> t;
    PutU16(t, 0);  // version
    PutU16(t, static_cast<uint32_t>(records.size()));
    uint32_t subtable = 4 + 8 * static_cast<uint32_t>(records.size());
    for (const CMapRecord& r : records) {
        PutU16(t, r.platform);
        PutU16(t, r.encoding);
        PutU32(t, subtable);
        subtable += 6;
    }
    for (const CMapRecord& r : records) {
        PutU16(t, r.format);
        PutU16(t, 6);  // length
        PutU16(t, 0);  // language
    }
    return t;
}

class TrueTypeBuilder {
  public:
    // Adds a table; tables are listed sorted by tag unless KeepOrder is called.
    TrueTypeBuilder& Add(const char (&tag)[5], std::vector<uint8_t> data) {
        m_tables.push_back({Tag(tag), std::move(data), {}, {}});
        return *this;
    }
    TrueTypeBuilder& AddTag(uint32_t tag, std::vector<uint8_t> data) {
        m_tables.push_back({tag, std::move(data), {}, {}});
        return *this;
    }
    TrueTypeBuilder& KeepOrder() {
        m_bKeepOrder = true;
        return *this;
    }
    TrueTypeBuilder& Version(uint32_t v) {
        m_nVersion = v;
        return *this;
    }
    // Writes this numTables instead of the number of tables added.
    TrueTypeBuilder& NumTables(uint16_t n) {
        m_numTables = n;
        return *this;
    }
    // Overrides the offset or length field of the record of the table with this tag.
    TrueTypeBuilder& Offset(const char (&tag)[5], uint32_t offset) {
        Find(Tag(tag)).offset = offset;
        return *this;
    }
    TrueTypeBuilder& Length(const char (&tag)[5], uint32_t length) {
        Find(Tag(tag)).length = length;
        return *this;
    }
    // Leaves out the padding after the last table, so that it ends at the end of the program.
    TrueTypeBuilder& NoTrailingPad() {
        m_bTrailingPad = false;
        return *this;
    }

    std::vector<uint8_t> Build() const {
        std::vector<Table> tables = m_tables;
        if (!m_bKeepOrder) {
            std::stable_sort(tables.begin(), tables.end(),
                             [](const Table& a, const Table& b) { return a.tag < b.tag; });
        }
        std::vector<uint8_t> out;
        PutU32(out, m_nVersion);
        PutU16(out, m_numTables.value_or(static_cast<uint16_t>(tables.size())));
        PutU16(out, 0);  // searchRange, entrySelector, rangeShift: never read
        PutU16(out, 0);
        PutU16(out, 0);
        const size_t directory = out.size();
        out.resize(directory + 16 * tables.size());
        for (size_t i = 0; i < tables.size(); ++i) {
            const Table& t = tables[i];
            const size_t record = directory + 16 * i;
            const uint32_t at = static_cast<uint32_t>(out.size());
            out.insert(out.end(), t.data.begin(), t.data.end());
            if (m_bTrailingPad || i + 1 < tables.size()) {
                while (out.size() % 4)
                    out.push_back(0);
            }
            SetU32(out, record, t.tag);
            SetU32(out, record + 4, 0xDEADBEEF);  // checksum: never verified
            SetU32(out, record + 8, t.offset.value_or(at));
            SetU32(out, record + 12, t.length.value_or(static_cast<uint32_t>(t.data.size())));
        }
        return out;
    }

  private:
    struct Table {
        uint32_t tag;
        std::vector<uint8_t> data;
        std::optional<uint32_t> offset;
        std::optional<uint32_t> length;
    };
    Table& Find(uint32_t tag) {
        auto it = std::find_if(m_tables.begin(), m_tables.end(),
                               [tag](const Table& t) { return t.tag == tag; });
        if (it == m_tables.end()) throw std::logic_error("no table with this tag was added");
        return *it;
    }

    std::vector<Table> m_tables;
    bool m_bKeepOrder = false;
    bool m_bTrailingPad = true;
    uint32_t m_nVersion = 0x00010000;
    std::optional<uint16_t> m_numTables;
};

// A small program in the shape a PDF producer embeds: cmap, glyf, head, maxp, post.
inline TrueTypeBuilder TypicalFont() {
    TrueTypeBuilder b;
    b.Add("post", {0, 3, 0, 0, 1, 2, 3, 4})
        .Add("maxp", MaxpTable(321))
        .Add("head", std::vector<uint8_t>(54, 0x11))
        .Add("glyf", {9, 9, 9})
        .Add("cmap", CMapTable({{3, 1, 4}}));
    return b;
}

}  // namespace vellumine::test
