// Class bounds from a median-diameter dataset, and class fractions of a bed
// layer from percentile datasets or from one dataset per class.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/special_functions.h"
#include "base/text_format.h"
#include "grid/grid_data.h"
#include "readers/readers.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_grainsize.h"

namespace vrx {

namespace {
using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// Whether the dataset group exists (a missing group gives status -2). A
// dataset that is there but holds fewer values than the grid has cells
// (another grid's, or a cut one) stops the run naming both lengths.
bool dataset_present(const std::string& file, const std::string& path, std::span<float> work) {
  // The probe reads time step 1 into work, so the caller's buffer is overwritten even when the
  // answer is only yes or no. Only status -2 counts as missing; other failures return true here
  // and are left to the status of the caller's own read.
  float time = 0.0f;
  int st = 0;
  DATASET_XMDF_SCAL_STEP_READ(file, path, 1, time, work, st);
  if (st == -2) return false;
  const int count = DATASET_XMDF_VALUE_COUNT(file, path), cells = DATASET_GRID_LOCATIONS();
  // A negative count skips the length check.
  if (count >= 0 && count < cells)
    DIAG_ERROR("Grain-size dataset shorter than the grid: " + std::string(rtrim(file)),
               "  Path: " + std::string(rtrim(path)), "  Values per time step: " + free_int(count),
               "  Grid cells: " + free_int(cells));
  return true;
}
}  // namespace

// Works on the fractions of layer 1, pbk[0]; while no layer is allocated, diameter is left as it
// was.
void SEDPERCENTILE(int percentile, Array1<float>& diameter) {
  if (sed_cell.pbk.empty()) return;
  const SED_CLASS_DATA& c = sed_class;
  SED_PERCENTILE_CELLS(percentile, sed_params.nsed, c.diam, c.bounds, c.logdiamlim, grid_sizes.NCELLS,
                       sed_cell.pbk[0], diameter);
}

void SED_CLASS_DIAMS(int n, const Array1<float>& bounds, Array1<float>& diam) {
  for (int k = 1; k <= n; ++k) diam(U(k)) = std::sqrt(bounds(U(k)) * bounds(U(k + 1)));
}

void SED_DIAMS_NEIGHBOUR(int n, const Array1<float>& diam, Array1<float>& bounds) {
  if (n < 2) return;
  for (int k = 1; k < n; ++k) bounds(U(k + 1)) = std::sqrt(diam(U(k)) * diam(U(k + 1)));
  bounds(1) = diam(1) * diam(1) / bounds(2);
  bounds(U(n + 1)) = diam(U(n)) * diam(U(n)) / bounds(U(n));
}

void SED_CLASS_LIMITS_RANGE(int n, int ncells, const Array1<float>& values, float sigma, Array1<float>& bounds) {
  float vmin = 1000.0f, vmax = -1000.0f;
  for (int i = 1; i <= ncells; ++i) {
    // fmin and fmax pass over a value that is not a number, so one such cell does not spoil the
    // range.
    vmin = std::fmin(vmin, values(U(i)));
    vmax = std::fmax(vmax, values(U(i)));
  }
  const float s = std::log(sigma);
  float dlow = MATH_LOGNORMAL_PERCENTILE(0.001f, std::log(vmin), s);
  const float dhigh = MATH_LOGNORMAL_PERCENTILE(0.98f, std::log(vmax), s);
  // The negated test also gives the floor to a dlow that is not a number.
  if (!(dlow >= 0.05f)) dlow = 0.05f;
  // The n class diameters run from dlow to dhigh in n - 1 equal logarithmic steps, and the bounds
  // lie half a step to either side. For 0.1 to 10 and n = 3 the step is ln 10: diameters 0.1, 1
  // and 10, bounds about 0.032, 0.32, 3.2 and 32. n = 1 would divide by zero.
  const float l0 = std::log(dlow), step = (std::log(dhigh) - l0) / static_cast<float>(n - 1);
  for (int k = 1; k <= n + 1; ++k) bounds(U(k)) = std::exp(l0 + (static_cast<float>(k) - 1.5f) * step);
}

void sed_read_grain_dataset(const std::string& file, const std::string& path, std::span<float> values) {
  int st = 0;
  if (!dataset_present(file, path, values)) SED_PERCENTILE_MISSING(file, path);
  DATASET_XMDF_SCAL_READ(file, path, values, st);
  if (st < 0) SED_PERCENTILE_MISSING(file, path);
  sed_dataset_values_check("grain size", file, path, values);
}

void sed_dataset_values_check(std::string_view what, const std::string& file, const std::string& path,
                              std::span<const float> values) {
  // Only the active cells are checked; entries after NCELLS may hold anything.
  const std::size_t n = std::min(values.size(), U(std::max(grid_sizes.NCELLS, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    const float v = values[i];
    if (std::isfinite(v) && v >= 0.0f) continue;
    const int cell = i < grid.CELL_ACT2FULL.size() ? grid.CELL_ACT2FULL(static_cast<int>(i) + 1)
                                                   : static_cast<int>(i) + 1;
    DIAG_ERROR("Dataset value is not a " + std::string(what) + ": " + free_real(v),
               "  " + std::string(v < 0.0f ? "A value must not be negative" : "The value is not a number"),
               "  File: " + std::string(rtrim(file)), "  Path: " + std::string(rtrim(path)),
               "  Cell: " + free_int(cell));
  }
}

void SED_PERCENTILE_MISSING(std::string_view file, std::string_view path) {
  diag_fatal_block({" ERROR: Could not find percentile dataset ", std::string("        File: ") + std::string(rtrim(file)),
                    std::string("        Path: ") + std::string(rtrim(path)), " Check input files and restart"},
                   " Press <RETURN> to continue...");
}

int SED_FRAC_PERCENTILES(int layer) {
  SED_BEDLAYER_TYPE& L = sed_layers.at(U(layer - 1));
  const int n = sed_params.nsed, nc = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  const Array1<float>& b = sed_class.bounds;
  Array2<float>& frac = sed_cell.pbk.at(U(layer - 1));
  // Slot numbers of the given percentiles in rising order, so that P(m) and D(m) below run over 1
  // .. count without gaps.
  std::vector<int> slots;
  for (int s = 1; s <= 13; ++s) {
    SED_PCT_SLOT& p = L.pct[U(s - 1)];
    if (!p.given) continue;
    Array1<float> work(U(nd), 0.0f);
    int st = 0;
    if (!dataset_present(p.file, p.path, std::span<float>(work.data(), U(nd)))) st = -2;
    else DATASET_XMDF_SCAL_READ(p.file, p.path, std::span<float>(work.data(), U(nd)), st);
    if (st < 0) {
      p.given = false;
      SED_PERCENTILE_MISSING(p.file, p.path);
    }
    sed_dataset_values_check("grain size", p.file, p.path, std::span<const float>(work.data(), U(nd)));
    p.values = std::move(work);
    slots.push_back(s);
  }
  const int count = static_cast<int>(slots.size());
  sed_params.PERCENTILE_COUNT = count;
  if (count == 0) return 0;
  // pf[k - 1] is the per cent of the bed finer than bound k.
  std::vector<float> pf(U(n + 1));
  for (int i = 1; i <= nc; ++i) {
    auto P = [&](int m) { return static_cast<float>(SED_PERCENTILE_LIST[U(slots[U(m - 1)] - 1)]); };
    auto D = [&](int m) { return L.pct[U(slots[U(m - 1)] - 1)].values(U(i)); };
    std::fill(pf.begin(), pf.end(), 0.0f);
    int m = 1;
    for (int k = 1; k <= n + 1; ++k) {
      const float bk = b(U(k));
      // Below the lowest given percentile the share finer stays 0, and above the highest it is
      // 100, so both tails fall into the classes holding the end percentiles.
      if (bk < D(1)) continue;
      if (bk > D(count)) {
        for (int kk = k; kk <= n + 1; ++kk) pf[U(kk - 1)] = 100.0f;
        break;
      }
      // The bounds ascend, so the search resumes at the last interval found instead of at 1.
      int mm = m;
      while (mm < count && !(D(mm) < bk && bk <= D(mm + 1))) ++mm;
      if (mm >= count) continue;  // b equal to D(1), or percentiles not ascending: 0 per cent finer
      m = mm;
      // With 16 per cent at 0.2 and 50 per cent at 0.6, a bound of 0.3 gives w = 0.25 and 0.75 *
      // 16 + 0.25 * 50 = 24.5 per cent finer.
      const float w = std::fmin(std::fmax((bk - D(m)) / (D(m + 1) - D(m)), 0.0f), 1.0f);
      pf[U(k - 1)] = (1.0f - w) * P(m) + w * P(m + 1);
    }
    float sum = 0.0f;
    for (int k = 1; k <= n; ++k) {
      const float f = (pf[U(k)] - pf[U(k - 1)]) / 100.0f;
      // The floor also replaces negative differences and keeps sum above zero for the division
      // below.
      frac(U(i), U(k)) = f > 1.0e-10f ? f : 1.0e-10f;
      sum += frac(U(i), U(k));
    }
    // Apart from the floors, the sum is the share between the first and last bound; if the last
    // bound has only 60 per cent finer, it is about 0.6 and the scaling spreads the rest over the
    // classes.
    if (sum < 0.8f) {
      const int full = grid.CELL_ACT2FULL.size() >= U(i) ? grid.CELL_ACT2FULL(U(i)) : i;
      DIAG_WARNING("Sum of fractions is less than 0.8", "  Cell: " + std::to_string(full));
    }
    for (int k = 1; k <= n; ++k) frac(U(i), U(k)) /= sum;
  }
  return count;
}

std::string sed_fraction_path(const std::string& path, int k, int layer) {
  char buf[32];
  // Class 3 of layer 2 gives "_03(2)".
  std::snprintf(buf, sizeof buf, "_%02d(%d)", k, layer);
  return std::string(rtrim(path)) + buf;
}

void SED_FRACTION_DATASET_READ(int layer, const std::string& file, const std::string& path) {
  const int n = sed_params.nsed, nc = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D;
  Array2<float>& frac = sed_cell.pbk.at(U(layer - 1));
  for (int k = 1; k <= n; ++k) {
    // Each class is read straight into its own column of the table, which relies on the nd values
    // of a class lying next to each other.
    std::span<float> col(frac.data() + U(k - 1) * U(nd), U(nd));
    const std::string full = sed_fraction_path(path, k, layer);
    std::string use = full;
    if (!dataset_present(file, full, col)) {
      // Cutting at the last parenthesis removes only the layer suffix, "_03(2)" becoming "_03",
      // even if the path itself contains parentheses.
      use = full.substr(0, full.rfind('('));
      if (!dataset_present(file, use, col)) SED_PERCENTILE_MISSING(file, full);
    }
    int st = 0;
    DATASET_XMDF_SCAL_READ(file, use, col, st);
    if (st != 0) SED_PERCENTILE_MISSING(file, use);
  }
  for (int i = 1; i <= nc; ++i) {
    float sum = 0.0f;
    for (int k = 1; k <= n; ++k) {
      float& f = frac(U(i), U(k));
      // Negative values and values that are not numbers take the floor here too, instead of
      // stopping the run as in the percentile datasets.
      if (!(f >= 1.0e-20f)) f = 1.0e-20f;
      sum += f;
    }
    for (int k = 1; k <= n; ++k) frac(U(i), U(k)) /= sum;
  }
}

}  // namespace vrx
