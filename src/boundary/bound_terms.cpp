// Pressure-correction boundary terms: the momentum forcing along a boundary,
// the imposed water levels with their wind-wave correction, the closed flux
// faces and the cross-shore water-level profile; and the alternative
// pressure and ghost-level passes beside them.
#include <algorithm>
#include <cmath>

#include "boundary/bound_terms.h"
#include "boundary/bound_terms_internal.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"

namespace vrx {

// A negative ncells gives an empty span, and one larger than the list is cut to the list's length,
// so loops over the span stay inside the array.
std::span<const int> bound_cells(const BND_HEAD& r) {
  return {r.cells.data(), std::min(static_cast<std::size_t>(std::max(r.ncells, 0)), r.cells.size())};
}
std::span<const int> bound_faces(const BND_HEAD& r) {
  return {r.faces.data(), std::min(static_cast<std::size_t>(std::max(r.ncells, 0)), r.faces.size())};
}

namespace bterms {

// The wave state is looked up once, at construction. The passes below build one Forcing and hand
// it by reference to every cell step rather than repeating the lookup per cell.
Forcing::Forcing() {
  waves_ = flow_waves_present();
  if (waves_ && flow_hooks.wave_fields) w_ = flow_hooks.wave_fields();
}

// Sums the terms for one axis. Cell i counts from 1 for the grid arrays, while the raw per-cell
// pointers are read at c = i - 1.
float Forcing::component(int i, bool ydir) const {
  const FLOW_STATE& f = flow;
  const std::size_t c = static_cast<std::size_t>(i - 1);
  const float rho = flow_settings.WATER_DENSITY;
  float F = 0.0f;
  if (waves_) {
    if (const float* ws = ydir ? w_.wavestry : w_.wavestrx) F += ws[c];
    const float* un = ydir ? w_.wunity : w_.wunitx;
    // The bed loss is a stress magnitude, so it takes the wave direction from un and is divided by
    // rho. The wave forcing above is added as it stands.
    if (fric.FLOW_BBL_STREAMING && un && w_.Worbrep && w_.Wper && w_.Wlen)
      F += FRIC_WAVE_BED_LOSS(rho, fric.z0(i), w_.Worbrep[c], w_.Wper[c], w_.Wlen[c]) * un[c] / rho;
    if (flow_settings.WAVE_FLUX && fric.spfric.size() >= static_cast<std::size_t>(i))
      F += fric.spfric(i) * (ydir ? f.vs(i) : f.us(i)) / grid.areap(i);
  }
  const BOUND_MET_LINK& m = bound_met;
  if (m.WIND_REFERENCE_FRAME == 1) {
    // In the relative-wind frame the wind is offset by rel, and the drag factor, which contains
    // the cell area, is divided by areap. Without wlagcoef this branch adds no wind at all.
    const float rel = (ydir ? f.vs(i) : f.us(i)) - (ydir ? f.v(i) : f.u(i));
    if (m.wlagcoef) {
      const float lag = m.wlagcoef[c] / grid.areap(i);
      if (m.wind_curves) F += ((ydir ? m.Wcy : m.Wcx) + rel) * lag;
      const float* W = ydir ? m.Wy : m.Wx;
      if (m.wind_spatial && W) F += (W[c] + rel) * lag;
    }
  } else {
    if (m.wind_curves) F += ydir ? m.taucy : m.taucx;
    const float* tau = ydir ? m.tauwindy : m.tauwindx;
    if (m.wind_spatial && tau) F += tau[c];
  }
  const float* P = ydir ? m.Pay : m.Pax;
  // The gradient acts over the whole water column, hence the depth; the minus sign pushes water
  // towards lower atmospheric pressure.
  if (m.pressure_spatial && P) F -= P[c] * f.h(i) / rho;
  return F;
}

namespace {
bool pair_dry(int a, int b) {
  return flow.h(a) + flow.h(b) < 2.0f * flow_settings.MIN_DEPTH;
}
}  // namespace

float step_x(const Forcing& F, int a, int b) {
  if (pair_dry(a, b)) return 0.0f;
  const FLOW_STATE& f = flow;
  return (F.x(a) + F.x(b)) * (grid.x(a) - grid.x(b)) / (f.h(a) + f.h(b)) * flow_settings.gravinv;
}

float step_y(const Forcing& F, int a, int b) {
  if (pair_dry(a, b)) return 0.0f;
  const FLOW_STATE& f = flow;
  return (F.y(a) + F.y(b)) * (grid.y(a) - grid.y(b)) / (f.h(a) + f.h(b)) * flow_settings.gravinv;
}

}  // namespace bterms

using namespace bterms;

// These four wrappers build a new Forcing per call. Loops should build one and use the bterms
// functions directly.
float BOUND_FORCING_X(int i) { return Forcing().x(i); }
float BOUND_FORCING_Y(int i) { return Forcing().y(i); }
float BOUND_STEP_X(int a, int b) { return step_x(Forcing(), a, b); }
float BOUND_STEP_Y(int a, int b) { return step_y(Forcing(), a, b); }

// ---- imposed water levels ------------------------------------------------------
void BOUND_PP_WSE(std::span<const int> cells, std::span<const int> faces,
                  std::span<const float> level, std::span<float> coef) {
  FLOW_STATE& f = flow;
  const float g = flow_settings.GRAVITY;
  const std::size_t n = std::min({cells.size(), faces.size(), level.size()});
  for (std::size_t j = 0; j < n; ++j) {
    const int c = cells[j], k = faces[j], gc = ghost_of(c, k);
    const float a = f.acoef(k, c);
    // The correction that brings the ghost's pressure to g times the level: with g = 9.81, level
    // 1.5 m and p(gc) = 14.5, it is 14.715 - 14.5 = 0.215.
    f.pp(gc) = g * level[j] - f.p(gc);
    // The ghost's correction is known, so its term moves to the source and the diagonal. The
    // coefficient must be read into a before it is cleared below, and is handed out through coef
    // because the face flux needs it after the solve.
    f.su(c) += a * f.pp(gc);
    f.sp(c) -= a;
    f.acoef(k, c) = 0.0f;
    if (j < coef.size()) coef[j] = a;
  }
}

namespace {

// Step of the wind-wave correction from cell b to cell a, k the boundary
// face of a: along x where the face's normal is along y, along y where it is
// along x, both on an oblique face.
float correction_step(const Forcing& F, int a, int b, int k) {
  // A normal along y means the string runs along x, so the x step applies. The 0.999 limit accepts
  // faces turned by up to about 2.6 degrees.
  if (std::fabs(grid.fny(k, a)) >= 0.999f) return step_x(F, a, b);
  if (std::fabs(grid.fnx(k, a)) >= 0.999f) return step_y(F, a, b);
  return step_x(F, a, b) + step_y(F, a, b);
}

// Builds the offsets in q first and adds the levels last, so q must not share storage with wse_bc:
// the running sums would overwrite the levels before they are read.
void correct(const Forcing& F, std::span<const int> cells, std::span<const int> faces,
             std::span<const float> wse_bc, std::span<float> q) {
  const std::size_t n = std::min({cells.size(), faces.size(), wse_bc.size(), q.size()});
  // Besides having no reference cell, a string of one cell would make n / 2 - 1 wrap round in
  // unsigned arithmetic.
  if (n < 3) {
    std::copy_n(wse_bc.begin(), n, q.begin());
    return;
  }
  // For 5 cells m is 1, the second cell; for 10 cells it is 4, the fifth.
  const std::size_t m = n / 2 - 1;  // the reference cell n/2, from 0
  q[m] = 0.0f;
  // Both walks start at the reference and add to the neighbour just done, so their direction
  // matters. A dry pair adds 0 and passes the offset on unchanged.
  for (std::size_t j = m + 1; j < n; ++j) q[j] = q[j - 1] + correction_step(F, cells[j], cells[j - 1], faces[j]);
  for (std::size_t j = m; j-- > 0;) q[j] = q[j + 1] + correction_step(F, cells[j], cells[j + 1], faces[j]);
  for (std::size_t j = 0; j < n; ++j) q[j] = wse_bc[j] + q[j];
}

// The levels a water-level record imposes: wse_bc, or with the correction on
// (3 cells or more) the corrected levels written into wsebndc.
std::span<const float> record_levels(const Forcing& F, const BND_HEAD& r, bool corr,
                                     const Array1<float>& wsebnd, Array1<float>& wsebndc) {
  const std::size_t n = bound_cells(r).size();
  if (!corr || n < 3) return first(wsebnd, n);
  if (wsebndc.size() < n) wsebndc.assign(n, 0.0f);  // sized by the set-up; once otherwise
  correct(F, bound_cells(r), bound_faces(r), first(wsebnd, n), first(wsebndc, n));
  return first(wsebndc, n);
}

// Walks the water-level records in the order of the pressure-correction
// pass; `xshore` runs in the cross-shore kind's place.
template <class Impose, class Xshore>
void each_level_record(const Forcing& F, Impose impose, Xshore xshore) {
  // Only the four kinds that carry wsecorr go through record_levels; the others impose their
  // per-cell levels as they stand.
  BOUNDARY_DATA& b = bnd;
  for (auto& r : b.bctidal) impose(r, record_levels(F, r, r.wsecorr, r.wsebnd, r.wsebndc));
  for (auto& r : b.bcwse) impose(r, record_levels(F, r, r.wsecorr, r.wsebnd, r.wsebndc));
  for (auto& r : b.bcmultiwse) impose(r, first(r.wsebnd, bound_cells(r).size()));
  for (auto& r : b.bcmultiwsevel) impose(r, first(r.wsebnd, bound_cells(r).size()));
  xshore();
  for (auto& r : b.bcnestwse) impose(r, first(r.wsebnd, bound_cells(r).size()));
  for (auto& r : b.bcnestwsevel) impose(r, first(r.wsebnd, bound_cells(r).size()));
  for (auto& r : b.bctdbwse) impose(r, record_levels(F, r, r.wsecorr, r.wsebnd, r.wsebndc));
  for (auto& r : b.bctdbwsevel) impose(r, record_levels(F, r, r.wsecorr, r.wsebnd, r.wsebndc));
}

// No source replaces the cleared coefficient, so the ghost's correction has no influence on the
// cell's row.
void close_flux_faces() {
  for (const auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    for (std::size_t j = 0; j < cells.size(); ++j) flow.acoef(faces[j], cells[j]) = 0.0f;
  }
}

// Directions 1 and 3 face each other, as do 2 and 4.
int opposite_face(int d) { return d <= 2 ? d + 2 : d - 2; }

// Cross-shore records: the profile level imposed where the flow leaves the
// grid, weighted with the coefficient of the faces opposite the boundary face.
// The face's flux takes the correction its row holds (ppcoef, as a level
// record's, BOUND_PVFC_GHOSTS): held at the velocities of the momentum
// solve, it left the cell's level moved by water no face carried, some
// 24 m^3 a step along the two lateral strings of a wave-driven beach.
void xshore_pp_terms() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const float grav = flow_settings.GRAVITY;
  for (auto& r : bnd.bcxshore) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const std::size_t n = std::min(cells.size(), r.wsebnd.size());
    if (r.ppcoef.size() < n) r.ppcoef.assign(n, 0.0f);  // sized once: a record's cells stand
    for (std::size_t j = 0; j < n; ++j) {
      const int c = cells[j], k = faces[j], gc = ghost_of(c, k);
      // Cleared first, so a face without outflow leaves 0 and correct_row_faces skips it.
      r.ppcoef(j + 1) = 0.0f;
      if (f.flux(k, c) > 0.0f) {
        f.pp(gc) = grav * r.wsebnd(j + 1) - f.p(gc);
        float w = 0.0f;
        // With four faces the face number serves as the direction, so k = 1 takes face 3.
        // Otherwise several faces can share the opposite direction and their coefficients add up:
        // 0.4 and 0.6 give a weight of 1.0.
        if (g.ncface(c) == 4) {
          w = f.acoef(opposite_face(k), c);
        } else {
          const int od = opposite_face(g.FACE_DIR(k, c));
          for (int m = 1; m <= g.ncface(c); ++m)
            if (g.FACE_DIR(m, c) == od) w += f.acoef(m, c);
        }
        // The opposite faces keep their own coefficients in the row; w is added on top of them,
        // standing in for the boundary face's own.
        f.su(c) += w * f.pp(gc);
        f.sp(c) -= w;
        r.ppcoef(j + 1) = w;
      }
      // Outside the outflow test, so inflow faces are closed too.
      f.acoef(k, c) = 0.0f;
    }
  }
}

void xshore_wse(const Forcing& F) {
  const GRID_ARRAYS& g = grid;
  for (auto& r : bnd.bcxshore) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    const std::size_t n = cells.size();
    if (n == 0) continue;
    if (r.wsebnd.size() < n) r.wsebnd.assign(n, 0.0f);  // sized by the set-up; once otherwise
    // The profile hangs on this one computed level. The set-up turns the string so that its deeper
    // end comes first.
    r.wsebnd(1) = flow.p(cells[0]) * flow_settings.gravinv;
    if (n == 1) continue;
    const std::size_t m = std::max<std::size_t>(1, n / 2) - 1;
    // An odd direction has its normal along y, as in the set-up, where direction 1 gives an inward
    // angle of 270 degrees. The middle face decides for the whole string, unlike correction_step,
    // which looks at each face.
    const bool along_x = g.FACE_DIR(faces[m], cells[m]) % 2 == 1;
    for (std::size_t j = 1; j < n; ++j) {
      const int a = cells[j], b = cells[j - 1];
      r.wsebnd(j + 1) = r.wsebnd(j) + (along_x ? step_x(F, a, b) : step_y(F, a, b));
    }
  }
}

inline void call_terms_hook(void (*hook)()) {
  if (hook) hook();
}

}  // namespace

void BOUND_WSE_CORRECTION(std::span<const int> cells, std::span<const int> faces,
                          std::span<const float> wse_bc, std::span<float> wse_corrected) {
  correct(Forcing(), cells, faces, wse_bc, wse_corrected);
}

void BOUND_XSHORE_WSE() {
  if (bnd.bcxshore.empty()) return;
  xshore_wse(Forcing());
}

// The order matters: pump terms come after the flux faces' coefficients are cleared, and each
// cross-shore profile is computed before xshore_pp_terms reads it.
void BOUND_PP_RECORDS() {
  const Forcing F;
  close_flux_faces();
  BOUND_PUMP_PP();
  each_level_record(
      F,
      [](BND_HEAD& r, std::span<const float> lv) {
        // Sized once: a record's cells stand through the run.
        if (r.ppcoef.size() < lv.size()) r.ppcoef.assign(lv.size(), 0.0f);
        BOUND_PP_WSE(bound_cells(r), bound_faces(r), lv, first(r.ppcoef, lv.size()));
      },
      [&F] {
        if (bnd.bcxshore.empty()) return;
        xshore_wse(F);
        xshore_pp_terms();
      });
  call_terms_hook(bound_terms_hooks.STRUCT_BOUND_PP);
}

// Needs pp(gc) as the pressure-correction pass wrote it; if it had been set equal to the cell's,
// the change would vanish.
void bterms::correct_row_faces(BND_HEAD& r, bool wet_only) {
  FLOW_STATE& f = flow;
  const auto cells = bound_cells(r);
  const auto faces = bound_faces(r);
  const std::size_t n = std::min(cells.size(), r.ppcoef.size());
  for (std::size_t j = 0; j < n; ++j) {
    float& a = r.ppcoef(static_cast<int>(j) + 1);
    if (a == 0.0f) continue;
    const int c = cells[j], k = faces[j], gc = ghost_of(c, k);
    if (!wet_only || f.iwet(c) != 0) {
      // Outflow is positive, so a ghost correction above the cell's reduces it: flux 3, a = 0.5,
      // corrections 0.2 and 0.1 give 3 - 0.05 = 2.95.
      const float q = f.flux(k, c) - a * (f.pp(gc) - f.pp(c));
      f.flux(k, c) = q;
      // The same face seen from the ghost carries the opposite sign; both entries must change
      // together.
      f.flux(grid.FACE_BACK(k, c), gc) = -q;
    }
    // Cleared for skipped dry cells as well, so a second call cannot apply the coefficient again.
    a = 0.0f;
  }
}

// Dry cells are corrected too, since wet_only is false. Cross-shore records also hold ppcoef but
// are not walked here.
void BOUND_PVFC_LEVEL_FACES() {
  auto correct_faces = [](BND_HEAD& r) { bterms::correct_row_faces(r, false); };
  BOUNDARY_DATA& b = bnd;
  for (auto& r : b.bctidal) correct_faces(r);
  for (auto& r : b.bcwse) correct_faces(r);
  for (auto& r : b.bcmultiwse) correct_faces(r);
  for (auto& r : b.bcmultiwsevel) correct_faces(r);
  for (auto& r : b.bcnestwse) correct_faces(r);
  for (auto& r : b.bcnestwsevel) correct_faces(r);
  for (auto& r : b.bctdbwse) correct_faces(r);
  for (auto& r : b.bctdbwsevel) correct_faces(r);
}

// ---- alternative passes -----------------------------------------------------------
void BOUND_P_WSE(std::span<const int> cells, std::span<const int> faces,
                 std::span<const float> level) {
  FLOW_STATE& f = flow;
  const float g = flow_settings.GRAVITY;
  const std::size_t n = std::min({cells.size(), faces.size(), level.size()});
  for (std::size_t j = 0; j < n; ++j) {
    const int c = cells[j], k = faces[j], gc = ghost_of(c, k);
    const float a = f.acoef(k, c);
    f.p(gc) = g * level[j];
    f.h(gc) = level[j] - grid.zb(gc);
    // The unknown is the pressure itself, so the source takes the full g times level rather than a
    // difference from p(gc). The coefficient is not kept for a later flux correction.
    f.su(c) += g * level[j] * a;
    f.sp(c) -= a;
    f.acoef(k, c) = 0.0f;
  }
}

void BOUND_GHOST_WSE(std::span<const int> cells, std::span<const int> faces,
                     std::span<const float> level) {
  FLOW_STATE& f = flow;
  const float g = flow_settings.GRAVITY;
  const std::size_t n = std::min({cells.size(), faces.size(), level.size()});
  for (std::size_t j = 0; j < n; ++j) {
    const int c = cells[j], k = faces[j], gc = ghost_of(c, k);
    f.eta(gc) = level[j];
    f.p(gc) = g * level[j];
    f.h(gc) = level[j] - grid.zb(gc);
    // The velocity comes from the face and is laid along its normal, so the ghost keeps no
    // component along the boundary.
    const float un = face_normal_velocity(c, k);
    f.u(gc) = grid.fnx(k, c) * un;
    f.v(gc) = grid.fny(k, c) * un;
  }
}

// Pump and structure terms are not part of this pass, and the empty second callback leaves
// cross-shore records out.
void BOUND_PP_PRESSURE() {
  const Forcing F;
  close_flux_faces();
  each_level_record(
      F, [](const BND_HEAD& r, std::span<const float> lv) { BOUND_P_WSE(bound_cells(r), bound_faces(r), lv); },
      [] {});
}

void BOUND_GHOST_LEVELS() {
  const Forcing F;
  FLOW_STATE& f = flow;
  for (const auto& r : bnd.bcflux) {
    const auto cells = bound_cells(r);
    const auto faces = bound_faces(r);
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const int c = cells[j], gc = ghost_of(c, faces[j]);
      // The depth is copied, not the level: with a cell depth of 2 m and a ghost bed at -1.5 m the
      // ghost level is 0.5 m, whatever the cell's own level is.
      f.h(gc) = f.h(c);
      f.eta(gc) = f.h(c) + grid.zb(gc);
    }
  }
  each_level_record(
      F, [](const BND_HEAD& r, std::span<const float> lv) { BOUND_GHOST_WSE(bound_cells(r), bound_faces(r), lv); },
      [] {});
}

}  // namespace vrx
