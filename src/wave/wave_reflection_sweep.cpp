// Backward reflection sweep: waves reflected by walls inside the grid travel
// back towards the sea. The grid is mirrored along the march (sweep column
// I is forward column NI+1-I), the spectrum that arrived at every
// backward-reflection cell is injected, scaled by the square of the cell's
// coefficient and turned by twice its wall angle, and the mirrored grid is
// marched with the ordinary column solve. Heights are capped so that forward
// and backward waves together never exceed the depth. Everything mirrored is
// restored at the end.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/diag.h"
#include "base/text_format.h"
#include "wave/wave_column.h"
#include "wave/wave_driver.h"
#include "wave/wave_march_steps.h"
#include "wave/wave_solver.h"

namespace vrx {

void wave_column_radstress(int i, int idep);

namespace {

void sweep_message(const std::string& line) {
  if (wave_coupled())
    DIAG_MESSAGE(line);
  else
    screen_line(line);
}

// Exchanges the grid along the march: cells and corners i <-> NI+1-i, the
// along-march current components reversed.
void mirror_fields() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ, ni1 = ni + 1;
  for (int k = 1; k <= ni / 2; ++k) std::swap(w.dxl(k), w.dxl(ni1 - k));
  for (int i = 1; i <= ni / 2; ++i) {
    const int i2 = ni1 - i;
    for (int j = 1; j <= nj; ++j) {
      std::swap(w.dtot(i, j), w.dtot(i2, j));
      std::swap(w.vcur(i, j), w.vcur(i2, j));
      const float a = w.ucur(i, j);
      w.ucur(i, j) = -w.ucur(i2, j);
      w.ucur(i2, j) = -a;
    }
    for (int j = 1; j <= nj + 1; ++j) {
      std::swap(w.dnode(i, j), w.dnode(i2, j));
      std::swap(w.vcurn(i, j), w.vcurn(i2, j));
      const float a = w.ucurn(i, j);
      w.ucurn(i, j) = -w.ucurn(i2, j);
      w.ucurn(i2, j) = -a;
    }
  }
}

bool is_bwd_cell(int i, int j) {
  const WAVE_GRID_DATA& w = wave;
  for (int k = 1; k <= w.nbr; ++k)
    if (w.ibr[k] == i && w.jbr[k] == j) return true;
  return false;
}

}  // namespace

void wave_backward_sweep(int icap) {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ, ni1 = ni + 1, nf = w.nfw, nd = w.ndw;
  w.ibwd_brk = 1;
  w.ibwd_run = 1;
  sweep_message(" ");
  sweep_message("*** Backward Reflection Calculation ***");
  sweep_message(" ");
  // what the sweep changes and must give back
  Array2<int> types_fwd = w.celltype;
  std::vector<float> node_last(nj + 2);
  for (int j = 1; j <= nj + 1; ++j) node_last[j] = w.dnode(ni1, j);
  mirror_fields();
  for (int i = 1; i <= ni; ++i)
    for (int j = 1; j <= nj; ++j) {
      const int t = w.celltype0(i, j);
      const int t2 = i < ni ? w.celltype0(i + 1, j) : 0;  // beyond the grid: not wet
      const bool keep = is_bwd_cell(i, j) || (t2 >= 1 && t2 <= 5);
      int nt = t;
      switch (t) {
        case 1: nt = keep ? t : 8; break;
        case 2: nt = 3; break;
        case 3: nt = keep ? t : 9; break;
        case 4: nt = keep ? t : 6; break;
        case 5: nt = keep ? t : 7; break;
        case 6: nt = 4; break;
        case 7: nt = 5; break;
        case 8: nt = 1; break;
        case 9: nt = 3; break;
        default: break;
      }
      w.celltype(ni1 - i, j) = nt;
    }
  for (int i = 1; i <= ni; ++i) {
    if (w.celltype(i, 1) == 3) w.celltype(i, 1) = 2;
    if (w.celltype(i, nj) == 3) w.celltype(i, nj) = 2;
  }
  for (int j = 1; j <= nj + 1; ++j) w.dnode(ni1, j) = w.dnode(ni, j);
  if (w.ifwd == 1)
    for (int k = 1; k <= w.nfr; ++k) {
      w.ifr[k] = ni1 - w.ifr[k];
      w.afr[k] = -w.afr[k];
    }
  const std::size_t nused = static_cast<std::size_t>(w.col_ld) * nf * nd;
  std::fill(w.spec_col.begin(), w.spec_col.begin() + nused, 0.0f);
  const float wind_saved = w.wnd_spd;
  w.wnd_spd = 0.0f;
  w.ibwd = 0;

  bool solved = false;
  std::vector<char> row_done(nj + 2);
  for (int I = 1; I <= ni; ++I) {
    if ((I - 1) % 25 == 0) screen_line("Calc. Backward Reflection at " + free_int(I));
    bool any = false;
    std::fill(row_done.begin(), row_done.end(), 0);
    for (int k = 1; k <= w.nbr; ++k) {
      if (w.ibr[k] != ni1 - I) continue;
      any = true;
      const int j = w.jbr[k];
      if (j < 1 || j > nj || row_done[j]) continue;
      row_done[j] = 1;
      const float c = w.cbr[k];
      const float q = 2.0f * w.abr[k] * (w.pi / 180.0f) / w.dth;
      const int s = static_cast<int>(q) + ((q - std::trunc(q)) >= 0.5f ? 1 : 0);
      for (int f = 1; f <= nf; ++f)
        for (int m = 1; m <= nd; ++m)
          if (m - s >= 1 && m - s <= nd) spec_col(j, f, m - s) = c * c * spec_rfl(k, f, m);
    }
    if (!solved && !any) continue;
    solved = true;
    w.kstep = 1;
    w.xstep = dxcol(std::max(1, I - 1));
    WAVE_COLUMN_SOLVE(I, icap);
    for (int j = 1; j <= nj; ++j) {
      // forward and backward waves together stay within the depth
      const float d = w.dtot(I, j), hf = w.hs_fld(ni1 - I, j);
      const float emax = std::max(0.0f, (d * d - hf * hf) / (w.hfac * w.hfac));
      if (erow(j, 0) > emax) {
        if (erow(j, 0) > 1e-15f) {
          const float f = emax / erow(j, 0);
          for (int m = 1; m <= nd; ++m)
            for (int ff = 1; ff <= nf; ++ff) spec_col(j, ff, m) *= f;
        }
        erow(j, 0) = emax;
      }
      if (erow(j, 0) >= 1e-15f) {
        w.hb_fld(ni1 - I, j) = w.hfac * std::sqrt(erow(j, 0));
        w.tb_fld(ni1 - I, j) = 1.0f / w.fpeak[j];
        float ss = 0.0f, cs = 0.0f;
        for (int m = 1; m <= nd; ++m) {
          float dm = 0.0f;
          for (int f = 1; f <= nf; ++f) dm += spec_col(j, f, m);
          ss += dm * w.sinth[m];
          cs += dm * w.costh[m];
        }
        const float phi = std::atan2(ss, cs) / (w.pi / 180.0f);
        w.db_fld(ni1 - I, j) = phi < 0.0f ? -180.0f - phi : 180.0f - phi;
      }
    }
    // the cell the spectrum belongs to is forward column NI+1-I, whose depth
    // lies at mirrored column I
    if (w.irs > 0) wave_column_radstress(ni1 - I, I);
  }

  w.ibwd = 1;
  w.ibwd_run = 0;
  w.wnd_spd = wind_saved;
  for (int j = 1; j <= nj + 1; ++j) w.dnode(ni1, j) = node_last[j];
  mirror_fields();
  for (int j = 1; j <= nj + 1; ++j) w.dnode(ni1, j) = node_last[j];
  w.celltype = types_fwd;
  if (w.ifwd == 1)
    for (int k = 1; k <= w.nfr; ++k) {
      w.ifr[k] = ni1 - w.ifr[k];
      w.afr[k] = -w.afr[k];
    }
}

}  // namespace vrx
