// Runs built documents through the page loop for the font and text tests: every page is
// drawn on a recording surface that also keeps each ExtTextOut call as UTF-16 text with its
// advances, and the extracted text is collected in memory; a page's font can also be built on
// its own, as the interpreter builds it. Failures are reported as the exception's kind and
// code, so that tables of cases can name the error they expect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "fonts/load_font.h"
#include "platform/exceptions.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/outcome.h"
#include "support/pdf_builder.h"

namespace vellumine::test {

// What Thrown gives when the call returned.
inline const std::string kNoError = "";

// The outcome of fn as support/outcome.h names it ("PDF <code>", "PS <code>", ...), but ""
// when it returned, so that a failure reads as a non-empty string. Exceptions that are not
// the program's pass through.
inline std::string Thrown(const std::function<void()>& fn) {
    const std::string outcome = ProgramOutcome(fn);
    return outcome == kOk ? kNoError : outcome;
}

// One ExtTextOut call.
struct CShown {
    int32_t x = 0;
    int32_t y = 0;
    std::u16string text;
    std::optional<std::vector<int32_t>> advances;  // unset: the surface measures
};

class CShowRecordingDC : public CRecordingDC {
  public:
    void ExtTextOut(int32_t x, int32_t y, std::u16string_view text,
                    const std::vector<int32_t>* advances) override {
        CShown shown{x, y, std::u16string(text), std::nullopt};
        if (advances) shown.advances = *advances;
        m_shown.push_back(std::move(shown));
        CRecordingDC::ExtTextOut(x, y, text, advances);
    }
    // The logged calls whose line starts with prefix (for example "CreatePointFontIndirect").
    std::vector<std::string> Calls(std::string_view prefix) const {
        std::vector<std::string> calls;
        for (const std::string& line : m_log)
            if (line.starts_with(prefix)) calls.push_back(line);
        return calls;
    }

    std::vector<CShown> m_shown;
};

// A recording surface that says it is a printer.
class CPrintingDC : public CShowRecordingDC {
  public:
    bool IsPrinting() const override { return true; }
};

// A document opened from a built file, with the output attached to its interpreter.
class CExtraction {
  public:
    explicit CExtraction(const std::string& pdf) {
        doc.OpenFromMemory(pdf);
        doc.m_content.SetOutput(&out);
    }

    // Draws one page on surface (the recording surface when null); the failure as Thrown
    // names it.
    std::string DrawPage(int32_t index, CDC* surface = nullptr) {
        return Thrown([&] {
            doc.m_nCurPage = index;
            doc.DrawPage(surface ? *surface : dc);
        });
    }
    // Draws every page in order, as the driver does, stopping at the first failure.
    std::string DrawAll() {
        return Thrown([&] {
            for (doc.m_nCurPage = 0; doc.m_nCurPage < doc.m_nPages; ++doc.m_nCurPage)
                doc.DrawPage(dc);
        });
    }

    // Declared before the document, which refers to them, so that they outlive it.
    CShowRecordingDC dc;
    CMemoryOutput out;
    CPDFDoc doc;
};

// The record LoadFont builds, on a recording surface, for the font F1 that the first page's
// resources name, at a height in tenths of a point and for a kind of device; the failure as
// Thrown names it when building throws (the record is then null).
class CLoadedFont {
  public:
    explicit CLoadedFont(const std::string& pdf, int32_t height = 100, uint16_t printing = 0) {
        error = Thrown([&] {
            doc.OpenFromMemory(pdf);
            auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
            auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
            CPDFDict* page = doc.FindPage(0, pages, 0);
            auto* resources = static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, true));
            auto* fonts = static_cast<CPDFDict*>(resources->Lookup("Font", OBJ_DICT, true));
            auto* font = static_cast<CPDFDict*>(fonts->Lookup("F1", OBJ_DICT, true));
            record = LoadFont(*font, height, printing, dc, &doc);
        });
    }

    // In this order, so that the record, which refers to the document's objects and names the
    // surface's font, goes first.
    CShowRecordingDC dc;
    CPDFDoc doc;
    std::unique_ptr<CSizeFont> record;
    std::string error;
};

// Content that makes one text-space unit one device pixel on both axes (the surface has 96
// pixels per inch; 0.75 turns them into 72) while keeping the page's flip of the y axis.
inline constexpr std::string_view kUnitPixels = "0.75 0 0 0.75 0 0 cm ";

// A one-page document whose resources name one font, F1, with these dictionary entries
// ("/Type /Font" is added). With toUnicode, the font's ToUnicode entry refers to a stream
// holding that CMap text.
inline std::string FontDocument(std::string_view fontEntries, std::string_view content,
                                std::optional<std::string_view> toUnicode = std::nullopt) {
    PdfBuilder b;
    std::string entries(fontEntries);
    if (toUnicode) entries += " /ToUnicode " + Ref(b.AddStream("", *toUnicode));
    const int font = b.Add("<< /Type /Font " + entries + " >>");
    b.AddPages({std::string(content)}, FontResources("F1", Ref(font)));
    return b.BuildClassic();
}

// The extracted text of a document whose pages all draw without failure.
inline std::string ExtractedText(const std::string& pdf) {
    CExtraction run(pdf);
    const std::string failure = run.DrawAll();
    if (!failure.empty()) return "failed: " + failure;
    return run.out.m_data;
}

}  // namespace vellumine::test
