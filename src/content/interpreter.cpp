// The operator table and the execution of one operator.
#include <array>
#include <cmath>

#include "content/content.h"
#include "driver/exceptions.h"
#include "program_limits.h"

namespace vellumine {

namespace {

constexpr std::array<std::string_view, OP_UNKNOWN> kOperatorNames = {
    "gs", "BT",  "ET",  "Tc", "Tw", "Tf", "Td", "TD", "TL", "Tm",  //
    "T*", "Tj",  "TJ",  "sc", "SC", "m",  "l",  "re", "s",  "S",   //
    "F",  "f",   "f*",  "w",  "cs", "CS", "j",  "J",  "M",  "d",   //
    "i",  "q",   "Q",   "RG", "rg", "Do", "h",  "n",  "Tr", "W",   //
    "W*", "BMC", "EMC", "cm", "g",  "G",  "c",  "v",  "y",  "b",
};

// Operator names are at most three bytes: packed into one number with their length.
constexpr uint32_t Pack(std::string_view name) {
    uint32_t key = static_cast<uint32_t>(name.size()) << 24;
    for (size_t i = 0; i < name.size(); ++i)
        key |= static_cast<uint32_t>(static_cast<unsigned char>(name[i])) << (16 - 8 * i);
    return key;
}

struct OpKey {
    uint32_t key;
    int op;
};

// The packed names in an open-addressing table of 128 slots (key 0 marks an empty slot; no
// packed name is 0, as it holds the length): one multiplication and, for most names, one
// comparison find an operator.
constexpr size_t kHashSlots = 128;

constexpr size_t HashSlot(uint32_t key) {
    return (key * 2654435761u) >> 25;
}

constexpr std::array<OpKey, kHashSlots> MakeHashTable() {
    std::array<OpKey, kHashSlots> table{};
    for (int i = 0; i < OP_UNKNOWN; ++i) {
        const uint32_t key = Pack(kOperatorNames[i]);
        size_t slot = HashSlot(key);
        while (table[slot].key != 0)
            slot = (slot + 1) % kHashSlots;
        table[slot] = {key, i};
    }
    return table;
}

constexpr std::array<OpKey, kHashSlots> kOperatorTable = MakeHashTable();

// The operator of a packed name, OP_UNKNOWN when it is none (the table has empty slots, so
// the probe ends).
constexpr int FindOperator(uint32_t key) {
    for (size_t slot = HashSlot(key);; slot = (slot + 1) % kHashSlots) {
        const OpKey& entry = kOperatorTable[slot];
        if (entry.key == key) return entry.op;
        if (entry.key == 0) return OP_UNKNOWN;
    }
}

constexpr bool EveryOperatorFound() {
    for (int i = 0; i < OP_UNKNOWN; ++i)
        if (FindOperator(Pack(kOperatorNames[i])) != i) return false;
    return true;
}
static_assert(EveryOperatorFound());

// A colour component: the low 8 bits of floor(v * 255 + 0.5), without clamping.
uint32_t ColorComponent(float v) {
    return static_cast<uint32_t>(RoundPixel(static_cast<double>(v) * 255.0)) & 0xFF;
}

}  // namespace

int LookupOperator(std::string_view name) {
    if (name.empty() || name.size() > 3) return OP_UNKNOWN;
    return FindOperator(Pack(name));
}

void CPDFContent::ExecuteOperator(const CPDFObject& keyword) {
    if (keyword.m_nKind != OBJ_KEYWORD) ThrowPSException(PS_UNDEFINED);
    ExecuteOperator(LookupOperator(keyword.m_text));
}

void CPDFContent::ExecuteOperator(int op) {
    CGS& gs = GS();
    switch (op) {
        case OP_gs: {
            const std::string& name = Operand(1, OBJ_NAME).GetName();
            auto* states =
                static_cast<CPDFDict*>(m_pPageResources->Lookup("ExtGState", OBJ_DICT, true));
            states->Lookup(name, OBJ_DICT, true);
            break;
        }
        case OP_BT:
            gs.m_tm = CMatrix();
            gs.m_tlm = gs.m_tm;
            break;
        case OP_ET:
            WriteLine();
            if (gs.m_nRenderMode == 7)
                EndTextClip();
            else if (gs.m_nRenderMode >= 1 && gs.m_nRenderMode <= 6)
                ThrowPDFException(PDF_UNSUPPORTED);
            else if (gs.m_nRenderMode != 0)
                ThrowPDFException(PDF_PARSE);
            break;
        case OP_Tc:
        case OP_Tw:
        case OP_Tf:
        case OP_Td:
        case OP_TD:
        case OP_TL:
        case OP_Tm:
        case OP_Tstar:
            DoTextState(op);
            break;
        case OP_Tj:
            DoShowText();
            break;
        case OP_TJ:
            DoShowTextArray();
            break;
        case OP_sc:
        case OP_rg:
        case OP_SC:
        case OP_RG: {
            const uint32_t r = ColorComponent(NumberOperand(1));
            const uint32_t g = ColorComponent(NumberOperand(2));
            const uint32_t b = ColorComponent(NumberOperand(3));
            const COLORREF color = r | (g << 8) | (b << 16);
            if (op == OP_sc || op == OP_rg)
                m_pDC->SetTextColor(color);
            else
                gs.m_strokeColor = color;
            break;
        }
        case OP_g:
        case OP_G: {
            const uint32_t v = ColorComponent(NumberOperand(1));
            const COLORREF color = v | (v << 8) | (v << 16);
            if (op == OP_g)
                m_pDC->SetTextColor(color);
            else
                gs.m_strokeColor = color;
            break;
        }
        case OP_m:
        case OP_l:
        case OP_c:
        case OP_v:
        case OP_y:
        case OP_h:
        case OP_re:
            DoPathConstruction(op);
            break;
        case OP_S:
        case OP_s:
        case OP_F:
        case OP_f:
        case OP_fstar:
        case OP_b:
        case OP_n:
        case OP_W:
        case OP_Wstar:
            DoPaint(op);
            break;
        case OP_w:
            gs.m_fLineWidth = NumberOperand(1);
            break;
        case OP_j:
        case OP_J: {
            const int32_t v = IntegerOperand(1);
            if (v < 0 || v > 2) ThrowPDFException(PDF_PARSE);
            if (op == OP_j) {
                static constexpr uint32_t kJoins[] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
                gs.m_nPenStyle = (gs.m_nPenStyle & ~PS_JOIN_MASK) | kJoins[v];
            } else {
                static constexpr uint32_t kCaps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_ROUND,
                                                     PS_ENDCAP_SQUARE};
                gs.m_nPenStyle = (gs.m_nPenStyle & ~PS_ENDCAP_MASK) | kCaps[v];
            }
            break;
        }
        case OP_M:
            m_pDC->SetMiterLimit(NumberOperand(1));
            break;
        case OP_d:
            RequireOperands(2);
            Operand(2, OBJ_INTEGER);
            break;
        case OP_i:
            NumberOperand(1);
            break;
        case OP_cs:
        case OP_CS: {
            const std::string& name = Operand(1, OBJ_NAME).GetName();
            if (name != "DeviceRGB") {
                auto* spaces =
                    static_cast<CPDFDict*>(m_pPageResources->Lookup("ColorSpace", OBJ_DICT, false));
                if (spaces) spaces->Lookup(name, ~0u, false);
            }
            break;
        }
        case OP_q: {
            if (m_gsStack.size() >= limits::kMaxGraphicsStates) ThrowPDFException(PDF_PARSE);
            gs.m_nSavedDC = m_pDC->SaveDC();
            CGS copy = gs;
            copy.m_nSavedDC = 0;
            m_gsStack.push_back(std::move(copy));
            m_pGS = &m_gsStack.back();
            break;
        }
        case OP_Q:
            if (m_gsStack.size() < 2) ThrowPDFException(PDF_PARSE);
            m_gsStack.pop_back();
            m_pGS = &m_gsStack.back();
            m_pDC->RestoreDC(m_pGS->m_nSavedDC);
            break;
        case OP_Do: {
            const std::string& name = Operand(1, OBJ_NAME).GetName();
            auto* objects =
                static_cast<CPDFDict*>(m_pPageResources->Lookup("XObject", OBJ_DICT, true));
            auto* xobject = static_cast<CPDFStream*>(objects->Lookup(name, OBJ_STREAM, true));
            const CPDFObject* type = xobject->m_pDict->Lookup("Type", OBJ_NAME, false);
            if (type && type->m_text != "XObject") ThrowPDFException(PDF_PARSE);
            xobject->m_pDict->Lookup("Subtype", OBJ_NAME, true);
            break;
        }
        case OP_Tr: {
            const int32_t mode = IntegerOperand(1);
            if (mode == 0) {
                gs.m_nRenderMode = 0;
            } else if (mode == 7) {
                OpenPath();
                gs.m_nRenderMode = 7;
            } else if (mode >= 1 && mode <= 6) {
                ThrowPDFException(PDF_UNSUPPORTED);
            } else {
                ThrowPDFException(PDF_PARSE);
            }
            break;
        }
        case OP_BMC:
        case OP_EMC:
            break;
        case OP_cm: {
            CMatrix m;
            m.a = NumberOperand(1);
            m.b = NumberOperand(2);
            m.c = NumberOperand(3);
            m.d = NumberOperand(4);
            m.e = NumberOperand(5);
            m.f = NumberOperand(6);
            gs.m_ctm = Multiply(m, gs.m_ctm);
            break;
        }
        default:
            // Every other operator is ignored with its operands.
            break;
    }
}

void CPDFContent::DoTextState(int op) {
    CGS& gs = GS();
    switch (op) {
        case OP_Tc:
            gs.m_fCharSpace = NumberOperand(1);
            break;
        case OP_Tw:
            gs.m_fWordSpace = NumberOperand(1);
            break;
        case OP_Tf:
            gs.m_fontName = Operand(1, OBJ_NAME).GetName();
            gs.m_fFontSize = NumberOperand(2);
            break;
        case OP_TD:
            gs.m_fLeading = -NumberOperand(2);
            [[fallthrough]];
        case OP_Td: {
            const float tx = NumberOperand(1);
            const float ty = NumberOperand(2);
            gs.m_tm = Multiply(CMatrix{1, 0, 0, 1, tx, ty}, gs.m_tlm);
            gs.m_tlm = gs.m_tm;
            break;
        }
        case OP_TL:
            gs.m_fLeading = NumberOperand(1);
            break;
        case OP_Tm:
            gs.m_tm.a = NumberOperand(1);
            gs.m_tm.b = NumberOperand(2);
            gs.m_tm.c = NumberOperand(3);
            gs.m_tm.d = NumberOperand(4);
            gs.m_tm.e = NumberOperand(5);
            gs.m_tm.f = NumberOperand(6);
            gs.m_tlm = gs.m_tm;
            break;
        case OP_Tstar:
            gs.m_tm = Multiply(CMatrix{1, 0, 0, 1, 0, -gs.m_fLeading}, gs.m_tlm);
            gs.m_tlm = gs.m_tm;
            break;
        default:
            break;
    }
}

}  // namespace vellumine
