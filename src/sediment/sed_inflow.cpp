// Sediment entering through the open boundaries: the set-up of the inflow
// series of flux boundaries and sources, and every step the inflow rule at
// every boundary face with inflow followed by the flux boundaries' series.
#include "sediment/sed_inflow.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sediment.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {

namespace {

using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

// The id of active cell i in messages: its full-grid id, or on a mesh
// (whose elements are their own ids and leave the id maps empty) i itself.
int full_id(int i) {
  const Array1<int>& m = grid.CELL_ACT2FULL;
  return i >= 1 && U(i) <= m.size() && m(U(i)) > 0 ? m(U(i)) : i;
}

// The active id of a cell named in a file: the full grid's map, or on a
// mesh the element itself; 0 for an id outside the grid or an inactive cell.
int active_id(int id) {
  const Array1<int>& m = grid.CELL_FULL2ACT;
  if (m.empty()) return id >= 1 && id <= grid_sizes.NCELLS ? id : 0;
  return id >= 1 && U(id) <= m.size() ? m(U(id)) : 0;
}

const char* kFluxFormat = "Invalid input format for sediment boundary condition";
const char* kSourceFormat = "Invalid input format for sediment source";

// An open XMDF group, closed (with its file) when it goes out of scope.
struct OpenGroup {
  hid_t file = -1, group = -1;
  OpenGroup() = default;
  OpenGroup(const OpenGroup&) = delete;
  OpenGroup& operator=(const OpenGroup&) = delete;
  ~OpenGroup() {
    int ierr = 0;
    if (group >= 0) XMDF_GROUP_CLOSE(group, ierr);
    if (file >= 0) XMDF_FILE_CLOSE(file, ierr);
  }
  // A boundary's cell-string file is XMDF only with the extension "h5"
  // (others are ".bid" text or mesh files); a series file named by a card
  // is opened whatever its name.
  bool open(const std::string& f, const std::string& path, bool any_name) {
    int ierr = 0;
    if ((!any_name && str_lower(FILE_EXT(f)) != "h5") || !file_exists(f)) return false;
    if (XMDF_FILE_OPEN(f, file, true, ierr) < 0) {
      file = -1;
      return false;
    }
    if (XMDF_GROUP_OPEN(file, path, group, ierr) < 0) {
      group = -1;
      return false;
    }
    return true;
  }
  bool has_series() const {
    int n = 0, ierr = 0;
    return group >= 0 && XMDF_PROP_COUNT(group, "Sed_Times", n, ierr) >= 0 && n > 0;
  }
};

[[noreturn]] void series_error(const char* text, const SED_BC_TYPE& r, const std::string& what) {
  DIAG_ERROR(text, "  File: " + r.file, "  Group: " + r.path, what);
}

// Reads the series of an open group into r: the times, then the total
// ("Sediment") or, failing that, the rate of every class.
void read_series(hid_t g, SED_BC_TYPE& r, bool source) {
  const int ns = sed_params.nsed;
  const char* msg = source ? kSourceFormat : kFluxFormat;
  int n = 0, ierr = 0;
  XMDF_PROP_COUNT(g, "Sed_Times", n, ierr);
  r.ntimes = n;
  r.itime = 0;
  r.times.assign(U(n), 0.0f);
  r.rates.assign(U(n), U(ns), 0.0f);
  if (XMDF_PROP_READ_FLOAT(g, "Sed_Times", n, std::span<float>(r.times.data(), U(n)), ierr) < 0)
    series_error(msg, r, "  \"Sed_Times\" is not a list of " + free_int(n) + " reals");
  if (n < 2) series_error(msg, r, "  A series needs at least two times");
  for (int j = 2; j <= n; ++j)
    if (!(r.times(U(j)) > r.times(U(j - 1))))
      series_error(msg, r, "  Times do not increase at sample " + free_int(j) + ": " +
                               free_real(r.times(U(j - 1))) + " then " + free_real(r.times(U(j))) + " hrs");
  // A rate is a mass a second entering: finite and not negative.
  auto check_rates = [&](int k, const std::string& name) {
    for (int j = 1; j <= n; ++j) {
      const float v = r.rates(U(j), U(k));
      if (!std::isfinite(v) || v < 0.0f)
        series_error(msg, r, "  \"" + name + "\" at sample " + free_int(j) + ": " + free_real(v) +
                                 " is not a rate of 0 kg/s or more");
    }
  };
  if (XMDF_PROP_READ_FLOAT(g, "Sediment", n, std::span<float>(r.rates.data(), U(n)), ierr) >= 0) {
    r.kind = source ? SED_BC_SOURCE_TOTAL : SED_BC_FLUX_TOTAL;
    check_rates(1, "Sediment");
    return;
  }
  r.kind = source ? SED_BC_SOURCE_CLASSES : SED_BC_FLUX_CLASSES;
  for (int k = 1; k <= ns; ++k) {
    const std::string name = "Sediment_" + std::to_string(k);
    if (XMDF_PROP_READ_FLOAT(g, name, n, std::span<float>(r.rates.data() + U(k - 1) * U(n), U(n)), ierr) < 0)
      series_error(msg, r, "  Neither \"Sediment\" nor \"" + name + "\" is a list of " + free_int(n) + " reals");
    check_rates(k, name);
  }
}

// The boundary face of every cell of a card entry: its face to a ghost.
// A cell with several (a corner) takes the one whose outward normal lies
// closest to the mean normal of the entry's cells with only one.
void find_faces(SED_BC_TYPE& r, const char* msg) {
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  r.faces.assign(U(r.ncells), 0);
  auto ghost = [&](int k, int i) { return g.cell2cell(U(k), U(i)) > n; };
  double mx = 0.0, my = 0.0;
  for (int j = 1; j <= r.ncells; ++j) {
    const int i = r.cells(U(j));
    int count = 0, last = 0;
    for (int k = 1; k <= g.ncface(U(i)); ++k)
      if (ghost(k, i)) ++count, last = k;
    if (count == 0)
      series_error(msg, r, "  Cell " + free_int(full_id(i)) + " has no open face at the grid's edge");
    if (count == 1) {
      r.faces(U(j)) = last;
      mx += g.fnx(U(last), U(i));
      my += g.fny(U(last), U(i));
    }
  }
  for (int j = 1; j <= r.ncells; ++j) {
    if (r.faces(U(j)) != 0) continue;
    const int i = r.cells(U(j));
    double best = -1.0e30;
    for (int k = 1; k <= g.ncface(U(i)); ++k) {
      if (!ghost(k, i)) continue;
      const double d = mx * g.fnx(U(k), U(i)) + my * g.fny(U(k), U(i));
      if (d > best) best = d, r.faces(U(j)) = k;
    }
  }
}

// The card entries of one file (flux or source): file name rules, series and
// cells of every entry; an entry without a readable series is fatal.
std::vector<SED_BC_TYPE> read_entries(std::string& file, const std::vector<std::string>& paths, bool source) {
  const char* msg = source ? kSourceFormat : kFluxFormat;
  if (rtrim(file).empty()) file = run_files.mp_file;
  std::string dir, base, ext;
  FILE_SPLIT_PATH(file, dir, base, ext);
  if (rtrim(dir).empty()) file = run_files.flow_path + file;
  if (!file_exists(file))
    DIAG_ERROR(free_line((source ? "Could not find sediment source file: " : "Could not find sediment boundary flux file: ") +
                         file));
  std::vector<SED_BC_TYPE> v;
  for (const std::string& path : paths) {
    SED_BC_TYPE r;
    r.file = file;
    r.path = path;
    OpenGroup og;
    if (!og.open(file, path, true)) series_error(msg, r, "  The group does not open as XMDF");
    if (!og.has_series()) series_error(msg, r, "  No \"Sed_Times\" in the group");
    read_series(og.group, r, source);
    int nc = 0, ierr = 0;
    if (XMDF_PROP_COUNT(og.group, "Cells", nc, ierr) < 0 || nc < 1)
      series_error(msg, r, "  No \"Cells\" in the group");
    Array1<int> ids(U(nc), 0);
    if (XMDF_PROP_READ_INT(og.group, "Cells", nc, std::span<int>(ids.data(), U(nc)), ierr) < 0)
      series_error(msg, r, "  \"Cells\" is not a list of integers");
    r.ncells = nc;
    r.cells.assign(U(nc), 0);
    const int nfull = grid.CELL_FULL2ACT.empty() ? grid_sizes.NCELLS : grid_sizes.NCELLS_FULL;
    for (int j = 1; j <= nc; ++j) {
      const int id = ids(U(j));
      const int a = active_id(id);
      if (a < 1 || a > grid_sizes.NCELLS)
        series_error(msg, r, "  Cell " + free_int(id) + (id >= 1 && id <= nfull ? " is inactive" : " is not on the grid"));
      r.cells(U(j)) = a;
    }
    if (!source) find_faces(r, msg);
    v.push_back(std::move(r));
  }
  return v;
}

// A flow boundary whose cell-string group holds a sediment series.
template <class Records>
void scan_boundaries(const Records& records) {
  for (const auto& b : records) {
    OpenGroup og;
    if (!og.open(b.bidfile, b.bidpath, false) || !og.has_series()) continue;
    SED_BC_TYPE r;
    r.file = b.bidfile;
    r.path = b.bidpath;
    read_series(og.group, r, false);
    r.ncells = b.ncells;
    r.cells = b.cells;
    r.faces = b.faces;
    sed_bc.flux.push_back(std::move(r));
  }
}

}  // namespace

bool sed_series_locate(SED_BC_TYPE& r, float t, int& i0, float& w) {
  while (r.itime < r.ntimes && r.times(U(r.itime + 1)) <= t + 1.0e-20f) ++r.itime;
  if (r.itime < 1) {
    i0 = 1;
    w = 0.0f;
    return false;
  }
  if (r.itime >= r.ntimes) {
    i0 = r.ntimes - 1;
    w = 1.0f;
    return t <= r.times(U(r.ntimes));
  }
  i0 = r.itime;
  w = (t - r.times(U(i0))) / (r.times(U(i0 + 1)) - r.times(U(i0)));
  return true;
}

void SED_BOUND_INIT() {
  SED_PARAMS& p = sed_params;
  sed_bc = SED_BC_DATA{};
  if (p.SED_FLUX_COUNT > 0) sed_bc.flux = read_entries(p.SEDIMENT_FLUX_FILE, p.SED_FLUX_PATHS, false);
  scan_boundaries(bnd.bcflux);
  scan_boundaries(bnd.bctidal);
  scan_boundaries(bnd.bcwse);
  scan_boundaries(bnd.bcmultiwse);
  p.SED_FLUX_COUNT = static_cast<int>(sed_bc.flux.size());
  if (p.SED_SOURCE_COUNT > 0) {
    sed_bc.source = read_entries(p.SEDIMENT_SOURCE_FILE, p.SED_SOURCE_PATHS, true);
    DIAG_WARNING("Sediment sources are read but not applied",
                 "  Sources: " + free_int(static_cast<long long>(sed_bc.source.size())));
  }
  p.SED_BOUND_COUNT = p.SED_FLUX_COUNT + p.SED_SOURCE_COUNT;
  sed_bc.rate.assign(U(std::max(p.SED_BOUND_COUNT, 0)), U(std::max(p.nsed, 1)), 0.0f);
  sed_bc.specified.assign(U(p.SED_FLUX_COUNT), 0.0f);
  sed_bc.calculated.assign(U(p.SED_FLUX_COUNT), 0.0f);
}

namespace {

// Flux boundary r: its series at the step's time, scaled by the ramp and
// the loading factor, spread over its wet inflow faces by their flow, so
// that the faces together bring the rate; the ghosts of its outflow faces
// take their cell's capacities. Reports the specified and delivered totals.
void sed_flux_boundary(int r) {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const FLOW_STATE& f = flow;
  SED_BC_TYPE& b = sed_bc.flux[U(r - 1)];
  const int ns = p.nsed;
  const float t = flow_clock.TIME_HOURS;
  int i0 = 1;
  float w = 0.0f;
  if (!sed_series_locate(b, t, i0, w) && !b.warned) {
    b.warned = true;
    DIAG_WARNING("Time outside the sediment inflow series: the rate at its end holds",
                 "  File: " + b.file, "  Group: " + b.path,
                 "  Series: " + free_real(b.times(1)) + " to " + free_real(b.times(U(b.ntimes))) + " hrs, time " +
                     free_real(t) + " hrs");
  }
  const float F = flow_clock.RAMP_FACTOR * p.SEDIMENT_INFLOW_LOADING_FACTOR;
  auto at = [&](int k) { return F * ((1.0f - w) * b.rates(U(i0), U(k)) + w * b.rates(U(i0 + 1), U(k))); };
  float specified = 0.0f;
  if (b.kind == SED_BC_FLUX_TOTAL) {
    const float R = at(1);
    specified = R;
    // The class shares of the boundary cells' surface (one class: all).
    for (int k = 1; k <= ns; ++k) {
      if (p.singlesize || c.pbk1.empty()) {
        sed_bc.rate(U(r), U(k)) = R;
        continue;
      }
      double s = 0.0;
      for (int j = 1; j <= b.ncells; ++j) {
        const int i = b.cells(U(j)), g = grid.cell2cell(U(b.faces(U(j))), U(i));
        c.pbk[0](U(g), U(k)) = c.pbk1(U(i), U(k));
        s += c.pbk1(U(i), U(k));
      }
      sed_bc.rate(U(r), U(k)) = static_cast<float>(s / std::max(b.ncells, 1)) * R;
    }
  } else {
    for (int k = 1; k <= ns; ++k) {
      sed_bc.rate(U(r), U(k)) = at(k);
      specified += sed_bc.rate(U(r), U(k));
    }
  }
  DIAG_MESSAGE(free_line("Specified Total Inflow Sediment Transport Rate: " + free_real(specified) + " kg/sec"));
  // Inflow through the wet inflow faces (m^3/s).
  double W = 0.0;
  for (int j = 1; j <= b.ncells; ++j) {
    const int i = b.cells(U(j)), m = b.faces(U(j));
    const float Q = f.flux(U(m), U(i));
    if (f.iwet(U(i)) != 0 && Q < 0.0f) W -= Q;
  }
  double calculated = 0.0;
  for (int j = 1; j <= b.ncells; ++j) {
    const int i = b.cells(U(j)), m = b.faces(U(j));
    if (f.iwet(U(i)) == 0) continue;
    const int g = grid.cell2cell(U(m), U(i));
    const float Q = f.flux(U(m), U(i));
    for (int k = 1; k <= ns; ++k) {
      if (Q >= 0.0f) {
        c.Ctkstar(U(g), U(k)) = c.Ctkstar(U(i), U(k));
        c.CtstarP(U(g), U(k)) = c.CtstarP(U(i), U(k));
        continue;
      }
      const float q = W > 0.0 ? static_cast<float>(sed_bc.rate(U(r), U(k)) / W) : 0.0f;
      c.Ctkstar(U(g), U(k)) = q;
      c.CtstarP(U(g), U(k)) = q / std::max(c.pbk[0](U(i), U(k)), 1.0e-20f);
      calculated += double(-Q) * q;
    }
    if (Q < 0.0f) sed_bc.given[U(g) - 1] = 1;
  }
  sed_bc.specified[U(r - 1)] = specified;
  sed_bc.calculated[U(r - 1)] = static_cast<float>(calculated);
  DIAG_MESSAGE(free_line("Calculated Total Inflow Sediment Transport Rate: " + free_real(static_cast<float>(calculated)) +
                         " kg/sec"));
}

}  // namespace

void SED_INFLOW_CHECK() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const FLOW_STATE& f = flow;
  const int ns = p.nsed;
  sed_bc.given.assign(U(grid_sizes.NCELLS_D), 0);
  if (p.SEDIMENT_INFLOW_BC == 1) {
    // The capacity of the boundary cell, scaled (0: clear water).
    const float a = p.SEDIMENT_INFLOW_LOADING_FACTOR;
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) {
        const int i = s.cells(U(j)), k = s.faces(U(j));
        if (!(f.flux(U(k), U(i)) < 0.0f)) continue;
        const int g = grid.cell2cell(U(k), U(i));
        for (int m = 1; m <= ns; ++m) c.CtstarP(U(g), U(m)) = a * c.CtstarP(U(i), U(m));
      }
  } else if (p.SEDIMENT_INFLOW_BC == 2) {
    // A given total rate (kg/s) spread over the wet inflow faces by their
    // flow: every face brings rate / sum|flux| kg/m^3 of sand, so the faces
    // together bring the rate, once whatever the number of classes. Each
    // class takes its share of a face's load by its fraction of the
    // boundary cell's surface, so that a class the bed lacks gets none.
    double q = 0.0;
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) {
        const int i = s.cells(U(j)), k = s.faces(U(j));
        const float F = f.flux(U(k), U(i));
        if (F < 0.0f && f.iwet(U(i)) != 0) q -= F;
      }
    const float C = q > 0.0 ? static_cast<float>(p.SEDIMENT_INFLOW_TRANSPORT_RATE / q) : 0.0f;
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) {
        const int i = s.cells(U(j)), k = s.faces(U(j));
        if (!(f.flux(U(k), U(i)) < 0.0f)) continue;
        const int g = grid.cell2cell(U(k), U(i));
        // The shares are those of the surface at the step's start, held
        // through the step's iterations; a surface without sand (its
        // fractions summing to nothing) shares the load evenly.
        double S = 0.0;
        for (int m = 1; m <= ns; ++m) S += c.pbk[0](U(i), U(m));
        for (int m = 1; m <= ns; ++m) {
          const float P = c.pbk[0](U(i), U(m));
          const float share = ns == 1 ? 1.0f : S > 0.0 ? static_cast<float>(P / S) : 1.0f / static_cast<float>(ns);
          c.Ctkstar(U(g), U(m)) = share * C;
          c.CtstarP(U(g), U(m)) = C;
        }
        sed_bc.given[U(g) - 1] = 1;
      }
  }
  for (int r = 1; r <= p.SED_FLUX_COUNT; ++r) sed_flux_boundary(r);
}

}  // namespace vrx
