// Writes the seed corpus of the fuzz targets from the test builder's documents:
//   make_fuzz_corpus DOCUMENT_DIR CONTENT_DIR
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "support/pdf_builder.h"

namespace {

using namespace vellumine::test;

// Font and resource names must match those ContentDocument defines. In the third entry, codes
// 0001, 0002 and 0010 map to A, U+2660 and a, while 0030 and 0031 each give two UTF-16 units.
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

// Five documents of differing file structure come first, then one for each entry of kContents, so
// entry 0 becomes seed-5.pdf but seed-0.txt.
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
        // The number is reserved first so that the font's body can go into an object stream while
        // the page resources refer to it. Compressed objects need a cross-reference stream, as a
        // classic table cannot locate them.
        const int font = b.Reserve();
        b.AddObjectStream({{font, HelveticaFont()}});
        b.AddPages({"BT /F1 12 Tf (compressed font) Tj ET"}, FontResources("F1", Ref(font)));
        docs.push_back(b.BuildXRefStream());
    }
    {
        PdfBuilder b;
        PageTree t = b.AddPages({"BT /F1 12 Tf (before) Tj ET"}, FontResources());
        // Built once with the first content; the same stream object is then replaced and the
        // builder built again. Only the second result becomes a seed.
        b.BuildClassic();
        b.SetStream(t.contents[0], "", "BT /F1 12 Tf (after update) Tj ET", {.flate = true});
        docs.push_back(b.BuildXRefStream());
    }
    for (const std::string& c : kContents)
        docs.push_back(vellumine::fuzz::ContentDocument(c));
    return docs;
}

// Binary mode keeps newlines untranslated, which would otherwise shift the offsets inside a PDF. A
// file that cannot be opened gives false.
bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_fuzz_corpus DOCUMENT_DIR CONTENT_DIR\n";
        return 2;
    }
    const std::vector<std::string> docs = Documents();
    // Both directories must already exist. The first failed write ends the program with 1, leaving
    // earlier seeds in place.
    for (size_t i = 0; i < docs.size(); ++i)
        if (!Write(std::string(argv[1]) + "/seed-" + std::to_string(i) + ".pdf", docs[i])) return 1;
    for (size_t i = 0; i < kContents.size(); ++i)
        if (!Write(std::string(argv[2]) + "/seed-" + std::to_string(i) + ".txt", kContents[i]))
            return 1;
    return 0;
}
