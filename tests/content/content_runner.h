// Runs page content for the content tests: documents built with the test PDF builder are
// opened from memory and drawn page by page on a recording surface, and failures are named
// as support/outcome.h names them so that a table of cases can state them as text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "content/matrix.h"
#include "document/document.h"
#include "pdf/lexer.h"
#include "platform/exceptions.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/outcome.h"
#include "support/pdf_builder.h"

namespace vellumine::test {

// A Helvetica font dictionary whose codes A and B are 500 units wide and every other code 250,
// so that shows carry their own advances.
inline const std::string kWideABFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 "
    "/Widths [500 500] /FontDescriptor << /MissingWidth 250 >> >>";

// The default page's matrix: 96 pixels for 72 units, y flipped on a page 1056 pixels high.
inline const CMatrix kPage{96.0f / 72, 0, 0, -96.0f / 72, 0, 1056};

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

// Pages given as their content streams: each page has /Contents with one stream per string,
// compressed when flate is set.
inline std::string StreamPages(const std::vector<std::vector<std::string>>& pages,
                               std::string_view resources = "<< >>", bool flate = false) {
    PdfBuilder b;
    const int catalog = b.Reserve();
    const int root = b.Reserve();
    std::string kids;
    for (const auto& streams : pages) {
        std::string contents;
        for (const std::string& data : streams)
            contents += " " + Ref(b.AddStream("", data, flate));
        kids += " " + Ref(b.Add("<< /Type /Page /Parent " + Ref(root) + " /Resources " +
                                std::string(resources) + " /Contents [" + contents + " ] >>"));
    }
    b.Set(root,
          "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages.size()) + " >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(root) + " >>");
    b.SetRoot(catalog);
    return b.BuildClassic();
}

// Reads content text object by object, as the content loop reads a stream, and hands each
// object to the interpreter: keywords are executed (the operands cleared after each), every
// other object is pushed. reader's source tells the parser that it reads stream data, so that
// "1 0 R" stays two numbers and a keyword. Failures pass through.
inline void FeedContent(CPDFContent& content, CPDFDoc& doc, CPDFLexer& reader) {
    while (reader.SkipWhite()) {
        std::unique_ptr<CPDFObject> obj = ParseObject(reader, &doc);
        if (!obj) continue;  // a malformed hex string
        if (obj->m_nKind == OBJ_KEYWORD) {
            content.ExecuteOperator(*obj);
            content.ClearOperands();
        } else {
            content.PushOperand(std::move(obj));
        }
    }
}

// The first page of an open document, its resources and its one content stream, looked up as
// the page loop finds them; a lookup that fails throws.
struct CFirstPage {
    CPDFDict* page;
    CPDFDict* resources;
    CPDFStream* contents;
};

inline CFirstPage FirstPage(CPDFDoc& doc) {
    auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
    auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
    CPDFDict* page = doc.FindPage(0, pages, 0);
    return {page, static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, true)),
            static_cast<CPDFStream*>(page->Lookup("Contents", OBJ_STREAM, true))};
}

// The calls whose name (the word before the first space) is one of names, in order.
inline std::vector<std::string> Only(const std::vector<std::string>& calls,
                                     const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (const std::string& call : calls)
        if (std::find(names.begin(), names.end(), call.substr(0, call.find(' '))) != names.end())
            kept.push_back(call);
    return kept;
}

// How a page's content ended, read one way or the other: the outcome, the text written and the
// calls a surface that keeps text was asked to make.
struct CPageRun {
    std::string outcome;
    std::string text;
    std::vector<std::string> calls;  // what a surface that keeps text was asked to draw

    bool operator==(const CPageRun&) const = default;
};

// The calls a surface made, or none for one that logs none.
inline std::vector<std::string> CallsOf(const CMemoryDC&) {
    return {};
}
inline std::vector<std::string> CallsOf(const CRecordingDC& dc) {
    return dc.m_log;
}

// The first page through the page loop of the program, on a surface of type DC: one that keeps
// no text as the program draws on, or one that draws it and logs where.
template <class DC>
CPageRun ThroughPageLoop(const std::string& pdf) {
    CMemoryOutput out;
    DC dc;
    CPDFDoc doc;
    doc.OpenFromMemory(pdf);
    doc.m_content.SetOutput(&out);
    const std::string outcome = Outcome([&] {
        doc.m_nCurPage = 0;
        doc.DrawPage(dc);
    });
    return {outcome, out.m_data, CallsOf(dc)};
}

// The same page's one content stream read object by object, each made anew by the parser and
// handed to the interpreter's public steps with FeedContent.
template <class DC>
CPageRun ObjectByObject(const std::string& pdf) {
    CMemoryOutput out;
    DC dc;
    CPDFDoc doc;
    doc.OpenFromMemory(pdf);
    CPDFContent& content = doc.m_content;
    content.SetOutput(&out);
    const std::string outcome = Outcome([&] {
        const auto [page, resources, stream] = FirstPage(doc);
        const CSize size = content.PageSetup(page, &dc, doc.m_fScale);
        // The page loop fills the background first: the logs compare from the same start.
        dc.FillSolidRect(0, 0, size.cx, size.cy, GetSysColor(COLOR_WINDOW));
        content.BeginContentStream(stream, resources);
        CPDFLexer reader(stream->GetData(), stream->GetDataLength(), stream);
        FeedContent(content, doc, reader);
        content.EndContentStream();
    });
    return {outcome, out.m_data, CallsOf(dc)};
}

// A document opened from memory, drawn on a recording surface. Text goes to out.
class CDrawnDocument {
  public:
    explicit CDrawnDocument(const std::string& pdf) {
        doc.OpenFromMemory(pdf);
        doc.m_content.SetOutput(&out);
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

// The first page of a document set up on a recording surface with its first content stream
// begun, and content then run in pieces through the interpreter's public steps: what one piece
// leaves (a failure included) is what the next piece starts from, so that a test can show the
// state an operator left by the calls a later operator makes.
class CSteppedPage {
  public:
    explicit CSteppedPage(const std::string& pdf, float scale = 1.0f) {
        doc.OpenFromMemory(pdf);
        doc.m_content.SetOutput(&out);
        const auto [page, resources, stream] = FirstPage(doc);
        m_pStream = stream;
        doc.m_content.PageSetup(page, &dc, scale);
        doc.m_content.BeginContentStream(m_pStream, resources);
    }
    ~CSteppedPage() { doc.m_content.EndContentStream(); }
    CSteppedPage(const CSteppedPage&) = delete;
    CSteppedPage& operator=(const CSteppedPage&) = delete;

    // Runs content text; its outcome. The operands left by a failure are cleared, so that
    // the next piece starts with none.
    std::string Run(std::string_view content) {
        const std::string outcome = Outcome([&] {
            CPDFLexer reader(reinterpret_cast<const uint8_t*>(content.data()),
                             static_cast<int32_t>(content.size()), m_pStream);
            FeedContent(doc.m_content, doc, reader);
        });
        doc.m_content.ClearOperands();
        return outcome;
    }
    // The calls the pieces run after this one make.
    void ClearLog() { dc.Clear(); }

    // Declared before the document, which refers to them, so that they outlive it.
    CRecordingDC dc;
    CMemoryOutput out;
    CPDFDoc doc;

  private:
    CPDFStream* m_pStream = nullptr;
};

// Draws a one-page document with this content and resources; the outcome of drawing it.
inline std::string RunPage(std::string_view content, std::string_view resources = "<< >>") {
    CDrawnDocument d(OnePage(content, resources));
    return d.DrawOutcome();
}

}  // namespace vellumine::test
