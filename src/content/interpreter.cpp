// The execution of one operator of the table: each operator's action is a function of its own,
// found by its index in a constant table of actions.
#include <array>
#include <cmath>

#include "content/content.h"
#include "content/operator_table.h"
#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

using CAction = void (*)(CPDFContent&);

// The operators' actions, with the interpreter's internals at hand.
struct COperators {
    // A colour component: the low 8 bits of floor(v * 255 + 0.5), without clamping.
    static uint32_t ColorComponent(float v) {
        // For example 0.5 gives 127.5 and so 128, and 1.0 gives 255. A value above 1 wraps: 1.01
        // gives 258, whose low 8 bits are 2.
        return static_cast<uint32_t>(RoundPixel(static_cast<double>(v) * 255.0)) & 0xFF;
    }

    static COLORREF RgbOperands(CPDFContent& c) {
        const uint32_t r = ColorComponent(c.NumberOperand(1));
        const uint32_t g = ColorComponent(c.NumberOperand(2));
        const uint32_t b = ColorComponent(c.NumberOperand(3));
        // Red stands in the low byte: operands 1, 0.5 and 0 give 255, 128 and 0, packed as
        // 0x0080FF.
        return r | (g << 8) | (b << 16);
    }

    static COLORREF GrayOperand(CPDFContent& c) {
        const uint32_t v = ColorComponent(c.NumberOperand(1));
        return v | (v << 8) | (v << 16);
    }

    // The six operands of "Tm" and "cm", read in order.
    static CMatrix MatrixOperands(const CPDFContent& c) {
        // Filled as a local, so that a missing or wrong operand throws before the caller has
        // changed any matrix.
        CMatrix m;
        m.a = c.NumberOperand(1);
        m.b = c.NumberOperand(2);
        m.c = c.NumberOperand(3);
        m.d = c.NumberOperand(4);
        m.e = c.NumberOperand(5);
        m.f = c.NumberOperand(6);
        return m;
    }

    // Tm := [1 0 0 1 tx ty] x Tlm; Tlm := Tm.
    static void MoveTextLine(CPDFContent::CGS& gs, float tx, float ty) {
        // The translation stands on the left, so tx and ty are measured in the line's own space:
        // with m_tlm = [2 0 0 2 10 20], a move by 5, 0 puts the origin at 20, 20.
        gs.m_tm = Multiply(CMatrix{1, 0, 0, 1, tx, ty}, gs.m_tlm);
        gs.m_tlm = gs.m_tm;
    }

    static void Op_gs(CPDFContent& c) {
        // The named dictionary is only looked up; none of its entries is applied to the graphics
        // state.
        const std::string_view name = c.Operand(1, OBJ_NAME).m_text;
        auto* states =
            static_cast<CPDFDict*>(c.m_pPageResources->Lookup("ExtGState", OBJ_DICT, true));
        states->Lookup(name, OBJ_DICT, true);
    }

    static void Op_BT(CPDFContent& c) {
        CPDFContent::CGS& gs = c.GS();
        // Only the two text matrices start afresh; font, size, spacing and leading carry over from
        // one text object to the next.
        gs.m_tm = CMatrix();
        gs.m_tlm = gs.m_tm;
    }

    static void Op_ET(CPDFContent& c) {
        // The collected line is written before the mode is examined, so it goes out even when the
        // mode then throws.
        c.WriteLine();
        const int32_t mode = c.GS().m_nRenderMode;
        if (mode == 7)
            c.EndTextClip();
        else if (mode >= 1 && mode <= 6)
            ThrowPDFException(PDF_UNSUPPORTED, "ET: rendering mode");
        else if (mode != 0)
            ThrowPDFException(PDF_PARSE, "ET: rendering mode");
    }

    static void Op_Tc(CPDFContent& c) { c.GS().m_fCharSpace = c.NumberOperand(1); }

    static void Op_Tw(CPDFContent& c) { c.GS().m_fWordSpace = c.NumberOperand(1); }

    // The font name is stored before the size is checked.
    static void Op_Tf(CPDFContent& c) {
        CPDFContent::CGS& gs = c.GS();
        // Copied into the state's own string, because the operand's text is a view that does not
        // last beyond the operand or its stream.
        gs.m_fontName = c.Operand(1, OBJ_NAME).m_text;
        gs.m_fFontSize = c.NumberOperand(2);
    }

    static void Op_Td(CPDFContent& c) {
        const float tx = c.NumberOperand(1);
        const float ty = c.NumberOperand(2);
        MoveTextLine(c.GS(), tx, ty);
    }

    // Operand 2 is checked and read first.
    static void Op_TD(CPDFContent& c) {
        CPDFContent::CGS& gs = c.GS();
        // The leading is the negated ty: "0 -14 TD" stores 14, and a later "T*" then moves by -14
        // again. It is already stored if operand 1 turns out to be of the wrong kind.
        gs.m_fLeading = -c.NumberOperand(2);
        const float tx = c.NumberOperand(1);
        const float ty = c.NumberOperand(2);
        MoveTextLine(gs, tx, ty);
    }

    static void Op_TL(CPDFContent& c) { c.GS().m_fLeading = c.NumberOperand(1); }

    static void Op_Tm(CPDFContent& c) {
        CPDFContent::CGS& gs = c.GS();
        gs.m_tm = MatrixOperands(c);
        gs.m_tlm = gs.m_tm;
    }

    static void Op_Tstar(CPDFContent& c) {
        CPDFContent::CGS& gs = c.GS();
        MoveTextLine(gs, 0, -gs.m_fLeading);
    }

    static void Op_Tj(CPDFContent& c) { c.DoShowText(); }

    static void Op_TJ(CPDFContent& c) { c.DoShowTextArray(); }

    // The fill colour is held by the surface as its text colour and has no field in CGS, so across
    // "q" and "Q" it depends on SaveDC and RestoreDC rather than on the state stack.
    static void Op_FillRgb(CPDFContent& c) { c.m_pDC->SetTextColor(RgbOperands(c)); }

    static void Op_StrokeRgb(CPDFContent& c) {
        const COLORREF color = RgbOperands(c);
        // Unlike the fill colour this one is part of the graphics state, so "q" copies it and "Q"
        // brings the earlier one back.
        c.GS().m_strokeColor = color;
    }

    static void Op_g(CPDFContent& c) { c.m_pDC->SetTextColor(GrayOperand(c)); }

    static void Op_G(CPDFContent& c) {
        const COLORREF color = GrayOperand(c);
        c.GS().m_strokeColor = color;
    }

    // Binding the index as a template argument gives each operator a plain function that fits
    // CAction, while the work stays in one shared method.
    template <int op>
    static void Op_PathConstruction(CPDFContent& c) {
        c.DoPathConstruction(op);
    }

    template <int op>
    static void Op_Paint(CPDFContent& c) {
        c.DoPaint(op);
    }

    static void Op_w(CPDFContent& c) { c.GS().m_fLineWidth = c.NumberOperand(1); }

    // The operand of "j" and "J": 0, 1 or 2.
    static int32_t StyleOperand(CPDFContent& c) {
        // Only an integer is taken: a real such as 1.0 throws undefined before the range is looked
        // at.
        const int32_t v = c.IntegerOperand(1);
        // The callers index tables of three entries with this value, so nothing outside 0 to 2 may
        // be returned.
        if (v < 0 || v > 2) ThrowPDFException(PDF_PARSE, "j/J: style");
        return v;
    }

    static void Op_j(CPDFContent& c) {
        static constexpr uint32_t kJoins[] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
        const int32_t v = StyleOperand(c);
        CPDFContent::CGS& gs = c.GS();
        // Only the join bits are replaced; the cap set by "J" and the PS_GEOMETRIC type from
        // PageSetup remain.
        gs.m_nPenStyle = (gs.m_nPenStyle & ~PS_JOIN_MASK) | kJoins[v];
    }

    static void Op_J(CPDFContent& c) {
        static constexpr uint32_t kCaps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE};
        const int32_t v = StyleOperand(c);
        CPDFContent::CGS& gs = c.GS();
        gs.m_nPenStyle = (gs.m_nPenStyle & ~PS_ENDCAP_MASK) | kCaps[v];
    }

    static void Op_M(CPDFContent& c) { c.m_pDC->SetMiterLimit(c.NumberOperand(1)); }

    static void Op_d(CPDFContent& c) {
        c.RequireOperands(2);
        // The dash is checked but not stored: the second operand must be an integer, the kind of
        // the first is not examined, and the pen style stays as it was.
        c.Operand(2, OBJ_INTEGER);
    }

    // Read only so that a missing or non-numeric operand throws; the value is not used.
    static void Op_i(CPDFContent& c) { c.NumberOperand(1); }

    static void Op_ColorSpace(CPDFContent& c) {
        const std::string_view name = c.Operand(1, OBJ_NAME).m_text;
        // The space is not recorded, so "sc" and "SC" take three numbers whatever was named here.
        // Any other name is looked up with every kind accepted, and a missing ColorSpace
        // dictionary is passed over.
        if (name != "DeviceRGB") {
            auto* spaces =
                static_cast<CPDFDict*>(c.m_pPageResources->Lookup("ColorSpace", OBJ_DICT, false));
            if (spaces) spaces->Lookup(name, ~0u, false);
        }
    }

    static void Op_q(CPDFContent& c) {
        // Tested before SaveDC, so that a refused "q" leaves the surface's saved states in step
        // with the stack.
        if (c.m_gsStack.size() >= limits::kMaxGraphicsStates)
            ThrowPDFException(PDF_PARSE, "q: too many saved states");
        CPDFContent::CGS& gs = c.GS();
        // The number stays with the outer state, the one that "Q" returns to; the new inner state
        // starts with 0.
        gs.m_nSavedDC = c.m_pDC->SaveDC();
        CPDFContent::CGS copy = gs;
        copy.m_nSavedDC = 0;
        c.m_gsStack.push_back(std::move(copy));
        // push_back may move the states to new storage, which leaves gs and the old m_pGS pointing
        // nowhere, so the pointer is taken again.
        c.m_pGS = &c.m_gsStack.back();
    }

    static void Op_Q(CPDFContent& c) {
        // The page's first state is never popped, so m_pGS has a state to point to after each "Q".
        if (c.m_gsStack.size() < 2) ThrowPDFException(PDF_PARSE, "Q: no saved state");
        c.m_gsStack.pop_back();
        c.m_pGS = &c.m_gsStack.back();
        // The number is read after the pop, from the state that is now on top: it is the one "q"
        // stored there before pushing its copy.
        c.m_pDC->RestoreDC(c.m_pGS->m_nSavedDC);
    }

    static void Op_Do(CPDFContent& c) {
        const std::string_view name = c.Operand(1, OBJ_NAME).m_text;
        auto* objects =
            static_cast<CPDFDict*>(c.m_pPageResources->Lookup("XObject", OBJ_DICT, true));
        auto* xobject = static_cast<CPDFStream*>(objects->Lookup(name, OBJ_STREAM, true));
        // Type may be absent but must be XObject when present, while Subtype is looked up as
        // required. The object is only checked here; nothing of it is drawn.
        const CPDFObject* type = xobject->m_pDict->Lookup("Type", OBJ_NAME, false);
        if (type && type->m_text != "XObject") ThrowPDFException(PDF_PARSE, "Do: Type");
        xobject->m_pDict->Lookup("Subtype", OBJ_NAME, true);
    }

    static void Op_Tr(CPDFContent& c) {
        const int32_t mode = c.IntegerOperand(1);
        if (mode == 0) {
            c.GS().m_nRenderMode = 0;
        } else if (mode == 7) {
            // Opened before the mode is stored, so the old mode stands if this throws. "ET"
            // finishes the work through EndTextClip when it finds mode 7.
            c.OpenPath();
            c.GS().m_nRenderMode = 7;
        } else if (mode >= 1 && mode <= 6) {
            // Modes 1 to 6 are reported as unsupported and others, such as 8 or -1, as a parse
            // error. Either way the stored mode is unchanged, so this operator stores only 0 or 7.
            ThrowPDFException(PDF_UNSUPPORTED, "Tr: rendering mode");
        } else {
            ThrowPDFException(PDF_PARSE, "Tr: rendering mode");
        }
    }

    // "BMC", "EMC" and every name outside the table.
    static void Op_None(CPDFContent&) {}

    static void Op_cm(CPDFContent& c) {
        const CMatrix m = MatrixOperands(c);
        CPDFContent::CGS& gs = c.GS();
        // The new matrix stands on the left and so acts before the present one: under a scale of
        // 2, "1 0 0 1 10 0 cm" shifts by 20 pixels. m_base is left as PageSetup made it.
        gs.m_ctm = Multiply(m, gs.m_ctm);
    }
};

namespace {

// The actions by operator index, with a mark for each slot set, so that a slot left empty
// is found when the table is built.
struct CActionTable {
    // One slot more than there are known operators, so that OP_UNKNOWN can be used as an index
    // like the others.
    std::array<CAction, OP_UNKNOWN + 1> m_actions{};
    std::array<bool, OP_UNKNOWN + 1> m_set{};
    constexpr void Set(int op, CAction action) {
        // The table is built at compile time, where an index outside the array is an error.
        m_actions[static_cast<size_t>(op)] = action;
        m_set[static_cast<size_t>(op)] = true;
    }
};

constexpr CActionTable MakeActions() {
    CActionTable table;
    table.Set(OP_gs, COperators::Op_gs);
    table.Set(OP_BT, COperators::Op_BT);
    table.Set(OP_ET, COperators::Op_ET);
    table.Set(OP_Tc, COperators::Op_Tc);
    table.Set(OP_Tw, COperators::Op_Tw);
    table.Set(OP_Tf, COperators::Op_Tf);
    table.Set(OP_Td, COperators::Op_Td);
    table.Set(OP_TD, COperators::Op_TD);
    table.Set(OP_TL, COperators::Op_TL);
    table.Set(OP_Tm, COperators::Op_Tm);
    table.Set(OP_Tstar, COperators::Op_Tstar);
    table.Set(OP_Tj, COperators::Op_Tj);
    table.Set(OP_TJ, COperators::Op_TJ);
    // "sc" and "rg" share one action, as do "SC" and "RG": each reads three numbers as red, green
    // and blue.
    table.Set(OP_sc, COperators::Op_FillRgb);
    table.Set(OP_SC, COperators::Op_StrokeRgb);
    table.Set(OP_m, COperators::Op_PathConstruction<OP_m>);
    table.Set(OP_l, COperators::Op_PathConstruction<OP_l>);
    table.Set(OP_re, COperators::Op_PathConstruction<OP_re>);
    table.Set(OP_s, COperators::Op_Paint<OP_s>);
    table.Set(OP_S, COperators::Op_Paint<OP_S>);
    table.Set(OP_F, COperators::Op_Paint<OP_F>);
    table.Set(OP_f, COperators::Op_Paint<OP_f>);
    table.Set(OP_fstar, COperators::Op_Paint<OP_fstar>);
    table.Set(OP_w, COperators::Op_w);
    table.Set(OP_cs, COperators::Op_ColorSpace);
    table.Set(OP_CS, COperators::Op_ColorSpace);
    table.Set(OP_j, COperators::Op_j);
    table.Set(OP_J, COperators::Op_J);
    table.Set(OP_M, COperators::Op_M);
    table.Set(OP_d, COperators::Op_d);
    table.Set(OP_i, COperators::Op_i);
    table.Set(OP_q, COperators::Op_q);
    table.Set(OP_Q, COperators::Op_Q);
    table.Set(OP_RG, COperators::Op_StrokeRgb);
    table.Set(OP_rg, COperators::Op_FillRgb);
    table.Set(OP_Do, COperators::Op_Do);
    table.Set(OP_h, COperators::Op_PathConstruction<OP_h>);
    table.Set(OP_n, COperators::Op_Paint<OP_n>);
    table.Set(OP_Tr, COperators::Op_Tr);
    table.Set(OP_W, COperators::Op_Paint<OP_W>);
    table.Set(OP_Wstar, COperators::Op_Paint<OP_Wstar>);
    table.Set(OP_BMC, COperators::Op_None);
    table.Set(OP_EMC, COperators::Op_None);
    table.Set(OP_cm, COperators::Op_cm);
    table.Set(OP_g, COperators::Op_g);
    table.Set(OP_G, COperators::Op_G);
    table.Set(OP_c, COperators::Op_PathConstruction<OP_c>);
    table.Set(OP_v, COperators::Op_PathConstruction<OP_v>);
    table.Set(OP_y, COperators::Op_PathConstruction<OP_y>);
    table.Set(OP_b, COperators::Op_Paint<OP_b>);
    // Needed because ExecuteOperator calls through the table without testing for an unknown
    // operator.
    table.Set(OP_UNKNOWN, COperators::Op_None);
    return table;
}

constexpr bool EveryActionSet() {
    for (bool set : MakeActions().m_set)
        if (!set) return false;
    return true;
}
// An operator added to the enumeration before OP_UNKNOWN enlarges the arrays, and the build stops
// here until MakeActions sets an action for it.
static_assert(EveryActionSet());

// Only the actions are kept for running; the marks serve the check above.
constexpr std::array<CAction, OP_UNKNOWN + 1> kOperatorActions = MakeActions().m_actions;

}  // namespace

// For callers that push operands themselves. The operands are left on the stack afterwards, so the
// caller clears them, as RunStream does after each keyword.
void CPDFContent::ExecuteOperator(const CPDFObject& keyword) {
    if (keyword.m_nKind != OBJ_KEYWORD) ThrowPSException(PS_UNDEFINED, "operator: not a keyword");
    ExecuteOperator(LookupOperator(keyword.m_text));
}

void CPDFContent::ExecuteOperator(int op) {
    // op must lie between 0 and OP_UNKNOWN, as the index is not checked here.
    kOperatorActions[static_cast<size_t>(op)](*this);
}

}  // namespace vellumine
