// The structures in the flow equations: gates opened and closed by their
// schedules and the wet flags of gate and weir cells (wetting and drying),
// the jets, resistances, culvert outflows and mound drag of the momentum
// equations, the discharges and the mounds' solid storage in the pressure
// correction and the mounds' face viscosity. The cells beside a structure
// keep the velocity of their own momentum equation: it is the velocity of
// the flow through them, and it is the old velocity of the next step.
#include <cmath>
#include <string>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

namespace {

// Mean level of the neighbours across faces of direction dir; false when
// the cell has no such face.
bool side_mean(int c, int dir, float& mean) {
  const GRID_ARRAYS& g = grid;
  float s = 0;
  int n = 0;
  for (int k = 1; k <= g.ncface(c); ++k)
    if (g.FACE_DIR(k, c) == dir) {
      s += flow.p(g.cell2cell(k, c)) * flow_settings.gravinv;
      ++n;
    }
  if (n == 0) return false;
  mean = s / static_cast<float>(n);
  return true;
}

// Speed of the flow through cell c from its face discharges: the volume
// flux moment sum F_k r_k over the cell's water volume, which is exactly the
// velocity of a uniform flow. Next to a sudden drag the cell velocity of the
// momentum equation, driven by the centred level gradient, lags the flow the
// faces carry; the drag law is stated for the flow through the rock.
float through_speed(int c) {
  const GRID_ARRAYS& g = grid;
  float sx = 0.0f, sy = 0.0f;
  for (int k = 1; k <= g.ncface(c); ++k) {
    sx += flow.flux(k, c) * g.rx(k, c);
    sy += flow.flux(k, c) * g.ry(k, c);
  }
  return std::sqrt(sx * sx + sy * sy) / (struct_depth(c) * g.areap(c));
}

bool gate_open_now(int g) {
  const STRUCTURE_SET& s = structures;
  const int e = s.CONTROL_ELEMENT_END[g - 1];
  switch (s.OPERATION_TYPE(g)) {
    case 1: {  // regular: the pattern repeats before the start time too
      const float t = flow_clock.TIME_HOURS;
      const float start = s.SCHEDULE_VALUES(e + 1), P = s.SCHEDULE_VALUES(e + 2), D = s.SCHEDULE_VALUES(e + 3);
      const float x = (t - start) / P;
      return (x - std::floor(x)) * P <= D;
    }
    case 2: {  // designated openings
      const float t = flow_clock.TIME_SEC / 3600.0f;
      const int pairs = (s.CONTROL_ELEMENT_END[g] - e) / 2;
      for (int k = 1; k <= pairs; ++k) {
        const float a = s.SCHEDULE_VALUES(e + 2 * k - 1), d = s.SCHEDULE_VALUES(e + 2 * k);
        if (a <= t && t <= a + d) return true;
      }
      return false;
    }
    case 3: {  // ebb: open while the back side stands higher
      float sb = 0, sf = 0;
      int nb = 0, nf = 0;
      for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j) {
        const int c = s.tg_cells(j);
        for (int k = 1; k <= grid.ncface(c); ++k) {
          const int dir = grid.FACE_DIR(k, c);
          const float lev = flow.p(grid.cell2cell(k, c)) * flow_settings.gravinv;
          if (dir == s.TIDE_GATE_FACE_BACK(g)) {
            sb += lev;
            ++nb;
          } else if (dir == s.TIDE_GATE_FACE(g)) {
            sf += lev;
            ++nf;
          }
        }
      }
      return nb > 0 && nf > 0 && sb / static_cast<float>(nb) > sf / static_cast<float>(nf);
    }
    case 4: return true;
    default: return false;
  }
}

// A METH 2 structure cell is wet when a wet neighbour stands above its bed
// by more than the minimum depth.
void wet_by_neighbours(int c) {
  const float ginv = flow_settings.gravinv, zmin = grid.zb(c) + flow_settings.MIN_DEPTH;
  for (int k = 1; k <= grid.ncface(c); ++k) {
    const int nb = grid.cell2cell(k, c);
    if (flow.iwet(nb) == 1 && flow.p(nb) * ginv > zmin) flow.iwet(c) = 1;
  }
}

// Visits every cell of the gates and weirs of METH `meth` that take part
// (open gate cells; every weir cell): fn(cell, position, face, back,
// q, D_up, D_down).
template <class Fn>
void each_structure_cell(int meth, Fn fn) {
  const STRUCTURE_SET& s = structures;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g) {
    if (s.tg_meth(g) != meth) continue;
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      if (s.TIDE_GATE_CELL_OPEN(j) == 1)
        fn(s.tg_cells(j), s.TIDE_GATE_FACE(g), s.TIDE_GATE_FACE_BACK(g), s.TIDE_GATE_CELL_FLUX(j),
           s.TIDE_GATE_CELL_DFLUX_UP(j), s.TIDE_GATE_CELL_DFLUX_DOWN(j),
           s.tg_distribution_coefficient(j), s.tg_flow_coef_fwd(g), s.tg_flow_coef_back(g));
  }
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w) {
    if (s.weir_meth(w) != meth) continue;
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j)
      fn(s.weir_cells(j), s.WEIR_FACE(w), s.WEIR_FACE_BACK(w), s.WEIR_CELL_FLUX(j), s.WEIR_CELL_DFLUX_UP(j),
         s.WEIR_CELL_DFLUX_DOWN(j), s.weir_distribution_coefficient(j), s.weir_flow_coef_fwd(w),
         s.weir_flow_coef_back(w));
  }
}

}  // namespace

void STRUCT_WETDRY() {
  STRUCTURE_SET& s = structures;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g) {
    const int open = gate_open_now(g) ? 1 : 0;
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      s.TIDE_GATE_CELL_OPEN(j) = open;
  }
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g)
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j) {
      const int c = s.tg_cells(j);
      flow.iwet(c) = 0;
      if (s.TIDE_GATE_CELL_OPEN(j) != 0 && s.tg_meth(g) == 2) wet_by_neighbours(c);
    }
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w)
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j) {
      const int c = s.weir_cells(j);
      flow.iwet(c) = 0;
      if (s.weir_meth(w) == 2) wet_by_neighbours(c);
    }
}

void STRUCT_COPY_VALUES(const Array1<int>& src, Array1<int>& dst) {
  const STRUCTURE_SET& s = structures;
  const auto copy_cell = [&](int c) {
    dst(c) = src(c);
    for (int k = 1; k <= grid.ncface(c); ++k) {
      const int nb = grid.cell2cell(k, c);
      if (src(nb) == 1) dst(nb) = 1;
    }
  };
  for (int j = 1; j <= (s.NUMBER_TIDE_GATE > 0 ? s.TIDE_GATE_CELL_END[s.NUMBER_TIDE_GATE] : 0); ++j)
    copy_cell(s.tg_cells(j));
  for (int j = 1; j <= (s.NUMBER_WEIRS > 0 ? s.WEIR_CELL_END[s.NUMBER_WEIRS] : 0); ++j) copy_cell(s.weir_cells(j));
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    dst(s.culv_cell_bay(k)) = src(s.culv_cell_bay(k));
    dst(s.culv_cell_sea(k)) = src(s.culv_cell_sea(k));
  }
}

void STRUCT_BOUND_UV() {
  const STRUCTURE_SET& s = structures;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& gr = grid;
  const float g = flow_settings.GRAVITY;
  // METH 1: every neighbour is cut off from the structure cell; the one the
  // water leaves into takes the jet's momentum.
  each_structure_cell(1, [&](int c, int F, int B, float q, float, float, float, float, float) {
    const float d_back = std::max(0.0f, -q), d_face = std::max(0.0f, q);
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c), kb = gr.FACE_BACK(k, c);
      const float d = dir == B ? d_back : dir == F ? d_face : 0.0f;
      const float ds = gr.ds(k, c);
      const float jet = face_sign(dir) * ds * d * d / struct_depth(nb);
      if (is_x_face(dir)) {
        f.su(nb) += jet;
        f.spu(nb) -= ds * std::fabs(q);
        f.spv(nb) -= f.acoef(kb, nb);
      } else {
        f.sv(nb) += jet;
        f.spv(nb) -= ds * std::fabs(q);
        f.spu(nb) -= f.acoef(kb, nb);
      }
      f.acoef(kb, nb) = 0.0f;
    }
  });
  // METH 2: a Manning-like resistance with the structure's roughness in the
  // cell and its neighbours across the structure faces.
  each_structure_cell(2, [&](int c, int F, int B, float, float, float, float dist, float cf, float cb) {
    float zb_ = 0, zf = 0;
    const bool hb = side_mean(c, B, zb_), hf = side_mean(c, F, zf);
    const float coef = (hb && hf && zb_ >= zf) ? cf : cb;
    const float n = dist * coef;
    const auto resist = [&](int x) {
      const float R = f.uv(x) * gr.areap(x) * static_cast<float>(f.iwet(x)) * g * n * n /
                      std::pow(struct_depth(x), 0.33333f);
      f.spu(x) -= R;
      f.spv(x) -= R;
    };
    resist(c);
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c);
      if (dir == F || dir == B) resist(gr.cell2cell(k, c));
    }
  });
  // Culverts: the jet leaving the barrel at its outflow end.
  constexpr float pi = 3.1415927f;
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    const float Q = s.CULVERT_FLUX(k);
    const int e = Q < 0.0f ? s.culv_cell_bay(k) : s.culv_cell_sea(k);
    const float a = Q < 0.0f ? s.OUTFLOW_ANGLE_BAY(k) : s.OUTFLOW_ANGLE_SEA(k);
    if (std::fabs(a - pi) > pi) continue;
    const float M = std::fabs(s.CULVERT_VELOCITY(k) * Q);
    f.su(e) += std::cos(a) * M;
    f.sv(e) += std::sin(a) * M;
    f.spu(e) -= std::fabs(Q);
    f.spv(e) -= std::fabs(Q);
  }
  // Rubble mounds: bare time terms, the pressure gradient, Forchheimer drag
  // in the cell and half of it in neighbours outside every mound.
  if (s.NUMBER_RUBBLE_MOUNDS == 0) return;
  const FLOW_CLOCK& ck = flow_clock;
  const float dt = ck.HYDRO_TIMESTEP;
  const bool three = ck.TIME_ORDER == 2 && f.u2.size() == f.u1.size() && !f.u2.empty();
  const int ncells = grid_sizes.NCELLS;
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m) {
    const float a = s.FORCHHEIMER_A(m), b = s.FORCHHEIMER_B(m);
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j) {
      const int c = s.RUBBLE_MOUND_CELLS(j);
      const float A = gr.areap(c);
      if (!three) {
        const float W = f.h1(c) * A / dt;
        f.sp0uv(c) = -W;
        f.su0u(c) = W * f.u1(c);
        f.su0v(c) = W * f.v1(c);
      } else {
        const float W1 = ck.TIME_COEF_OLD * f.h1(c) * A / dt, W2 = ck.TIME_COEF_OLDER * f.h2(c) * A / dt;
        f.sp0uv(c) = W2 - W1;
        f.su0u(c) = W1 * f.u1(c) - W2 * f.u2(c);
        f.su0v(c) = W1 * f.v1(c) - W2 * f.v2(c);
      }
      f.su(c) = f.su0u(c) - f.dpx(c) * f.h(c) * A;
      f.sv(c) = f.su0v(c) - f.dpy(c) * f.h(c) * A;
      const float K = (a + b * through_speed(c)) * g * f.h(c) * A * static_cast<float>(f.iwet(c));
      f.spu(c) -= K;
      f.spv(c) -= K;
      f.sp(c) -= K;
      for (int k = 1; k <= gr.ncface(c); ++k) {
        const int nb = gr.cell2cell(k, c);
        if (nb > ncells || s.mound_of_cell(nb) != 0) continue;
        const float Kn = (a + b * through_speed(nb)) * 0.5f * g * f.h(nb) * gr.areap(nb) * static_cast<float>(f.iwet(nb));
        f.spu(nb) -= Kn;
        f.spv(nb) -= Kn;
        f.sp(nb) -= Kn;
      }
    }
  }
}

void STRUCT_BOUND_PP() {
  const STRUCTURE_SET& s = structures;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& gr = grid;
  const float ginv = flow_settings.gravinv;
  // METH 1 gates and weirs: the neighbours across B lose q ds, those across F
  // gain it. The discharge follows the levels of both sides, and the
  // correction of one side changes what the other receives: the part of the
  // derivative the two sides share (the smaller of the two) couples them
  // through the structure cell, which joins the correction as a node without
  // storage, a conductance of twice that part to each side (the two in
  // series pass the discharge's derivative). Coupled only through the outer
  // iterations, a side whose reach is free to rise would take a fraction of
  // its change per iteration and the steps would run to the iteration
  // limit. What is left of each side's own derivative (a free weir's
  // upstream level) goes to that side's diagonal.
  each_structure_cell(1, [&](int c, int F, int B, float q, float Du, float Dd, float, float, float) {
    const bool fwd = q >= 0.0f;
    const float aB = std::fabs(fwd ? Du : Dd), aF = std::fabs(fwd ? Dd : Du);
    const float shared = std::min(aB, aF);
    float link = 0.0f;
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c);
      if (dir != B && dir != F) continue;
      const float ds = gr.ds(k, c);
      const float a = 2.0f * shared * ds * ginv;
      f.acoef(k, c) = a;
      f.acoef(gr.FACE_BACK(k, c), nb) = a;
      link += a;
      if (dir == B) {
        f.su(nb) -= q * ds;
        f.sp(nb) -= (aB - shared) * ds * ginv;
      } else {
        f.su(nb) += q * ds;
        f.sp(nb) -= (aF - shared) * ds * ginv;
      }
    }
    // The structure cell holds no water of its own; a trace of storage keeps
    // its row regular when nothing passes.
    f.su(c) = 0.0f;
    f.sp(c) = -1.0e-6f * link - 1.0e-12f;
  });
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    const int i = s.culv_cell_bay(k), j = s.culv_cell_sea(k);
    const float Q = s.CULVERT_FLUX(k), Db = s.CULVERT_DFLUX_BAY(k) * ginv, Ds = s.CULVERT_DFLUX_SEA(k) * ginv;
    f.su(i) -= Q;
    f.su(j) += Q;
    f.sp(i) -= Db;
    f.sp(j) += Ds;
    f.su(i) -= Ds * f.pp(j);
    f.su(j) += Db * f.pp(i);
  }
  if (s.NUMBER_RUBBLE_MOUNDS == 0) return;
  // Faces of drag cells: the face velocity is interpolated from the two
  // cells' momentum equations as a whole, the face's diagonal (drag included)
  // being the mean of the cells' diagonals and its pseudo-velocity the
  // diagonal-weighted mean of theirs, in place of the plain means of the
  // inverse diagonals and of the pseudo-velocities. Next to a sudden drag the
  // plain means hold the face almost free of the drag, so a mound's ends
  // would pass their flow on a fraction of the level drop the drag needs.
  // The face discharge, its correction coefficient and the cells' continuity
  // residuals follow. (Diagonals per unit area: the cells' dcoef inverted.)
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  for (std::size_t m = 0; m + 1 < s.mound_drag_faces.size(); m += 2) {
    const int c = s.mound_drag_faces[m], k = s.mound_drag_faces[m + 1];
    const int J = gr.cell2cell(k, c);
    if (f.iwet(c) * f.iwet(J) == 0) continue;
    const float w = fw(k, c), dc = f.dcoef(c), dJ = f.dcoef(J);
    const float Dold = w * dJ + (1.0f - w) * dc;
    const float den = w * dc + (1.0f - w) * dJ;
    if (!(Dold > 0.0f) || !(den > 0.0f)) continue;
    const float Dnew = dc * dJ / den;
    const float hk = f.hk(k, c), fx = gr.fnx(k, c), fy = gr.fny(k, c);
    const float qc = f.uhat(c) * fx + f.vhat(c) * fy, qJ = f.uhat(J) * fx + f.vhat(J) * fy;
    const float Uold = w * qJ + (1.0f - w) * qc;
    const float Unew = (w * qJ * dc + (1.0f - w) * qc * dJ) / den;
    const float dF = gr.ds(k, c) * hk * ((Unew - Uold) - hk * (Dnew - Dold) * (f.p(J) - f.p(c)) / gr.dn(k, c));
    const int kb = gr.FACE_BACK(k, c);
    f.flux(k, c) += dF;
    f.flux(kb, J) -= dF;
    f.su(c) -= dF;
    f.su(J) += dF;
    f.acoef(k, c) *= Dnew / Dold;
    f.acoef(kb, J) = f.acoef(k, c);
  }
  const FLOW_CLOCK& ck = flow_clock;
  const bool three = ck.TIME_ORDER == 2 && f.p2.size() == f.p1.size() && !f.p2.empty();
  const float base = 1.0f / (ck.HYDRO_TIMESTEP * flow_settings.GRAVITY);
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m) {
    const float solid = 1.0f - s.STRUCTURE_POROSITY(m);
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j) {
      const int c = s.RUBBLE_MOUND_CELLS(j);
      const float fc = static_cast<float>(f.iwet(c)) * gr.areap(c) * base * solid;
      f.sp(c) += fc;
      if (!three) f.su(c) += (f.p(c) - f.p1(c)) * fc;
      else
        f.su(c) += (ck.TIME_COEF_NEW * f.p(c) - ck.TIME_COEF_OLD * f.p1(c) + ck.TIME_COEF_OLDER * f.p2(c)) * fc;
    }
  }
}

std::string STRUCT_CELL_OWNER(int cell) {
  const STRUCTURE_SET& s = structures;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g)
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      if (s.tg_cells(j) == cell) return "tide gate " + std::to_string(g);
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w)
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j)
      if (s.weir_cells(j) == cell) return "weir " + std::to_string(w);
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    if (s.culv_cell_bay(k) == cell) return "culvert " + std::to_string(k) + " (bay end)";
    if (s.culv_cell_sea(k) == cell) return "culvert " + std::to_string(k) + " (sea end)";
  }
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m)
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j)
      if (s.RUBBLE_MOUND_CELLS(j) == cell) return "rubble mound " + std::to_string(m);
  return "";
}

double STRUCT_SOLID_STORAGE() {
  const STRUCTURE_SET& s = structures;
  const FLOW_STATE& f = flow;
  const FLOW_CLOCK& ck = flow_clock;
  const bool three = ck.TIME_ORDER == 2 && f.p2.size() == f.p1.size() && !f.p2.empty();
  const double gi = 1.0 / static_cast<double>(flow_settings.GRAVITY);
  double held = 0.0;
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m) {
    const double solid = 1.0 - s.STRUCTURE_POROSITY(m);
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j) {
      const int c = s.RUBBLE_MOUND_CELLS(j);
      if (f.iwet(c) != 1) continue;
      const double dp = three ? ck.TIME_COEF_NEW * f.p(c) - ck.TIME_COEF_OLD * f.p1(c) + ck.TIME_COEF_OLDER * f.p2(c)
                              : static_cast<double>(f.p(c)) - f.p1(c);
      held += solid * grid.areap(c) * gi * dp;
    }
  }
  return held;
}

void STRUCT_EDDYVIS() {
  const STRUCTURE_SET& s = structures;
  const GRID_ARRAYS& gr = grid;
  for (int j = 1; j <= (s.NUMBER_RUBBLE_MOUNDS > 0 ? s.RUBBLE_MOUND_CELL_END[s.NUMBER_RUBBLE_MOUNDS] : 0); ++j) {
    const int c = s.RUBBLE_MOUND_CELLS(j);
    for (int k = 1; k <= gr.ncface(c); ++k) {
      flow.visk(k, c) = 0.0f;
      flow.visk(gr.FACE_BACK(k, c), gr.cell2cell(k, c)) = 0.0f;
    }
  }
}

}  // namespace vrx
