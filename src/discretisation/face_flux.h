// Implicit face fluxes of the pressure-correction equation (momentum
// interpolation): the normal velocity at a face is interpolated from cell
// velocities stripped of their own pressure gradient (uhat, vhat), and the
// compact pressure difference across the face is added back with the
// interpolated coefficient dcoef. With the skewness correction the values
// are moved to the line through the face midpoint along the normal, using
// cell gradients; this matters at joint and polygonal cells.
//
// flux(k,i) is the volume flux out of cell i through face k (m^3/s); each
// face is computed by its owner and stored on both sides with opposite
// signs; a face with a dry side carries 0.
#pragma once
#include "base/arrays.h"

namespace vrx {

// The flow-state arrays the face fluxes read and write (all (NCELLS_D) cell
// arrays, face arrays (NMAXFACES, NCELLS_D)).
struct FACE_FLUX_FIELDS {
  const Array1<int>& iwet;
  const Array1<float>& p;     // kinematic pressure g * water level
  const Array1<float>& h;     // total depth
  const Array1<float>& u;
  const Array1<float>& v;
  const Array1<float>& dux;
  const Array1<float>& duy;
  const Array1<float>& dvx;
  const Array1<float>& dvy;
  const Array1<float>& dpx;
  const Array1<float>& dpy;
  const Array1<float>& dcoef;  // relaxed inverse momentum diagonal times area
  const Array1<float>& uhat;   // u + dcoef h dpx
  const Array1<float>& vhat;
  const Array2<float>& hk;     // face depth
  Array1<float>& duhx;         // gradients of uhat, vhat and dcoef (skew forms)
  Array1<float>& duhy;
  Array1<float>& dvhx;
  Array1<float>& dvhy;
  Array1<float>& dcoefx;
  Array1<float>& dcoefy;
  Array2<float>& flux;
  // Below this depth in either cell a face leaning more than 45 degrees off
  // the line between the centres holds its level difference's correction
  // within the difference (m; 0: never).
  float lean_held_depth = 0.0f;
};

void FLOW_IMP_FLUX_NOSKEW(FACE_FLUX_FIELDS& f);
// Evaluates the gradients of uhat, vhat and dcoef with DER_OP_FLOW and the
// SLOPE_LIMITER setting first.
void FLOW_IMP_FLUX_SKEW(FACE_FLUX_FIELDS& f);
// The same fluxes written with the cell velocities and an explicit
// pressure-gradient difference (offered; no run uses them).
void FLOW_IMP_FLUX_SKEW_RC(FACE_FLUX_FIELDS& f);
void FLOW_IMP_FLUX_NOSKEW_RC(FACE_FLUX_FIELDS& f);

}  // namespace vrx
