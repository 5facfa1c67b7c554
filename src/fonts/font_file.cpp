#include "fonts/font_file.h"

#include <cstring>
#include <new>

#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

namespace {

constexpr uint32_t kSfntVersion = 0x00010000;
constexpr uint32_t kTagMaxp = 0x6D617870;  // 'maxp'
constexpr uint32_t kTagCmap = 0x636D6170;  // 'cmap'
constexpr uint32_t kSentinelTag = 0xFFFFFFFF;

constexpr uint64_t kOffsetTableSize = 12;
constexpr uint64_t kTableRecordSize = 16;
constexpr uint64_t kEncodingRecordSize = 8;

// Font programs are big-endian whatever the host is; every number is read byte by byte.
uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ReadU32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The directory holds a tag as a big-endian number ('cmap' is 0x636D6170); the table-data
// contract takes the four bytes as they lie in memory on a little-endian machine, first
// character in the lowest byte ('cmap' is 0x70616D63). The two forms are byte swaps.
uint32_t SwapTag(uint32_t tag) {
    return (tag >> 24) | ((tag >> 8) & 0x0000FF00) | ((tag << 8) & 0x00FF0000) | (tag << 24);
}

}  // namespace

void CFontFile::Reset() {
    m_cmaps.clear();
    m_bLoaded = false;
    m_directory.clear();
    m_nGlyphs = 0;
    m_pChosenCMap = nullptr;
    m_pProgram = nullptr;
    m_nProgramLength = 0;
}

bool CFontFile::Load() {
    m_bLoaded = false;
    m_nGlyphs = 0;
    const uint64_t size = m_nProgramLength;
    if (!m_pProgram || size < kOffsetTableSize) return false;
    if (ReadU32(m_pProgram) != kSfntVersion) return false;
    const uint16_t numTables = ReadU16(m_pProgram + 4);
    if (numTables > limits::kMaxFontTables) return false;
    if (kOffsetTableSize + kTableRecordSize * numTables > size) return false;

    m_directory.clear();
    m_directory.resize(static_cast<size_t>(numTables) + 1);
    for (uint16_t i = 0; i < numTables; ++i) {
        const uint8_t* record = m_pProgram + kOffsetTableSize + kTableRecordSize * i;
        CDirEntry& entry = m_directory[i];
        entry.m_nTag = ReadU32(record);
        entry.m_nLength = ReadU32(record + 12);
        if (entry.m_nLength == 0) continue;
        // A table longer than the whole program can never be copied; refusing it before the
        // allocation keeps a hostile length from reserving gigabytes for nothing.
        if (entry.m_nLength > size) return false;
        entry.m_pBytes.reset(new (std::nothrow) uint8_t[entry.m_nLength]);
        if (!entry.m_pBytes) ThrowMemoryException("TrueType: table copy");
        if (GetTableData(SwapTag(entry.m_nTag), 0, entry.m_pBytes.get(), entry.m_nLength) !=
            entry.m_nLength)
            return false;
    }
    m_directory[numTables].m_nTag = kSentinelTag;

    const CDirEntry* maxp = FindTable(kTagMaxp, false);
    if (maxp && maxp->m_pBytes && maxp->m_nLength >= 6) {
        m_bLoaded = true;
        m_nGlyphs = ReadU16(maxp->m_pBytes.get() + 4);
    }
    return m_bLoaded;
}

const CFontFile::CDirEntry* CFontFile::FindTable(uint32_t tag, bool required) const {
    // Binary search that relies on the directory being sorted by tag, as the format requires,
    // with the sentinel entry closing it; an unsorted directory can hide a table.
    const int64_t n = static_cast<int64_t>(m_directory.size());
    if (n > 0) {
        int64_t m = n / 2;
        int64_t d = m;
        while (m >= 0 && m < n) {
            const uint32_t current = m_directory[m].m_nTag;
            if (tag == current) return &m_directory[m];
            if (d == 0) break;
            if (tag > current)
                m += (d + 1) / 2;
            else
                m -= (d + 1) / 2;
            d /= 2;
        }
    }
    if (required) ThrowPDFException(PDF_FONT, "TrueType: table missing");
    return nullptr;
}

uint32_t CFontFile::GetTableData(uint32_t tag, uint32_t offset, uint8_t* buffer,
                                 uint32_t size) const {
    if (!m_pProgram) return GDI_ERROR;
    const uint64_t programLength = m_nProgramLength;
    uint64_t tableOffset = 0;
    uint64_t tableLength = programLength;

    if (tag != 0) {
        // The records are searched in file order, so the first record of a tag wins and the
        // order of the directory does not matter here.
        if (programLength < kOffsetTableSize) return GDI_ERROR;
        const uint64_t numTables = ReadU16(m_pProgram + 4);
        bool found = false;
        for (uint64_t i = 0; i < numTables; ++i) {
            const uint64_t at = kOffsetTableSize + kTableRecordSize * i;
            if (at + kTableRecordSize > programLength) break;
            const uint8_t* record = m_pProgram + at;
            if (SwapTag(ReadU32(record)) == tag) {
                tableOffset = ReadU32(record + 8);
                tableLength = ReadU32(record + 12);
                found = true;
                break;
            }
        }
        if (!found || tableOffset == 0) return GDI_ERROR;
    }

    if (!buffer || size == 0) return static_cast<uint32_t>(tableLength);
    if (size > tableLength) return GDI_ERROR;
    // 64-bit sums: each term is below 2^32, so the bound test itself cannot wrap.
    if (tableOffset + offset + size > programLength) return GDI_ERROR;
    std::memcpy(buffer, m_pProgram + tableOffset + offset, size);
    return size;
}

void CFontFile::ReadCMap() {
    const CDirEntry* cmap = FindTable(kTagCmap, true);
    const uint64_t length = cmap->m_nLength;
    if (length < 4 || !cmap->m_pBytes) ThrowPDFException(PDF_FONT, "TrueType: cmap header");
    const uint8_t* bytes = cmap->m_pBytes.get();

    const uint16_t numTables = ReadU16(bytes + 2);
    for (uint64_t i = 0; i < numTables; ++i) {
        if (4 + kEncodingRecordSize * (i + 1) > length)
            ThrowPDFException(PDF_FONT, "TrueType: cmap record");
        const uint8_t* record = bytes + 4 + kEncodingRecordSize * i;
        const uint64_t subtableOffset = ReadU32(record + 4);
        if (subtableOffset + 6 > length) ThrowPDFException(PDF_FONT, "TrueType: cmap subtable");

        CCMapDesc desc;
        desc.m_nPlatformID = ReadU16(record);
        desc.m_nEncodingID = ReadU16(record + 2);
        desc.m_pSubtable = bytes + subtableOffset;
        desc.m_nFormat = ReadU16(desc.m_pSubtable);
        m_cmaps.push_back(desc);
        if (desc.m_nPlatformID == 3 && desc.m_nFormat == 4 && !m_pChosenCMap)
            m_pChosenCMap = desc.m_pSubtable;
    }
    if (!m_pChosenCMap) ThrowPDFException(PDF_FONT, "TrueType: no usable cmap");
}

}  // namespace vellumine
