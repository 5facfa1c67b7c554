// Runs page content for the content tests: documents built with the test PDF builder are
// opened from memory and drawn page by page on a recording surface, and failures are named
// as support/outcome.h names them so that a table of cases can state them as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "platform/exceptions.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/outcome.h"
#include "support/pdf_builder.h"

namespace vellumine::test {

// A document whose Info Title is "ss1 convention card" (the flag is set when it is opened),
// one page per content.
inline std::string CardDocument(const std::vector<std::string>& contents,
                                std::string_view resources = "<< >>") {
    PdfBuilder b;
    const int info = b.Add("<< /Title (ss1 convention card) >>");
    b.AddPages(contents, resources);
    ClassicOptions options;
    options.extraTrailer = "/Info " + Ref(info);
    return b.BuildClassic(options);
}

// Pages given as their content streams: each page has /Contents with one stream per string.
inline std::string StreamPages(const std::vector<std::vector<std::string>>& pages,
                               std::string_view resources = "<< >>") {
    PdfBuilder b;
    const int catalog = b.Reserve();
    const int root = b.Reserve();
    std::string kids;
    for (const auto& streams : pages) {
        std::string contents;
        for (const std::string& data : streams)
            contents += " " + Ref(b.AddStream("", data));
        kids += " " + Ref(b.Add("<< /Type /Page /Parent " + Ref(root) + " /Resources " +
                                std::string(resources) + " /Contents [" + contents + " ] >>"));
    }
    b.Set(root,
          "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages.size()) + " >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(root) + " >>");
    b.SetRoot(catalog);
    return b.BuildClassic();
}

// A document opened from memory, drawn on a recording surface. Text goes to out.
class CDrawnDocument {
  public:
    explicit CDrawnDocument(const std::string& pdf) {
        doc.OpenFromMemory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
        doc.m_content.m_pOutput = &out;
    }

    // Draws every page in order, as the driver's page loop does; exceptions pass through.
    void DrawAll() {
        for (doc.m_nCurPage = 0; doc.m_nCurPage < doc.m_nPages; ++doc.m_nCurPage)
            doc.DrawPage(dc);
    }
    std::string DrawOutcome() {
        return Outcome([this] { DrawAll(); });
    }

    // The calls made by the content of page `page` (0-based): the log between that page's
    // background fill and the next page's.
    std::vector<std::string> PageCalls(int page = 0) const {
        std::vector<std::string> calls;
        int seen = -1;
        for (const std::string& line : dc.m_log) {
            if (line.rfind("FillSolidRect ", 0) == 0) {
                ++seen;
                continue;
            }
            if (seen == page) calls.push_back(line);
        }
        return calls;
    }

    // The background fill of each page drawn: "FillSolidRect 0 0 <width> <height> <colour>".
    std::vector<std::string> Backgrounds() const {
        std::vector<std::string> fills;
        for (const std::string& line : dc.m_log)
            if (line.rfind("FillSolidRect ", 0) == 0) fills.push_back(line);
        return fills;
    }

    CPDFContent& Content() { return doc.m_content; }

    CPDFDoc doc;
    CRecordingDC dc;
    CMemoryOutput out;
};

// Draws a one-page document with this content and resources; the outcome of drawing it.
inline std::string RunPage(std::string_view content, std::string_view resources = "<< >>") {
    CDrawnDocument d(OnePage(content, resources));
    return d.DrawOutcome();
}

}  // namespace vellumine::test
