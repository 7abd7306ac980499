// Transfers between the flow grid and the wave model's lattice: the builders
// of the interpolation coefficients in both directions and the operators that
// apply them.
//
// The lattice is a rotated rectilinear grid of nx by ny points: origin
// (x0w, y0w) in the global frame, angle angw degrees counterclockwise, point
// coordinates xw(i), yw(j) ascending along its own axes. Point (i, j) lies at
//   X = x0w + cos(angw) xw(i) - sin(angw) yw(j),
//   Y = y0w + sin(angw) xw(i) + cos(angw) yw(j).
// The flow grid has its own origin and angle with cell centres x, y in its
// frame (a 2dm mesh: origin at its lower-left node, angle 0). Origins are
// 8-byte and subtracted before anything is rounded to 4 bytes, so a lattice
// in UTM coordinates keeps its centimetres.
//
// Flow-to-lattice coefficients, idx(NMAXNODES+1, nx*ny) and
// wgt(NMAXNODES, nx*ny), point p = i + nx (j-1):
//   kind = idx(1,p) > 0: cells idx(2..kind+1,p) with weights wgt(1..kind,p)
//     (1 coincident centre, 3 triangle, 4 block of four cells; on a mesh
//     also the cell count of a node polygon);
//   kind 0: one flow cell idx(2,p) with the taper weight wgt(1,p), for a
//     point outside the grid whose nearest cell lies on an open boundary;
//   kind -1: the nearest ghost cell and its taper (a point beyond a closed
//     edge); the operators leave such a point alone.
// Lattice-to-flow coefficients, ij(2, NCELLS_D) and wgt(4, NCELLS_D): the
// lattice cell (i, j) whose corners (i,j), (i+1,j), (i+1,j+1), (i,j+1) take
// the weights; (-i, -j) and the taper in wgt(1) for a cell outside the
// lattice, (i, j) its nearest edge point.
// Taper: 0.5 + 0.5 cos(pi min(d, dext)/dext), 1 at the source, 0 from dext on.
//
// Every builder takes, for each target, the first source in ascending number
// that passes its stage's test, exactly as a scan over all sources would;
// bucket grids and binary searches only narrow the candidates. Targets are
// built in parallel; the calling thread prints the progress lines.
#pragma once
#include <cmath>

#include "base/arrays.h"

namespace vrx {

// ---- builders ------------------------------------------------------------------
// Flow grid of rectangular cells (Cartesian or telescoping) to the lattice.
// on_string(c) = 1 marks the active cells on a boundary cell string. idx and
// wgt must be sized (NMAXNODES+1, nx*ny) and (NMAXNODES, nx*ny),
// NMAXNODES >= 4.
void INTERP_COEF_PTS(int ncells, int ncellsd, int nmaxf, double x0f, double y0f, float angf,
                     const Array1<float>& x, const Array1<float>& y, const Array1<float>& dxc,
                     const Array1<float>& dyc, const Array2<int>& c2c, const Array2<int>& fdir,
                     const Array1<int>& nfc, int nx, int ny, double x0w, double y0w, float angw,
                     const Array1<float>& xw, const Array1<float>& yw, float dext,
                     const Array1<int>& on_string, Array2<int>& idx, Array2<float>& wgt);

// Mesh of polygon cells to the lattice: matching centre (within
// 0.1 sqrt(area_min) in x and y), fan triangle, node polygon (inverse
// distance), else kind 0 with the nearest cell's taper. Writes the status of
// every point (1 matched, 2 triangle, 3 polygon, 4 extrapolated) to
// "Poly2cart.xyz" in the working folder.
void INTERP_COEF_POLY2CART(int ncells, int ncellsd, int nmaxf, double x0f, double y0f,
                           const Array1<float>& x, const Array1<float>& y,
                           const Array1<int>& ncface, const Array2<int>& cell2cell, int nnodes,
                           const Array1<int>& nncell, const Array2<int>& node2cell,
                           float area_min, int nx, int ny, double x0w, double y0w, float angw,
                           const Array1<float>& xw, const Array1<float>& yw, float dext,
                           Array2<int>& idx, Array2<float>& wgt);

// Inverse-distance weights of a point inside a polygon of np vertices, on the
// vertices' bounding box scaled to the unit square; w(np+1..nmax) = 0.
void INTERP_COEF_POLY(float xi, float yi, int nmax, int np, const float* xp, const float* yp,
                      float* w);

// Lattice to flow cells 1..ntgtd (cell centres in the flow grid's frame with
// its origin and angle). ij, wgt are sized here. nx, ny >= 2, dext > 0.
void INTERP_COEF_CART2TEL(int nx, int ny, double x0w, double y0w, float angw,
                          const Array1<float>& xw, const Array1<float>& yw,
                          const Array1<float>& dxw, const Array1<float>& dyw, int ntgt,
                          int ntgtd, double x0f, double y0f, float angf, const Array1<float>& x,
                          const Array1<float>& y, float dext, Array2<int>& ij,
                          Array2<float>& wgt);
// The same for a mesh (progress every 2000 cells, no closing line).
void INTERP_COEF_CART2TEL_EXT(int nx, int ny, double x0w, double y0w, float angw,
                              const Array1<float>& xw, const Array1<float>& yw,
                              const Array1<float>& dxw, const Array1<float>& dyw, int ntgtd,
                              int ntgt, double x0f, double y0f, const Array1<float>& x,
                              const Array1<float>& y, float dext, Array2<int>& ij,
                              Array2<float>& wgt);

// ---- operators ---------------------------------------------------------------
// Flow cells to lattice points. out(i, j) (nx, ny) holds the target's field
// on entry. Kind > 0: the weight-normalised sum over the wet cells (iwet 1),
// fill when they carry no weight. Kind 0 by `rule`: 0 keep, 1 taper w phi,
// 2 blend (1-w) out + w phi, 3 copy phi; fill when the cell is dry. Kind < 0
// keeps. The vector form treats both components alike, without turning them.
void INTERP_SCAL_TEL2CART(const Array1<float>& phi, const Array1<int>& iwet,
                          const Array2<int>& idx, const Array2<float>& wgt, Array2<float>& out,
                          float fill, int rule);
void INTERP_VEC_TEL2CART(const Array1<float>& u, const Array1<float>& v, const Array1<int>& iwet,
                         const Array2<int>& idx, const Array2<float>& wgt, Array2<float>& uout,
                         Array2<float>& vout, float fill, int rule);
// Lattice points to flow cells 1..ntgt; mask(i, j) = 1 where a point may be
// used. Inside: the weight-normalised sum over the usable corners, fill when
// none carries weight. Outside by `rule` as above on the edge point.
void INTERP_SCAL_CART2TEL(const Array2<float>& phi, const Array2<int>& mask,
                          const Array2<int>& ij, const Array2<float>& wgt, int ntgt,
                          Array1<float>& out, float fill, int rule);
void INTERP_VEC_CART2TEL(const Array2<float>& u, const Array2<float>& v, const Array2<int>& mask,
                         const Array2<int>& ij, const Array2<float>& wgt, int ntgt,
                         Array1<float>& uout, Array1<float>& vout, float fill, int rule);

namespace interp_detail {

// Degrees to radians as the builders turn their angles (single precision).
inline double transfer_angle(float deg) { return static_cast<double>(deg * 0.017453292f); }

// Position of a point given in frame A (origin (xa, ya), angle anga degrees,
// local (p, q)) in frame B (origin (xb, yb), angle angb): the origins'
// difference in 8 bytes, the result rounded once to 4 bytes.
inline void carry_between_frames(double xa, double ya, float anga, double xb, double yb,
                                 float angb, float p, float q, float& xl, float& yl) {
  const double ta = transfer_angle(anga), tb = transfer_angle(angb);
  const double ca = std::cos(ta), sa = std::sin(ta), cb = std::cos(tb), sb = std::sin(tb);
  const double dx = (xa - xb) + ca * p - sa * q;
  const double dy = (ya - yb) + sa * p + ca * q;
  xl = static_cast<float>(cb * dx + sb * dy);
  yl = static_cast<float>(cb * dy - sb * dx);
}

// Distance as every stage compares it.
inline float transfer_distance(float dx, float dy) {
  return std::sqrt(dx * dx + 1.0e-15f + dy * dy);
}

}  // namespace interp_detail

}  // namespace vrx
