// Salinity boundaries: one per open flow boundary, with the salinity series
// of the boundary's XMDF cell-string group, and its value at the model time.
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "salinity/salinity.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

// Gives each open flow boundary a salinity record and finds its salinity at the model time.
// SAL_BC_INIT walks the flow boundary lists and hands each boundary to SAL_BC_XMDF_READ, which
// reads and checks the series before appending a record to salinity.SAL_BC_LIST.
// SAL_BC_TIME_ADVANCE then interpolates each stored series into sal_bc, where SAL_DRY_RESET picks
// it up. It does no checking of its own, so it depends on the reader having refused unordered or
// non-finite series.
[[noreturn]] void series_fatal(std::string_view what, const std::string& file, const std::string& path,
                               std::string_view detail = {}) {
  if (detail.empty()) DIAG_ERROR(what, "  File: " + file, "  Path: " + path);
  DIAG_ERROR(what, "  File: " + file, "  Path: " + path, detail);
}

// A boundary without its salinity series: what it needs and where the
// guide shows it.
[[noreturn]] void series_missing(const std::string& file, const std::string& path) {
  DIAG_ERROR("Salinity must be specified at multi-wse boundary conditions", "  File: " + file,
             "  Path: " + path,
             "  With CALC_SALINITY ON every open boundary takes its cell string from an XMDF",
             "  file (.h5) whose cell-string group holds the datasets \"Sal_Times\" (hours)",
             "  and \"Salinity\" (ppt), one value per time; see docs/salinity.md");
}

}  // namespace

// The flow boundary records in bnd must be filled before this call, because their cells and faces
// are copied here.
void SAL_BC_INIT() {
  SALINITY_DATA& s = salinity;
  // Boundary blocks and SALINITY_CELLSTRING cards define no boundary: the
  // salinity boundaries are the flow boundaries.
  if (!s.SAL_BC_LIST.empty() || s.SAL_CELLSTRING_COUNT > 0)
    DIAG_WARNING("Salinity boundary blocks and SALINITY_CELLSTRING cards are not used",
                 "  Boundary salinity is read from the XMDF cell-string group of every flow boundary");
  const BOUNDARY_DATA& b = bnd;
  // Drops the records that SAL_BC_ADD made from card blocks; left in place, they would stand
  // beside the flow boundaries as extra ones.
  s.SAL_BC_LIST.clear();
  // The sum covers the same ten lists that are read below. A new boundary type must be added in
  // both places, or the count check at the end stops the run.
  s.SAL_BC_COUNT = b.nbcflux() + b.nbctidal() + b.nbcwse() + b.nbcmultiwse() + b.nbcmultiwsevel() +
                   b.nbcxshore() + b.nbcnestwse() + b.nbcnestwsevel() + b.nbctdbwse() + b.nbctdbwsevel();
  s.SAL_BC_LIST.reserve(static_cast<std::size_t>(s.SAL_BC_COUNT));
  int k = 0;
  // Generic because the lists hold different record types; each needs bidfile, bidpath, ncells,
  // cells and faces.
  auto read = [&](const auto& records) {
    for (const auto& r : records) SAL_BC_XMDF_READ(r.bidfile, r.bidpath, r.ncells, r.cells, r.faces, k);
  };
  read(b.bcflux);
  read(b.bctidal);
  read(b.bcwse);
  read(b.bcmultiwse);
  read(b.bcmultiwsevel);
  read(b.bcxshore);
  read(b.bcnestwse);
  read(b.bcnestwsevel);
  read(b.bctdbwse);
  read(b.bctdbwsevel);
  if (k != s.SAL_BC_COUNT) DIAG_ERROR("Problem determining the salinity boundary conditions");
}

// Appends one record and raises k by one, or stops the run. An empty series is the one irregular
// case that passes, with a warning.
void SAL_BC_XMDF_READ(const std::string& file, const std::string& path, int ncells,
                      const Array1<int>& cells, const Array1<int>& faces, int& k) {
  int ierr = 0;
  hid_t f = -1, g = -1;
  // Boundaries from ".bid" files or mesh node strings have no XMDF group.
  if (str_lower(FILE_EXT(file)) != "h5" || XMDF_FILE_OPEN(file, f, true, ierr) < 0)
    series_missing(file, path);
  // The error helpers do not return, so the file is closed before each of them is called.
  if (XMDF_GROUP_OPEN(f, path, g, ierr) < 0) {
    XMDF_FILE_CLOSE(f, ierr);
    series_missing(file, path);
  }
  int n = 0;
  if (XMDF_PROP_COUNT(g, "Sal_Times", n, ierr) < 0 || n < 0) {
    XMDF_FILE_CLOSE(f, ierr);
    series_missing(file, path);
  }
  SAL_BC_TYPE r;
  r.file = file;
  r.path = path;
  r.ntimes = n;
  r.sal_times.assign(static_cast<std::size_t>(n), 0.0f);
  r.sal_vals.assign(static_cast<std::size_t>(n), 0.0f);
  if (n > 0) {
    int nv = 0;
    if (XMDF_PROP_READ_FLOAT(g, "Sal_Times", n, r.sal_times.vec(), ierr) < 0) {
      XMDF_FILE_CLOSE(f, ierr);
      series_fatal("Could not read the salinity boundary times", file, path, "  Dataset: Sal_Times");
    }
    // Value i belongs to time i, so the counts must agree: 5 times with 4 values stops the run.
    if (XMDF_PROP_COUNT(g, "Salinity", nv, ierr) < 0 || nv != n) {
      XMDF_FILE_CLOSE(f, ierr);
      series_fatal("Salinity boundary values must match the series times", file, path,
                   "  Dataset: Salinity (" + std::to_string(ierr < 0 ? 0 : nv) + " values for " +
                       std::to_string(n) + " times)");
    }
    if (XMDF_PROP_READ_FLOAT(g, "Salinity", n, r.sal_vals.vec(), ierr) < 0) {
      XMDF_FILE_CLOSE(f, ierr);
      series_fatal("Could not read the salinity boundary values", file, path, "  Dataset: Salinity");
    }
  }
  // With both handles closed here, the value checks below can stop the run without any clean-up.
  XMDF_GROUP_CLOSE(g, ierr);
  XMDF_FILE_CLOSE(f, ierr);
  // A value that is not a number would freeze the boundary salinity and
  // stall every salinity solve.
  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(r.sal_times(i)))
      series_fatal("Salinity boundary time is not a number", file, path,
                   "  Dataset: Sal_Times, value " + std::to_string(i) + ": " + free_real(r.sal_times(i)));
    if (!std::isfinite(r.sal_vals(i)))
      series_fatal("Salinity boundary value is not a number", file, path,
                   "  Dataset: Salinity, value " + std::to_string(i) + ": " + free_real(r.sal_vals(i)));
    if (!(r.sal_vals(i) >= 0.0f && r.sal_vals(i) <= SAL_MAX_PPT))
      series_fatal("Salinity boundary value must lie from 0 to " + free_real(SAL_MAX_PPT) + " ppt", file, path,
                   "  Dataset: Salinity, value " + std::to_string(i) + ": " + free_real(r.sal_vals(i)));
  }
  // Strict increase keeps the divisor in SAL_BC_TIME_ADVANCE above zero; two equal times, such as
  // 3 and 3, would make it 0.
  for (int i = 1; i < n; ++i)
    if (!(r.sal_times(i + 1) > r.sal_times(i)))
      series_fatal("Salinity boundary times must increase strictly", file, path,
                   "  Dataset: Sal_Times, values " + std::to_string(i) + " and " + std::to_string(i + 1) +
                       ": " + free_real(r.sal_times(i)) + " and " + free_real(r.sal_times(i + 1)) + " hrs");
  if (n == 0)
    DIAG_WARNING("Salinity boundary series is empty: the boundary salinity is 0", "  File: " + file,
                 "  Path: " + path);
  r.ncells = ncells;
  r.cells.assign(static_cast<std::size_t>(ncells), 0);
  r.faces.assign(static_cast<std::size_t>(ncells), 0);
  for (int j = 1; j <= ncells; ++j) {
    r.cells(j) = cells(j);
    r.faces(j) = faces(j);
  }
  // The record is moved from here, so r must not be used afterwards.
  salinity.SAL_BC_LIST.push_back(std::move(r));
  k += 1;
}

// Each record's itime carries over between calls, so the search resumes at the last interval
// instead of scanning the series again. If the clock were set back, itime would not follow it.
void SAL_BC_TIME_ADVANCE() {
  const float t = flow_clock.TIME_HOURS;
  for (SAL_BC_TYPE& r : salinity.SAL_BC_LIST) {
    const int n = r.ntimes;
    // An empty series has no value to take, so sal_bc is left as it stands.
    if (n == 0) continue;
    if (n == 1) {  // one point: a constant
      r.sal_bc = r.sal_vals(1);
      continue;
    }
    // The interval only moves forward and stops at the last one.
    int i = r.itime;
    while (i < n - 1 && t + 1.0e-20f >= r.sal_times(i + 1)) i += 1;
    // With times 0, 6, 12 and values 10, 20, 30, t = 9 moves i from 1 to 2; w is then 0.5 and the
    // salinity 25.
    r.itime = i;
    // Beyond the last time the last value holds; before the first time the
    // first interval extends.
    float w = (t - r.sal_times(i)) / (r.sal_times(i + 1) - r.sal_times(i));
    // In that series t = 15 gives w = 1.5, which is cut to 1 and yields the last value, 30.
    if (w > 1.0f) w = 1.0f;
    r.sal_bc = (1.0f - w) * r.sal_vals(i) + w * r.sal_vals(i + 1);
  }
}

}  // namespace vrx
