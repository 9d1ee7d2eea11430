// DrawTransform: the affine map between a part's own frame and a target frame, both ways. The geometry
// operations themselves are operations of TObj (board/Obj.h, "Geometry").
//
// Frames: a part's own frame is in pixels, origin at the part's centre, x right, y down. Its stored
// position has y up, so its centre lies at (x, -y) of the parent's frame; a positive angle turns it
// counter-clockwise on screen. One level up: scale by the effective scales, rotate
// (u cos a + v sin a, -u sin a + v cos a), translate by (x, -y).
#pragma once

#include <cstdint>

namespace quillory {

// x' = a*x + b*y + c, y' = d*x + e*y + f.
struct Affine {
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  double X(double px, double py) const { return a * px + b * py + c; }
  double Y(double px, double py) const { return d * px + e * py + f; }
};

// Twelve doubles in this order:
//   0-5  toLocal   target point -> part frame (the affine image draw's destination-to-source matrix)
//   6-11 toTarget  part frame -> target (ancestor frame times the zoom); toLocal is its inverse
struct DrawTransform {
  Affine toLocal;
  Affine toTarget;
};
static_assert(sizeof(DrawTransform) == 12 * sizeof(double));

// The inverse of `m`, row by row: a row whose determinant is at most 1e-10 in magnitude is all zero.
Affine InverseOf(const Affine& m);

// Whether `m` only moves by whole pixels (identity linear part, whole offsets below 2^30 in size), so that
// a picture drawn through it is copied 1:1.
bool IsWholePixelShift(const Affine& m);

// wrap(z): z brought by whole turns into -pi..pi.
double WrapAngle(double z);

}  // namespace quillory
