// Writes samples/card.pdf, the sample document of the README: a two-page bridge convention card
// of the kind the program was made for.
//
//     make_sample_card OUTPUT.pdf
//
// The card shows the features such cards use: the Info Title "ss1 convention card", Helvetica
// and Helvetica-Bold text, suit symbols from two fonts shown as Symbol (one naming its glyphs
// in an encoding's Differences, one mapping its codes to the Unicode suits in a ToUnicode map),
// kerned TJ arrays, strings of several fonts in one text object, and filled check boxes of
// sides 6.1 and 8.35. The pages' contents, the ToUnicode map and the object stream are
// Flate-compressed; the cross-reference data is a stream. The output depends only on this
// source and on zlib, so running the tool again gives the same bytes.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "support/pdf_builder.h"

namespace vellumine {
namespace {

using test::PdfBuilder;
using test::Ref;

// Page 1: the title block, the general approach and the notrump and two-level openings.
// Suits: /F3 (Differences) shows <80> club, <81> diamond, <82> heart, <83> spade;
// /F4 (ToUnicode) shows <01> club, <02> diamond, <03> heart, <04> spade.
const char* const kPage1 = R"(q
0.5 w
0 G
30 30 552 732 re
S
Q
BT
/F2 14 Tf
1 0 0 1 36 740 Tm
(SS1 CONVENTION CARD) Tj
ET
BT
/F2 8 Tf
36 716 Td
(NAMES) Tj
ET
BT
/F1 8 Tf
80 716 Td
(E. Hart - J. Moore) Tj
ET
BT
/F2 10 Tf
36 692 Td
[(Gener) 15 (al Appr) -10 (oach)] TJ
ET
BT
/F1 8 Tf
36 680 Td
(Two over one game forcing) Tj
ET
0 g
200 679 m
206.1 679 l
206.1 685.1 l
200 685.1 l
h
f
BT
/F2 9 Tf
36 660 Td
[(NOTR) 30 (UMP OPENING BIDS)] TJ
ET
BT
/F1 8 Tf
36 648 Td
(1NT 15-17) Tj
ET
200 646 m
208.35 646 l
208.35 654.35 l
200 654.35 l
h
f
BT
/F1 8 Tf
36 636 Td
(2) Tj
/F3 8 Tf
<80> Tj
/F1 8 Tf
( Stayman) Tj
ET
BT
/F1 8 Tf
36 624 Td
(2) Tj
/F3 8 Tf
<81> Tj
/F1 8 Tf
( 2) Tj
/F3 8 Tf
<82> Tj
/F1 8 Tf
( transfers) Tj
ET
BT
/F2 9 Tf
36 604 Td
(TWO-LEVEL OPENINGS) Tj
ET
BT
/F1 8 Tf
36 592 Td
(2) Tj
/F3 8 Tf
<80> Tj
/F1 8 Tf
( strong) Tj
ET
BT
/F1 8 Tf
36 580 Td
(Weak twos: 2) Tj
/F4 8 Tf
<02> Tj
/F1 8 Tf
( 2) Tj
/F4 8 Tf
<03> Tj
/F1 8 Tf
( 2) Tj
/F4 8 Tf
<04> Tj
ET
200 578 8.35 8.35 re
f
)";

// Page 2: opening leads and carding, suits from both Symbol fonts, one in a kerned TJ.
const char* const kPage2 = R"(BT
/F2 10 Tf
36 740 Td
(Opening leads) Tj
ET
BT
/F1 8 Tf
36 728 Td
(vs. suits: 3rd and 5th, top of sequence) Tj
ET
BT
/F1 8 Tf
36 716 Td
(vs. NT: 4th best \(attitude\)) Tj
ET
0 g
200 714 m
206.1 714 l
206.1 720.1 l
200 720.1 l
h
f
BT
/F2 10 Tf
36 696 Td
(Defensive carding) Tj
ET
BT
/F1 8 Tf
36 684 Td
(Signals in ) Tj
/F4 8 Tf
[<01> 250 <02> 250 <03> 250 <04>] TJ
/F1 8 Tf
(: upside down) Tj
ET
BT
/F1 8 Tf
36 672 Td
(Discards: lavinthal ) Tj
/F3 8 Tf
(\200\201\202\203) Tj
ET
200 670 m
208.35 670 l
208.35 678.35 l
200 678.35 l
h
f
)";

// The ToUnicode map of /F4: its codes 1 to 4 are the four suits.
const char* const kSuitToUnicode = R"(/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<00> <FF>
endcodespacerange
4 beginbfchar
<01> <2663>
<02> <2666>
<03> <2665>
<04> <2660>
endbfchar
endcmap
CMapName currentdict /CMap defineresource pop
end
end
)";

std::string BuildCard() {
    PdfBuilder b;
    const int catalog = b.Reserve();
    const int pages = b.Reserve();
    const int page1 = b.Reserve();
    const int page2 = b.Reserve();
    const int helvetica = b.Reserve();
    const int helveticaBold = b.Reserve();
    const int suitsByName = b.Reserve();
    const int suitsEncoding = b.Reserve();
    const int suitsDescriptor = b.Reserve();
    const int suitsByUnicode = b.Reserve();
    const int info = b.Reserve();

    const int content1 = b.AddStream("", kPage1, true);
    const int content2 = b.AddStream("", kPage2, true);
    const int toUnicode = b.AddStream("", kSuitToUnicode, true);

    const std::string resources = "<< /ProcSet [/PDF /Text] /Font << /F1 " + Ref(helvetica) +
                                  " /F2 " + Ref(helveticaBold) + " /F3 " + Ref(suitsByName) +
                                  " /F4 " + Ref(suitsByUnicode) + " >> >>";
    auto page = [&](int contents) {
        return "<< /Type /Page /Parent " + Ref(pages) + " /MediaBox [0 0 612 792] /Resources " +
               resources + " /Contents " + Ref(contents) + " >>";
    };

    std::vector<std::pair<int, std::string>> objects = {
        {catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>"},
        {pages, "<< /Type /Pages /Kids [" + Ref(page1) + " " + Ref(page2) + "] /Count 2 >>"},
        {page1, page(content1)},
        {page2, page(content2)},
        {helvetica,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {helveticaBold,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding "
         ">>"},
        {suitsByName, "<< /Type /Font /Subtype /Type1 /BaseFont /CARDSU+Symbol /Encoding " +
                          Ref(suitsEncoding) + " /FirstChar 128 /LastChar 131 /Widths [" +
                          "753 753 753 753] /FontDescriptor " + Ref(suitsDescriptor) + " >>"},
        {suitsEncoding, "<< /Type /Encoding /Differences [128 /club /diamond /heart /spade] >>"},
        {suitsDescriptor,
         "<< /Type /FontDescriptor /FontName /CARDSU+Symbol /Flags 4 "
         "/FontBBox [-180 -293 1090 1010] /ItalicAngle 0 /Ascent 1010 /Descent -293 "
         "/CapHeight 673 /StemV 85 >>"},
        {suitsByUnicode,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /ToUnicode " + Ref(toUnicode) + " >>"},
        {info, "<< /Title (ss1 convention card) /Producer (make_sample_card) >>"},
    };
    b.AddObjectStream(objects);
    b.SetRoot(catalog);
    return b.BuildXRefStream({.extraTrailer = "/Info " + Ref(info), .flate = true});
}

}  // namespace
}  // namespace vellumine

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sample_card OUTPUT.pdf\n";
        return 2;
    }
    const std::string pdf = vellumine::BuildCard();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    out.close();
    if (!out) {
        std::cerr << "make_sample_card: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
