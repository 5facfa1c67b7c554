/*
 * Turns a PDF base font name into a fixed description of the face to draw with, by comparing the
 * name with a constant table row by row. A lookup cannot fail, because an unmatched name gets a
 * fallback row.
 */
#include "fonts/font_table.h"

#include <array>

namespace vellumine {

namespace {

// The size is fixed at 26: an added row needs a larger count to compile, and a removed one without
// a smaller count leaves an empty row at the end. Only the Symbol row sets the suit remap flag.
constexpr std::array<CFontSubstitute, 26> kSubstitutes = {{
    {"HelveticaNeue-LightCond", u"Arial Narrow", 100, false, FAMILY_SWISS, false},
    {"HelveticaNeue-Bold", u"Arial", 700, false, FAMILY_SWISS, false},
    {"HelveticaNeue-BoldCond", u"Arial Narrow", 700, false, FAMILY_SWISS, false},
    {"HelveticaNeue-Roman", u"Arial", 400, false, FAMILY_SWISS, false},
    {"Symbol", u"Symbol", 400, false, FAMILY_SWISS, true},
    {"Arial,Bold", u"Arial", 700, false, FAMILY_SWISS, false},
    {"Arial,BoldItalic", u"Arial", 700, true, FAMILY_SWISS, false},
    {"ArialBold", u"Arial", 700, false, FAMILY_SWISS, false},
    {"ArialBoldItalic", u"Arial", 700, true, FAMILY_SWISS, false},
    {"TimesNewRoman", u"Times New Roman", 0, false, FAMILY_ROMAN, false},
    {"TimesNewRoman,Italic", u"Times New Roman", 0, true, FAMILY_ROMAN, false},
    {"TimesNewRoman,Bold", u"Times New Roman", 700, false, FAMILY_ROMAN, false},
    {"TimesNewRomanItalic", u"Times New Roman", 0, true, FAMILY_ROMAN, false},
    {"TimesNewRomanBold", u"Times New Roman", 700, false, FAMILY_ROMAN, false},
    {"Times-Roman", u"Times New Roman", 400, false, FAMILY_ROMAN, false},
    {"Times-Bold", u"Times New Roman", 700, false, FAMILY_ROMAN, false},
    {"Times-Italic", u"Times New Roman", 0, true, FAMILY_ROMAN, false},
    {"Times-BoldItalic", u"Times New Roman", 700, true, FAMILY_ROMAN, false},
    {"Helvetica", u"Arial", 0, false, FAMILY_SWISS, false},
    {"Helvetica-Bold", u"Arial", 700, false, FAMILY_SWISS, false},
    {"Helvetica-Oblique", u"Arial", 0, true, FAMILY_SWISS, false},
    {"Helvetica-BoldOblique", u"Arial", 700, true, FAMILY_SWISS, false},
    // The Courier rows carry the swiss family.
    {"Courier", u"Courier New", 0, false, FAMILY_SWISS, false},
    {"Courier-Bold", u"Courier New", 700, false, FAMILY_SWISS, false},
    {"Courier-Oblique", u"Courier New", 0, true, FAMILY_SWISS, false},
    {"Courier-BoldOblique", u"Courier New", 700, true, FAMILY_SWISS, false},
}};

// A zero-based position, so inserting or removing a row above it means changing this number too.
constexpr size_t kDefaultRow = 3;  // "HelveticaNeue-Roman"

}  // namespace

// The reference points into static constant data, so callers may keep it and never free it.
const CFontSubstitute& FindSubstitute(std::string_view baseFont) {
    // Names must match exactly, including case, comma and hyphen; the first equal row wins.
    for (const CFontSubstitute& row : kSubstitutes)
        if (row.m_baseFont == baseFont) return row;
    // For example, plain "Arial" has no row, so it ends here and gets Arial at weight 400,
    // upright.
    return kSubstitutes[kDefaultRow];
}

}  // namespace vellumine
