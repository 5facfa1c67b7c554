// Reader of an embedded TrueType program held in memory: checks the offset table, copies the
// tables, finds tables by tag and scans the cmap subtable records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vellumine {

class CFontFile {
  public:
    struct CDirEntry {
        uint32_t m_nTag = 0;
        uint32_t m_nLength = 0;
        std::unique_ptr<uint8_t[]> m_pBytes;  // null when the length is 0
    };
    struct CCMapDesc {
        uint16_t m_nPlatformID = 0;
        uint16_t m_nEncodingID = 0;
        const uint8_t* m_pSubtable = nullptr;  // inside the copy of the cmap table
        uint16_t m_nFormat = 0;
    };

    CFontFile() { Reset(); }
    void Reset();
    // Gives the reader a program (not owned; must outlive the reader's use of it).
    void SetProgram(const uint8_t* data, uint32_t length) {
        m_pProgram = data;
        m_nProgramLength = length;
    }
    bool Load();
    // The entry for tag, or null; CPDFException "Unable to parse font" when required.
    const CDirEntry* FindTable(uint32_t tag, bool required) const;
    // GetFontData's contract: tag 0 is the whole program; 0xFFFFFFFF on failure.
    uint32_t GetTableData(uint32_t tag, uint32_t offset, uint8_t* buffer, uint32_t size) const;
    void ReadCMap();

    std::vector<CCMapDesc> m_cmaps;
    bool m_bLoaded = false;
    std::vector<CDirEntry> m_directory;
    uint16_t m_nGlyphs = 0;
    const uint8_t* m_pChosenCMap = nullptr;
    const uint8_t* m_pProgram = nullptr;
    uint32_t m_nProgramLength = 0;
};

inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

}  // namespace vellumine
