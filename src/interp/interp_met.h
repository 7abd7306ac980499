// Interpolation of meteorological forcing to the flow cells: gridded wind and
// pressure on a curvilinear met grid, and scattered met stations.
//
// Met grid. nxs x nys nodes at world positions (xg, yg), not necessarily a
// rectangle. Met cell (i, j), i < nxs, j < nys, has its corners in this order:
//
//        c4 (i, j+1) ---- c3 (i+1, j+1)
//         |                  |              b: 0 on c1-c2, 1 on c4-c3
//        c1 (i, j)   ---- c2 (i+1, j)       a: 0 on c1-c4, 1 on c2-c3
//
// Once per run INTERP_WINDGRID_SEARCH finds the cell holding every target and
// the bilinear-type weights of its four corners (the curvilinear
// coefficients); for every new met record INTERP_SCAL_CURV2TEL (pressure) and
// INTERP_VEC_CURV2TEL (wind) apply them, skipping undefined or out-of-range
// node values and renormalising the weights of the nodes that remain.
//
// Curvilinear coefficients of target c:
//   ij(1..2, c)      (i, j) of the lower-left node of its cell; (0, 0): none
//   wgt(s, c)        s = curv_slot(a, b): weight of node (i + a - 1, j + b - 1),
//                    the (2, 2, N) layout with the first index fastest.
//
// Met stations. An RBF_TYPE record holds a radial-basis-function interpolant
// with a linear polynomial term: RBF_ALLOC, RBF_SETUP once per set of points
// (the matrix is assembled and LU-factored), then RBF_SOLVE and RBF_INTERP
// for each set of values. A station set that cannot carry the interpolant
// (too few stations, two at one position, all on one line, a singular
// matrix) is a fatal error that names the station count.
//
// The operators run parallel loops over the targets (static schedules, each
// iteration writing only its own target); the search and the set-up are
// serial. World positions are 8-byte, values and weights 4-byte.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/arrays.h"

namespace vrx {

// ---- curvilinear met grid ---------------------------------------------------
constexpr int curv_slot(int a, int b) { return a + 2 * (b - 1); }

// One field: out(c) for c = 1..ntgt. A node value f counts when
// |f - vmiss| > 0.001 and vmin < f < vmax; a target without counting nodes
// (or without a cell) gets fill.
void INTERP_SCAL_CURV2TEL(int nxs, int nys, int ntgtd, int ntgt, const Array2<int>& ij,
                          const Array2<float>& wgt, float vmiss, float vmin, float vmax,
                          float fill, const Array2<float>& phi, Array1<float>& out);
// Two components with a common test: a node counts only when both its u and
// its v are acceptable.
void INTERP_VEC_CURV2TEL(int nxs, int nys, int ntgtd, int ntgt, const Array2<int>& ij,
                         const Array2<float>& wgt, float vmiss, float vmin, float vmax, float fill,
                         const Array2<float>& u, Array1<float>& uout, const Array2<float>& v,
                         Array1<float>& vout);
// Either of the two for npts targets: the vector form when phi2 and out2 are
// given (both or neither).
void INTERP_CURV2PTS(int nxs, int nys, int npts, const Array2<int>& ij, const Array2<float>& wgt,
                     float vmiss, float vmin, float vmax, float fill, const Array2<float>& phi,
                     Array1<float>& out, const Array2<float>* phi2 = nullptr,
                     Array1<float>* out2 = nullptr);

// The met cell holding each target (xc(c), yc(c)), c = 1..ntgt, and its
// weights. A target in no cell is tied to the nearest node of the grid
// (the cell that has it as a corner, weight 1 on that corner); the first ten
// are reported ("No wind grid cell found for:"), the rest counted in one
// line. On a grid without cells a target keeps the coefficients it had.
void INTERP_WINDGRID_SEARCH(int nxs, int nys, const Array2<double>& xg, const Array2<double>& yg,
                            int ntgtd, int ntgt, const Array1<double>& xc,
                            const Array1<double>& yc, Array2<int>& ij, Array2<float>& wgt);
// The same for the listed cells list(1..nlist), whose positions (xl, yl),
// indexed by cell id, lie in the frame of origin (x0, y0) turned by ang
// degrees; the k-th listed cell's coefficients go to column k. Widenings and
// misses are noted as messages; a missed cell keeps its coefficients.
void INTERP_WINDGRID_SEARCH_LIST(int nxs, int nys, const Array2<double>& xg,
                                 const Array2<double>& yg, int ntgtd, double x0, double y0,
                                 double ang, const Array1<double>& xl, const Array1<double>& yl,
                                 int nlist, const Array1<int>& list, Array2<int>& ij,
                                 Array2<float>& wgt);

// The flow-grid smoothing of the wind and pressure fields: interp/interp.h.

// ---- radial basis functions -------------------------------------------------
// Kernel phi(r, c) of the distance r and the shape parameter c.
using RbfKernel = std::function<float(float r, float c)>;

struct RBF_TYPE {
  int ndim = 0;    // dimension of the point coordinates
  int ndata = 0;   // number of data points
  int norder = 0;  // matrix order, ndata + ndim + 1
  Array2<float> xpts;  // (ndim, ndata) point coordinates, centred on xcen
  Array2<float> amat;  // (norder, norder) interpolation matrix, then its LU factors
  Array1<int> ipiv;    // (norder) pivot rows
  // (norder) point weights, then the constant term, then the ndim linear
  // coefficients (of the centred coordinates).
  Array1<float> wts;
  float shape = -999.0f;  // shape parameter c; -999 unset
  float smooth = 0.0f;    // subtracted from the diagonal of the point block
  std::string kernel = "multiquadric";  // lower case
  // Mean position of the points: coordinates are centred on it before the
  // matrix is assembled, which keeps projected (UTM-size) coordinates well
  // conditioned in 4-byte arithmetic.
  Array1<double> xcen;
};

void RBF_ALLOC(RBF_TYPE& rbf, int ndim, int ndata);
// x(ndim, ndata): the point coordinates. kernel, shape and smooth are optional:
// an empty name or a null pointer keeps the record's value.
void RBF_SETUP(RBF_TYPE& rbf, const Array2<double>& x, std::string_view kernel = {},
               const float* shape = nullptr, const float* smooth = nullptr);
// New point values (ndata): the weights of the interpolant.
void RBF_SOLVE(RBF_TYPE& rbf, const Array1<float>& values);
// f(t) at the targets y(1..ndim, t), t = 1..m.
void RBF_INTERP(const RBF_TYPE& rbf, int m, const Array2<double>& y, Array1<float>& f);
void RBF_INTERP_FUN(const RBF_TYPE& rbf, const RbfKernel& phi, int m, const Array2<double>& y,
                    Array1<float>& f);
void RBF_FREE(RBF_TYPE& rbf);
// The kernel a name selects (any unknown name: "linear").
RbfKernel rbf_kernel(std::string_view name);

}  // namespace vrx
