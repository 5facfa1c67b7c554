// A document for the driver's tests of a page that fails in the middle of the page loop.
#pragma once

#include <string>
#include <string_view>

#include "support/pdf_builder.h"

namespace vellumine::test {

// Three pages in Helvetica (F1): the first and last draw their content; the middle one's
// Contents array holds the object `broken` (a dictionary, not a stream), so drawing it fails
// with PostScript "undefined".
inline std::string ThreePagesMiddleBroken(std::string_view first, std::string_view broken,
                                          std::string_view last) {
    PdfBuilder pdf;
    const std::string resources = FontResources();
    const int firstPage = pdf.Add("<< /Type /Page /Resources " + resources + " /Contents " +
                                  Ref(pdf.AddStream("", first)) + " >>");
    const int brokenPage = pdf.Add("<< /Type /Page /Resources " + resources + " /Contents [ " +
                                   Ref(pdf.Add(std::string(broken))) + " ] >>");
    const int lastPage = pdf.Add("<< /Type /Page /Resources " + resources + " /Contents " +
                                 Ref(pdf.AddStream("", last)) + " >>");
    const int pages = pdf.Add("<< /Type /Pages /Kids [ " + Ref(firstPage) + " " + Ref(brokenPage) +
                              " " + Ref(lastPage) + " ] /Count 3 >>");
    pdf.SetRoot(pdf.Add("<< /Type /Catalog /Pages " + Ref(pages) + " >>"));
    return pdf.BuildClassic();
}

}  // namespace vellumine::test
