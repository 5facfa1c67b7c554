// Affine matrices of six 32-bit floats (row-vector convention), their product and the
// rounding of points to device pixels.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/surface.h"

namespace vellumine {

struct CMatrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// R = A x B, computed in double precision and stored as floats.
inline CMatrix Multiply(const CMatrix& A, const CMatrix& B) {
    CMatrix R;
    R.a = static_cast<float>(double(A.a) * B.a + double(A.b) * B.c);
    R.b = static_cast<float>(double(A.a) * B.b + double(A.b) * B.d);
    R.c = static_cast<float>(double(A.c) * B.a + double(A.d) * B.c);
    R.d = static_cast<float>(double(A.c) * B.b + double(A.d) * B.d);
    R.e = static_cast<float>(double(A.e) * B.a + double(A.f) * B.c + B.e);
    R.f = static_cast<float>(double(A.e) * B.b + double(A.f) * B.d + B.f);
    return R;
}

inline CPoint ToDevice(const CMatrix& m, double x, double y) {
    double dx = static_cast<double>(m.a) * x + static_cast<double>(m.c) * y + m.e;
    double dy = static_cast<double>(m.b) * x + static_cast<double>(m.d) * y + m.f;
    return {RoundPixel(dx), RoundPixel(dy)};
}

}  // namespace vellumine
