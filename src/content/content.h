// The state of page-content interpretation: drawing surface, output stream, operand stack,
// graphics-state stack, line buffer, font cache, path under construction, pending clip.
// One per document, reused for every page and content stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/matrix.h"
#include "content/operator_table.h"
#include "fonts/size_font.h"
#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/stream.h"
#include "platform/output.h"
#include "platform/surface.h"

namespace vellumine {

struct COperators;

class CPDFContent {
  public:
    struct CGS {
        CMatrix m_base;
        CMatrix m_ctm;
        float m_fLineWidth = 0;
        COLORREF m_strokeColor = 0;
        uint32_t m_nPenStyle = 0;
        std::string m_fontName;
        float m_fFontSize = 0;
        HGDIOBJ m_hFontToRestore = 0;
        CSizeFont* m_pFont = nullptr;
        CMatrix m_tm;
        CMatrix m_tlm;
        CMatrix m_trm;
        float m_fLeading = 0;
        float m_fHorzScale = 0;
        float m_fRise = 0;
        float m_fCharSpace = 0;
        float m_fWordSpace = 0;
        int32_t m_nRenderMode = 0;
        bool m_bPathOpen = false;
        int32_t m_nSavedDC = 0;
    };

    struct CSubpath {
        int32_t m_nOp = 0;
        int32_t m_nPoints = 0;
        float m_points[6] = {};
    };

    // doc resolves the references that content and fonts hold.
    explicit CPDFContent(CPDFResolver* doc);
    ~CPDFContent();
    CPDFContent(const CPDFContent&) = delete;
    CPDFContent& operator=(const CPDFContent&) = delete;

    // Whether the document is a convention card, whose small filled squares are drawn as
    // outlines.
    void SetConventionCard(bool card) { m_bConventionCard = card; }

    // Page geometry: resets the graphics state for a page and returns its size in pixels.
    CSize PageSetup(CPDFDict* page, CDC* dc, float scale);

    // Interprets one content stream of the page set up last, with the page's resources:
    // BeginContentStream, every object of the stream read and pushed or executed, then
    // EndContentStream.
    void RunStream(CPDFStream* stream, CPDFDict* resources);
    void BeginContentStream(CPDFStream* stream, CPDFDict* resources);
    // Executes an operator keyword (any other kind: CPSException undefined).
    void ExecuteOperator(const CPDFObject& keyword);
    // Pushes the object as an operand, as if it had been read from the stream. Operands beyond
    // the ones any operator can read are not kept (the object is deleted), nor is null.
    void PushOperand(std::unique_ptr<CPDFObject> obj);
    void ClearOperands();
    void EndContentStream();

    // Lets go of everything the interpreter holds of a document and a surface: operands,
    // graphics states, line, path, clip and font records. The output stays attached.
    void Reset();

    // Where the text lines go; null writes nothing.
    void SetOutput(COutputStream* output) { m_pOutput = output; }

  private:
    friend struct COperators;

    // Runs the operator of the table with this index (OP_UNKNOWN: none).
    void ExecuteOperator(int op);
    CGS& GS() { return *m_pGS; }

    // Operand access for operators: operand k counts from 1 at the bottom of the stack.
    // Too few operands: CPDFException "Unable to parse document"; wrong kind: CPSException
    // undefined.
    void RequireOperands(size_t count) const;
    const CPDFScalar& Operand(size_t k, uint32_t kinds) const;
    float NumberOperand(size_t k) const { return Operand(k, OBJ_NUMBER).Number(); }
    int32_t IntegerOperand(size_t k) const { return Operand(k, OBJ_INTEGER).m_value.i; }

    // An operand as read: a number, boolean, string, name or keyword, whose bytes stand in the
    // stream's data or in m_bytes, or an array or dictionary by its kind.
    struct CElement {
        CPDFScalar m_scalar;
        CTextBuffer m_bytes;
    };
    // An array keeps its elements as well (numbers and strings, for "TJ"), an array or a
    // dictionary among them only by its kind; of a dictionary only the kind is kept: no
    // operator reads more of them. The slots of the operand stack are kept with their buffers
    // from one operator to the next.
    struct COperand : CElement {
        std::vector<CElement> m_elements;
        size_t m_nElements = 0;
    };
    // The slot for the next operand, or for an object read past the operands any operator can
    // read, which is not kept.
    COperand& NextOperand();
    void ReadOperand(CPDFLexer& reader, COperand& operand);
    void ReadElement(CPDFLexer& reader, CElement& element);
    // Notes an operand that holds a long string or many elements, whose slot ClearOperands
    // then gives back.
    void NoteLength(const CElement& element, size_t elements);

    // Text: fonts, showing, the line being collected.
    // Selects the font record for the current text state and returns the one selected before.
    CSizeFont* SelectFont();
    void ClearFontCache();
    void DoShowText();
    void DoShowTextArray();
    void MoveByAdjustment(float number);
    void ShowBytes(std::string_view bytes);
    void RestoreFont(CSizeFont* previous);
    void AppendShownText(const std::u16string& text);
    void WriteLine();

    // Paths.
    void DoPathConstruction(int op);
    void DoPaint(int op);
    void OpenPath();
    void AppendElement(int32_t op, int32_t points, const float* pts);
    void EndPath(CRect* rect);
    void ApplyPendingClip();
    void ReplayPath(CRect* rect);
    void RecreateStrokePen();
    void EndTextClip();

    CPDFResolver* m_pDoc;
    bool m_bConventionCard = false;
    COutputStream* m_pOutput = nullptr;
    CDC* m_pDC = nullptr;
    // Whether the surface keeps text, and its device kind (FONT_PRINTING or 0): fixed for a
    // surface, so asked once a page rather than at every show.
    bool m_bKeepsText = true;
    uint16_t m_nPrinting = 0;
    float m_fScale = 1.0f;
    CPDFDict* m_pPageResources = nullptr;
    // The reader of the stream being interpreted, while one is open.
    std::optional<CPDFLexer> m_reader;
    std::vector<COperand> m_operands;  // the first m_nOperands are the operand stack
    size_t m_nOperands = 0;
    COperand m_dropped;
    bool m_bLongOperands = false;
    std::vector<CGS> m_gsStack;
    CGS* m_pGS = nullptr;
    int32_t m_nPageWidth = 0;
    int32_t m_nPageHeight = 0;
    HGDIOBJ m_hStrokePen = 0;
    HGDIOBJ m_hPendingClip = 0;
    std::vector<CSubpath> m_subpaths;
    std::string m_line;  // the line being collected, as the bytes it is written as
    // The decoded text and advances of the string being shown (buffers reused by each show).
    std::u16string m_showText;
    std::vector<int32_t> m_showAdvances;

    // Font records by font name, height and device kind, and font dictionary: the first built
    // for a name, height and device kind under its name key, any other under that key and its
    // dictionary.
    std::unordered_map<std::string, std::unique_ptr<CSizeFont>> m_fontCache;
    // The first record built for each font name, font dictionary and device kind, whose code
    // map and widths records at other heights share.
    std::unordered_map<std::string, const CSizeFont*> m_fontData;
    // The record the last selection found and what it was found by: most shows use the font
    // of the show before.
    struct CFontMemo {
        CSizeFont* m_pRecord = nullptr;
        const CPDFDict* m_pResources = nullptr;  // null: found by name alone, matches nothing
        std::string m_name;
        int32_t m_nHeight = 0;
        uint16_t m_nPrinting = 0;
    };
    CFontMemo m_lastFont;
};

}  // namespace vellumine
