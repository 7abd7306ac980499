// Start-up of a run whose wave forcing comes from datasets: the first two
// records of the height, period, direction, dissipation and stress datasets.
//
// Each dataset is read from the XMDF file its card names (relative to the
// control file's folder) when that file holds the dataset's path, else from
// the flow grid's XMDF file when that holds it. A dataset whose card was
// given but that cannot be read at its first record stops the run; datasets
// without a card stay zero.
// Record times are converted from the dataset's "TimeUnits" to seconds.
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "base/diag.h"
#include "base/cards.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/units.h"
#include "coupling/coupling.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "readers/readers.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

// The physical ranges of the wave datasets' values: no wave is higher than
// 100 m, none has a period over 1000 s; a period of 0 stands only where
// there are no waves (dry or calm cells).
constexpr VALUE_RANGE kWaveHeight{0.0, 100.0, "wave height (m)"};
constexpr VALUE_RANGE kWavePeriod{0.0, 1000.0, "wave period (s)"};

struct Dataset {
  const std::string* file;
  const std::string* path;
  const VALUE_RANGE* range = nullptr;
  bool given() const { return !path->empty(); }
  std::string where() const { return WAVE_DATASET_SOURCE(*file, *path); }
};

// The file a dataset card names, in the control file's folder unless it
// holds a folder of its own.
std::string card_file(const std::string& file) {
  if (file.empty() || file.front() == '/' || run_files.flow_path.empty()) return file;
  return run_files.flow_path + file;
}

// Whether the HDF5 file holds an object at path.
bool file_holds(const std::string& file, const std::string& path) {
  if (file.empty() || path.empty() || !input_check(file, "the wave model's dataset file", input_bytes::hdf5)) return false;
  htri_t is_h5 = 0;
  H5E_BEGIN_TRY { is_h5 = H5Fis_hdf5(file.c_str()); }
  H5E_END_TRY;
  if (is_h5 <= 0) return false;
  hid_t fid = -1, obj = -1;
  H5E_BEGIN_TRY {
    fid = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (fid >= 0) obj = H5Oopen(fid, path.c_str(), H5P_DEFAULT);
  }
  H5E_END_TRY;
  if (obj >= 0) H5Oclose(obj);
  if (fid >= 0) H5Fclose(fid);
  return obj >= 0;
}

// Seconds in one of the dataset's time units (none given: seconds).
float seconds_per_unit(const Dataset& d) {
  int ierr = 0;
  hid_t fid = -1, gid = -1;
  std::string units;
  if (XMDF_FILE_OPEN(d.where(), fid, true, ierr) < 0) return 1.0f;  // the read reports it
  const bool have = XMDF_GROUP_OPEN(fid, *d.path, gid, ierr) >= 0 &&
                    XMDF_TIME_UNITS_READ(gid, units, ierr) >= 0;
  if (gid >= 0) XMDF_GROUP_CLOSE(gid, ierr);
  XMDF_FILE_CLOSE(fid, ierr);
  const std::string word(rtrim(units));
  if (!have || word.empty()) return 1.0f;
  if (!unitconv_problem(word, "seconds").empty())
    DIAG_ERROR("Wave dataset with time units that are not a time: " + word, "  File: " + d.where(),
               "  Path: " + *d.path);
  return UNITCONV_FACTOR(word, "seconds");
}

[[noreturn]] void unreadable(const Dataset& d, int step) {
  const std::string& grid_file = grid_settings.grid_file;
  const std::string where = d.where();
  if (where != grid_file && !file_holds(where, *d.path) && !grid_file.empty())
    DIAG_ERROR("Could not read the wave dataset", "  File: " + where, "  Path: " + *d.path,
               "  Time step: " + free_int(step), "  The flow grid's file does not hold it either: " + grid_file);
  DIAG_ERROR("Could not read the wave dataset", "  File: " + where, "  Path: " + *d.path,
             "  Time step: " + free_int(step));
}

// A record read must hold numbers at every cell: a NaN or infinite wave
// height, period, direction, dissipation or stress would spread through the
// flow unseen.
void check_finite(const Dataset& d, int step, const Array1<float>& v) {
  const int n = std::min(grid_sizes.NCELLS, static_cast<int>(v.size()));
  for (int i = 1; i <= n; ++i) {
    const Array1<int>& ids = grid.CELL_ACT2FULL;
    const int id = i <= static_cast<int>(ids.size()) ? ids(i) : i;
    if (std::isfinite(v(i))) {
      if (d.range) VALUE_RANGE_CHECK(v(i), *d.range, d.where(), *d.path + ", time step " + free_int(step), id, "cell");
      continue;
    }
    DIAG_ERROR("The wave dataset holds a value that is not a finite number", "  File: " + d.where(),
               "  Path: " + *d.path, "  Time step: " + free_int(step),
               "  Cell: " + free_int(id) + ", value " + free_real(v(i)));
  }
}

// Waves without a period: a cell with a wave height above 0 and a period
// of 0 would divide by the period.
void check_periods(const Dataset& height, const Dataset& period, int step, const Array1<float>& hgt,
                   const Array1<float>& per) {
  if (!height.given() || !period.given()) return;
  const int n = std::min({grid_sizes.NCELLS, static_cast<int>(hgt.size()), static_cast<int>(per.size())});
  for (int i = 1; i <= n; ++i) {
    if (!(hgt(i) > 0.0f && per(i) <= 0.0f)) continue;
    const int id = i <= static_cast<int>(grid.CELL_ACT2FULL.size()) ? grid.CELL_ACT2FULL(i) : i;
    DIAG_ERROR("The wave period dataset holds a period of 0 where the waves are " + free_real(hgt(i)) + " m high",
               "  File: " + period.where(), "  Path: " + *period.path, "  Time step: " + free_int(step),
               "  Cell: " + free_int(id));
  }
}

// Step `step` of a scalar dataset into v; its time (s) into t. Returns the
// reader's status (0 read, 4 read without a time).
int read_scalar(const Dataset& d, int step, float& t, Array1<float>& v) {
  if (!d.given()) return -2;
  int status = 0;
  float raw = t;
  DATASET_XMDF_SCAL_STEP_READ(d.where(), *d.path, step, raw, std::span<float>(v.vec()), status);
  if (status == 0 || status == 4) check_finite(d, step, v);
  if (status == 0) t = raw * seconds_per_unit(d);
  if (status == 4) t = raw;
  return status;
}

int read_vector(const Dataset& d, int step, float& t, Array1<float>& u, Array1<float>& v) {
  if (!d.given()) return -2;
  int status = 0;
  float raw = t;
  DATASET_XMDF_VEC_STEP_READ(d.where(), *d.path, step, raw, std::span<float>(u.vec()),
                             std::span<float>(v.vec()), status);
  if (status == 0 || status == 4) {
    check_finite(d, step, u);
    check_finite(d, step, v);
  }
  if (status == 0) t = raw * seconds_per_unit(d);
  if (status == 4) t = raw;
  return status;
}

// Direction unit vectors, dissipation sign and breaking index of one copy,
// then the smoothing on the flow grid and the breaking mask.
void finish_copy(Array1<float>& wunitx, Array1<float>& wunity, Array1<float>& wdiss,
                 Array1<float>& wbrk, Array1<float>& strx, Array1<float>& stry,
                 Array1<float>& wper) {
  const STEERING_DATA& s = steering;
  WAVE_FORCING& w = wave_forcing;
  const int nd = grid_sizes.NCELLS_D;
  const float rho = flow_settings.WATER_DENSITY;
#pragma omp parallel for schedule(static) if (nd >= kParallelMinCells)
  for (int i = 1; i <= nd; ++i) {
    const float a = (w.Wang(i) - grid_settings.GRID_ROTATION) * 0.017453292f;
    wunitx(i) = std::cos(a);
    wunity(i) = std::sin(a);
    wdiss(i) = -rho * wdiss(i);
    if (wdiss(i) > s.wave_dry_threshold) wbrk(i) = 1.0f;
  }
  const Array1<int>& iwet = flow.iwet;
  const bool flags = iwet.size() == static_cast<std::size_t>(nd);
  Array1<int> all_wet;
  if (!flags) all_wet.assign(static_cast<std::size_t>(nd), 1);
  const Array1<int>& wet = flags ? iwet : all_wet;
  for (int pass = 0; pass < s.smooth_breaking; ++pass) {
    for (int i = 1; i <= nd; ++i)
      if (wet(i) == 0) wbrk(i) = 1.0f;
    SMOOTH_FLOWGRID_SCAL(wbrk, 1, wet);
  }
  if (s.smooth_diss > 0) SMOOTH_FLOWGRID_SCAL(wdiss, s.smooth_diss, wet);
  if (s.smooth_stress > 0) SMOOTH_FLOWGRID_VEC(strx, stry, s.smooth_stress, wet);
  if (s.smooth_period > 0) SMOOTH_FLOWGRID_SCAL(wper, s.smooth_period, wet);
#pragma omp parallel for schedule(static) if (nd >= kParallelMinVector)
  for (int i = 1; i <= nd; ++i) {
    if (wdiss(i) < 0.001f) wdiss(i) = 0.0f;
    strx(i) *= wbrk(i);
    stry(i) *= wbrk(i);
  }
}

// Record `step` of dataset k (0 height, 1 period, 2 direction, 3
// dissipation, 4 stress) into the next copies (the direction into Wang).
int read_next(const Dataset& d, int k, int step, float& t) {
  WAVE_FORCING& w = wave_forcing;
  switch (k) {
    case 0: return read_scalar(d, step, t, w.Whgt_next);
    case 1: return read_scalar(d, step, t, w.Wper_next);
    case 2: return read_scalar(d, step, t, w.Wang);
    case 3: return read_scalar(d, step, t, w.wdiss_next);
    default: return read_vector(d, step, t, w.wavestrx_next, w.wavestry_next);
  }
}

// The first dataset given keeps the records' clock: when it has no record
// `step`, none is read.
int clock_dataset(const Dataset (&d)[5]) {
  for (int k = 0; k < 5; ++k)
    if (d[k].given()) return k;
  return -1;
}

}  // namespace

std::string WAVE_DATASET_SOURCE(const std::string& file, const std::string& path) {
  const std::string named = card_file(file);
  if (file_holds(named, path)) return named;
  // Files prepared for the grid's own XMDF file name any file on the card.
  if (file_holds(grid_settings.grid_file, path)) return grid_settings.grid_file;
  return named;
}

void WAVE_DATASETS_START() {
  STEERING_DATA& s = steering;
  FLOW_CLOCK& c = flow_clock;
  const float t = c.TIME_SEC;
  c.TIME_HOURS = t / 3600.0f;
  c.RAMP_FACTOR = c.DURATION_RAMP > 0.0f ? std::min(c.TIME_HOURS / c.DURATION_RAMP, 1.0f) : 1.0f;
  ++s.steering_counter;
  STEERING_ALLOC_FLOW();
  WAVE_FORCING& w = wave_forcing;
  const Dataset height{&s.dset_height_file, &s.dset_height, &kWaveHeight};
  const Dataset period{&s.dset_period_file, &s.dset_period, &kWavePeriod};
  const Dataset direction{&s.dset_direction_file, &s.dset_direction, &DIRECTION_RANGE};
  const Dataset diss{&s.dset_diss_file, &s.dset_diss};
  const Dataset stress{&s.dset_rstress_file, &s.dset_rstress};

  // First record.
  int step = s.steering_counter;
  float t1 = t;
  auto first = [&](const Dataset& d, int st) {
    if (d.given() && st != 0) unreadable(d, step);
  };
  first(height, read_scalar(height, step, t1, w.Whgt_last));
  first(period, read_scalar(period, step, t1, w.Wper_last));
  first(direction, read_scalar(direction, step, t1, w.Wang));
  first(diss, read_scalar(diss, step, t1, w.wdiss_last));
  first(stress, read_vector(stress, step, t1, w.wavestrx_last, w.wavestry_last));
  check_periods(height, period, step, w.Whgt_last, w.Wper_last);
  if (!period.given()) std::fill(w.Wper_last.vec().begin(), w.Wper_last.vec().end(), 1.0f);
  finish_copy(w.wunitx_last, w.wunity_last, w.wdiss_last, w.wbrk_last, w.wavestrx_last,
              w.wavestry_last, w.Wper_last);
  s.next_steer_time = std::max(t1, t);
  s.last_steer_time = std::min(t1, t);
  const float r = c.RAMP_FACTOR, sr = std::sqrt(r);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    w.Wper(i) = w.Wper_last(i);
    w.Whgt(i) = w.Whgt_last(i) * sr;
    w.wunitx(i) = w.wunitx_last(i);
    w.wunity(i) = w.wunity_last(i);
    w.wdiss(i) = w.wdiss_last(i) * r;
    w.wavestrx(i) = w.wavestrx_last(i) * r;
    w.wavestry(i) = w.wavestry_last(i) * r;
    w.wbrk(i) = w.wbrk_last(i);
  }

  // Second record: when there is none, the first holds for the whole run.
  ++s.steering_counter;
  step = s.steering_counter;
  const Dataset d[5] = {height, period, direction, diss, stress};
  const int ck = clock_dataset(d);
  float t2 = s.next_steer_time;
  const int st2 = ck >= 0 ? read_next(d[ck], ck, step, t2) : -2;
  if (st2 != 0) {
    WAVE_BLENDED_LAST_TO_NEXT();
    s.next_steer_time = std::numeric_limits<float>::infinity();
    DIAG_WARNING("The wave datasets hold one record: its waves hold for the whole run.",
                 "  File: " + d[ck < 0 ? 0 : ck].where(), "  Path: " + *d[ck < 0 ? 0 : ck].path);
    return;
  }
  s.next_steer_time = t2;
  for (int k = ck + 1; k < 5; ++k)
    if (d[k].given() && read_next(d[k], k, step, s.next_steer_time) != 0) unreadable(d[k], step);
  check_periods(height, period, step, w.Whgt_next, w.Wper_next);
  if (!period.given()) std::fill(w.Wper_next.vec().begin(), w.Wper_next.vec().end(), 1.0f);
  finish_copy(w.wunitx_next, w.wunity_next, w.wdiss_next, w.wbrk_next, w.wavestrx_next,
              w.wavestry_next, w.Wper_next);
}

void WAVE_DATASETS_NEXT() {
  STEERING_DATA& s = steering;
  WAVE_FORCING& w = wave_forcing;
  s.last_steer_time = s.next_steer_time;
  WAVE_BLENDED_NEXT_TO_LAST();
  const int step = ++s.steering_counter;
  const Dataset height{&s.dset_height_file, &s.dset_height, &kWaveHeight};
  const Dataset period{&s.dset_period_file, &s.dset_period, &kWavePeriod};
  const Dataset direction{&s.dset_direction_file, &s.dset_direction, &DIRECTION_RANGE};
  const Dataset diss{&s.dset_diss_file, &s.dset_diss};
  const Dataset stress{&s.dset_rstress_file, &s.dset_rstress};
  const Dataset d[5] = {height, period, direction, diss, stress};
  const int ck = clock_dataset(d);
  if (ck < 0) return;
  const int st = read_next(d[ck], ck, step, s.next_steer_time);
  if (st < 0) return;  // the dataset cannot be opened: the next copies stay
  if (st != 0 && st != 4) {
    // Past the last record: its waves hold to the end of the run (the last
    // and next copies are now both that record), and reading stops.
    s.next_steer_time = std::numeric_limits<float>::infinity();
    DIAG_WARNING("The wave datasets end at record " + free_int(step - 1) +
                     ": its waves hold to the end of the run.",
                 "  File: " + d[ck].where(), "  Path: " + *d[ck].path);
    return;
  }
  for (int k = ck + 1; k < 5; ++k)
    if (d[k].given()) read_next(d[k], k, step, s.next_steer_time);
  check_periods(height, period, step, w.Whgt_next, w.Wper_next);
  if (!period.given()) std::fill(w.Wper_next.vec().begin(), w.Wper_next.vec().end(), 1.0f);
  finish_copy(w.wunitx_next, w.wunity_next, w.wdiss_next, w.wbrk_next, w.wavestrx_next,
              w.wavestry_next, w.Wper_next);
}

}  // namespace vrx
