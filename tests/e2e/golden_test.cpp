// The golden corpus (tests/e2e/golden; its README says what each file is and why it gives
// what it gives): real producers' files, each beside what the program wrote on it when it was
// recorded, NAME.out (standard output), NAME.err (standard error, the file's path written as
// tests/e2e/golden/NAME.pdf) and NAME.rc (the exit status), all written by make_golden.sh.
// The program is run on every file and all three are compared, every file that differs being
// reported. In this process, every file gives the same text through the library, and each
// refused file fails in the check its row below names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document/doc_test_util.h"
#include "e2e/run_tool.h"
#include "platform/exceptions.h"
#include "support/outcome.h"

namespace vellumine {
namespace {

namespace fs = std::filesystem;

using test::Because;
using test::kParse;
using test::kUnsupported;
using test::PdfFailure;

// The corpus as the tests find it, and the form its paths are recorded in.
const fs::path kCorpus = fs::path(VELLUMINE_SOURCE_DIR) / "tests/e2e/golden";
const std::string kRecordedDir = "tests/e2e/golden/";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Recorded {
    std::string name;  // NAME.pdf
    std::string out;
    std::string err;
    int exitCode = -1;
};

// Every PDF of the corpus in name order, with what was recorded for it; a PDF that lacks one of
// its three files, and a recorded file without its PDF, fail the test.
std::vector<Recorded> Corpus() {
    std::vector<Recorded> corpus;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        const fs::path& path = entry.path();
        const std::string ext = path.extension().string();
        if (ext == ".out" || ext == ".err" || ext == ".rc") {
            EXPECT_TRUE(fs::exists(fs::path(path).replace_extension(".pdf")))
                << "no PDF for " << path;
        }
        if (ext != ".pdf") continue;
        Recorded r;
        r.name = path.filename().string();
        auto recorded = [&](const char* suffix) {
            const fs::path file = fs::path(path).replace_extension(suffix);
            if (!fs::exists(file)) ADD_FAILURE() << r.name << " has no " << file.filename();
            return ReadFile(file);
        };
        r.out = recorded(".out");
        r.err = recorded(".err");
        const std::string rc = recorded(".rc");
        if (!rc.empty()) r.exitCode = std::stoi(rc);
        corpus.push_back(std::move(r));
    }
    std::sort(corpus.begin(), corpus.end(),
              [](const Recorded& a, const Recorded& b) { return a.name < b.name; });
    // Finding nothing means the test looked in the wrong place.
    EXPECT_FALSE(corpus.empty()) << "no PDF in " << kCorpus;
    return corpus;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(GoldenCorpus, ProgramGivesTheRecordedOutputMessagesAndStatus) {
    std::vector<std::string> differing;
    for (const Recorded& r : Corpus()) {
        SCOPED_TRACE(r.name);
        const std::string path = (kCorpus / r.name).string();
        const test::ToolRun run = test::RunTool(path);
        const std::string err = Replaced(run.err, path, kRecordedDir + r.name);
        if (run.out == r.out && err == r.err && run.exitCode == r.exitCode) continue;
        // Each part that differs fails with both values shown, and the file goes on the list.
        EXPECT_EQ(run.out, r.out);
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(run.exitCode, r.exitCode);
        differing.push_back(r.name);
    }
    if (!differing.empty()) {
        std::string list;
        for (const std::string& name : differing)
            list += " " + name;
        ADD_FAILURE() << "the program's outcome differs from the recorded one on" << list
                      << "; if the change is meant, record it again with "
                         "tests/e2e/golden/make_golden.sh expected PROGRAM and say why in "
                         "tests/e2e/golden/README.md";
    }
}

// The refused files and the check that refuses each, as the library names it; every other
// file of the corpus opens and gives all its pages.
const std::map<std::string, std::string> kRefusals = {
    // A comment inside each page dictionary ("<< /Type /Page % 1").
    {"cairo.pdf", Because(kParse, "dictionary: key expected")},
    // The Type3 font has no BaseFont.
    {"ghostscript_type3.pdf", Because(kParse, "lookup: missing entry")},
    // Outlined characters are shown with rendering mode 1.
    {"libreoffice_outline.pdf", Because(kUnsupported, "Tr: rendering mode")},
    // A Type0 font with the encoding UniGB-UTF16-H.
    {"mutool_cjk_qpdf.pdf", Because(kUnsupported, "font: Type0 encoding")},
    // The free head has generation 65536.
    {"mutool_clean.pdf", Because(kParse, "xref: no free head")},
    // The font program is ASCIIHexDecode'd.
    {"mutool_hex_qpdf.pdf", Because(PdfFailure(PDF_FILTER), "filter: not FlateDecode")},
    // The appended section has two subsections.
    {"mutool_incremental.pdf", Because(kParse, "xref: no trailer")},
    // An embedded TrueType font with WinAnsiEncoding and no ToUnicode.
    {"mutool_truetype_qpdf.pdf", Because(kUnsupported, "text: embedded font without a code map")},
    // The cross-reference stream's one-byte generation field gives the free head 255.
    {"pdftex.pdf", Because(kParse, "xref: no free head")},
    // The ToUnicode maps begin with PostScript comments.
    {"pdftex_tounicode.pdf", Because(kParse, "parser: stray delimiter")},
    // The content streams are encrypted.
    {"qpdf_aes256.pdf", Because(PdfFailure(PDF_CORRUPT), "inflate: data")},
    // The cross-reference stream is read without its PNG predictor.
    {"qpdf_objstm.pdf", Because(kParse, "xref: no free head")},
    // A comment inside the trailer dictionary.
    {"reportlab.pdf", Because(kParse, "dictionary: key expected")},
    // The content streams' filters are [/ASCII85Decode /FlateDecode].
    {"reportlab_qpdf_preserved.pdf", Because(kUnsupported, "filter: not one filter")},
    // The font subset's only cmap is a Macintosh format 6 table.
    {"reportlab_truetype_qpdf.pdf", Because(PdfFailure(PDF_FONT), "TrueType: no usable cmap")},
    // The ffi ligature's ToUnicode destination holds three characters.
    {"weasyprint_ligature.pdf", Because(kUnsupported, "ToUnicode: code length")},
};

TEST(GoldenCorpus, LibraryGivesTheSameTextAndNamesTheCheckThatRefused) {
    std::vector<std::string> listed;
    for (const Recorded& r : Corpus()) {
        SCOPED_TRACE(r.name);
        const auto row = kRefusals.find(r.name);
        const bool refused = row != kRefusals.end();
        if (refused) listed.push_back(r.name);
        // A file the program refused has its row, and only such a file.
        EXPECT_EQ(refused, r.exitCode != 0) << "exit status " << r.exitCode;
        std::string text;
        EXPECT_EQ(test::ExtractReasoned(ReadFile(kCorpus / r.name), &text),
                  refused ? row->second : test::kOk);
        // The text written before a failure is the program's output too.
        EXPECT_EQ(text, r.out);
    }
    for (const auto& [name, refusal] : kRefusals)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
            << name << " is not in the corpus";
}

}  // namespace
}  // namespace vellumine
