// Time-varying bathymetry: the bed follows a dataset of depths, linear in
// time between the two steps around the current time, blended with the bed
// read at start-up by the flow model's ramp factor.
#include <algorithm>
#include <cfloat>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/units.h"
#include "grid/grid.h"
#include "grid/grid_inputs.h"
#include "grid/level_datum.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

void clock_now(float& hours, float& ramp) {
  hours = 0.0f;
  ramp = 0.0f;
  if (grid_hooks.flow_clock) grid_hooks.flow_clock(hours, ramp);
}

[[noreturn]] void bathy_fatal(int step, int status) {
  const BATHY_UPDATE_DATA& b = bathy_update;
  const char* why = status == -2  ? "  The file has no scalar dataset at that path"
                    : status == 3 ? "  The dataset has no such time step"
                    : status == 4 ? "  The time of the step cannot be read"
                                  : "  The dataset cannot be read";
  DIAG_ERROR("Could not read bathymetry update dataset", " " + std::string("  File: ") + b.bupd_file,
             " " + std::string("  Path: ") + b.bupd_path,
             " " + std::string("  Time step: ") + fmt_I(step, 12), why);
}

// Reads dataset step `step` into dep: depths below the user's datum, held
// below the run's reference height as the bed is.
int read_step(int step, Array1<float>& dep, float& t) {
  BATHY_UPDATE_DATA& b = bathy_update;
  int status = 0;
  grid_hooks.dataset_scal_step_read(b.bupd_file, b.bupd_path, step, t, dep.vec(), status);
  if (status == 0 && level_datum.z != 0.0)
    for (float& d : dep.vec()) d = DEPTH_IN(d);
  return status;
}

// The dataset's step times are in its "TimeUnits" (seconds, minutes, hours
// or days); how many of them make an hour. A dataset without the
// attribute keeps seconds; a word that is not a time unit stops the run.
float time_units_per_hour() {
  const BATHY_UPDATE_DATA& b = bathy_update;
  int ierr = 0;
  hid_t fid = -1, gid = -1;
  std::string units;
  if (XMDF_FILE_OPEN(b.bupd_file, fid, true, ierr) < 0) return 3600.0f;  // the read reports it
  const bool have = XMDF_GROUP_OPEN(fid, b.bupd_path, gid, ierr) >= 0 &&
                    XMDF_TIME_UNITS_READ(gid, units, ierr) >= 0;
  if (gid >= 0) XMDF_GROUP_CLOSE(gid, ierr);
  XMDF_FILE_CLOSE(fid, ierr);
  const std::string word(rtrim(units));
  if (!have || word.empty()) return 3600.0f;
  if (!unitconv_problem(word, "hours").empty())
    DIAG_ERROR("Bathymetry update dataset with time units that are not a time: " + word,
               " " + std::string("  File: ") + b.bupd_file, " " + std::string("  Path: ") + b.bupd_path);
  return UNITCONV_FACTOR("hours", word);
}

// Moves the two held steps to the current time t (hours) and returns the
// weight of the newer one. Backward moves stop at step 1; forward moves end
// when the step after the last is asked for.
float step_to(float t) {
  BATHY_UPDATE_DATA& b = bathy_update;
  while (t < b.bupd_t1 && b.bupd_step >= 3) {
    b.bupd_step -= 1;
    b.bupd_t2 = b.bupd_t1;
    b.bupd_dep2 = b.bupd_dep1;
    float t1 = 0.0f;
    if (const int st = read_step(b.bupd_step - 1, b.bupd_dep1, t1); st != 0) bathy_fatal(b.bupd_step - 1, st);
    b.bupd_t1 = t1 / b.bupd_tdiv - b.bupd_tref;
  }
  while (b.bupd_t2 <= t && b.bupd_t2 < b.bupd_tend) {
    b.bupd_step += 1;
    b.bupd_t1 = b.bupd_t2;
    b.bupd_dep1 = b.bupd_dep2;
    float t2 = b.bupd_t2;
    const int st = read_step(b.bupd_step, b.bupd_dep2, t2);
    if (st == 3) {  // past the last step: hold it from now on
      b.bupd_tend = b.bupd_t2;
      b.bupd_laststep = b.bupd_step - 1;
      break;
    }
    if (st != 0) bathy_fatal(b.bupd_step, st);
    b.bupd_t2 = t2 / b.bupd_tdiv - b.bupd_tref;
  }
  float w = (t - b.bupd_t1) / (b.bupd_t2 - b.bupd_t1);
  if (!(w <= 1.0f)) w = 1.0f;  // also 0/0
  return std::max(w, 0.0f);
}

// Every ghost cell takes the value of the active cell it lies beyond.
void ghosts_from_active(float* a) {
  const GRID_ARRAYS& g = grid;
  const int nc = grid_sizes.NCELLS;
  for (int i = 1; i <= nc; ++i)
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int j = g.cell2cell(k, i);
      if (j > nc) a[j - 1] = a[i - 1];
    }
}

}  // namespace

void GEO_INIT_BATHYDATA() {
  BATHY_UPDATE_DATA& b = bathy_update;
  GRID_ARRAYS& g = grid;
  if (!grid_hooks.dataset_scal_step_read)
    DIAG_ERROR("Time-varying bathymetry cannot be read: no dataset reader in this program");
  // The file's name is where its card put it (in the control file's folder
  // when relative).
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  if (b.zb0.size() != nd) b.zb0 = g.zb;
  b.bupd_dep1.assign(nd, 0.0f);
  for (std::size_t i = 1; i <= nd; ++i) b.bupd_dep1(i) = -g.zb(i);
  b.bupd_tdiv = time_units_per_hour();
  b.bupd_step = 1;
  b.bupd_laststep = 0;
  float t1 = 0.0f;
  if (const int st = read_step(1, b.bupd_dep1, t1); st != 0) bathy_fatal(1, st);
  b.bupd_tref = t1 / b.bupd_tdiv;
  b.bupd_tend = FLT_MAX;
  b.bupd_t1 = b.bupd_t2 = 0.0f;
  b.bupd_dep2 = b.bupd_dep1;

  float t = 0.0f, r = 0.0f;
  clock_now(t, r);
  const float w = step_to(t);
  const int nc = grid_sizes.NCELLS;
  float* zb = g.zb.data();
  const float* zb0 = b.zb0.data();
  const float* d1 = b.bupd_dep1.data();
  const float* d2 = b.bupd_dep2.data();
#pragma omp parallel for schedule(static) if (nc >= kParallelMinCells)
  for (int i = 0; i < nc; ++i) zb[i] = (1.0f - r) * zb0[i] - r * ((1.0f - w) * d1[i] + w * d2[i]);
  ghosts_from_active(zb);
}

void GEO_BATHY_UPDATE(std::span<float> out, int n) {
  BATHY_UPDATE_DATA& b = bathy_update;
  if (!b.bupd_on || b.zb0.size() != static_cast<std::size_t>(grid_sizes.NCELLS_D))
    DIAG_ERROR("Updated bathymetry asked for without a BATHYMETRY_UPDATE_DATASET card");
  float t = 0.0f, r = 0.0f;
  clock_now(t, r);
  const float w = step_to(t);
  const int nc = std::min(grid_sizes.NCELLS, static_cast<int>(out.size()));
  const float fn = static_cast<float>(n);
  float* o = out.data();
  const float* zb0 = b.zb0.data();
  const float* d1 = b.bupd_dep1.data();
  const float* d2 = b.bupd_dep2.data();
#pragma omp parallel for schedule(static) if (nc >= kParallelMinCells)
  for (int i = 0; i < nc; ++i) o[i] = fn * (r * ((1.0f - w) * d1[i] + w * d2[i]) - (1.0f - r) * zb0[i]);
  if (out.size() >= static_cast<std::size_t>(grid_sizes.NCELLS_D)) ghosts_from_active(o);
}

}  // namespace vrx
