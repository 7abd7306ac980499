// Structure discharges from the current water levels: the orifice law of
// open METH 1 tide-gate cells, the weir law with a smooth submergence factor
// of METH 1 weir cells, and the barrel flow of culverts in three regimes
// (outlet submerged, inlet submerged with a free outlet, part full), each
// with its derivatives with respect to the levels that drive it.
#include <algorithm>
#include <cmath>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

namespace {

constexpr float kEps = 1e-15f;
// Square root of the head (1e-4 m) below which a discharge Qc sqrt(head)
// turns linear in the head. At equal levels the derivative 0.5 Qc / sqrt(head)
// of the square-root law is unbounded (it would freeze the neighbours'
// levels in the pressure correction), and with any bounded derivative the
// outer iterations swing across zero head without settling: two basins
// levelling out through a culvert ran on at a sixteenth of their time step.
// Below 0.1 mm of head the linear law passes at most 1 % of Qc.
constexpr float kHeadRootMin = 0.01f;

// Qc sqrt(head) and its derivative by the head, linear below kHeadRootMin^2.
struct RootLaw {
  float q, dq;
};
RootLaw root_law(float Qc, float head) {
  if (head >= kHeadRootMin * kHeadRootMin) {
    const float s = std::sqrt(head);
    return {Qc * s, 0.5f * Qc / s};
  }
  return {Qc * head / kHeadRootMin, Qc / kHeadRootMin};
}

// Levels on the two sides of a structure cell, the direction of the flow
// and whether both sides are wet.
struct Sides {
  float up = 0, down = 0, delta = 0, sigma = 1;
  bool forward = true;
  float wet = 1;
};

Sides side_levels(int c, int face, int back) {
  const GRID_ARRAYS& g = grid;
  const float ginv = flow_settings.gravinv;
  int na = 0, nb = 0;
  float Sa = 0, Sb = 0;
  Sides s;
  for (int k = 1; k <= g.ncface(c); ++k) {
    const int m = g.cell2cell(k, c), dir = g.FACE_DIR(k, c);
    if (dir == back) {
      ++na;
      Sa += flow.p(m) * ginv;
      if (flow.iwet(m) == 0) s.wet = 0;
    } else if (dir == face) {
      ++nb;
      Sb += flow.p(m) * ginv;
      if (flow.iwet(m) == 0) s.wet = 0;
    }
  }
  if (na == 0 || nb == 0) {  // no neighbour on one side: nothing passes
    s.wet = 0;
    return s;
  }
  const float ea = Sa / static_cast<float>(na), eb = Sb / static_cast<float>(nb);
  s.forward = ea >= eb;
  s.up = s.forward ? ea : eb;
  s.down = s.forward ? eb : ea;
  s.sigma = s.forward ? 1.0f : -1.0f;
  s.delta = s.up - s.down;
  return s;
}

void gate_flux() {
  STRUCTURE_SET& st = structures;
  const float g = flow_settings.GRAVITY;
  const float sqrt2g = std::sqrt(g + g);
  for (int i = 1; i <= st.NUMBER_TIDE_GATE; ++i) {
    if (st.tg_meth(i) != 1) continue;
    for (int j = first_of(st.TIDE_GATE_CELL_END, i); j <= last_of(st.TIDE_GATE_CELL_END, i); ++j) {
      if (st.TIDE_GATE_CELL_OPEN(j) != 1) {
        st.TIDE_GATE_CELL_FLUX(j) = st.TIDE_GATE_CELL_DFLUX_UP(j) = st.TIDE_GATE_CELL_DFLUX_DOWN(j) = 0.0f;
        continue;
      }
      const int c = st.tg_cells(j);
      const Sides s = side_levels(c, st.TIDE_GATE_FACE(i), st.TIDE_GATE_FACE_BACK(i));
      const float H = st.OPEN_HEIGHT(i);
      const float d = std::max(0.0f, s.up - grid.zb(c));
      const float e = std::max(kEps, s.up - st.BOTTOM_ELEVATION(i));
      const float C = s.forward ? st.tg_flow_coef_fwd(i) : st.tg_flow_coef_back(i);
      const float Qc = std::min(1.0f, d / H) * C * std::min(1.0f, d / e) * sqrt2g * H *
                       st.tg_distribution_coefficient(j) * s.wet;
      const RootLaw law = root_law(Qc, s.delta);
      const float D = law.dq;
      st.TIDE_GATE_CELL_FLUX(j) = s.sigma * law.q;
      st.TIDE_GATE_CELL_DFLUX_UP(j) = s.sigma * D;
      st.TIDE_GATE_CELL_DFLUX_DOWN(j) = -s.sigma * D;
    }
  }
}

void weir_flux() {
  STRUCTURE_SET& st = structures;
  const float sqrtg = flow_settings.gravsqrt;
  for (int i = 1; i <= st.NUMBER_WEIRS; ++i) {
    if (st.weir_meth(i) != 1) continue;
    for (int j = first_of(st.WEIR_CELL_END, i); j <= last_of(st.WEIR_CELL_END, i); ++j) {
      const int c = st.weir_cells(j);
      const Sides s = side_levels(c, st.WEIR_FACE(i), st.WEIR_FACE_BACK(i));
      // The bed of a weir cell is its crest.
      const float H = std::max(0.0f, s.up - grid.zb(c));
      const float E = std::exp(-8.5f * s.delta / (H + kEps));
      const float C = s.forward ? st.weir_flow_coef_fwd(i) : st.weir_flow_coef_back(i);
      const float K = C * sqrtg * st.weir_distribution_coefficient(j) * s.wet * std::sqrt(H);
      st.WEIR_CELL_FLUX(j) = s.sigma * (1.0f - E) * H * K;
      st.WEIR_CELL_DFLUX_DOWN(j) = -s.sigma * 8.5f * E * H * K / (H + kEps);
      st.WEIR_CELL_DFLUX_UP(j) =
          s.sigma * (1.5f * (1.0f - E) * K + 8.5f * E * (H + kEps - s.delta) * H * K / ((H + kEps) * (H + kEps)));
    }
  }
}

// Flow section of a barrel at depth y: area, wetted perimeter, top width
// and the derivative of the top width.
struct Section {
  float A = 0, P = 0, T = 0, dT = 0;
};

Section section(int type, float y, float r, float W) {
  constexpr float pi = 3.1415927f;
  Section s;
  if (type == 2) {
    s.A = y * W;
    s.P = W + 2.0f * y;
    s.T = W;
    return s;
  }
  y = std::min(std::max(y, 0.0f), 2.0f * r);
  float theta, c;
  if (y <= r) {
    theta = std::acos((r - y) / r);
    c = std::sqrt(std::max(0.0f, r * r - (r - y) * (r - y)));
    s.A = r * r * theta - (r - y) * c;
    s.dT = 2.0f * (r - y) / (c + kEps);
  } else {
    theta = pi - std::acos((y - r) / r);
    c = std::sqrt(std::max(0.0f, r * r - (y - r) * (y - r)));
    s.A = r * r * theta + (y - r) * c;
    s.dT = -2.0f * (y - r) / (c + kEps);
  }
  s.P = 2.0f * r * theta;
  s.T = 2.0f * c + kEps;
  return s;
}

void culvert_zero(STRUCTURE_SET& st, int i) {
  st.CULVERT_FLUX(i) = st.CULVERT_DFLUX_BAY(i) = st.CULVERT_DFLUX_SEA(i) = st.CULVERT_VELOCITY(i) = 0.0f;
}

void culvert_flux() {
  STRUCTURE_SET& st = structures;
  const float g = flow_settings.GRAVITY, ginv = flow_settings.gravinv;
  constexpr float pi = 3.1415927f;
  for (int i = 1; i <= st.NUMBER_CULVERTS; ++i) {
    const int b = st.culv_cell_bay(i), sc = st.culv_cell_sea(i);
    const float eb = flow.p(b) * ginv, es = flow.p(sc) * ginv;
    float Qn = 0, dbay = 0, dsea = 0;
    if (eb > es + kEps || es > eb + kEps) {
      const bool fwd = eb > es + kEps;
      const float sigma = fwd ? 1.0f : -1.0f;
      if (!fwd && st.FLAP_GATE(i) == 1) {
        culvert_zero(st, i);
        continue;
      }
      const float eu = fwd ? eb : es, ed = fwd ? es : eb;
      if (eu <= std::max(st.INVERT_ELEVATION_BAY(i), st.INVERT_ELEVATION_SEA(i)) + flow_settings.MIN_DEPTH) {
        culvert_zero(st, i);
        continue;
      }
      const float Zu = fwd ? st.INVERT_ELEVATION_BAY(i) : st.INVERT_ELEVATION_SEA(i);
      const float Zd = fwd ? st.INVERT_ELEVATION_SEA(i) : st.INVERT_ELEVATION_BAY(i);
      const float Ken = fwd ? st.ENTRY_HEAD_LOSS_BAY(i) : st.ENTRY_HEAD_LOSS_SEA(i);
      const float Kex = fwd ? st.EXIT_HEAD_LOSS_SEA(i) : st.EXIT_HEAD_LOSS_BAY(i);
      const float h = st.HEIGHT(i), L = st.LENGTH(i), f = st.DARCY_FRICTION_FACTOR(i);
      const float n = st.MANNINGS_COEFFICIENT(i), r = st.RADIUS(i), W = st.WIDTH(i);
      const int type = st.culv_type(i);
      const float Af = type == 1 ? pi * r * r : W * h;
      const float Rf = type == 1 ? 0.5f * r : 0.5f * Af / (h + W);
      float Q, dQu, dQd, area;
      if (ed > Zd + h) {  // outlet submerged: full flow
        const float K = Ken + Kex + 0.25f * f * L / Rf;
        const RootLaw law = root_law(Af * std::sqrt(2.0f * g / K), eu - ed);
        Q = law.q;
        dQu = law.dq;
        dQd = -dQu;
        area = Af;
      } else if (eu > Zu + 1.5f * h && eu > Zd + h) {  // inlet submerged, outlet free
        const float K = Ken + 1.0f + 0.25f * f * L / Rf;
        const float Qc = Af * std::sqrt(2.0f * g / K);
        const float s = std::sqrt(eu - Zd - h);  // head over the outlet's crown
        Q = s * Qc;
        dQu = 0.5f * Qc / std::max(s, kHeadRootMin);
        dQd = 0.0f;
        area = Af;
      } else {  // part full
        const float y = std::max(0.6666f * (eu - Zu), ed - Zd);
        const Section sec = section(type, y, r, W);
        const float R = sec.A / (sec.P + kEps);
        const float Qcr = sec.A * std::sqrt(g * sec.A / sec.T);
        const float K = Ken + Kex + 2.0f * g * n * n * L / std::pow(R, 1.3333f);
        const RootLaw law = root_law(sec.A * std::sqrt(2.0f * g / K), eu - ed);
        const float Qe = law.q;
        if (ed <= Zd || Qe > Qcr) {  // critical flow controls
          Q = Qcr;
          dQu = 0.5f * std::sqrt(g * sec.A / (sec.T * sec.T * sec.T)) *
                (3.0f * sec.T * sec.T - sec.A * sec.dT);
          dQd = 0.0f;
        } else {
          Q = Qe;
          dQu = law.dq;
          dQd = -dQu;
        }
        area = sec.A;
      }
      Qn = sigma * Q;
      dbay = fwd ? dQu : -dQd;
      dsea = fwd ? dQd : -dQu;
      st.CULVERT_VELOCITY(i) = Qn / (area + kEps);
    } else {
      st.CULVERT_VELOCITY(i) = 0.0f;
    }
    // Both ends wet; the discharge moves halfway towards the new value.
    const float w = static_cast<float>(flow.iwet(b) * flow.iwet(sc));
    st.CULVERT_FLUX(i) = 0.5f * (st.CULVERT_FLUX(i) + Qn) * w;
    st.CULVERT_DFLUX_BAY(i) = w * dbay;
    st.CULVERT_DFLUX_SEA(i) = w * dsea;
  }
}

// Copies every culvert's discharge, its derivatives and its barrel velocity
// from one set of arrays to the other.
void culvert_state_copy(bool keep) {
  STRUCTURE_SET& st = structures;
  Array1<float>* now[] = {&st.CULVERT_FLUX, &st.CULVERT_DFLUX_BAY, &st.CULVERT_DFLUX_SEA, &st.CULVERT_VELOCITY};
  Array1<float>* start[] = {&st.CULVERT_FLUX1, &st.CULVERT_DFLUX_BAY1, &st.CULVERT_DFLUX_SEA1,
                            &st.CULVERT_VELOCITY1};
  for (int a = 0; a < 4; ++a) {
    Array1<float>& from = keep ? *now[a] : *start[a];
    Array1<float>& to = keep ? *start[a] : *now[a];
    const std::size_t n = std::min(from.size(), to.size());
    for (std::size_t i = 1; i <= n; ++i) to(i) = from(i);
  }
}
}  // namespace

void STRUCT_STEP_KEEP() {
  if (structures.NUMBER_CULVERTS > 0) culvert_state_copy(true);
}

void STRUCT_STEP_RESTORE() {
  if (structures.NUMBER_CULVERTS > 0) culvert_state_copy(false);
}

void STRUCT_FLUX() {
  const STRUCTURE_SET& st = structures;
  if (st.NUMBER_TIDE_GATE > 0) gate_flux();
  if (st.NUMBER_WEIRS > 0) weir_flux();
  if (st.NUMBER_CULVERTS > 0) culvert_flux();
}

}  // namespace vrx
