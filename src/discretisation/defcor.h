// Deferred corrections of the convection schemes. Transport equations are
// assembled with upwind-based implicit coefficients; these routines add, as
// an explicit source, the difference between a higher-order face flux of
// the latest iterate and the flux the coefficients represent, so that the
// converged solution carries the higher-order face values while the matrix
// stays diagonally dominant.
//
// Each face correction c is the extra amount leaving the owner cell through
// the face; it is stored on both sides (c and -c) in a persistent work array
// and then subtracted, summed per cell, from the source (su, and sv for the
// velocity pair). Faces to ghost or dry cells get none; ghost and dry
// sources are never changed.
//
// Which routine for which ADVECTION_SCHEME_CODE:
//   grids of simple cells only:  5 DEFCORHLPA(VEC); 6-9 DEFCORGAMMA(VEC) with
//                                nvd_of_scheme(code);
//   other grids:                 5 DEFCORHLPAGRAD(VEC); 6-9 DEFCORGAMMAGRAD(VEC);
//                                momentum codes 1-4, 10-18 DEFCORPARAGRADVEC;
//                                salinity and sediment none (their gradient
//                                forms without skew terms, the far-upwind
//                                value bounded).
#pragma once
#include "base/arrays.h"
#include "discretisation/schemes.h"

namespace vrx {

// The flow-state arrays the corrections read: wet flags, face fluxes (out
// of the cell) and, for the gradient forms, the neighbour coefficients just
// assembled for the equation being corrected.
struct DEFCOR_FLOW {
  const Array1<int>& iwet;
  const Array2<float>& flux;
  const Array2<float>& acoef;
};

// Far-upwind forms, grids of simple cells only.
void DEFCORHLPA(const DEFCOR_FLOW& fl, const Array1<float>& phi, Array1<float>& su);
void DEFCORHLPAVEC(const DEFCOR_FLOW& fl, const Array1<float>& u, const Array1<float>& v,
                   Array1<float>& su, Array1<float>& sv);
void DEFCORGAMMA(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& phi,
                 Array1<float>& su);
void DEFCORGAMMAVEC(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& u,
                    const Array1<float>& v, Array1<float>& su, Array1<float>& sv);

// Skewness (gradient-offset) corrections of joint and polygonal cells
// (the scalar forms are offered: no transport equation of a run takes them).
void DEFCORPARAGRAD(const DEFCOR_FLOW& fl, const Array1<float>& dphidx,
                    const Array1<float>& dphidy, Array1<float>& su);
void DEFCORPARAGRADVEC(const DEFCOR_FLOW& fl, const Array1<float>& dux, const Array1<float>& duy,
                       const Array1<float>& dvx, const Array1<float>& dvy, Array1<float>& su,
                       Array1<float>& sv);
// Evaluates the gradient of phi itself (starting from 0) with DER_OP_FLOW.
void DEFCORPARA(const DEFCOR_FLOW& fl, const Array1<float>& phi, Array1<float>& su);

// Gradient forms for grids with joint or polygonal cells: the normalised
// variable comes from the upwind cell's gradient, and joint and polygonal
// faces also take the skewness term unless skew_terms is false. The skew
// terms are explicit and unlimited: a scalar that must keep its range
// (salinity) is carried without them. With bound_far the far-upwind value
// (the downwind value less twice the upwind gradient along the face's
// distance) is clipped to the range of the upwind cell and its neighbours,
// so that the limiter sees a local extreme as one and the correction makes
// none on triangles.
void DEFCORHLPAGRAD(const DEFCOR_FLOW& fl, const Array1<float>& phi, const Array1<float>& dphidx,
                    const Array1<float>& dphidy, Array1<float>& su, bool skew_terms = true,
                    bool bound_far = false);
void DEFCORGAMMAGRAD(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& phi,
                     const Array1<float>& dphidx, const Array1<float>& dphidy, Array1<float>& su,
                     bool skew_terms = true, bool bound_far = false);
void DEFCORHLPAGRADVEC(const DEFCOR_FLOW& fl, const Array1<float>& u, const Array1<float>& v,
                       const Array1<float>& dux, const Array1<float>& duy,
                       const Array1<float>& dvx, const Array1<float>& dvy, Array1<float>& su,
                       Array1<float>& sv);
void DEFCORGAMMAGRADVEC(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& u,
                        const Array1<float>& v, const Array1<float>& dux,
                        const Array1<float>& duy, const Array1<float>& dvx,
                        const Array1<float>& dvy, Array1<float>& su, Array1<float>& sv);

// Offered, no run uses them: a single pass over every owned face with both
// skew terms, and the earlier form of DEFCORGAMMAGRADVEC (same results).
void DEFCORHLPAGRADVECNEW(const DEFCOR_FLOW& fl, const Array1<float>& u, const Array1<float>& v,
                          const Array1<float>& dux, const Array1<float>& duy,
                          const Array1<float>& dvx, const Array1<float>& dvy, Array1<float>& su,
                          Array1<float>& sv);
void DEFCORGAMMAGRADVECOLD(const DEFCOR_FLOW& fl, NVD_FUNCTION nvd, const Array1<float>& u,
                           const Array1<float>& v, const Array1<float>& dux,
                           const Array1<float>& duy, const Array1<float>& dvx,
                           const Array1<float>& dvy, Array1<float>& su, Array1<float>& sv);

}  // namespace vrx
