// Sediment and salt carried through the structures, the bed held at gates
// and weirs and spread over the pores of mounds, and the gate sills as hard
// bottom. The transport equations are in advective form (a uniform field is
// an exact solution), so water leaving a cell through a structure at the
// cell's own concentration changes nothing there: the upstream cell takes no
// sink term, and keeps, as an explicit source, the sediment the structure
// holds back (the part 1 - r of the load that does not pass). The
// downstream cell receives the load that passes and takes the through-flow
// implicitly. Salt passes a gate or weir through the structure cell, a node
// of the salinity solve that stores nothing: the upstream cells' new
// salinity is what the downstream cells receive; through a culvert, whose
// ends share no face, the downstream end takes the upstream end's latest
// salinity before every solve of the step. The water is, at every
// structure, what each side's continuity moved.
#include <cmath>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

namespace {

// Visits every open METH 1 gate cell and every METH 1 weir cell:
// fn(cell, F, B, q).
template <class Fn>
void each_meth1_cell(Fn fn) {
  const STRUCTURE_SET& s = structures;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g) {
    if (s.tg_meth(g) != 1) continue;
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j)
      if (s.TIDE_GATE_CELL_OPEN(j) == 1)
        fn(s.tg_cells(j), s.TIDE_GATE_FACE(g), s.TIDE_GATE_FACE_BACK(g), s.TIDE_GATE_CELL_FLUX(j));
  }
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w) {
    if (s.weir_meth(w) != 1) continue;
    for (int j = first_of(s.WEIR_CELL_END, w); j <= last_of(s.WEIR_CELL_END, w); ++j)
      fn(s.weir_cells(j), s.WEIR_FACE(w), s.WEIR_FACE_BACK(w), s.WEIR_CELL_FLUX(j));
  }
}

}  // namespace

void STRUCT_HARDBOTTOM(Array1<float>& hardbot) {
  const STRUCTURE_SET& s = structures;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g)
    for (int j = first_of(s.TIDE_GATE_CELL_END, g); j <= last_of(s.TIDE_GATE_CELL_END, g); ++j) {
      const int c = s.tg_cells(j);
      hardbot(c) = std::max(hardbot(c), s.BOTTOM_ELEVATION(g));
    }
}

namespace {

// The water a neighbour of gates and weirs exchanged through them over the
// flow step, as its continuity shows it (positive out): its loss of depth
// less what its faces carried. The structures' own flux, taken at the new
// levels, differs from it by the last pressure correction, which the
// structures' continuity terms take only by each cell's own level; the
// sediment and the salt that ride on the water must follow the water that
// moved, or each step would make or lose load on the two sides.
float structure_outflow(int nb) {
  const FLOW_STATE& f = flow;
  const FLOW_CLOCK& ck = flow_clock;
  const std::size_t I = static_cast<std::size_t>(nb);
  const bool three = ck.TIME_ORDER == 2 && f.h2.size() >= I;
  const float dh = three ? ck.TIME_COEF_NEW * f.h(I) - ck.TIME_COEF_OLD * f.h1(I) + ck.TIME_COEF_OLDER * f.h2(I)
                         : f.h(I) - f.h1(I);
  // A mound cell stores water in its pores only.
  const float share = structures.water_share.empty() ? 1.0f : structures.water_share(I);
  float out = -grid.areap(I) * share * dh / ck.HYDRO_TIMESTEP;
  for (int k = 1; k <= grid.ncface(I); ++k) out -= f.flux(static_cast<std::size_t>(k), I);
  return out;
}

// Visits both ends of every culvert: fn(cell, nominal outflow Q there).
template <class Fn>
void each_culvert_end(Fn fn) {
  const STRUCTURE_SET& s = structures;
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    fn(s.culv_cell_bay(k), s.CULVERT_FLUX(k));
    fn(s.culv_cell_sea(k), -s.CULVERT_FLUX(k));
  }
}

// The ratio, in every neighbour of gates and weirs and at every culvert
// end, of the water it exchanged through the structures over the step (its
// continuity) to the nominal exchange, the sum of q ds over its structure
// faces and of the discharges of the culverts it ends (positive out); 1
// where they are far apart (the cell's other terms dominate) or nothing
// passes. The work arrays hold 0 and 1 again after release_ratios.
void exchange_ratios() {
  STRUCTURE_SET& s = structures;
  const GRID_ARRAYS& gr = grid;
  Array1<float>& nominal = s.sed_nominal;
  Array1<float>& ratio = s.sed_ratio;
  if (nominal.size() < static_cast<std::size_t>(grid_sizes.NCELLS_D))
    nominal.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  if (ratio.size() < nominal.size()) ratio.assign(nominal.size(), 1.0f);
  each_meth1_cell([&](int c, int F, int B, float q) {
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c);
      if (dir == B) nominal(nb) += q * gr.ds(k, c);
      else if (dir == F) nominal(nb) -= q * gr.ds(k, c);
    }
  });
  each_culvert_end([&](int c, float Q) { nominal(c) += Q; });
  const auto scale = [&](int nb) {
    const float n = nominal(nb);
    if (nb > grid_sizes.NCELLS || flow.iwet(static_cast<std::size_t>(nb)) != 1 || !(std::fabs(n) > 0.0f)) return 1.0f;
    const float r = structure_outflow(nb) / n;
    return r > 0.5f && r < 2.0f ? r : 1.0f;
  };
  each_meth1_cell([&](int c, int F, int B, float) {
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c);
      if (dir == B || dir == F) ratio(nb) = scale(nb);
    }
  });
  each_culvert_end([&](int c, float) { ratio(c) = scale(c); });
}

void release_ratios() {
  const GRID_ARRAYS& gr = grid;
  const auto reset = [](int c) {
    structures.sed_nominal(c) = 0.0f;
    structures.sed_ratio(c) = 1.0f;
  };
  each_meth1_cell([&](int c, int, int, float) {
    for (int k = 1; k <= gr.ncface(c); ++k) reset(gr.cell2cell(k, c));
  });
  each_culvert_end([&](int c, float) { reset(c); });
}

}  // namespace

void STRUCT_SED_TERMS(const Array2<float>& Ctk, const Array2<float>& rsk, int ks, Array1<float>& su,
                      Array1<float>& sp, Array2<float>& acoef) {
  STRUCTURE_SET& s = structures;
  const GRID_ARRAYS& gr = grid;
  const auto C = [&](int i) { return Ctk(static_cast<std::size_t>(i), static_cast<std::size_t>(ks)); };
  const auto R = [&](int i) { return rsk(static_cast<std::size_t>(i), static_cast<std::size_t>(ks)); };
  // Scale of each neighbour's structure flux to the water it exchanged.
  exchange_ratios();
  const Array1<float>& ratio = s.sed_ratio;
  each_meth1_cell([&](int c, int F, int B, float q) {
    float SCb = 0, SCrb = 0, SCf = 0, SCrf = 0, Sb = 0, Sf = 0;
    int Nb = 0, Nf = 0;
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c);
      if (dir == B) {
        SCb += C(nb);
        SCrb += C(nb) * R(nb);
        Sb += ratio(nb);
        ++Nb;
      } else if (dir == F) {
        SCf += C(nb);
        SCrf += C(nb) * R(nb);
        Sf += ratio(nb);
        ++Nf;
      }
    }
    if (Nb == 0 || Nf == 0) return;
    const float rb = SCrb / (1e-15f + SCb), rf = SCrf / (1e-15f + SCf);
    const float cb = SCb / static_cast<float>(Nb) * rb, cf = SCf / static_cast<float>(Nf) * rf;
    // The water as each side's continuity moved it: the side it leaves
    // sets the load that passes, the side it enters takes its own inflow.
    const float xb = Sb / static_cast<float>(Nb), xf = Sf / static_cast<float>(Nf);
    const float qf = std::max(0.0f, q), qb = std::max(0.0f, -q);
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c), kb = gr.FACE_BACK(k, c);
      const float ds = gr.ds(k, c), x = dir == B || dir == F ? ratio(nb) : 1.0f;
      if (dir == B) {
        // Receives the face side's load when the flow runs backward; holds
        // back (1 - r) of its own load when it runs forward.
        su(nb) += cf * ds * qb * xf + (1.0f - rb) * qf * ds * x * C(nb);
        sp(nb) -= ds * qb * x;
        acoef(kb, nb) = 0.0f;
      } else if (dir == F) {
        su(nb) += cb * ds * qf * xb + (1.0f - rf) * qb * ds * x * C(nb);
        sp(nb) -= ds * qf * x;
        acoef(kb, nb) = 0.0f;
      }
    }
  });
  // Culverts: the water leaves the upstream end and enters the downstream
  // end as each end's continuity moved it; the upstream end holds back the
  // part 1 - r of the load, the downstream end receives the rest of what
  // left the upstream end.
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    const int i = s.culv_cell_bay(k), j = s.culv_cell_sea(k);
    const float Q = s.CULVERT_FLUX(k), aQ = std::fabs(Q);
    const int up = Q > 0.0f ? i : j, down = Q > 0.0f ? j : i;
    const float out = aQ * ratio(up);
    su(up) += (1.0f - R(up)) * out * C(up);
    su(down) += C(up) * R(up) * out;
    sp(down) -= aQ * ratio(down);
  }
  // The work arrays back to zero and one for the next class.
  release_ratios();
}

void STRUCT_SED_ZERO(Array1<float>& dzb, Array2<float>* dzbk, void (*held)(int cell)) {
  const STRUCTURE_SET& s = structures;
  const std::size_t ns = dzbk ? dzbk->n2() : 0;
  const auto zero = [&](int c) {
    dzb(c) = 0.0f;
    for (std::size_t k = 1; k <= ns; ++k) (*dzbk)(static_cast<std::size_t>(c), k) = 0.0f;
    if (held) held(c);
  };
  for (int j = 1; j <= (s.NUMBER_TIDE_GATE > 0 ? s.TIDE_GATE_CELL_END[s.NUMBER_TIDE_GATE] : 0); ++j)
    zero(s.tg_cells(j));
  for (int j = 1; j <= (s.NUMBER_WEIRS > 0 ? s.WEIR_CELL_END[s.NUMBER_WEIRS] : 0); ++j) zero(s.weir_cells(j));
  for (int m = 1; m <= s.NUMBER_RUBBLE_MOUNDS; ++m) {
    const float phi = s.STRUCTURE_POROSITY(m);
    for (int j = first_of(s.RUBBLE_MOUND_CELL_END, m); j <= last_of(s.RUBBLE_MOUND_CELL_END, m); ++j) {
      const int c = s.RUBBLE_MOUND_CELLS(j);
      dzb(c) /= phi;
      for (std::size_t k = 1; k <= ns; ++k) (*dzbk)(static_cast<std::size_t>(c), k) /= phi;
    }
  }
}

void STRUCT_BOUND_SAL(const Array1<float>& sal, Array1<float>& susal, Array1<float>& susalinc, Array1<float>& sp,
                      Array2<float>& acoef) {
  STRUCTURE_SET& s = structures;
  const GRID_ARRAYS& gr = grid;
  // METH 1 gates and weirs: the structure cell is the node the water passes
  // through without storing any. Its salinity is the mean of the water that
  // enters it, weighted by what enters through each upstream face, and the
  // cells downstream take that salinity in with the water they receive;
  // both in the solve, so that the salt leaving the upstream cells (at their
  // new salinity, in the advective form) is the salt the downstream cells
  // receive. The water is each neighbour's exchange as its continuity made
  // it, so that the salt follows the water that moved.
  exchange_ratios();
  const Array1<float>& ratio = s.sed_ratio;
  each_meth1_cell([&](int c, int F, int B, float q) {
    const int up = q >= 0.0f ? B : F, down = q >= 0.0f ? F : B;
    const float aq = std::fabs(q);
    float in = 0.0f;
    for (int k = 1; k <= gr.ncface(c); ++k)
      if (gr.FACE_DIR(k, c) == up) in += aq * gr.ds(k, c) * ratio(gr.cell2cell(k, c));
    if (!(in > 0.0f)) return;  // nothing passes: the dry cell's row and cut links stand
    // The node stores nothing: its row holds the water passing through only.
    sp(c) = 0.0f;
    susal(c) = 0.0f;
    susalinc(c) = 0.0f;
    for (int k = 1; k <= gr.ncface(c); ++k) {
      const int dir = gr.FACE_DIR(k, c), nb = gr.cell2cell(k, c), kb = gr.FACE_BACK(k, c);
      const float w = aq * gr.ds(k, c) * ratio(nb);
      if (dir == up) {
        acoef(k, c) = w;
        acoef(kb, nb) = 0.0f;
      } else if (dir == down) {
        acoef(k, c) = 0.0f;
        acoef(kb, nb) = w;
      } else {
        acoef(k, c) = 0.0f;
      }
    }
  });
  // Culverts: the downstream end takes in the water its continuity received
  // at the salinity of the water that left the upstream end, which is the
  // upstream end's new salinity (in the advective form it loses its water at
  // that). The two ends share no face, so the link cannot enter the solve:
  // its first-guess part is here, and STRUCT_SAL_LINKS adds, before every
  // solve, the upstream end's change so far.
  s.culv_links.clear();
  for (int k = 1; k <= s.NUMBER_CULVERTS; ++k) {
    const int i = s.culv_cell_bay(k), j = s.culv_cell_sea(k);
    const float Q = s.CULVERT_FLUX(k), aQ = std::fabs(Q);
    if (!(aQ > 0.0f)) continue;
    const int up = Q > 0.0f ? i : j, down = Q > 0.0f ? j : i;
    const float out = aQ * ratio(up), in = aQ * ratio(down);
    susal(down) += sal(up) * out;
    susalinc(down) += sal(up) * out - sal(down) * in;
    sp(down) -= in;
    s.culv_links.push_back({up, down, out});
  }
  release_ratios();
}

void STRUCT_SAL_LINKS(const Array1<float>& salinc, Array1<float>& su) {
  for (const auto& l : structures.culv_links) su(l.down) += l.w * salinc(l.up);
}

}  // namespace vrx
