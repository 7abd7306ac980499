// Depth grid, cell sizes and water level of the wave grid.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "wave/wave_driver.h"

namespace vrx {

namespace {

// Clamps of a depth as read.
float clamp_depth(float d, int iwet) {
  d = std::max(d, -20.0f);
  if (iwet == 1 && d < 0.01f) d = -10.0f;
  return d;
}

// The physical ranges of the depth file's values: depths (positive
// downwards) within 100 km of the datum, cell sizes up to 100 km.
constexpr VALUE_RANGE kDepth{-1.0e5, 1.0e5, "depth within 100 km of the datum (m)"};
constexpr VALUE_RANGE kCellSize{1.0e-6, 1.0e5, "cell size (m)"};

[[noreturn]] void depth_error(const WaveTextIn& f, std::string_view what) {
  wave_file_error(f.name(), "Wave depth file ", f.name(), ": line " + std::to_string(f.line_number()) + ": ",
             what);
}

// Reads the rows j = NJ..1 of a grid of ni x nj values, each row a record.
// Returns 0, or the row that failed (-row at the end of the file).
int read_rows(WaveTextIn& f, Array2<double>& a, int ni, int nj) {
  std::vector<double> row(ni);
  for (int j = nj; j >= 1; --j) {
    int s = f.read_record(row.data(), ni);
    if (s != 0) return s < 0 ? -j : j;
    for (int i = 1; i <= ni; ++i) a(i, j) = row[i - 1];
  }
  return 0;
}


// The records of the water-level file after its first (a copy of the reader
// standing after the first record's levels): each a time-label line and the
// grid's levels. Levels beyond a record's (a file of more levels than the
// grid has cells) would be taken for the next record's label and levels, or
// never read at all: the file holds whole records only.
void check_level_records(WaveTextIn l, int ni, int nj) {
  const std::string name = l.name();
  const int ncell = ni * nj;
  const std::string cells = std::to_string(ncell) + " levels (" + std::to_string(ni) + " x " + std::to_string(nj) +
                            " cells)";
  auto stop = [&](int line, const std::string& what) {
    wave_file_error(name, "Wave water-level file ", name, ": line " + std::to_string(line) + ": ", what);
  };
  if (l.values_left_on_line())
    stop(l.line_number(), "the line holds more values than the first record's " + cells +
                              "; a record holds a time-label line and one level a cell");
  std::vector<float> levels(static_cast<std::size_t>(ncell));
  for (int rec = 2;; ++rec) {
    // The next line holding a value is the record's time label.
    std::string line;
    bool label = false;
    while (!label && l.read_line(line)) {
      double d = 0.0;
      bool bad = false;
      label = free_values(line, &d, 1, &bad) > 0 || bad;
    }
    if (!label) return;
    const int at = l.line_number();
    const int st = l.read_record(levels.data(), ncell);
    if (st < 0)
      stop(at, "after the first record's " + cells + " the file holds values that make no whole record: "
               "record " + std::to_string(rec) + " (its time label here) ends before its " + std::to_string(ncell) +
               " levels (more levels than the grid has cells?)");
    if (st > 0)
      stop(l.line_number(), "a water level of record " + std::to_string(rec) + " does not read as a number");
    if (l.values_left_on_line())
      stop(l.line_number(), "the line holds more values than record " + std::to_string(rec) + "'s " + cells);
  }
}

}  // namespace

void WAVE_DEPTH_HEADER() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.dep;
  std::string line;
  if (!f.read_line(line, 150)) depth_error(f, "the header line (NI, NJ, dx) is missing");
  float v[4] = {0, 0, 0, 0};
  bool bad;
  int n = free_values(line, v, 4, &bad);
  if (n < 3) depth_error(f, "the header line must hold NI, NJ and dx");
  // the counts are checked as numbers before they become integers
  for (int k = 0; k < 2; ++k)
    if (!(std::isfinite(v[k]) && v[k] == std::floor(v[k]) && v[k] > -2.0e9f))
      depth_error(f, "NI and NJ must be whole numbers");
  if (!(std::isfinite(v[2]) && v[2] > 0.0f))
    depth_error(f, "the cell size dx is " + free_real(v[2]) + "; it must be a positive length");
  if (n >= 4 && !(std::isfinite(v[3]) && v[3] >= 0.0f))
    depth_error(f, "the cell size dy is " + free_real(v[3]) +
                       "; it must be a positive length (0: square cells, 999: variable sizes)");
  wave_value_check(v[2], kCellSize, f.name(), "the cell size dx", f.line_number());
  // dy 0: square cells; 999: sizes of every column and row follow the depths.
  if (n >= 4 && v[3] != 0.0f && v[3] != 999.0f) wave_value_check(v[3], kCellSize, f.name(), "the cell size dy", f.line_number());
  w.dx = v[2];
  w.dy = n >= 4 ? v[3] : 0.0f;
  if (v[0] > WAVE_MAX_GRID || v[1] > WAVE_MAX_GRID) {
    const std::string stars(52, '*');
    wave_say(stars);
    wave_say("This version of VRX-Wave is statically dimensioned");
    wave_say("and has a limit of NI = 2500, NJ = 2500");
    wave_say("in the near future a dynamically dimensioned version");
    wave_say("will become available. ");
    wave_say(stars);
    wave_file_error(f.name(), "Wave grid of ", f.name(), " is " + free_real(v[0]) + " x " + free_real(v[1]),
               ", larger than the limit of 2500 x 2500");
  }
  const int ni = static_cast<int>(v[0]), nj = static_cast<int>(v[1]);
  if (ni < 3 || nj < 3)
    wave_file_error(f.name(), "Wave grid of ", f.name(), " is " + std::to_string(ni) + " x " + std::to_string(nj),
               "; a wave grid needs at least 3 columns and 3 rows");
  w.NI = ni;
  w.NJ = nj;
  WAVE_GRID_ALLOCATE(ni, nj);
}

bool wave_level_missing(double z) { return z == 999.0 || z == -999.0; }

void wave_fill_levels(Array2<float>& wl, const Array2<float>& d) {
  const int ni = static_cast<int>(wl.n1()), nj = static_cast<int>(wl.n2());
  auto missing = [](float x) { return wave_level_missing(x); };
  for (int i = 1; i <= ni; ++i) {
    for (int j = 2; j <= nj - 1; ++j)
      if (missing(wl(i, j)) && !missing(wl(i, j - 1)) && !missing(wl(i, j + 1)))
        wl(i, j) = 0.5f * (wl(i, j - 1) + wl(i, j + 1));
    if (nj >= 2) {
      if (d(i, 1) == d(i, 2)) wl(i, 1) = wl(i, 2);
      if (d(i, nj) == d(i, nj - 1)) wl(i, nj) = wl(i, nj - 1);
    }
    for (int j = 1; j <= nj; ++j)
      if (missing(wl(i, j))) wl(i, j) = 0.0f;
  }
}

void WAVE_DEPTH_READ() {
  WAVE_GRID_DATA& w = wave;
  WaveTextIn& f = wave_units.dep;
  const int ni = w.NI, nj = w.NJ;
  w.dmin1 = 10000; w.dmax1 = 0; w.dmin = 10000; w.dmax = 0;
  Array2<double> raw(ni, nj, 0.0);
  std::vector<double> row(ni);
  bool wide = false;
  for (int j = nj; j >= 1; --j) {
    int s = f.read_record(row.data(), ni);
    if (s < 0) depth_error(f, "the depth grid ends before row " + std::to_string(j));
    if (s > 0) depth_error(f, "a depth of row " + std::to_string(j) + " does not read");
    for (int i = 1; i <= ni; ++i)
      if (!std::isfinite(row[i - 1]))
        depth_error(f, "the depth of cell (" + std::to_string(i) + ", " + std::to_string(j) +
                           ") is not a number");
    for (int i = 1; i <= ni; ++i)
      wave_value_check(row[i - 1], kDepth, f.name(),
                       "the depth of cell (" + std::to_string(i) + ", " + std::to_string(j) + ")", f.line_number());
    if (!wide && f.values_left_on_line()) {
      wide = true;
      wave_file_warning(f.name(), "Wave depth file ", f.name(),
                   ": line " + std::to_string(f.line_number()) + " holds more than NI = " +
                       std::to_string(ni) + " depths",
                   "; the header may not match the data, and the rest of each line is not read");
    }
    for (int i = 1; i <= ni; ++i) raw(i, j) = row[i - 1];
  }

  // Water-level file of a wave-alone run: one the simulation file names
  // must be read whole (a run without it would be a run at the datum); the
  // default name is read when a file stands there.
  const bool coupled = wave_coupled();
  Array2<double> levels;
  const bool eta_named = w.file_lines[11] > 0;
  if (!coupled && (eta_named || file_exists(w.files[11]))) {
    w.etafile = true;
    WaveTextIn& l = wave_units.wl;
    const std::string& eta = w.files[11];
    std::string title, tl;
    if (!l.open(eta, wave_named_by(eta)))
      wave_file_error(eta, "Could not find file: ", eta, " (the wave water-level file)");
    if (!l.read_line(title, 30) || !l.read_line(tl, 150))
      wave_file_error(eta, "Wave water-level file ", eta,
                      " ends before its first record: a title line and a record line come before the levels");
    std::vector<double> all(static_cast<std::size_t>(ni) * nj);
    const int st = l.read_record(all.data(), ni * nj);
    if (st != 0)
      wave_file_error(eta, "Wave water-level file ", eta, ": line " + std::to_string(l.line_number()),
                      st < 0 ? ": the file ends before the " + std::to_string(ni * nj) +
                                   " water levels of the grid's first record"
                             : ": a water level does not read as a number (the first record holds " +
                                   std::to_string(ni * nj) + " levels)");
    for (std::size_t k = 0; k < all.size(); ++k)
      if (!std::isfinite(all[k]))
        wave_file_error(l.name(), "Wave water-level file ", l.name(), ": line " + std::to_string(l.line_number()),
                        ": water level " + std::to_string(k + 1) + " of the grid is not a number");
    check_level_records(l, ni, nj);
    levels.assign(ni, nj, 0.0);
    for (int j = nj, k = 0; j >= 1; --j)
      for (int i = 1; i <= ni; ++i) levels(i, j) = all[k++];
  }

  // The reference height the grid's depths (below it) and levels (above it)
  // are held against: a coupled run's is the flow's; a run alone with a
  // water-level file takes the whole metre at or below its lowest level
  // where all its levels stand 1 m or more above the datum, so that its
  // water is judged alike at any height of its datum.
  double datum = 0.0;
  if (coupled) {
    datum = wave_settings.datum;
  } else {
    if (!levels.empty()) {
      double lowest = 1.0e30;
      for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
          if (!wave_level_missing(levels(i, j))) lowest = std::min(lowest, levels(i, j));
      if (lowest >= 1.0 && lowest < 1.0e29) datum = std::floor(lowest);
    }
    wave_settings.datum = datum;
  }
  // A coupled run's grid stands in the flow's still water: the range of
  // depths the set-up judges (the calm threshold, the incident height cap,
  // open water at the seaward column, run-up) is that of the water,
  // whatever the datum.
  if (coupled && wave_settings.rest_at_datum) {
    bool wet = false;
    for (int j = 1; j <= nj && !wet; ++j)
      for (int i = 1; i <= ni && !wet; ++i) wet = raw(i, j) >= 0.01;
    if (wet) wave_settings.rest_level = static_cast<float>(-datum);
  }
  const float rest = coupled ? wave_settings.rest_level : 0.0f;
  for (int j = nj; j >= 1; --j) {
    // The first column's depth as read (not clamped).
    const float d1 = static_cast<float>(raw(1, j) + datum) + rest;
    w.dmin1 = std::min(w.dmin1, d1);
    w.dmax1 = std::max(w.dmax1, d1);
    for (int i = 1; i <= ni; ++i) {
      // Clamped as a depth below the still water.
      const float d = clamp_depth(static_cast<float>(raw(i, j) + datum) + rest, w.iwet) - rest;
      w.dep(i, j) = d;
      w.dmin = std::min(w.dmin, d + rest);
      w.dmax = std::max(w.dmax, d + rest);
    }
  }
  w.hsmin = w.dmax > 3.0f ? 0.05f : 0.001f;
  w.hbmax1 = 0.78f * w.dmax1;
  w.dep0 = w.dep;

  std::fill(w.etaf.data(), w.etaf.data() + ni * nj, rest);
  if (!levels.empty()) {
    Array2<float> wl(ni, nj, 0.0f);
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i)
        wl(i, j) = wave_level_missing(levels(i, j)) ? static_cast<float>(levels(i, j))
                                                    : static_cast<float>(levels(i, j) - datum);
    wave_fill_levels(wl, w.dep);
    w.etaf = wl;
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) w.dep(i, j) += wl(i, j);
  }
  w.eta = w.etaf;
  if (coupled && rest != 0.0f)
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) w.dep(i, j) += rest;

  // Waves enter the grid across its seaward column (i = 1) and travel over
  // wet cells: a grid with no wet cell, or with a seaward column all land,
  // gives no waves anywhere.
  {
    bool any_wet = false, sea_wet = false;
    for (int j = 1; j <= nj; ++j) {
      sea_wet = sea_wet || w.dep(1, j) >= 0.01f;
      for (int i = 1; i <= ni && !any_wet; ++i) any_wet = w.dep(i, j) >= 0.01f;
    }
    // A coupled run's first wave run takes this grid as it stands: with no
    // water, the only waves are the incident spectrum on the seaward column,
    // whose depth the march holds at 0.01 m, a field no sea can carry; the
    // flow, forced by it, fails to converge. The run asked for waves and
    // this grid can make none: it stops. A wave run alone writes its calm
    // field and says so.
    if (!any_wet && wave_coupled())
      wave_file_error(f.name(), "Wave depth file ", f.name(),
                      ": no cell of the wave grid is under water (depth 0.01 m or more, positive downwards)",
                      "; the coupled run asks for waves and this grid can make none");
    if (!any_wet)
      wave_file_warning(f.name(), "Wave depth file ", f.name(),
                        ": no cell of the grid is under water (depth 0.01 m or more)",
                        "; the wave model gives no waves");
    else if (!sea_wet)
      wave_file_warning(f.name(), "Wave depth file ", f.name(),
                        ": the seaward column (i = 1) is all land; no wave enters the grid there");
  }

  // Cell sizes.
  for (int i = 1; i <= ni; ++i) w.dxs(i) = w.dx;
  for (int j = 1; j <= nj; ++j) w.dys(j) = w.dx;
  if (w.dy == 999.0f) {
    wave_say("");
    std::vector<float> cx(ni), cy(nj);
    if (f.read_record(cx.data(), ni) == 0 && f.read_record(cy.data(), nj) == 0) {
      for (float c : cx)
        if (!(std::isfinite(c) && c > 0.0f)) depth_error(f, "a column width is not a positive length");
      for (float c : cy)
        if (!(std::isfinite(c) && c > 0.0f)) depth_error(f, "a row width is not a positive length");
      for (int i = 1; i <= ni; ++i)
        wave_value_check(cx[i - 1], kCellSize, f.name(), "the width of column " + std::to_string(i), f.line_number());
      for (int j = 1; j <= nj; ++j)
        wave_value_check(cy[j - 1], kCellSize, f.name(), "the width of row " + std::to_string(j), f.line_number());
      for (int i = 1; i <= ni; ++i) w.dxs(i) = cx[i - 1];
      for (int j = 1; j <= nj; ++j) w.dys(j) = cy[j - 1];
      wave_say(" *** Variable dx and dy arrays ***");
      if (wave_coupled()) DIAG_MESSAGE("", "*** Variable dx & dy arrays ***", "");
    } else {
      wave_say("*** Incomplete dx dy arrays ***");
      wave_say("  So switch to square cell grid");
    }
  } else if (w.dy != 0.0f) {
    for (int j = 1; j <= nj; ++j) w.dys(j) = w.dy;
    wave_note("");
    wave_note(" Constant dx= " + free_real(w.dx));
    wave_note(" Constant dy= " + free_real(w.dy));
  }
  if (f.more_data())
    wave_file_warning(f.name(), "Wave depth file ", f.name(),
                 ": values follow the " + std::to_string(nj) + " rows of the grid after line " +
                     std::to_string(f.line_number()),
                 "; the header may not match the data, and they are not read");
  f.close();
  w.xlen = 0;
  w.ylen = 0;
  for (int i = 1; i <= ni; ++i) w.xlen += w.dxs(i);
  for (int j = 1; j <= nj; ++j) w.ylen += w.dys(j);
}

void WAVE_DEPTH_RELOAD() {
  WAVE_GRID_DATA& w = wave;
  const int ni = static_cast<int>(w.dep.n1()), nj = static_cast<int>(w.dep.n2());
  if (wave_coupled()) {
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) {
        float e = w.eta(i, j);
        if (e < -900.0f) e = 0.0f;  // a cell without a value
        w.etaf(i, j) = e;
        w.dep(i, j) = w.dep0(i, j) + e;
      }
    return;
  }
  if (w.itms < 2) return;
  if (!w.etafile) {
    std::fill(w.etaf.data(), w.etaf.data() + ni * nj, 0.0f);
    return;
  }
  // The next water-level record with a fresh copy of the depth grid; the
  // record is taken only when it is complete.
  WaveTextIn& l = wave_units.wl;
  std::string tl;
  if (!l.is_open() || !l.read_line(tl, 150)) return;
  WaveTextIn d;
  if (!d.open(w.files[1], wave_named_by(w.files[1])) || !d.read_line(tl, 150)) {
    wave_file_warning(w.files[1], "Wave depth file ", w.files[1], " cannot be read again; the previous depths stay");
    return;
  }
  Array2<double> rd(ni, nj), rl(ni, nj);
  if (read_rows(d, rd, ni, nj) != 0 || read_rows(l, rl, ni, nj) != 0) {
    wave_file_warning(l.name(), "Wave water-level file ", l.name(),
                 ": a record is incomplete near line " + std::to_string(l.line_number()),
                 "; the previous depths and water levels stay");
    return;
  }
  // Held against the reference height the first record chose.
  const double datum = wave_settings.datum;
  Array2<float> nd(ni, nj), nl(ni, nj);
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      nd(i, j) = clamp_depth(static_cast<float>(rd(i, j) + datum), w.iwet);
      const double z = rl(i, j);
      nl(i, j) = static_cast<float>(wave_level_missing(z) ? z : z - datum);
    }
  wave_fill_levels(nl, nd);
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      w.etaf(i, j) = nl(i, j);
      w.dep(i, j) = nd(i, j) + nl(i, j);
    }
}

}  // namespace vrx
