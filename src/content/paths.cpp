// Path construction, painting and clipping. Path elements are kept in user space and handed
// to the surface when the path is painted or used; rectangles go to the surface at once.
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "content/content.h"

namespace vellumine {

namespace {

// The convention-card squares and the tolerance of their sides, in user-space units.
constexpr double kCardSquares[] = {6.1, 8.35};
// The operands are 32-bit floats, which cannot hold 6.1 or 8.35 exactly. Sides from about 6.09 to
// 6.11, or 8.34 to 8.36, are accepted.
constexpr double kCardTolerance = 0.01;

// A coordinate table: the device value each coordinate got from the first point that had it,
// found through a hash index, so that a path with many distinct coordinates replays in linear
// time. Coordinates are compared with ==: 0.0 and -0.0 are one coordinate, and NaN is none.
class CCoordinateTable {
  public:
    // The device value of coord: the one already in the table, else device, which is added.
    int32_t Add(double coord, int32_t device) {
        // NaN equals no coordinate, itself included: it is never found again, so it is not
        // kept (keeping it would only make every later NaN collide in one bucket).
        if (coord != coord) return device;
        // try_emplace leaves an existing entry alone, so the first device value wins: after
        // Add(72, 100), a later Add(72, 101) still returns 100.
        return m_index.try_emplace(coord, device).first->second;
    }
    // The device value of a coordinate added before; 0 for one that never can be (NaN).
    int32_t Find(double coord) const {
        const auto it = m_index.find(coord);
        return it == m_index.end() ? 0 : it->second;
    }

  private:
    std::unordered_map<double, int32_t> m_index;
};

}  // namespace

// Opening drops elements collected while no path was open, such as an l with no m before it, or
// the h that s appends. With a path already open it does nothing, so a further m adds a subpath to
// the same path.
void CPDFContent::OpenPath() {
    CGS& gs = GS();
    if (gs.m_bPathOpen) return;
    m_subpaths.clear();
    m_pDC->BeginPath();
    gs.m_bPathOpen = true;
}

// points counts coordinate pairs: 3, or six floats, for c. With 0 points pts is never read and may
// be null.
void CPDFContent::AppendElement(int32_t op, int32_t points, const float* pts) {
    CSubpath s;
    s.m_nOp = op;
    s.m_nPoints = points;
    for (int i = 0; i < points * 2; ++i)
        s.m_points[i] = pts[i];
    m_subpaths.push_back(s);
}

void CPDFContent::DoPathConstruction(int op) {
    float p[6] = {};
    switch (op) {
        case OP_m:
        case OP_l:
            p[0] = NumberOperand(1);
            p[1] = NumberOperand(2);
            if (op == OP_m) OpenPath();
            AppendElement(op, 1, p);
            break;
        case OP_c:
        case OP_v:
        case OP_y: {
            // The curve operators check their count first, then the kinds from the last down.
            const int n = op == OP_c ? 6 : 4;
            RequireOperands(n);
            for (int k = n; k >= 1; --k)
                p[k - 1] = NumberOperand(k);
            AppendElement(op, n / 2, p);
            break;
        }
        case OP_h:
            AppendElement(OP_h, 0, p);
            break;
        case OP_re: {
            const float x = NumberOperand(1), y = NumberOperand(2);
            const float w = NumberOperand(3), h = NumberOperand(4);
            const CMatrix& ctm = GS().m_ctm;
            // P and Q are opposite corners and the other two are put together from their
            // coordinates, so the sides run along the device axes. For x=10, y=20, w=30, h=5, P
            // comes from (10, 25) and Q from (40, 20). The matrix in force now is used, while the
            // collected elements wait for the one at replay.
            const CPoint P = ToDevice(ctm, x, static_cast<double>(y) + h);
            const CPoint Q = ToDevice(ctm, static_cast<double>(x) + w, y);
            OpenPath();
            m_pDC->MoveToEx(P.x, P.y);
            m_pDC->LineTo(Q.x, P.y);
            m_pDC->LineTo(Q.x, Q.y);
            m_pDC->LineTo(P.x, Q.y);
            m_pDC->LineTo(P.x, P.y);
            break;
        }
        default:
            break;
    }
}

// Works in two passes: the first gives the m and l coordinates their device values and finds the
// extent, the second issues the drawing calls and then empties the list. rect may be null; it
// comes back empty unless the path is a convention-card square.
void CPDFContent::ReplayPath(CRect* rect) {
    if (rect) rect->SetRectEmpty();
    const CMatrix& ctm = GS().m_ctm;
    CCoordinateTable xs, ys;
    // The extent starts inverted, so that the first point sets all four bounds. With no m or l it
    // stays so, and the width is a huge negative number that matches no card square.
    double minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    for (const CSubpath& s : m_subpaths) {
        if (s.m_nOp != OP_m && s.m_nOp != OP_l) continue;
        const double x = s.m_points[0], y = s.m_points[1];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        const CPoint d = ToDevice(ctm, x, y);
        // x and y are entered apart, so points sharing an x get the same device x even under a
        // matrix where y also affects it.
        xs.Add(x, d.x);
        ys.Add(y, d.y);
    }
    if (rect && m_bConventionCard) {
        // Corners at (10, 20) and (16.1, 26.1) give sides of about 6.1 and match the first size.
        // Curve points do not count towards the extent.
        const double w = maxX - minX, h = maxY - minY;
        for (double size : kCardSquares) {
            if (std::fabs(w - size) <= kCardTolerance && std::fabs(h - size) <= kCardTolerance) {
                const CPoint tl = ToDevice(ctm, minX, maxY);
                const CPoint br = ToDevice(ctm, maxX, minY);
                rect->SetRect(tl.x, tl.y, br.x, br.y);
                break;
            }
        }
    }
    for (const CSubpath& s : m_subpaths) {
        switch (s.m_nOp) {
            case OP_m:
                m_pDC->CloseFigure();
                m_pDC->MoveToEx(xs.Find(s.m_points[0]), ys.Find(s.m_points[1]));
                break;
            case OP_l:
                m_pDC->LineTo(xs.Find(s.m_points[0]), ys.Find(s.m_points[1]));
                break;
            case OP_h:
                m_pDC->CloseFigure();
                break;
            case OP_c: {
                const CPoint pts[3] = {ToDevice(ctm, s.m_points[0], s.m_points[1]),
                                       ToDevice(ctm, s.m_points[2], s.m_points[3]),
                                       ToDevice(ctm, s.m_points[4], s.m_points[5])};
                m_pDC->PolyBezierTo(pts);
                break;
            }
            case OP_v: {
                // The first control point of v is the current point, which the surface already
                // holds in device pixels, so it is not transformed.
                const CPoint pts[3] = {m_pDC->GetCurrentPositionEx(),
                                       ToDevice(ctm, s.m_points[0], s.m_points[1]),
                                       ToDevice(ctm, s.m_points[2], s.m_points[3])};
                m_pDC->PolyBezierTo(pts);
                break;
            }
            case OP_y: {
                const CPoint end = ToDevice(ctm, s.m_points[2], s.m_points[3]);
                const CPoint pts[3] = {ToDevice(ctm, s.m_points[0], s.m_points[1]), end, end};
                m_pDC->PolyBezierTo(pts);
                break;
            }
            default:
                break;
        }
    }
    m_pDC->CloseFigure();
    m_subpaths.clear();
}

// With no path open this does nothing and leaves rect as the caller made it. Otherwise the surface
// then holds a finished path, ready to be stroked, filled or made into a region.
void CPDFContent::EndPath(CRect* rect) {
    CGS& gs = GS();
    if (!gs.m_bPathOpen) return;
    ReplayPath(rect);
    m_pDC->EndPath();
    gs.m_bPathOpen = false;
}

// Painting operators call this after they have painted, so the clip limits only later drawing.
// SelectClipRgn works on a copy of the region, so it can be deleted here; zeroing the handle keeps
// it from being applied or deleted twice.
void CPDFContent::ApplyPendingClip() {
    if (!m_hPendingClip) return;
    m_pDC->SelectClipRgn(m_hPendingClip, RGN_AND);
    m_pDC->DeleteObject(m_hPendingClip);
    m_hPendingClip = 0;
}

void CPDFContent::RecreateStrokePen() {
    const CGS& gs = GS();
    // Only the a entry of the matrix scales the width: a line width of 2 with a = 1.5 gives 3
    // pixels. A result of zero or less becomes one pixel.
    int32_t width = RoundPixel(static_cast<double>(gs.m_fLineWidth) * gs.m_ctm.a);
    if (width <= 0) width = 1;
    // DoPaint selects the previous object back after each stroke, so the old pen is no longer in
    // use when it is deleted.
    if (m_hStrokePen) m_pDC->DeleteObject(m_hStrokePen);
    m_hStrokePen =
        m_pDC->ExtCreatePen(gs.m_nPenStyle, static_cast<uint32_t>(width), gs.m_strokeColor);
}

void CPDFContent::DoPaint(int op) {
    CGS& gs = GS();
    switch (op) {
        case OP_s:
            AppendElement(OP_h, 0, nullptr);
            [[fallthrough]];
        case OP_S:
            if (gs.m_bPathOpen) {
                EndPath(nullptr);
                RecreateStrokePen();
                const HGDIOBJ old = m_pDC->SelectObject(m_hStrokePen);
                m_pDC->StrokePath();
                m_pDC->SelectObject(old);
            }
            ApplyPendingClip();
            break;
        case OP_F:
        case OP_f:
        case OP_fstar:
            m_pDC->SetPolyFillMode(op == OP_fstar ? ALTERNATE : WINDING);
            if (gs.m_bPathOpen) {
                CRect rect;
                EndPath(&rect);
                const COLORREF fill = m_pDC->GetTextColor();
                if (rect.IsRectEmpty()) {
                    const HGDIOBJ brush = m_pDC->CreateSolidBrush(fill);
                    const HGDIOBJ old = m_pDC->SelectObject(brush);
                    m_pDC->FillPath();
                    m_pDC->SelectObject(old);
                    m_pDC->DeleteObject(brush);
                } else {
                    // A convention-card square is drawn as a one-pixel outline.
                    const HGDIOBJ pen = m_pDC->CreatePen(PS_SOLID, 1, fill);
                    const HGDIOBJ old = m_pDC->SelectObject(pen);
                    // EndPath has already run, so these lines are drawn at once with the pen
                    // instead of joining the path, which is left unfilled.
                    m_pDC->MoveToEx(rect.left, rect.top);
                    m_pDC->LineTo(rect.right, rect.top);
                    m_pDC->LineTo(rect.right, rect.bottom);
                    m_pDC->LineTo(rect.left, rect.bottom);
                    m_pDC->LineTo(rect.left, rect.top);
                    m_pDC->SelectObject(old);
                    m_pDC->DeleteObject(pen);
                }
            }
            ApplyPendingClip();
            break;
        case OP_b:
            if (gs.m_bPathOpen) {
                EndPath(nullptr);
                RecreateStrokePen();
                const HGDIOBJ oldPen = m_pDC->SelectObject(m_hStrokePen);
                const HGDIOBJ brush = m_pDC->CreateSolidBrush(m_pDC->GetTextColor());
                const HGDIOBJ oldBrush = m_pDC->SelectObject(brush);
                m_pDC->SetPolyFillMode(WINDING);
                // Fill and stroke share one call because painting a path also discards it, leaving
                // nothing for a second call.
                m_pDC->StrokeAndFillPath();
                m_pDC->SelectObject(oldBrush);
                m_pDC->SelectObject(oldPen);
                m_pDC->DeleteObject(brush);
            }
            ApplyPendingClip();
            break;
        case OP_n:
            EndPath(nullptr);
            if (m_hPendingClip) {
                m_pDC->DeleteObject(m_hPendingClip);
                m_hPendingClip = 0;
            }
            break;
        case OP_W:
        case OP_Wstar: {
            // PathToRegion builds the region with the fill mode in force, so the mode is set
            // first.
            m_pDC->SetPolyFillMode(op == OP_Wstar ? ALTERNATE : WINDING);
            EndPath(nullptr);
            if (m_hPendingClip) m_pDC->DeleteObject(m_hPendingClip);
            m_hPendingClip = m_pDC->PathToRegion();
            break;
        }
        default:
            break;
    }
}

// Intersects the clip with the open path at once, without a pending region. The path has to be
// ended before SelectClipPath can take it, and with no path open the clip stays unchanged.
void CPDFContent::EndTextClip() {
    CGS& gs = GS();
    if (!gs.m_bPathOpen) return;
    ReplayPath(nullptr);
    m_pDC->EndPath();
    gs.m_bPathOpen = false;
    m_pDC->SelectClipPath(RGN_AND);
}

}  // namespace vellumine
