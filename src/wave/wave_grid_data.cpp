/*
 * Resets, sizes and turns the arrays of the global `wave`. WAVE_GRID_ALLOCATE gives the grid
 * fields, row arrays and lists their storage, and WAVE_LOCAL_SHAPE then re-lays the local fields
 * when a pass exchanges NI and NJ. The allocation has to come first, and it discards whatever the
 * arrays it sizes held.
 */
#include "wave/wave_grid_data.h"

#include <algorithm>

namespace vrx {

// Assigning a fresh object also empties the lists and the solver's column vectors, so the arrays
// must be sized again before use.
void WAVE_GRID_DEFAULTS() { wave = WAVE_GRID_DATA(); }

// NI and NJ are not set here, though WAVE_LOCAL_SHAPE reads them from the data set.
void WAVE_GRID_ALLOCATE(int ni, int nj) {
  WAVE_GRID_DATA& w = wave;
  // Row and column arrays take the longer side plus one, so they fit either orientation: a 300 x
  // 200 grid gives 301 entries.
  const int nmax = std::max(ni, nj) + 1;
  w.dxs.assign(ni, 0.0f);
  w.dys.assign(nj, 0.0f);
  for (Array2<float>* a : {&w.dep, &w.dep0, &w.eta, &w.etaf, &w.ucur0, &w.vcur0, &w.frfl, &w.brfl})
    a->assign(ni, nj, 0.0f);
  // Local cell fields: ni x nj storage serves both orientations.
  for (Array2<float>* a : {&w.dtot, &w.mud, &w.fric, &w.ucur, &w.vcur, &w.uwnd, &w.vwnd,
                           &w.hs_fld, &w.tp_fld, &w.dir_fld, &w.hb_fld, &w.db_fld, &w.tb_fld,
                           &w.hout_fld, &w.h1st_fld, &w.d1st_fld, &w.t1st_fld, &w.hsw_fld,
                           &w.tsw_fld, &w.dsw_fld, &w.hsea_fld, &w.tsea_fld, &w.dsea_fld,
                           &w.dbrk_fld, &w.rcel, &w.wsxx, &w.wsyy, &w.wsxy, &w.dwsxx_dx,
                           &w.dwsxy_dx, &w.dwsxy_dy, &w.dwsyy_dy, &w.wfx, &w.wfy, &w.setup_fld,
                           &w.eflux_x, &w.eflux_y})
    a->assign(ni, nj, 0.0f);
  w.celltype.assign(ni, nj, 1);
  w.ibrk.assign(ni, nj, 0);
  for (Array2<float>* a : {&w.ucurn, &w.vcurn, &w.dnode}) a->assign(ni + 1, nj + 1, 0.0f);
  w.dxl.assign(nmax, 0.0f);
  w.dyl.assign(nmax, 0.0f);
  w.dcmin.assign(nmax, 999.0f);
  w.ivar2.assign(nmax, 0);
  w.ivar3.assign(nmax, 0);
  w.dirrow.assign(nmax, 0.0f);
  w.rowfac.assign(nmax, 1.0f);
  w.rowseed.assign(nmax, 0.0f);
  // Empty means that every row takes the shape of the laid-out seed.
  w.rowshape.clear();
  w.rowshift.assign(nmax, 0.0f);
  w.rowhs.assign(nmax, 0.0f);
  w.spectrum.assign(WAVE_MAX_FREQ, WAVE_MAX_DIR, 0.0f);
  // Lists, 1-based: entry 0 unused.
  auto ints = [](std::vector<int>& v, int n, int x = 0) { v.assign(n + 1, x); };
  auto reals = [](std::vector<float>& v, int n, float x = 0) { v.assign(n + 1, x); };
  ints(w.ifeat, WAVE_MAX_STRUCT); ints(w.jfeat, WAVE_MAX_STRUCT); reals(w.dfeat, WAVE_MAX_STRUCT);
  ints(w.ibw, WAVE_MAX_STRUCT); ints(w.jbw, WAVE_MAX_STRUCT); ints(w.kbw, WAVE_MAX_STRUCT);
  reals(w.vbw, WAVE_MAX_STRUCT); reals(w.dbw, WAVE_MAX_STRUCT);
  ints(w.imnd, WAVE_MAX_STRUCT); ints(w.jmnd, WAVE_MAX_STRUCT); ints(w.kmnd, WAVE_MAX_STRUCT);
  reals(w.zmnd, WAVE_MAX_STRUCT); reals(w.hmnd, WAVE_MAX_STRUCT); ints(w.fmnd, WAVE_MAX_STRUCT);
  ints(w.ifr, WAVE_MAX_FWD_RFL); ints(w.jfr, WAVE_MAX_FWD_RFL);
  reals(w.afr, WAVE_MAX_FWD_RFL); reals(w.cfr, WAVE_MAX_FWD_RFL, 0.5f);
  ints(w.ibr, WAVE_MAX_BWD_RFL); ints(w.jbr, WAVE_MAX_BWD_RFL);
  reals(w.abr, WAVE_MAX_BWD_RFL); reals(w.cbr, WAVE_MAX_BWD_RFL, 0.3f);
}

// NI and NJ must already be those of the pass. The shape of dtot stands for all local fields, so
// they must be re-dimensioned together. After a half turn, or on a square grid, the shape matches
// and the old values stay.
void WAVE_LOCAL_SHAPE() {
  WAVE_GRID_DATA& w = wave;
  const std::size_t ni = w.NI, nj = w.NJ;
  if (w.dtot.n1() == ni && w.dtot.n2() == nj) return;
  // The element count is the same in both orientations, so assign() keeps
  // the storage; the old values would be in the other layout and are cleared.
  for (Array2<float>* a : {&w.dtot, &w.mud, &w.fric, &w.ucur, &w.vcur, &w.uwnd, &w.vwnd,
                           &w.hs_fld, &w.dir_fld, &w.hb_fld, &w.db_fld,
                           &w.hout_fld, &w.h1st_fld, &w.d1st_fld, &w.hsw_fld,
                           &w.dsw_fld, &w.hsea_fld, &w.dsea_fld,
                           &w.dbrk_fld, &w.rcel, &w.wsxx, &w.wsyy, &w.wsxy, &w.dwsxx_dx,
                           &w.dwsxy_dx, &w.dwsxy_dy, &w.dwsyy_dy, &w.wfx, &w.wfy, &w.setup_fld,
                           &w.eflux_x, &w.eflux_y})
    a->assign(ni, nj, 0.0f);
  // Periods restart at 1, unlike the other result fields, which restart at 0.
  for (Array2<float>* a : {&w.tp_fld, &w.tb_fld, &w.t1st_fld, &w.tsw_fld, &w.tsea_fld})
    a->assign(ni, nj, 1.0f);
  w.celltype.assign(ni, nj, 1);
  w.ibrk.assign(ni, nj, 0);
  // Node counts also survive the exchange: 301 x 201 and 201 x 301 both hold 60501 values.
  for (Array2<float>* a : {&w.ucurn, &w.vcurn, &w.dnode}) a->assign(ni + 1, nj + 1, 0.0f);
}

}  // namespace vrx
