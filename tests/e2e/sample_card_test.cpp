// The sample card of the README (samples/card.pdf, written by tools/make_sample_card.cpp): the
// built program prints its text exactly, and the generator still writes the committed bytes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/document.h"
#include "driver/driver.h"
#include "e2e/run_tool.h"
#include "platform/output.h"
#include "platform/surface.h"

namespace vellumine {
namespace {

namespace fs = std::filesystem;

const std::string kCardPath = std::string(VELLUMINE_SOURCE_DIR) + "/samples/card.pdf";

// The card's text, one line per text object in content order, from the strings the generator
// shows. Suits come from two fonts shown as Symbol: /F3 names its codes 0x80 to 0x83 club,
// diamond, heart, spade in its Differences; /F4 maps its codes 1 to 4 to U+2663, U+2666,
// U+2665, U+2660. Both must come out as the Symbol codes 0xA7 (club), 0xA8 (diamond), 0xA9
// (heart) and 0xAA (spade).
const std::string kCardText =
    // Page 1.
    "SS1 CONVENTION CARD\r\n"
    "NAMES\r\n"
    "E. Hart - J. Moore\r\n"
    "General Approach\r\n"  // [(Gener) 15 (al Appr) -10 (oach)] TJ: kerning adds nothing
    "Two over one game forcing\r\n"
    "NOTRUMP OPENING BIDS\r\n"
    "1NT 15-17\r\n"
    "2\xA7 Stayman\r\n"          // (2) /F3 <80> ( Stayman): three fonts, one line
    "2\xA8 2\xA9 transfers\r\n"  // /F3 <81>, <82>
    "TWO-LEVEL OPENINGS\r\n"
    "2\xA7 strong\r\n"
    "Weak twos: 2\xA8 2\xA9 2\xAA\r\n"  // /F4 <02> <03> <04> through its ToUnicode map
    // Page 2.
    "Opening leads\r\n"
    "vs. suits: 3rd and 5th, top of sequence\r\n"
    "vs. NT: 4th best (attitude)\r\n"  // escaped parentheses
    "Defensive carding\r\n"
    "Signals in \xA7\xA8\xA9\xAA: upside down\r\n"  // /F4 [<01> 250 <02> 250 <03> 250 <04>] TJ
    "Discards: lavinthal \xA7\xA8\xA9\xAA\r\n";     // /F3 (\200\201\202\203): octal escapes

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory of its own under the system's temporary directory, removed with the object.
class TempDir {
  public:
    TempDir() {
        const fs::path path =
            fs::temp_directory_path() / ("vellumine-card-" + std::to_string(::getpid()));
        std::error_code error;
        fs::create_directory(path, error);  // false, without an error, when it is there already
        if (error) {
            ADD_FAILURE() << "cannot make " << path << ": " << error.message();
            return;
        }
        m_path = path;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    bool Made() const { return !m_path.empty(); }

  private:
    fs::path m_path;
};

TEST(SampleCard, ProgramPrintsTheCardText) {
    const test::ToolRun run = test::RunTool(kCardPath);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kCardText);
}

TEST(SampleCard, GeneratorWritesTheCommittedFile) {
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string made = dir.File("card.pdf");
    const test::ToolRun run = test::RunCommand({MAKE_SAMPLE_CARD_BINARY, made});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string committed = ReadFile(kCardPath);
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(ReadFile(made) == committed)
        << "samples/card.pdf is not what tools/make_sample_card writes; regenerate it with "
           "make_sample_card samples/card.pdf";
}

// The card is drawn as a convention card: its Title (in an object stream) sets the flag, so
// the four check boxes built with m/l/h of sides 6.1 and 8.35 are outlined with a one-pixel
// pen instead of filled, while the box built with re is filled. Both suit fonts are drawn
// with the Windows Symbol font (the subset prefix of CARDSU+Symbol is dropped).
TEST(SampleCard, DrawsAsAConventionCard) {
    const std::string bytes = ReadFile(kCardPath);
    ASSERT_FALSE(bytes.empty());
    CPDFDoc doc;
    doc.OpenFromMemory(bytes);
    EXPECT_EQ(doc.m_bConventionCard, 1);
    ASSERT_EQ(doc.m_nPages, 2);

    CMemoryOutput out;
    CRecordingDC dc;
    doc.m_content.SetOutput(&out);
    for (doc.m_nCurPage = 0; doc.m_nCurPage < doc.m_nPages; ++doc.m_nCurPage)
        doc.DrawPage(dc);
    EXPECT_EQ(out.m_data, kCardText);

    auto count = [&](const std::string& prefix) {
        return std::count_if(dc.m_log.begin(), dc.m_log.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); });
    };
    EXPECT_EQ(count("CreatePen 0 1 0x00000000"), 4);
    EXPECT_EQ(count("FillPath"), 1);
    EXPECT_EQ(count("CreatePointFontIndirect Symbol 80 400 0 0x22"), 2);
}

}  // namespace
}  // namespace vellumine
