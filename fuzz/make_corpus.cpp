// Writes the generated seeds of the fuzz targets into the target's folder of CORPUS_DIR: the test
// builder's documents, content streams, zlib streams for the inflate target, hand-written CMaps
// and TrueType programs built for their edge cases, and strings and content for the readers'
// target. The seeds taken from real fonts and PDFs are copied by copy_file_seeds.sh.
//   make_fuzz_corpus CORPUS_DIR
#include <zlib.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fonts/truetype_builder.h"
#include "fuzz/harness.h"
#include "support/deflate_builder.h"
#include "support/pdf_builder.h"

namespace {

using namespace vellumine::test;

// Documents, InflateSeeds, ReaderSeeds and main all draw on this list, and its indexes become file
// names such as content/seed-0.txt. An entry inserted in the middle therefore renames the later
// seeds and changes the inflate streams too. The font names /F0 to /F3 must match the resources
// that ContentDocument provides.
const std::vector<std::string> kContents = {
    "BT /F0 12 Tf 72 700 Td (Hello, world) Tj ET",
    "BT /F0 12 Tf 72 700 Td [(Kern) -250 (ing)] TJ 0 -14 Td (next) Tj T* (line) Tj ET",
    "BT /F1 10 Tf 1 0 0 1 50 50 Tm <00010002001000300031> Tj [<0011> 120 <0012>] TJ ET",
    "BT /F2 9 Tf 3 Tr 0 Tr (\\247\\250\\251\\252 -) Tj ET",
    "BT /F3 11 Tf 2 Tc 3 Tw 100 Tz (ABC abc xyz) Tj ET BT 7 Tr /F3 8 Tf (clip) Tj ET",
    "q 1 0 0 1 10 10 cm 0 0 m 6.1 0 l 6.1 6.1 l 0 6.1 l h f Q 0 0 8.35 8.35 re f",
    "2 w 1 j 0 J 4 M [3] 0 d 0.5 g 1 0 0 RG 0 0 m 10 10 20 20 30 30 c 40 40 50 50 v 60 60 70 70 y "
    "S 0 0 m 5 5 l s 0 0 100 100 re W n 1 1 m 9 9 l b",
    "/G0 gs /CS0 cs /DeviceRGB CS 1 0 0 sc 0 1 0 SC /Im0 Do /Tag BMC EMC 1 i",
    "BT /F0 12 Tf 12 TL (a) ' 1 2 (b) \" ET BT /F0 1e3 Tf ET q q Q Q Q",
    "BT /F1 5000 Tf 0 1 -1 0 0 0 Tm <0001> Tj ET",
};

// main numbers the files by position here: the five built documents become seed-0 to seed-4, and
// the ten content streams, each wrapped as a document, seed-5 to seed-14.
std::vector<std::string> Documents() {
    std::vector<std::string> docs;
    docs.push_back(OnePage("BT /F1 12 Tf 72 700 Td (Hello) Tj ET", FontResources()));
    docs.push_back(
        MultiPage({"BT /F1 12 Tf (one) Tj ET", "BT /F1 12 Tf (two) Tj ET"}, FontResources()));
    {
        PdfBuilder b;
        int font = b.Add(HelveticaFont());
        b.AddPages({"BT /F1 12 Tf (stream xref) Tj ET"}, FontResources("F1", Ref(font)));
        XRefStreamOptions o;
        o.flate = true;
        docs.push_back(b.BuildXRefStream(o));
    }
    {
        PdfBuilder b;
        // The number is taken before the font is stored, because both the object stream and the
        // page resources refer to the font by it. An object inside an object stream can be located
        // only through a cross-reference stream, hence BuildXRefStream below.
        const int font = b.Reserve();
        b.AddObjectStream({{font, HelveticaFont()}});
        b.AddPages({"BT /F1 12 Tf (compressed font) Tj ET"}, FontResources("F1", Ref(font)));
        docs.push_back(b.BuildXRefStream());
    }
    {
        PdfBuilder b;
        PageTree t = b.AddPages({"BT /F1 12 Tf (before) Tj ET"}, FontResources());
        // The result of this first build is dropped. The page's content stream is then replaced
        // under the same object number, and only the later build goes into the seeds.
        b.BuildClassic();
        b.SetStream(t.contents[0], "", "BT /F1 12 Tf (after update) Tj ET", {.flate = true});
        docs.push_back(b.BuildXRefStream());
    }
    for (const std::string& c : kContents)
        docs.push_back(vellumine::fuzz::ContentDocument(c));
    return docs;
}

// Named seeds of the inflate target: streams of each block type and several levels, and the
// failures the inflaters must agree on.
std::vector<std::pair<std::string, std::string>> InflateSeeds() {
    std::string text;
    // The line feed keeps the last operator of one stream apart from the first token of the next.
    for (const std::string& c : kContents)
        text += c + "\n";
    // Exactly 600 of the joined bytes, which mixed-blocks cuts at 200 and 400 into three equal
    // pieces. With fewer than 400 bytes here, substr(400) would throw std::out_of_range, so
    // kContents must not shrink that far.
    const std::string page = text.substr(0, 600);
    // Level 0 stores the bytes and Z_FIXED uses the predefined codes. Z_HUFFMAN_ONLY looks for no
    // matches, and Z_RLE only for matches at distance one, so the 300 leading spaces give it a run
    // longer than the 258 bytes a single match can cover.
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"stored", Deflate(page, 0)},
        {"fixed", Deflate(page, 6, Z_FIXED)},
        {"dynamic-level1", Deflate(text, 1)},
        {"dynamic-level6", Deflate(text, 6)},
        {"dynamic-level9", Deflate(text, 9)},
        {"huffman-only", Deflate(page, 6, Z_HUFFMAN_ONLY)},
        {"rle", Deflate(std::string(300, ' ') + page, 6, Z_RLE)},
        {"empty", Deflate("")},
        {"long-runs", Deflate(std::string(20000, '0') + page + std::string(20000, 'x'), 9)},
        {"mixed-blocks", Deflate({DeflatePiece{page.substr(0, 200), 0},
                                  DeflatePiece{page.substr(200, 200), 6, Z_FIXED, true},
                                  DeflatePiece{page.substr(400), 9}})},
        {"preset-dictionary", Deflate({DeflatePiece{page}}, "BT ET Tf Tj")},
    };
    const std::string good = Deflate(page, 6);
    std::string badChecksum = good;
    // Flips the lowest bit of the big-endian Adler-32 that ends the stream, so the compressed data
    // still decodes in full and only the checksum disagrees.
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    seeds.push_back({"truncated", good.substr(0, good.size() / 2)});
    // Four bytes are the whole Adler-32: the compressed data stays complete, unlike in the
    // truncated seed.
    seeds.push_back({"no-trailer", good.substr(0, good.size() - 4)});
    seeds.push_back({"wrong-checksum", badChecksum});
    // zlib refuses a dynamic block that declares more than 286 length codes or more than 30
    // distance codes. 287 with 1 breaks only the first limit, 286 with 32 only the second.
    seeds.push_back({"too-many-length-codes", TooManyCodes(287, 1)});
    seeds.push_back({"too-many-distance-codes", TooManyCodes(286, 32)});
    seeds.push_back({"trailing-bytes", good + "\r\nendstream\r\nendobj\r\n"});
    return seeds;
}

// Named ToUnicode seeds: each kind of section and destination, and the programs the reader must
// refuse or step over.
std::vector<std::pair<std::string, std::string>> ToUnicodeSeeds() {
    // Declares two-byte codes and is left open for a section, which tail then closes. The seeds
    // built without it are bare sections, most of them with no code space range at all.
    const std::string head =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::string tail = "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // In bfrange-one-destination, codes 0010 to 001F map to U+0061 to U+0070, "a" to "p". In
    // bfrange-array, code 0031 gets two characters and 0033 the surrogate pair of U+1F600. The
    // range in surrogate-pairs starts at low unit DFFE, so its third code steps past DFFF, the
    // last low surrogate. The range in four-billion-codes holds 2^32 codes, a count that does not
    // fit in 32 bits. In array-longer-and-shorter, one code has three destinations, then six codes
    // have one.
    return {
        {"bfchar-two-byte", head +
                                "3 beginbfchar\n<0003> <0020>\n<0011> <002E>\n<0024> <0041>\n"
                                "endbfchar" +
                                tail},
        {"bfchar-one-byte",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "2 beginbfchar <41> <0058> <80> <00E9> endbfchar\n"},
        {"bfrange-one-destination", head +
                                        "2 beginbfrange\n<0010> <001F> <0061>\n"
                                        "<0100> <0102> <00C0>\nendbfrange" +
                                        tail},
        {"bfrange-array", head +
                              "1 beginbfrange\n<0030> <0033> [<0066> <00660069> <FB01> "
                              "<D83DDE00>]\nendbfrange" +
                              tail},
        {"array-longer-and-shorter",
         "beginbfrange <10> <10> [<41> <42> <43>] <20> <25> [<0061>] endbfrange"},
        {"suits",
         "beginbfchar <A7> <2663> <A8> <2666> <A9> <2665> <AA> <2660> endbfchar "
         "beginbfrange <01> <04> <2660> endbfrange"},
        {"surrogate-pairs",
         "beginbfchar <0001> <D83DDE00> <0002> <D835DC00> endbfchar "
         "beginbfrange <0010> <0014> <D83DDFFE> endbfrange"},
        {"four-byte-codes",
         "beginbfchar <00000041> <0042> endbfchar "
         "beginbfrange <00000050> <00000060> <0070> endbfrange"},
        {"three-byte-code", "beginbfchar <000041> <0042> endbfchar"},
        {"empty-destination", "beginbfchar <41> <> endbfchar"},
        {"whole-code-space", "beginbfrange <0000> <FFFF> <0000> endbfrange"},
        {"four-billion-codes", "beginbfrange <00000000> <FFFFFFFF> <00000041> endbfrange"},
        {"codes-past-the-map", "beginbfchar <7FFE> <0041> <7FFF> <0042> <FFFF> <0043> endbfchar"},
        {"destination-not-a-string", "beginbfrange <01> <03> [<41> /B 3] endbfrange"},
        {"sections-crossed",
         "beginbfchar <01> <41> endbfrange <02> <42> beginbfrange <03> <05> <43> endbfchar "
         "beginbfrange beginbfchar <06> <07> <44> endbfrange"},
        {"odd-and-malformed-hex",
         "beginbfchar <4> <41> <4 1> <42> <zz> <43> <0044> <0045> endbfchar"},
        {"literal-strings", "beginbfchar (A) (\\000B) (\\(\\)) <0043> endbfchar"},
        {"objects-in-sections",
         "beginbfchar 1 0 R <41> /Name <42> << /K 1 >> <43> [1 2] "
         "true <44> endbfchar"},
        {"unterminated-array", "beginbfrange <01> <02> [<41> <42>"},
        {"unterminated-string", "beginbfchar <41> (abc"},
        {"nested-arrays", "beginbfrange <01> <02> [[<41>] <42>] endbfrange"},
        {"comments", "% a comment\nbeginbfchar % inside\n<41> <42> endbfchar %end"},
        {"empty", ""},
    };
}

// Copies by iterators, so the zero bytes common in font tables do not end the string early.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Named TrueType seeds built table by table: programs that load, and the ways a directory, a
// table or a cmap can be broken.
std::vector<std::pair<std::string, std::string>> TrueTypeSeeds() {
    // A cmap table has a 4-byte header and then 8-byte records of platform, encoding and a 4-byte
    // offset. Byte 8 is thus the high byte of the first record's offset, and 0x7F there makes the
    // offset at least 0x7F000000.
    std::vector<uint8_t> badSubtable = CMapTable({{3, 1, 4}});
    badSubtable[8] = 0x7F;  // the subtable offset, far past the table
    // Byte 3 is the low byte of the big-endian record count. Two records are built and end at byte
    // 20, while a count of 9 claims records up to byte 76, so a reader that believes it takes
    // other bytes for records.
    std::vector<uint8_t> fewRecords = CMapTable({{3, 1, 4}, {1, 0, 0}});
    fewRecords[3] = 9;  // more records than the table holds
    // The length in huge-table wraps in 32-bit arithmetic: 0xFFFFFFF0 plus an offset of 16 is
    // already 0. The maxp in short-maxp has five bytes, which cuts the glyph count at bytes 4 and
    // 5 in half. The 40 bytes of truncated hold the 12-byte offset table, one 16-byte directory
    // entry and 12 bytes of the second.
    return {
        {"typical", Text(TypicalFont().Build())},
        {"many-cmaps",
         Text(TrueTypeBuilder()
                  .Add("cmap", CMapTable({{0, 3, 4}, {1, 0, 0}, {3, 0, 4}, {3, 1, 4}, {3, 10, 12}}))
                  .Add("maxp", MaxpTable(7))
                  .Add("hmtx", std::vector<uint8_t>(28, 1))
                  .Build())},
        {"mac-only", Text(TrueTypeBuilder()
                              .Add("cmap", CMapTable({{1, 0, 0}}))
                              .Add("maxp", MaxpTable(10))
                              .Build())},
        {"no-cmap", Text(TrueTypeBuilder().Add("maxp", MaxpTable(10)).Build())},
        {"no-maxp", Text(TrueTypeBuilder().Add("cmap", CMapTable({{3, 1, 4}})).Build())},
        {"short-maxp", Text(TrueTypeBuilder()
                                .Add("cmap", CMapTable({{3, 1, 4}}))
                                .Add("maxp", {0, 0, 0x50, 0, 1})
                                .Build())},
        {"unsorted", Text(TypicalFont().KeepOrder().Build())},
        {"wrong-version", Text(TypicalFont().Version(0x74727565).Build())},
        {"too-many-tables", Text(TypicalFont().NumTables(60000).Build())},
        {"fewer-tables-said", Text(TypicalFont().NumTables(2).Build())},
        {"table-past-the-end", Text(TypicalFont().Length("glyf", 0x10000).Build())},
        {"table-at-offset-0", Text(TypicalFont().Offset("head", 0).Build())},
        {"huge-table", Text(TypicalFont().Length("post", 0xFFFFFFF0).Build())},
        {"empty-table", Text(TypicalFont().Add("fpgm", {}).Build())},
        {"duplicate-tags", Text(TypicalFont().Add("glyf", {1, 2}).Build())},
        {"last-table-unpadded", Text(TypicalFont().NoTrailingPad().Build())},
        {"cmap-subtable-outside",
         Text(TrueTypeBuilder().Add("cmap", badSubtable).Add("maxp", MaxpTable(1)).Build())},
        {"cmap-records-missing",
         Text(TrueTypeBuilder().Add("cmap", fewRecords).Add("maxp", MaxpTable(1)).Build())},
        {"cmap-header-only",
         Text(TrueTypeBuilder().Add("cmap", {0, 0}).Add("maxp", MaxpTable(1)).Build())},
        {"offset-table-only", Text(TrueTypeBuilder().Build())},
        {"truncated", Text(TypicalFont().Build()).substr(0, 40)},
    };
}

// Named seeds of the readers' target: strings of both forms in every shape the readers know,
// and the tokens the content loop runs as operators or makes objects of.
std::vector<std::pair<std::string, std::string>> ReaderSeeds() {
    // Many seeds start just after the opening "(" or "<", because CompareStringReaders also runs
    // the readers from the first byte. In literal-escapes, \1234 is the octal escape \123 followed
    // by the digit 4, and \400 is 256, one more than a byte holds. The explicit length of 20 in
    // literal-line-ends carries the string past its embedded zero byte. In hex-odd, 414 lacks a
    // last digit, which PDF takes as 0, giving 41 40.
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"literal-plain", "Hello, world) Tj"},
        {"literal-escapes", "\\n\\r\\t\\b\\f\\(\\)\\\\\\1\\12\\123\\1234\\8\\400\\q) Tj"},
        {"literal-nesting", "a(b(c)d)e) Tj (x(y) Tj"},
        {"literal-line-ends", std::string("a\rb\nc\r\nd\0e\x80\xff\\\r\\\n) Tj", 20)},
        {"literal-unterminated", "abc(def) ghi"},
        {"literal-escape-at-end", "abc\\"},
        {"literal-octal-at-end", "abc\\12"},
        {"hex-even", "48656C6c6F> Tj <>"},
        {"hex-odd", "414> Tj <4>"},
        {"hex-malformed", "41 42> Tj <4g> <41\n> <<"},
        {"hex-unterminated", "4142434"},
        {"content-strings",
         "BT /F0 12 Tf (a\\(b\\)c) Tj <48656C6C6F> Tj [(x) -250 <79>] TJ "
         "(\\101\\102) ' (open (nested)) Tj ET"},
        {"content-keywords",
         "BT /F3 11 Tf true false truex falsey (a) true Tj (b) Tjx (c) Tj "
         "BMC EMC 1.2.3 0 Td ET"},
        {"content-delimiters", "BT/F0 12 Tf(a)Tj<62>Tj[(c)<64>]TJ ET{ }} ) ] >>"},
        {"content-unterminated", "BT /F0 12 Tf (a) Tj ET (unterminated"},
        {"content-malformed-hex", "BT /F1 10 Tf [<0001> <zz> <0002>] TJ <0010 0020> Tj ET"},
    };
    // The numeric suffix cannot clash with the worded content- names above, which matters because
    // each name becomes a file name.
    for (size_t i = 0; i < kContents.size(); ++i)
        seeds.push_back({"content-" + std::to_string(i), kContents[i]});
    return seeds;
}

// Binary mode keeps Windows from turning line feeds into CR LF, which would alter the seeds. The
// folder must exist already: if the file cannot be opened, the write fails too and the result is
// false.
bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace

// Returns 2 for wrong usage and 1 at the first file that cannot be written, leaving the earlier
// files in place. CORPUS_DIR must already hold the folders document, content, inflate, to_unicode,
// truetype and readers.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus CORPUS_DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<std::string> docs = Documents();
    for (size_t i = 0; i < docs.size(); ++i)
        if (!Write(dir + "/document/seed-" + std::to_string(i) + ".pdf", docs[i])) return 1;
    for (size_t i = 0; i < kContents.size(); ++i)
        if (!Write(dir + "/content/seed-" + std::to_string(i) + ".txt", kContents[i])) return 1;
    // A further target with named seeds needs only a row here and its folder; the first row yields
    // files such as inflate/stored.zlib.
    const struct {
        const char* folder;
        const char* extension;
        std::vector<std::pair<std::string, std::string>> seeds;
    } named[] = {
        {"inflate", ".zlib", InflateSeeds()},
        {"to_unicode", ".cmap", ToUnicodeSeeds()},
        {"truetype", ".ttf", TrueTypeSeeds()},
        {"readers", ".txt", ReaderSeeds()},
    };
    // Names must be unique within a target, since a repeated one would overwrite the earlier file.
    for (const auto& target : named)
        for (const auto& [name, bytes] : target.seeds)
            if (!Write(dir + "/" + target.folder + "/" + name + target.extension, bytes)) return 1;
    return 0;
}
