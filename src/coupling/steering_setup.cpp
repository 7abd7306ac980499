// Start-up of the coupling's arrays on both grids.
#include <algorithm>
#include <cstddef>

#include "base/run_files.h"
#include "coupling/coupling.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_model.h"

namespace vrx {

namespace {

// Adds a slash only when the folder does not already end in a separator, so "run" and "run/" give
// the same path. An empty folder gives the bare name, which is relative to the working directory.
std::string in_folder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

}  // namespace

void STEERING_ALLOC_FLOW() {
  WAVE_FORCING& w = wave_forcing;
  // WAVE_FORCING_ALLOC refills only arrays whose size differs, so without this reset a second call
  // would keep old wave values.
  w = WAVE_FORCING{};
  WAVE_FORCING_ALLOC();
  // Lengths and periods start at one, not zero, so that a formula dividing by them stays finite
  // before any wave result arrives.
  for (Array1<float>* a : {&w.Wlen, &w.Wper, &w.Wper_next, &w.Wper_last})
    std::fill(a->vec().begin(), a->vec().end(), 1.0f);
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  w.wavfl_ij.assign(2, nd, 0);
  w.wavfl_w.assign(4, nd, 0.0f);
}

// wave_nx and wave_ny must be set beforehand. The lower limit of 0 stops a negative size from
// turning into a huge unsigned one.
void STEERING_ALLOC_WAVE() {
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const std::size_t nx = static_cast<std::size_t>(std::max(steering.wave_nx, 0));
  const std::size_t ny = static_cast<std::size_t>(std::max(steering.wave_ny, 0));
  a.wg_xc.assign(nx, 0.0f);
  a.wg_yc.assign(ny, 0.0f);
  a.wg_dx.assign(nx, 0.0f);
  a.wg_dy.assign(ny, 0.0f);
  for (Array2<float>* f : {&a.wg_strx, &a.wg_stry, &a.wg_hgt, &a.wg_per, &a.wg_dirx, &a.wg_diry,
                           &a.wg_brk, &a.wg_diss})
    f->assign(nx, ny, 0.0f);
  a.wg_mask.assign(nx, ny, 1);
}

void STEERING_ALLOC_TOWAVE() {
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const std::size_t nx = static_cast<std::size_t>(std::max(steering.wave_nx, 0));
  const std::size_t ny = static_cast<std::size_t>(std::max(steering.wave_ny, 0));
  for (Array2<float>* f : {&a.wg_dep, &a.wg_h, &a.wg_eta, &a.wg_u, &a.wg_v}) f->assign(nx, ny, 0.0f);
  // Room for at least four flow cells per wave point: NMAXNODES of 3 gives 4 weight rows and 5
  // index rows, the extra one for the kind.
  const std::size_t nm = static_cast<std::size_t>(std::max(grid_sizes.NMAXNODES, 4));
  a.flwav_idx.assign(nm + 1, nx * ny, 0);
  a.flwav_w.assign(nm, nx * ny, 0.0f);
}

// Must run after the wave model has set up its grid and before the interpolation coefficients,
// which need the sizes and cell centres made here. It also resets the wave forcing, so fields
// received earlier are lost.
void STEERING_SETUP() {
  STEERING_DATA& s = steering;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const WAVE_GRID_DATA& wv = wave;
  s.wavfl_file = in_folder(s.wave_path, "Intpcoef_wavfl.bin");
  s.flwav_file = in_folder(run_files.flow_path, "Intpcoef_flwav.bin");
  STEERING_ALLOC_FLOW();
  // The wave grid in its own orientation (the depth file's), whatever turn
  // the last pass of the wave model took.
  const Array2<float>& depth = wv.dep0.empty() ? wv.dep : wv.dep0;
  s.wave_nx = static_cast<int>(depth.n1());
  s.wave_ny = static_cast<int>(depth.n2());
  STEERING_ALLOC_WAVE();
  STEERING_ALLOC_TOWAVE();
  const int nx = s.wave_nx, ny = s.wave_ny;
  // The bed below the reference height; the water over it that of the
  // still water the first wave run stood in.
  const float rest = wave_settings.rest_level;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      a.wg_dep(i, j) = depth(i, j);
      a.wg_h(i, j) = depth(i, j) + rest;
    }
  if (s.zb_rule < 0) s.zb_rule = 1;
  // With neither sediment transport nor bed updating the bed cannot change, so even a rule chosen
  // by card is dropped to 0.
  if (!sed_params.sedtrans && !bathy_update.bupd_on) {
    s.zb_rule = 0;
  } else if (s.zb_rule > 0) {
    a.wg_dep0 = a.wg_dep;
    // The bed the flow grid started from (the bed rule 2 measures the
    // change from it).
    if (bathy_update.zb0.size() != grid.zb.size()) bathy_update.zb0 = grid.zb;
  }
  for (int i = 1; i <= nx; ++i) a.wg_dx(i) = wv.dxs(i);
  for (int j = 1; j <= ny; ++j) a.wg_dy(j) = wv.dys(j);
  // Centres follow from half widths: widths 10, 20, 10 give centres 5, 20, 35.
  if (nx > 0) a.wg_xc(1) = 0.5f * a.wg_dx(1);
  for (int i = 1; i < nx; ++i) a.wg_xc(i + 1) = a.wg_xc(i) + 0.5f * (a.wg_dx(i) + a.wg_dx(i + 1));
  if (ny > 0) a.wg_yc(1) = 0.5f * a.wg_dy(1);
  for (int j = 1; j < ny; ++j) a.wg_yc(j + 1) = a.wg_yc(j) + 0.5f * (a.wg_dy(j) + a.wg_dy(j + 1));
  s.wave_angle = wv.azimuth;
  s.wave_x0 = wv.x0;
  s.wave_y0 = wv.y0;
}

// Comes last at start-up, after both coefficient sets and WAVE_SPANS.
void STEERING_FREE() {
  STEERING_WAVE_ARRAYS& a = steering_wave;
  a.wg_xc.clear();
  a.wg_yc.clear();
  a.wg_dx.clear();
  a.wg_dy.clear();
}

}  // namespace vrx
