// Wave-induced sediment transport. Waves carry each class along their
// direction at the rate Qws = (mixing-layer fraction) x QwsP, positive
// onshore; the rate crosses each face by first-order upwinding along the
// wave direction and its divergence changes the bed through Sb. Sb is a
// flux into the bed, so a cell's net export along the waves is taken from
// it: the bed falls where the wave transport diverges and rises where it
// converges.
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index
constexpr int kWaveParCells = 2000;
inline float wave_wf(const float* a, int i) { return a ? a[i - 1] : 0.0f; }

// The report of a cell whose bed source exceeds 50 kg/m^2/s, to the screen.
void report(int i, int ks) {
  const SED_CELL_DATA& c = sed_cell;
  std::string a = "acoef(k,i) ";
  for (int k = 1; k <= grid.ncface(U(i)); ++k) a += " " + free_real(flow.acoef(U(k), U(i)));
  screen_line(free_line(a));
  const bool fractions = !c.pbk.empty() && c.pbk[0].n1() >= U(i);
  screen_line(free_line("pbk(i,ks,1) " + free_real(fractions ? c.pbk[0](U(i), U(ks)) : 1.0f)));
  screen_line(free_line("Qws(i,ks) " + free_real(c.Qws(U(i), U(ks)))));
  screen_line(free_line("Ctk(i,ks) " + free_real(c.Ctk(U(i), U(ks)))));
  screen_line(free_line("Ctkstar(i,ks) " + free_real(c.Ctkstar(U(i), U(ks)))));
}
}  // namespace

void SED_WAVE_TRANSPORT() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const GRID_ARRAYS& g = grid;
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS, ns = p.nsed;
  if (n <= 0 || ns <= 0 || c.QwsP.n2() < U(ns)) return;
  const bool par = n > kWaveParCells;
  const FLOW_WAVE_FIELDS wv = flow_hooks.wave_fields ? flow_hooks.wave_fields() : FLOW_WAVE_FIELDS{};
  const Array2<float>& W = interp_lib.FACE_WEIGHTS;
  const bool weights = W.n2() >= U(n);
  // A bed of one grain size keeps no fractions: its one class is the whole
  // surface.
  const bool fractions = !c.pbk.empty() && c.pbk[0].n1() >= U(n) && c.pbk[0].n2() >= U(ns);
  const Array2<float>* pbk = fractions ? &c.pbk[0] : nullptr;

  // Actual rates, and the face coefficients: face length times the face
  // wave direction along the outward normal, none across a dry cell.
#pragma omp parallel for schedule(static) if (par)
  for (int i = 1; i <= n; ++i) {
    for (int ks = 1; ks <= ns; ++ks)
      c.Qws(U(i), U(ks)) = pbk ? (*pbk)(U(i), U(ks)) * c.QwsP(U(i), U(ks)) : c.QwsP(U(i), U(ks));
    const float ux = wave_wf(wv.wunitx, i), uy = wave_wf(wv.wunity, i);
    for (int k = 1; k <= g.ncface(U(i)); ++k) {
      const int nb = g.cell2cell(U(k), U(i));
      float wx = ux, wy = uy;
      if (nb <= n) {
        const float wt = weights ? W(U(k), U(i)) : 0.5f;
        wx = wt * wave_wf(wv.wunitx, nb) + (1.0f - wt) * ux;
        wy = wt * wave_wf(wv.wunity, nb) + (1.0f - wt) * uy;
      }
      f.acoef(U(k), U(i)) = static_cast<float>(f.iwet(U(nb)) * f.iwet(U(i))) * g.ds(U(k), U(i)) *
                            (g.fnx(U(k), U(i)) * wx + g.fny(U(k), U(i)) * wy);
    }
  }

  // Beyond an open boundary the rate is the boundary cell's.
  for (const CELLSTRING_TYPE& s : bnd.cellstrings)
    for (int j = 1; j <= s.ncells; ++j) {
      const int cc = s.cells(U(j)), gh = g.cell2cell(U(s.faces(U(j))), U(cc));
      for (int ks = 1; ks <= ns; ++ks) c.Qws(U(gh), U(ks)) = c.Qws(U(cc), U(ks));
    }

  // An exposed hard bottom passes nothing to a neighbour that is exposed too
  // or lies lower; it still takes from a higher erodible neighbour.
  if (c.hardbot.size() >= U(grid_sizes.NCELLS_D))
    for (const int cc : c.hardbot_id) {
      if (!(c.hardbot(U(cc)) >= g.zb(U(cc)))) continue;
      for (int k = 1; k <= g.ncface(U(cc)); ++k) {
        const int nb = g.cell2cell(U(k), U(cc));
        if (c.hardbot(U(nb)) >= g.zb(U(nb)) || g.zb(U(cc)) > g.zb(U(nb))) {
          f.acoef(U(k), U(cc)) = 0.0f;
          if (nb <= n) f.acoef(U(g.FACE_BACK(U(k), U(cc))), U(nb)) = 0.0f;
        }
      }
    }

  // Net export of each class over the faces, upwind along the waves, taken
  // from the bed source.
  const bool clear = !p.BEDSLOPE_DIFFUSION;
#pragma omp parallel for schedule(static) if (par)
  for (int i = 1; i <= n; ++i) {
    float P = 0.0f;
    for (int k = 1; k <= g.ncface(U(i)); ++k) P += std::fmax(f.acoef(U(k), U(i)), 0.0f);
    const float area = g.areap(U(i));
    for (int ks = 1; ks <= ns; ++ks) {
      float M = 0.0f;
      for (int k = 1; k <= g.ncface(U(i)); ++k)
        M += std::fmin(f.acoef(U(k), U(i)), 0.0f) * c.Qws(U(g.cell2cell(U(k), U(i))), U(ks));
      const float sb = clear ? 0.0f : c.Sb(U(i), U(ks));
      c.Sb(U(i), U(ks)) = sb - (M + P * c.Qws(U(i), U(ks))) / area;
    }
  }

  // Cells whose bed source exceeds 50, class by class in cell order.
  for (int ks = 1; ks <= ns; ++ks)
    for (int i = 1; i <= n; ++i)
      if (c.Sb(U(i), U(ks)) > 50.0f) report(i, ks);
}

}  // namespace vrx
