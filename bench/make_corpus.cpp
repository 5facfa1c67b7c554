// Writes the benchmark corpus: five PDF files built with the test PDF builder and two
// PostScript programs, the same bytes on every run (the text comes from a fixed-seed generator).
//
//     make_corpus OUTDIR
//
//   text-2000.pdf     2,000 pages of ordinary text: Flate content, two simple fonts, one of
//                     them with a Widths table, paragraphs shown with Tj, TJ and T*.
//   small-20000.pdf   20,000 pages with one short line each; small-2000.pdf 2,000 pages of
//                     the same form, to see whether the time per page stays flat.
//   stream-50mb.pdf   one page whose single content stream decodes to 50 MB of text operators.
//   type0-1000.pdf    1,000 pages in a Type0 font (Identity-H, ToUnicode map, W widths).
//   gs-text-1000.ps   1,000 pages of text as PostScript, for ps2pdf to make a PDF of a real
//                     producer's form (bench/run.sh does that).
//   gs-text-10.ps     10 pages of a letter's amount of text each as PostScript, for ps2pdf
//                     too: a typical document, timed against starting a program that does
//                     nothing.
//
// The big files have balanced page trees (at most kKidsPerNode kids per node), as producers
// write them, so that finding a page walks a few levels instead of scanning one huge Kids.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace {

using vellumine::test::PdfBuilder;
using vellumine::test::Ref;

constexpr int kKidsPerNode = 20;

// A small linear congruential generator: the corpus must not depend on the platform's.
class Random {
  public:
    explicit Random(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint32_t m_state;
};

const char* const kWords[] = {
    "lorem",      "ipsum",        "dolor",
    "sit",        "amet",         "consectetur",
    "adipiscing", "elit",         "sed",
    "do",         "eiusmod",      "tempor",
    "incididunt", "ut",           "labore",
    "et",         "dolore",       "magna",
    "aliqua",     "enim",         "ad",
    "minim",      "veniam",       "quis",
    "nostrud",    "exercitation", "ullamco",
    "laboris",    "nisi",         "aliquip",
    "ex",         "ea",           "commodo",
    "consequat",  "Duis",         "aute",
    "irure",      "in",           "reprehenderit",
    "voluptate",  "velit",        "esse",
    "cillum",     "fugiat",       "nulla",
    "pariatur",   "Excepteur",    "sint",
    "occaecat",   "(1)",          "bid",
    "pass",       "double",       "12.5%",
    "\\\\",       "north",
};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

// Words separated by spaces, about `chars` bytes, escaped for a literal string.
std::string Words(Random& rnd, size_t chars) {
    std::string s;
    while (s.size() < chars) {
        if (!s.empty()) s += ' ';
        std::string w = kWords[rnd.Below(kWordCount)];
        // Parentheses inside literal strings are escaped, as producers do.
        for (char c : w) {
            if (c == '(' || c == ')') s += '\\';
            s += c;
        }
    }
    return s;
}

// The same as a literal string: "(words)".
std::string Literal(Random& rnd, size_t chars) {
    std::string s = "(";
    s += Words(rnd, chars);
    s += ')';
    return s;
}

// Page objects under a balanced tree of Pages nodes; adds the catalog and makes it the root.
// pageBodies[i] holds the entries of page i besides /Type and /Parent. Returns the root node.
struct TreeNode {
    int num;
    int count;
};

int AddBalancedTree(PdfBuilder& b, const std::vector<std::string>& pageBodies) {
    // Numbers first, so that each object can name its parent.
    std::vector<int> pageNums;
    for (size_t i = 0; i < pageBodies.size(); ++i)
        pageNums.push_back(b.Reserve());

    struct Pending {
        int num;
        std::vector<int> kids;
        int count;
    };
    std::vector<Pending> nodes;
    std::vector<TreeNode> current;
    for (int n : pageNums)
        current.push_back({n, 1});
    std::vector<std::pair<int, int>> parentLinks;  // (child, parent)
    do {
        std::vector<TreeNode> next;
        for (size_t i = 0; i < current.size(); i += kKidsPerNode) {
            Pending p{b.Reserve(), {}, 0};
            for (size_t k = i; k < current.size() && k < i + kKidsPerNode; ++k) {
                p.kids.push_back(current[k].num);
                p.count += current[k].count;
                parentLinks.emplace_back(current[k].num, p.num);
            }
            next.push_back({p.num, p.count});
            nodes.push_back(std::move(p));
        }
        current = std::move(next);
    } while (current.size() > 1);
    const int root = current[0].num;

    std::vector<int> parent(static_cast<size_t>(root) + 1, 0);
    for (const auto& [child, par] : parentLinks) {
        if (static_cast<size_t>(child) >= parent.size()) parent.resize(child + 1, 0);
        parent[child] = par;
    }
    for (size_t i = 0; i < pageNums.size(); ++i)
        b.Set(pageNums[i],
              "<< /Type /Page /Parent " + Ref(parent[pageNums[i]]) + " " + pageBodies[i] + " >>");
    for (const Pending& p : nodes) {
        std::string kids;
        for (int k : p.kids) {
            if (!kids.empty()) kids += ' ';
            kids += Ref(k);
        }
        std::string body = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(p.count);
        if (p.num != root) body += " /Parent " + Ref(parent[p.num]);
        b.Set(p.num, body + " >>");
    }
    const int catalog = b.Add("<< /Type /Catalog /Pages " + Ref(root) + " >>");
    b.SetRoot(catalog);
    return root;
}

// The entries of a page besides /Type and /Parent.
std::string PageEntries(int resources, int content) {
    std::string e = "/MediaBox [0 0 612 792] /Resources ";
    e += Ref(resources);
    e += " /Contents ";
    e += Ref(content);
    return e;
}

// "/Widths [...]" for codes 32 to 126: widths in the range of a proportional font.
std::string WidthsEntry() {
    Random rnd(7);
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c)
        w += std::to_string(250 + rnd.Below(500)) + (c < 126 ? " " : "");
    // A font with Widths needs a descriptor; MissingWidth covers the codes outside the table.
    return w +
           "] /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
           "/MissingWidth 500 >>";
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
        std::cerr << "cannot write " << path << "\n";
        return false;
    }
    std::cout << path << " " << bytes.size() << " bytes\n";
    return true;
}

// (a) Ordinary text: a heading and six paragraphs of eight lines per page.
std::string TextDocument(int pages) {
    PdfBuilder b;
    const int f1 = b.Add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
        "/WinAnsiEncoding " +
        WidthsEntry() + " >>");
    const int f2 = b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    const int res =
        b.Add("<< /Font << /F1 " + Ref(f1) + " /F2 " + Ref(f2) + " >> /ProcSet [/PDF /Text] >>");
    Random rnd(1);
    std::vector<std::string> bodies;
    for (int p = 0; p < pages; ++p) {
        std::string c = "q 0.9 g 50 40 512 712 re f Q\n0 0 0 rg\n";
        c += "BT /F2 14 Tf 72 740 Td (Chapter " + std::to_string(p + 1) + ": " + Words(rnd, 30) +
             ") Tj ET\n";
        float y = 710;
        for (int para = 0; para < 6; ++para) {
            c += "BT /F1 10 Tf 12 TL 72 " + std::to_string(static_cast<int>(y)) + " Td\n";
            for (int line = 0; line < 8; ++line) {
                if (line % 3 == 1) {
                    c += '[';
                    c += Literal(rnd, 30) + " -250 " + Literal(rnd, 35) + "] TJ T*\n";
                } else {
                    c += Literal(rnd, 70) + " Tj T*\n";
                }
            }
            c += "ET\n";
            y -= 110;
        }
        c += "0.5 w 72 60 m 540 60 l S\n";
        const int content = b.AddStream("", c, true);
        bodies.push_back(PageEntries(res, content));
    }
    AddBalancedTree(b, bodies);
    return b.BuildClassic();
}

// (b) Many pages with little text each.
std::string SmallPagesDocument(int pages) {
    PdfBuilder b;
    const int f1 = b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int res = b.Add("<< /Font << /F1 " + Ref(f1) + " >> >>");
    std::vector<std::string> bodies;
    for (int p = 0; p < pages; ++p) {
        const std::string c = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + " of " +
                              std::to_string(pages) + ") Tj ET\n";
        const int content = b.AddStream("", c, true);
        bodies.push_back(PageEntries(res, content));
    }
    AddBalancedTree(b, bodies);
    return b.BuildClassic();
}

// (c) One page, one content stream of `bytes` decoded bytes of text operators.
std::string BigStreamDocument(size_t bytes) {
    PdfBuilder b;
    const int f1 = b.Add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
        "/WinAnsiEncoding " +
        WidthsEntry() + " >>");
    const int res = b.Add("<< /Font << /F1 " + Ref(f1) + " >> >>");
    Random rnd(3);
    std::string c;
    c.reserve(bytes + 256);
    int n = 0;
    while (c.size() < bytes) {
        const int y = 760 - (n % 60) * 12;
        c += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td ";
        if (n % 4 == 3) {
            c += '[';
            c += Literal(rnd, 25) + " -120 " + Literal(rnd, 25) + "] TJ ET\n";
        } else
            c += Literal(rnd, 60) + " Tj ET\n";
        ++n;
    }
    const int content = b.AddStream("", c, true);
    AddBalancedTree(b, {PageEntries(res, content)});
    return b.BuildClassic();
}

// Two-byte glyph codes of Identity-H for a text: glyph = character code - 29 for ASCII, a few
// glyphs past 0x60 for the characters outside it.
std::string GlyphHex(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char ch : text) {
        unsigned g = (ch >= 32 && ch <= 126) ? ch - 29u : 0x62u;
        out += "00";
        out += kHex[g >> 4];
        out += kHex[g & 15];
    }
    return out + ">";
}

// (d) A Type0 font with Identity-H, a ToUnicode map and a W array.
std::string Type0Document(int pages) {
    PdfBuilder b;
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "2 beginbfrange\n<0003> <0061> <0020>\n<0063> <0064> [<00E9> <2026>]\nendbfrange\n"
        "1 beginbfchar\n<0062> <2212>\nendbfchar\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicode = b.AddStream("", cmap, true);
    Random wr(11);
    std::string w = "[3 [";
    for (int g = 3; g <= 0x64; ++g)
        w += std::to_string(300 + wr.Below(400)) + " ";
    w += "]]";
    const int descriptor = b.Add(
        "<< /Type /FontDescriptor /FontName /ABCDEF+ArialMT /Flags 32 /FontBBox [-665 -325 2000 "
        "1006] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>");
    const int cid = b.Add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+ArialMT /CIDSystemInfo << "
        "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        Ref(descriptor) + " /DW 1000 /W " + w + " /CIDToGIDMap /Identity >>");
    const int font = b.Add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+ArialMT /Encoding "
        "/Identity-H /DescendantFonts [" +
        Ref(cid) + "] /ToUnicode " + Ref(toUnicode) + " >>");
    const int res = b.Add("<< /Font << /C0 " + Ref(font) + " >> >>");
    Random rnd(5);
    std::vector<std::string> bodies;
    for (int p = 0; p < pages; ++p) {
        std::string c = "BT /C0 11 Tf 13 TL 72 740 Td\n";
        for (int line = 0; line < 40; ++line) {
            std::string text = Words(rnd, 60);
            // The escaped backslashes of the literal form are single characters here.
            std::string plain;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\\') ++i;
                if (i < text.size()) plain += text[i];
            }
            if (line % 5 == 4) {
                c += '[';
                c += GlyphHex(plain.substr(0, 20)) + " -90 " + GlyphHex(plain.substr(20)) +
                     "] TJ T*\n";
            } else
                c += GlyphHex(plain) + " Tj T*\n";
        }
        c += "ET\n";
        const int content = b.AddStream("", c, true);
        bodies.push_back(PageEntries(res, content));
    }
    AddBalancedTree(b, bodies);
    return b.BuildClassic();
}

// A PostScript program of `pages` text pages, for a real producer (ps2pdf) to turn into PDF.
std::string PostScriptDocument(int pages) {
    Random rnd(9);
    std::string ps = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n%%EndComments\n";
    for (int p = 0; p < pages; ++p) {
        ps += "%%Page: " + std::to_string(p + 1) + " " + std::to_string(p + 1) + "\n";
        ps += "/Times-Bold findfont 14 scalefont setfont 72 740 moveto (Section " +
              std::to_string(p + 1) + ") show\n/Helvetica findfont 10 scalefont setfont\n";
        for (int line = 0; line < 50; ++line) {
            // Lines start at varying x, so that the producer moves with Td and shows with Tj
            // (at a fixed x it shows with the apostrophe operator, whose text is not extracted).
            ps += std::to_string(72 + (line % 4) * 6) + " " + std::to_string(720 - line * 13) +
                  " moveto ";
            ps += Literal(rnd, 75) + " show\n";
        }
        ps += "showpage\n";
    }
    return ps + "%%EOF\n";
}

// A PostScript program of `pages` pages holding as much text as a page of a letter each (a
// reference line and four paragraphs of seven lines, some 2,000 characters), for ps2pdf: the
// documents users extract most, where starting the program weighs as much as reading the text.
std::string LetterPostScript(int pages) {
    Random rnd(13);
    std::string ps = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n%%EndComments\n";
    for (int p = 0; p < pages; ++p) {
        ps += "%%Page: " + std::to_string(p + 1) + " " + std::to_string(p + 1) + "\n";
        ps += "/Times-Roman findfont 11 scalefont setfont\n430 740 moveto (Page " +
              std::to_string(p + 1) + " of " + std::to_string(pages) + ") show\n";
        int y = 700;
        for (int para = 0; para < 4; ++para) {
            for (int line = 0; line < 7; ++line) {
                // An indented first line, and the others a few points apart, so that the
                // producer starts each line with Td, as in PostScriptDocument.
                const int x = line == 0 ? 90 : 72 + (line % 3) * 4;
                ps += std::to_string(x) + " " + std::to_string(y) + " moveto " + Literal(rnd, 70) +
                      " show\n";
                y -= 14;
            }
            y -= 8;
        }
        ps += "showpage\n";
    }
    return ps + "%%EOF\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_corpus OUTDIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = WriteFile(dir + "/text-2000.pdf", TextDocument(2000));
    ok = WriteFile(dir + "/small-2000.pdf", SmallPagesDocument(2000)) && ok;
    ok = WriteFile(dir + "/small-20000.pdf", SmallPagesDocument(20000)) && ok;
    ok = WriteFile(dir + "/stream-50mb.pdf", BigStreamDocument(50u * 1000u * 1000u)) && ok;
    ok = WriteFile(dir + "/type0-1000.pdf", Type0Document(1000)) && ok;
    ok = WriteFile(dir + "/gs-text-1000.ps", PostScriptDocument(1000)) && ok;
    ok = WriteFile(dir + "/gs-text-10.ps", LetterPostScript(10)) && ok;
    return ok ? 0 : 1;
}
