// Momentum boundary terms: the treatment of the boundary face of every cell
// of every record in the U and V systems with the ghost velocities it
// implies, the local momentum balance of damped water-level boundaries, and
// the alongshore current of cross-shore boundaries with its terms.
#include <algorithm>
#include <cmath>

#include "boundary/bound_terms.h"
#include "boundary/bound_terms_internal.h"
#include "discretisation/discretisation.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"

namespace vrx {

using namespace bterms;

namespace {

// The face of one record cell: cell, face, ghost and the upwind boundary
// coefficient D + max(0, -flux), D = visk hk dsxy.
struct BoundaryFace {
  int c, k, gh;
  float a;
  BoundaryFace(int cell, int face) : c(cell), k(face), gh(ghost_of(cell, face)) {
    const FLOW_STATE& f = flow;
    const float D = f.visk(k, c) * f.hk(k, c) * grid.dsxy(k, c);
    a = SCHEME_UPWIND(D, f.flux(k, c));
  }
  bool y_face() const { return std::fabs(grid.fny(k, c)) > 0.9999f; }
  bool x_face() const { return std::fabs(grid.fnx(k, c)) > 0.9999f; }
};

enum class Face { y, x, oblique };

Face orientation(const BoundaryFace& b) {
  if (b.y_face()) return Face::y;
  if (b.x_face()) return Face::x;
  return Face::oblique;
}

// Normal component from the face flux, tangential one extrapolated; the
// normal value (given, or from the face flux) enters as a known source.
void level_face(const BoundaryFace& b, Face o, float normal_given, bool use_given) {
  FLOW_STATE& f = flow;
  const float un = face_normal_velocity(b.c, b.k);
  const float ufx = grid.fnx(b.k, b.c) * un, ufy = grid.fny(b.k, b.c) * un;
  switch (o) {
    case Face::y:
      f.u(b.gh) = extrapolated(f.u(b.c), b.c, b.gh);
      f.v(b.gh) = use_given ? normal_given : ufy;
      f.sv(b.c) += b.a * f.v(b.gh);
      break;
    case Face::x:
      f.u(b.gh) = use_given ? normal_given : ufx;
      f.v(b.gh) = extrapolated(f.v(b.c), b.c, b.gh);
      f.su(b.c) += b.a * f.u(b.gh);
      break;
    case Face::oblique:
      f.u(b.gh) = ufx;
      f.v(b.gh) = ufy;
      f.su(b.c) += b.a * f.u(b.gh);
      f.sv(b.c) += b.a * f.v(b.gh);
      break;
  }
  f.sp(b.c) -= b.a;
  f.acoef(b.k, b.c) = 0.0f;
}

inline void call_uv_hook(void (*hook)()) {
  if (hook) hook();
}

// Speed below which the friction of the cross-shore balance is taken at this
// speed, so that a still string does not start from a frictionless balance.
constexpr float kXshoreMinSpeed = 0.01f;  // m/s

// Cross-shore faces: the computed normal component imposed on inflow faces
// of wet cells; the face is closed in every case.
void xshore_uv_terms() {
  FLOW_STATE& f = flow;
  for (auto& r : bnd.bcxshore) {
    r.faces_corrected = false;
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const std::size_t n = std::min({cells.size(), r.ubnd.size(), r.vbnd.size()});
    for (std::size_t j = 0; j < n; ++j) {
      if (f.iwet(cells[j]) == 0) continue;
      const BoundaryFace b(cells[j], faces[j]);
      const int d = grid.FACE_DIR(b.k, b.c);
      const bool inflow = f.flux(b.k, b.c) < 0.0f;
      if (d == 2 || d == 4) {
        f.u(b.gh) = r.ubnd(j + 1);
        if (inflow) {
          f.su(b.c) += b.a * r.ubnd(j + 1);
          f.spu(b.c) -= b.a;
        } else {
          f.u(b.gh) = extrapolated(f.u(b.c), b.c, b.gh);
        }
        f.v(b.gh) = extrapolated(f.v(b.c), b.c, b.gh);
      } else {
        f.v(b.gh) = r.vbnd(j + 1);
        if (inflow) {
          f.sv(b.c) += b.a * r.vbnd(j + 1);
          f.spv(b.c) -= b.a;
        } else {
          f.v(b.gh) = extrapolated(f.v(b.c), b.c, b.gh);
        }
        f.u(b.gh) = extrapolated(f.u(b.c), b.c, b.gh);
      }
      f.acoef(b.k, b.c) = 0.0f;
    }
  }
}

}  // namespace

void BOUND_UV_FLUX(std::span<const int> cells, std::span<const int> faces) {
  FLOW_STATE& f = flow;
  const std::size_t n = std::min(cells.size(), faces.size());
  for (std::size_t j = 0; j < n; ++j) {
    const BoundaryFace b(cells[j], faces[j]);
    f.su(b.c) += b.a * f.u(b.gh);
    f.sv(b.c) += b.a * f.v(b.gh);
    f.acoef(b.k, b.c) = 0.0f;
    f.sp(b.c) -= b.a;
  }
}

void BOUND_UV_LEVEL(std::span<const int> cells, std::span<const int> faces) {
  const std::size_t n = std::min(cells.size(), faces.size());
  for (std::size_t j = 0; j < n; ++j) {
    const BoundaryFace b(cells[j], faces[j]);
    level_face(b, orientation(b), 0.0f, false);
  }
}

void BOUND_UV_LEVELVEL(std::span<const int> cells, std::span<const int> faces,
                       std::span<const float> u_bc, std::span<const float> v_bc) {
  FLOW_STATE& f = flow;
  const std::size_t n = std::min({cells.size(), faces.size(), u_bc.size(), v_bc.size()});
  for (std::size_t j = 0; j < n; ++j) {
    const BoundaryFace b(cells[j], faces[j]);
    if (f.flux(b.k, b.c) < 0.0f) {
      const float w = f.iwet(b.c) != 0 ? 1.0f : 0.0f;
      f.u(b.gh) = w * u_bc[j];
      f.v(b.gh) = w * v_bc[j];
      f.su(b.c) += b.a * f.u(b.gh);
      f.sv(b.c) += b.a * f.v(b.gh);
      f.sp(b.c) -= b.a;
    } else {
      f.u(b.gh) = extrapolated(f.u(b.c), b.c, b.gh);
      f.v(b.gh) = extrapolated(f.v(b.c), b.c, b.gh);
    }
    f.acoef(b.k, b.c) = 0.0f;
  }
}

void BOUND_UV_WSE(std::span<const int> cells, std::span<const int> faces) {
  const FLOW_STATE& f = flow;
  const std::size_t n = std::min(cells.size(), faces.size());
  const bool mesh = grid_sizes.NCELLS_POLY != 0;
  const float d = bnd.veldamp;
  const bool has_fcor = f.fcor.size() == f.u.size();
  const Forcing F;
  for (std::size_t j = 0; j < n; ++j) {
    const BoundaryFace b(cells[j], faces[j]);
    if (mesh) {
      level_face(b, Face::oblique, 0.0f, false);
      continue;
    }
    const Face o = orientation(b);
    const int i = b.c;
    if (d < 1.0e-6f || f.flux(b.k, i) > 0.0f || o == Face::oblique) {
      level_face(b, o, 0.0f, false);
      continue;
    }
    // Local momentum balance of the normal component: forcing, Coriolis,
    // pressure gradient and lateral mixing against bed friction and damping.
    // The mixing is diffusive along the boundary: + vis times the second
    // derivative of the normal velocity along the boundary (d2v/dx2 on a
    // y-face, d2u/dy2 on an x-face, each from the stored gradient).
    const float fc = has_fcor ? f.fcor(i) : 0.0f;
    const float den = fric.cfrict(i) * f.uv(i) + d;
    float vn;
    if (o == Face::y) {
      const float Gxx = DER_DX_CELL(DER_OP_FLOW, i, f.dvx);
      vn = (F.y(i) + f.h(i) * (-fc * f.u(i) - f.dpy(i) + f.vis(i) * Gxx)) / den + f.vs(i);
    } else {
      const float Gyy = DER_DY_CELL(DER_OP_FLOW, i, f.duy);
      vn = (F.x(i) + f.h(i) * (fc * f.v(i) - f.dpx(i) + f.vis(i) * Gyy)) / den + f.us(i);
    }
    level_face(b, o, vn, true);
  }
}

void BOUND_UV_RECORDS() {
  BOUNDARY_DATA& b = bnd;
  for (const auto& r : b.bcflux) BOUND_UV_FLUX(bound_cells(r), bound_faces(r));
  for (const auto& r : b.bctidal) BOUND_UV_LEVEL(bound_cells(r), bound_faces(r));
  for (const auto& r : b.bcwse) BOUND_UV_WSE(bound_cells(r), bound_faces(r));
  for (const auto& r : b.bcmultiwse) BOUND_UV_LEVEL(bound_cells(r), bound_faces(r));
  for (const auto& r : b.bcmultiwsevel)
    BOUND_UV_LEVELVEL(bound_cells(r), bound_faces(r), first(r.ubnd, bound_cells(r).size()),
                      first(r.vbnd, bound_cells(r).size()));
  for (const auto& r : b.bcnestwse) BOUND_UV_LEVEL(bound_cells(r), bound_faces(r));
  for (const auto& r : b.bcnestwsevel)
    BOUND_UV_LEVELVEL(bound_cells(r), bound_faces(r), first(r.ubnd, bound_cells(r).size()),
                      first(r.vbnd, bound_cells(r).size()));
  for (const auto& r : b.bctdbwse) BOUND_UV_LEVEL(bound_cells(r), bound_faces(r));
  for (const auto& r : b.bctdbwsevel)
    BOUND_UV_LEVELVEL(bound_cells(r), bound_faces(r), first(r.ubnd, bound_cells(r).size()),
                      first(r.vbnd, bound_cells(r).size()));
}

void BOUND_XSHORE_UV() {
  if (bnd.bcxshore.empty()) return;
  const FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const Forcing F;
  const FLOW_WAVE_FIELDS& w = F.fields();
  const bool waves = F.waves() && w.Worb && w.Worbrep && w.Wper && w.Wang;
  const int it = std::clamp(flow_clock.FLOW_ITER, 0, 100);
  const int nsweep = std::max(5, 30 - it * it);
  for (auto& r : bnd.bcxshore) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const std::size_t n = cells.size();
    if (n == 0) continue;
    if (r.ubnd.size() < n) r.ubnd.assign(n, 0.0f);  // sized by the set-up; once otherwise
    if (r.vbnd.size() < n) r.vbnd.assign(n, 0.0f);
    const std::size_t m = std::max<std::size_t>(1, n / 2) - 1;
    const bool compute_v = g.FACE_DIR(faces[m], cells[m]) % 2 == 1;
    Array1<float>& phi = compute_v ? r.vbnd : r.ubnd;
    Array1<float>& other = compute_v ? r.ubnd : r.vbnd;
    std::fill(other.vec().begin(), other.vec().end(), 0.0f);
    const Array1<float>& len = compute_v ? g.CELL_DX : g.CELL_DY;
    for (int s = 0; s < nsweep; ++s) {
      for (std::size_t j = 0; j < n; ++j) {
        const int c = cells[j], gh = ghost_of(c, faces[j]);
        const float wet = f.iwet(c) != 0 ? 1.0f : 0.0f;
        float Aw = 0.0f, Ae = 0.0f;
        if (j > 0) {
          const int p = cells[j - 1];
          Aw = (f.vis(p) + f.vis(c)) * 0.5f * (f.h(p) + f.h(c)) / len(c) / (len(p) + len(c)) *
               (f.iwet(p) != 0 ? 1.0f : 0.0f);
        }
        if (j + 1 < n) {
          const int q = cells[j + 1];
          Ae = (f.vis(c) + f.vis(q)) * 0.5f * (f.h(c) + f.h(q)) / len(c) / (len(c) + len(q)) *
               (f.iwet(q) != 0 ? 1.0f : 0.0f);
        }
        const float U = compute_v ? f.u(gh) : phi(j + 1);
        const float V = compute_v ? phi(j + 1) : f.v(gh);
        const float cd = fric.cfrict(c);
        float Fr;
        if (waves) {
          const std::size_t z = static_cast<std::size_t>(c - 1);
          Fr = FRIC_MEAN_STRESS(f.h(c), cd, fric.z0(c), U, V, f.us(c), f.vs(c), w.Worb[z],
                                w.Worbrep[z], w.Wper[z], w.Wang[z]);
        } else {
          const float du = U - f.us(c), dv = V - f.vs(c);
          Fr = cd * std::sqrt(du * du + dv * dv);
        }
        Fr = std::max(Fr, cd * kXshoreMinSpeed);
        const float S = compute_v ? F.y(c) : F.x(c);
        float& x = phi(j + 1);
        if (j == 0 && n > 1) {
          x = 0.5f * ((S + Ae * phi(2)) / (Ae + 1.0e-15f + Fr) + x) * wet;
        } else if (j + 1 == n && n > 1) {
          x = 0.5f * ((S + Aw * phi(j)) / (Aw + 1.0e-15f + Fr) + x) * wet;
        } else if (n == 1) {
          x = 0.5f * (S / (1.0e-15f + Fr) + x) * wet;
        } else {
          x = 0.5f * ((S + Aw * phi(j) + Ae * phi(j + 2)) / (Ae + 1.0e-15f + Aw + Fr) + x) * wet;
        }
      }
    }
  }
}

void BOUND_UV_AFTER() {
  BOUND_XSHORE_UV();
  xshore_uv_terms();
  call_uv_hook(bound_terms_hooks.STRUCT_BOUND_UV);
}

}  // namespace vrx
