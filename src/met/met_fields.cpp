// Spatially variable wind and pressure: the met grid, the cached corner
// weights of every flow cell ("Intpcoef_wndfl.bin"), and the two records
// held on the cells and blended in time every step.
//
// A met record is put on the cells only when it is read; every step costs
// one blend per cell, the smoothing passes and, with pressure, one gradient.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/series.h"
#include "base/text_format.h"
#include "base/tokens.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "met/met.h"
#include "base/seq_records.h"

namespace vrx {

namespace {

// Callers join the result straight onto a file name, so it has to end with its own path separator.
std::string fields_control_dir() { return FILE_DIR(control.path); }

// A bare file name is placed beside the control file; a name with any directory part passes
// through unchanged. That makes a second call on a result harmless, which matters because
// WIND_GRID_READ resolves the wind file's name before WINDPRESFIELD_INIT stores the resolved one.
std::string with_control_dir(const std::string& file) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(file, dir, base, ext);
  return dir.empty() && !fields_control_dir().empty() ? fields_control_dir() + file : file;
}

// Reads a number from a fixed field, with col counted from 1. A line that ends inside the field
// gives a shorter field; one that ends before it, or holds blanks there, returns false. The
// trailing carriage return of a DOS line is trimmed with the blanks.
bool fixed_real(std::string_view line, std::size_t col, std::size_t width, float& v) {
  if (col - 1 >= line.size()) return false;
  std::string_view f = line.substr(col - 1, width);
  const auto b = f.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  const auto e = f.find_last_not_of(" \r");
  return parse_float(f.substr(b, e - b + 1), v);
}

// Goes through a float, so a count written as 67.0 is accepted and 67.5 refused. On failure v
// keeps its old value. A float holds whole numbers exactly up to 16777216, ample for the
// four-column fields read here.
bool fixed_int(std::string_view line, std::size_t col, std::size_t width, int& v) {
  float r = 0.0f;
  if (!fixed_real(line, col, width, r) || r != std::floor(r)) return false;
  v = static_cast<int>(r);
  return true;
}

// Compares the horizontal fields alone: two projections that differ just in vertical datum, units
// or offset count as the same, and the met points are then not converted.
bool same_projection(const PROJECTION_TYPE& a, const PROJECTION_TYPE& b) {
  return a.datum == b.datum && a.system == b.system && a.zone == b.zone && a.units == b.units;
}

// ---- the coefficient cache ------------------------------------------------------------
// FNV-1a over the bytes of a sequence of doubles.
std::uint64_t fingerprint(std::uint64_t h, const double* p, std::size_t n) {
  // The hash so far comes in as h and the new one goes out, so calls can be chained, as
  // current_stamp does with x and then y. It works on bytes, not values: 0.0 and -0.0 give
  // different results, and so does the same data in another order.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  for (std::size_t k = 0; k < n * sizeof(double); ++k) {
    h ^= b[k];
    h *= 1099511628211ull;
  }
  return h;
}

// The last record: the grid modification number and the fingerprints of the
// cell centres and the met points, so that a different grid with the same
// counts is not given the old coefficients.
struct CacheStamp {
  // The stamp is written and read as raw bytes. pad fills the gap before the 64-bit members, so
  // that no unset padding reaches the file; read_cache does not compare it.
  std::int32_t mod = 0, pad = 0;
  std::uint64_t cells = 0, points = 0;
};

// Call this after WIND_GRID_READ, since it hashes the met points as they stand after any
// conversion to the grid's projection. A change of either projection that moves the points
// therefore changes the stamp as well.
CacheStamp current_stamp() {
  const WIND_FORCING& w = wind_forcing;
  CacheStamp s;
  s.mod = grid_settings.mod_number;
  // The standard 64-bit FNV offset basis, the start value that goes with the prime in fingerprint.
  const std::uint64_t h0 = 14695981039346656037ull;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  s.cells = fingerprint(fingerprint(h0, grid.xglob.data(), nd), grid.yglob.data(), nd);
  const std::size_t np = w.WIND_GRID_X.n1() * w.WIND_GRID_X.n2();
  s.points = fingerprint(fingerprint(h0, w.WIND_GRID_X.data(), np), w.WIND_GRID_Y.data(), np);
  return s;
}

// Fills the coefficient arrays while it reads, so they must already have their size. The stamp
// comes last, so a false result can leave the arrays filled with coefficients of another grid; the
// caller must then compute them afresh.
bool read_cache(const std::string& file) {
  WIND_FORCING& w = wind_forcing;
  SEQ_RECORD_READER in(file, "the wind interpolation coefficient cache");
  if (!in.ok()) return false;
  std::int32_t four = 0;
  if (!in.record(&four, 4) || four != 4) return false;
  std::int32_t counts[4] = {};
  // The counts are checked before any cell is read, because the loop below runs to this run's
  // NCELLS_D and trusts the file to hold that many pairs of records.
  if (!in.record(counts, 16) || counts[0] != grid_sizes.NCELLS || counts[1] != grid_sizes.NCELLS_D ||
      counts[2] != w.WIND_GRID_NX || counts[3] != w.WIND_GRID_NY)
    return false;
  DIAG_MESSAGE(" Reading wind-to-flow interpolation coefficients");
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    std::int32_t ij[2];
    float wt[4];
    if (!in.record(ij, 8) || !in.record(wt, 16)) return false;
    w.WIND_COEF_INDEX(1, i) = ij[0];
    w.WIND_COEF_INDEX(2, i) = ij[1];
    for (int s = 1; s <= 4; ++s) w.WIND_COEF_WEIGHT(s, i) = wt[s - 1];
  }
  CacheStamp st;
  if (!in.record(&st, sizeof st)) return false;
  const CacheStamp now = current_stamp();
  // Anything left after the stamp also makes the file invalid, so a longer file with a matching
  // start is refused.
  return st.mod == now.mod && st.cells == now.cells && st.points == now.points && in.at_end();
}

// The records must keep the order and sizes that read_cache expects: the number 4, the four
// counts, an index and a weight record for each cell, then the stamp. Failure costs a warning and
// no more, since the coefficients are already in memory for this run.
void write_cache(const std::string& file) {
  const WIND_FORCING& w = wind_forcing;
  // Written under a temporary name and renamed at the end, so a run that stops halfway leaves no
  // partial file under the name that the next run looks for.
  const std::string tmp = file + ".tmp";
  SEQ_RECORD_WRITER out(tmp);
  if (!out.ok()) {
    DIAG_WARNING("Could not save the wind-to-flow interpolation coefficients: " + file,
                 "  The next run computes them again");
    return;
  }
  DIAG_MESSAGE(" Saving wind-to-flow interpolation coefficients");
  const std::int32_t four = 4;
  out.record(&four, 4);
  const std::int32_t counts[4] = {grid_sizes.NCELLS, grid_sizes.NCELLS_D, w.WIND_GRID_NX, w.WIND_GRID_NY};
  out.record(counts, 16);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    const std::int32_t ij[2] = {w.WIND_COEF_INDEX(1, i), w.WIND_COEF_INDEX(2, i)};
    float wt[4];
    for (int s = 1; s <= 4; ++s) wt[s - 1] = w.WIND_COEF_WEIGHT(s, i);
    out.record(ij, 8);
    out.record(wt, 16);
  }
  const CacheStamp st = current_stamp();
  out.record(&st, sizeof st);
  // The rename is tried only if the close succeeds, so a failed write never takes the cache's
  // name.
  if (!out.close() || std::rename(tmp.c_str(), file.c_str()) != 0) {
    FILE_DELETE(tmp);
    DIAG_WARNING("Could not save the wind-to-flow interpolation coefficients: " + file,
                 "  The next run computes them again");
  }
}

// The file's first lines: a file header, then the header of the first snapshot.
void oceanweather_grid(const std::string& file) {
  // Sets the size and the corner, spacing form of the met grid from the header. This file object
  // is local: WINDPRESFIELD_INIT opens the file again for the records.
  WIND_FORCING& w = wind_forcing;
  FreeFormatFile f;
  if (!f.open(file, "WIND_FILE (wind/pressure file)", input_bytes::dataset)) DIAG_ERROR("Could not find wind/pressure file: " + file);
  std::string_view line;
  float dlon = 0, dlat = 0, swlat = 0, swlon = 0;
  // The fields sit at fixed columns, and the chain stops at the first one that fails. The first
  // count is that of the latitude rows and the second that of the longitude columns, so
  // WIND_GRID_NX runs north to south, not west to east.
  const bool ok = f.skip_line() && f.next_line(line) && fixed_int(line, 6, 4, w.WIND_GRID_NX) &&
                  fixed_int(line, 16, 4, w.WIND_GRID_NY) && fixed_real(line, 23, 6, dlon) &&
                  fixed_real(line, 32, 6, dlat) && fixed_real(line, 44, 6, swlat) &&
                  fixed_real(line, 58, 6, swlon);
  if (!ok)
    DIAG_ERROR("Problem reading wind grid from Oceanweather file",
               "  File: " + file + ", line " + free_int(f.line_number()));
  if (w.WIND_GRID_NX < 2 || w.WIND_GRID_NY < 2)
    DIAG_ERROR("Problem reading wind grid from Oceanweather file",
               "  The grid needs at least 2 points a side: " + free_int(w.WIND_GRID_NX) + " x " +
                   free_int(w.WIND_GRID_NY),
               "  File: " + file + ", line " + free_int(f.line_number()));
  // Written as a negated test so that a NaN is refused too.
  if (!(dlon > 0.0f) || !(dlat > 0.0f))
    DIAG_ERROR("Problem reading wind grid from Oceanweather file",
               "  The spacings DX and DY must be greater than 0: " + free_real(dlon) + ", " + free_real(dlat),
               "  File: " + file + ", line " + free_int(f.line_number()));
  if (static_cast<long long>(w.WIND_GRID_NX) * w.WIND_GRID_NY > MET_GRID_MAX_POINTS)
    DIAG_ERROR("Problem reading wind grid from Oceanweather file",
               "  The grid has more than " + free_int(static_cast<int>(MET_GRID_MAX_POINTS)) + " points",
               "  File: " + file + ", line " + free_int(f.line_number()));
  // A record holds the two wind components of every point, each value at
  // least a digit and a separator: a file too short for one record is
  // refused before the grid is sized by its header.
  const long long values = 2LL * w.WIND_GRID_NX * w.WIND_GRID_NY;
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  // The last value needs no separator, hence the minus 1. A grid of 3 x 2 points has 12 values a
  // record and needs at least 23 bytes.
  if (ec || static_cast<long long>(bytes) < 2 * values - 1)
    DIAG_ERROR("Problem reading wind grid from Oceanweather file",
               "  A grid of " + free_int(w.WIND_GRID_NX) + " x " + free_int(w.WIND_GRID_NY) + " points needs " +
                   std::to_string(values) + " values a record; the file cannot hold one",
               "  File: " + file + ", line " + free_int(f.line_number()));
  // The header gives the south-west corner, while the parameters hold the north latitude, the west
  // longitude, the latitude step and the longitude step. With 5 rows, a step of 0.5 and a south
  // latitude of 20, the first entry is 4 * 0.5 + 20 = 22.
  w.WIND_GRID_PARAM = {(w.WIND_GRID_NX - 1) * dlat + swlat, swlon, dlat, dlon};
}

void geographic_nad83(PROJECTION_TYPE& p) {
  p.datum = PROJ_NAD83;
  p.system = PROJ_GEOGRAPHIC;
  p.zone = 0;
  p.units = PROJ_DEGREES;
  p.vdatum = 9;
  p.vunits = 2;
  p.voffset = 0.0f;
}

}  // namespace

// Settles the size of the met grid, then the coordinates of its points, then their projection.
// Kinds 0 and 1 overwrite the size, parameters and projection that were set before; the other
// kinds must arrive here with their size already given. It must run before WIND_INTPCOEF, which
// searches among these points.
void WIND_GRID_READ() {
  WIND_FORCING& w = wind_forcing;
  if (w.MET_FILE_TYPE == 0) {
    oceanweather_grid(with_control_dir(w.WIND_FILE_NAME));
    geographic_nad83(w.WIND_PROJECTION);
    w.WIND_PROJECTION_GIVEN = true;
  } else if (w.MET_FILE_TYPE == 1) {
    // Rows first, as in the Oceanweather case: 719 rows go from 89.75 down to 89.75 - 718 * 0.25 =
    // -89.75, and 1440 columns from 0 to 359.75 degrees east.
    w.WIND_GRID_NX = 719;
    w.WIND_GRID_NY = 1440;
    w.WIND_GRID_PARAM = {89.75f, 0.0f, 0.25f, 0.25f};
    geographic_nad83(w.WIND_PROJECTION);
    w.WIND_PROJECTION_GIVEN = true;
  }
  if (w.WIND_GRID_NX == 0 || w.WIND_GRID_NY == 0)
    DIAG_ERROR("Must specify wind grid size", "  No WIND_PRESSURE_GRID_PARAM card",
               "  Control file: " + control.path);
  if (w.WIND_GRID_NX < 2 || w.WIND_GRID_NY < 2)
    DIAG_ERROR("The wind grid needs at least 2 points a side",
               "  Size: " + free_int(w.WIND_GRID_NX) + " x " + free_int(w.WIND_GRID_NY));
  const std::size_t nx = static_cast<std::size_t>(w.WIND_GRID_NX), ny = static_cast<std::size_t>(w.WIND_GRID_NY);
  w.WIND_GRID_X.assign(nx, ny);
  w.WIND_GRID_Y.assign(nx, ny);
  if (w.WIND_XY_ON) {
    const std::string file = with_control_dir(w.WIND_XY_FILE_NAME);
    FreeFormatFile f;
    if (!f.open(file, "WIND_GRID (wind location file)", input_bytes::grid)) DIAG_ERROR("Could not find wind location/coordinate file: " + file);
    // The file lists the points with j running fastest, so all the points of row 1 come before
    // those of row 2.
    for (int i = 1; i <= w.WIND_GRID_NX; ++i)
      for (int j = 1; j <= w.WIND_GRID_NY; ++j) {
        f.begin();
        if (f.get(w.WIND_GRID_X(i, j)) != 0 || f.get(w.WIND_GRID_Y(i, j)) != 0)
          DIAG_ERROR("Invalid wind location/coordinate file: " + file,
                     "  Line " + free_int(f.line_number()) + ", point (" + free_int(i) + ", " +
                         free_int(j) + ")");
      }
  } else {
    const auto& p = w.WIND_GRID_PARAM;
    for (int i = 1; i <= w.WIND_GRID_NX; ++i)
      for (int j = 1; j <= w.WIND_GRID_NY; ++j) {
        // x grows with j and y falls with i. With parameters {22, -90, 0.5, 0.25}, point (3, 2)
        // lies at x = -90 + 0.25 = -89.75 and y = 22 - 2 * 0.5 = 21.
        w.WIND_GRID_X(i, j) = static_cast<double>(p[1]) + (j - 1) * static_cast<double>(p[3]);
        w.WIND_GRID_Y(i, j) = static_cast<double>(p[0]) - (i - 1) * static_cast<double>(p[2]);
      }
  }
  // A met grid with its own projection is converted to the grid's; without
  // one it stands in the grid's projection.
  if (w.WIND_PROJECTION_GIVEN && !same_projection(w.WIND_PROJECTION, grid_settings.GRID_PROJ))
    PROJ_CONVERT(w.WIND_PROJECTION, grid_settings.GRID_PROJ, static_cast<int>(nx * ny),
                 w.WIND_GRID_X.data(), w.WIND_GRID_Y.data(),
                 "the points of the wind grid of " + w.WIND_FILE_NAME +
                     " (the projection of its block in the control file) to the grid's projection");
  // Comes after the conversion, so the points are written in the grid's projection, in the same
  // order that the location file is read.
  if (w.WIND_GRID_OUT_ON) {
    const std::string file = with_control_dir(w.WIND_GRID_OUT_FILE);
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) {
      DIAG_WARNING("Could not write the wind grid points file: " + file);
    } else {
      for (int i = 1; i <= w.WIND_GRID_NX; ++i)
        for (int j = 1; j <= w.WIND_GRID_NY; ++j)
          std::fprintf(f, "%.6f %.6f %.3f\n", w.WIND_GRID_X(i, j), w.WIND_GRID_Y(i, j),
                       static_cast<double>(w.WIND_ANEMOMETER_HEIGHT));
      std::fclose(f);
    }
  }
}

// Takes the coefficients from the cache when it matches this grid and these met points, and
// otherwise computes and saves them. The arrays must have been sized beforehand, because
// read_cache stores into them by index.
void WIND_INTPCOEF() {
  WIND_FORCING& w = wind_forcing;
  const std::string& file = w.WIND_COEF_FILE_NAME;
  if (file_exists(file)) {
    if (read_cache(file)) return;
    // A cache that does not match is removed first, so that it does not stay behind if the new one
    // cannot be saved.
    FILE_DELETE(file);
  }
  DIAG_MESSAGE(" Calculating wind-to-flow interpolation coefficients");
  const int nd = grid_sizes.NCELLS_D;
  // Cleared again, since a refused cache may have filled them in part or in full.
  w.WIND_COEF_INDEX.assign(2, static_cast<std::size_t>(nd), 0);
  w.WIND_COEF_WEIGHT.assign(4, static_cast<std::size_t>(nd), 0.0f);
  INTERP_WINDGRID_SEARCH(w.WIND_GRID_NX, w.WIND_GRID_NY, w.WIND_GRID_X, w.WIND_GRID_Y, nd, nd,
                         grid.xglob, grid.yglob, w.WIND_COEF_INDEX, w.WIND_COEF_WEIGHT);
  write_cache(file);
}

// Blends two records linearly at time t and multiplies by f. Outside the interval the nearer
// record is held, which carries the last record on after the file has ended. The second set of
// arrays is optional, but when out2 is given earlier2 and later2 must be too.
void INTERP_MET2HR(double t, double t1, double t2, float f, int n, Array1<float>& out1,
                   const Array1<float>& earlier1, const Array1<float>& later1, Array1<float>* out2,
                   const Array1<float>* earlier2, const Array1<float>* later2) {
  float a = 0.0f, b = 0.0f;  // weights of the earlier and the later record
  // With t1 equal to t2, t meets either this test or the next, so the division below cannot be by
  // zero.
  if (t <= t1) {
    a = f;
  } else if (t > t2) {
    b = f;
  } else {
    // With records at 6 and 12 h, t = 7.5 and f = 1, wgt is 1.5 / 6 = 0.25: three quarters of the
    // earlier record and one quarter of the later.
    const float wgt = std::max(std::min(static_cast<float>((t - t1) / (t2 - t1)), 1.0f), 0.0f);
    a = (1.0f - wgt) * f;
    b = wgt * f;
  }
#pragma omp parallel for schedule(static) if (n > 20000)
  for (int i = 1; i <= n; ++i) {
    out1(i) = a * earlier1(i) + b * later1(i);
    if (out2) (*out2)(i) = a * (*earlier2)(i) + b * (*later2)(i);
  }
}

// The order matters: the coefficient arrays are sized, the met grid is read, the coefficients are
// found, the record arrays are cleared, the files are opened, and the first evaluation then reads
// the records around the start time.
void WINDPRESFIELD_INIT() {
  WIND_FORCING& w = wind_forcing;
  if (w.PRES_FIELD_ON && !w.WIND_FIELD_ON)
    DIAG_ERROR("Cannot have variable pressure field without variable wind field");
  if (w.MET_FILE_TYPE == 3 || w.MET_FILE_TYPE == 6 || w.MET_FILE_TYPE == 7) {
    // Records of these files are placed by the increment alone. With an increment of 0 they would
    // all lie at the start, and the read loop would run through the whole file at once.
    if (!(w.WIND_TIME_INCREMENT > 0.0f) && w.MET_FILE_TYPE != 3)
      DIAG_ERROR("The time increment of the met file must be above 0: " + w.WIND_FILE_NAME);
  }
  // For Oceanweather the cache goes beside the wind file if its name has a directory; in the other
  // cases it goes beside the control file.
  std::string coef_dir = w.MET_FILE_TYPE == 0 ? FILE_DIR(w.WIND_FILE_NAME) : std::string();
  if (coef_dir.empty()) coef_dir = fields_control_dir();
  w.WIND_COEF_FILE_NAME = coef_dir + "Intpcoef_wndfl.bin";
  const int nd = grid_sizes.NCELLS_D;
  const std::size_t n = static_cast<std::size_t>(nd);
  w.WIND_COEF_INDEX.assign(2, n, 0);
  w.WIND_COEF_WEIGHT.assign(4, n, 0.0f);
  WIND_GRID_READ();
  WIND_INTPCOEF();
  const std::size_t gx = static_cast<std::size_t>(w.WIND_GRID_NX), gy = static_cast<std::size_t>(w.WIND_GRID_NY);
  w.WIND_GRID_U.assign(gx, gy, 0.0f);
  w.WIND_GRID_V.assign(gx, gy, 0.0f);
  // Zero is the state before any record: the first swap in take_wind_record turns one of these
  // cleared pairs into the earlier record.
  for (Array1<float>* a : {&w.uwind1, &w.vwind1, &w.uwind2, &w.vwind2}) a->assign(n, 0.0f);
  if (w.PRES_FIELD_ON) {
    w.PRES_GRID_P.assign(gx, gy, 0.0f);
    for (Array1<float>* a : {&w.pressatm, &w.pressatm1, &w.pressatm2, &w.dpatmx, &w.dpatmy})
      a->assign(n, 0.0f);
    w.dpatm_present = true;
  }
  w.smooth_work1.assign(n, 0.0f);
  w.smooth_work2.assign(n, 0.0f);
  w.WIND_FILE_NAME = with_control_dir(w.WIND_FILE_NAME);  // for Blended Sea Winds the stem
  // Kind 1 has no single file to open; its reader is handed the stem and a time for each record.
  if (w.MET_FILE_TYPE != 1) {
    // The card that named the file, for the opener's messages.
    const char* card = w.MET_FILE_TYPE == 0   ? "OCEANWEATHER_WIND_FILE (or WIND_FILE of an OCEANWEATHER block)"
                       : w.MET_FILE_TYPE == 3 ? "WIND_FLEET_FILE"
                       : w.MET_FILE_TYPE == 7 ? "STRESS_PRESSURE_SINGLE_FILE"
                                              : "WIND_PRESSURE_SINGLE_FILE (or FILE of a WIND_PRESSURE block)";
    if (!w.wind_file.open(w.WIND_FILE_NAME, card, input_bytes::dataset))
      DIAG_ERROR("Could not find wind/pressure file: " + w.WIND_FILE_NAME, "  Named by: " + std::string(card));
    if (w.MET_FILE_TYPE == 0) {
      // Passes the file header, so that the record reader starts at the header of the first
      // snapshot.
      w.wind_file.skip_line();
      if (w.PRES_FIELD_ON) {
        w.PRES_FILE_NAME = with_control_dir(w.PRES_FILE_NAME);
        const char* pcard = "OCEANWEATHER_PRES_FILE (or PRESSURE_FILE of an OCEANWEATHER block)";
        if (!w.pres_file.open(w.PRES_FILE_NAME, pcard, input_bytes::dataset))
          DIAG_ERROR("Could not find pressure file: " + w.PRES_FILE_NAME, "  Named by: " + std::string(pcard));
        w.pres_file.skip_line();
      }
    }
  }
  // Uses the clock and the ramp factor, so both must be set before this routine is called.
  WINDPRESFIELD_EVAL();
  // A file that ends before its first record would leave the run without
  // the wind (or pressure) it asks for.
  if (!w.wind_record_read)
    DIAG_ERROR("The wind/pressure file holds no record", "  File: " + w.WIND_FILE_NAME);
  // The single-file kinds need no such test, because there a pressure record is taken along with
  // every wind record.
  if (w.PRES_FIELD_ON && w.MET_FILE_TYPE == 0 && !w.pres_record_read)
    DIAG_ERROR("The pressure file holds no record", "  File: " + w.PRES_FILE_NAME);
}

namespace {

// A wind record on the met grid, just read: scaled, put on the cells as the
// later record, turned into the grid's axes.
void take_wind_record(float F) {
  WIND_FORCING& w = wind_forcing;
  const std::size_t ng = w.WIND_GRID_U.n1() * w.WIND_GRID_U.n2();
  float* U = w.WIND_GRID_U.data();
  float* V = w.WIND_GRID_V.data();
  // Scales the met grid in place, so this must run once for each record read; a second call on the
  // same data would apply F twice.
  for (std::size_t k = 0; k < ng; ++k) {
    U[k] *= F;
    V[k] *= F;
  }
  w.wind_record_read = true;
  // The later record becomes the earlier without a copy, and the storage of the old earlier one is
  // overwritten just below. Interpolating before the swap would lose the record still needed for
  // the blend.
  std::swap(w.uwind1, w.uwind2);
  std::swap(w.vwind1, w.vwind2);
  const int nd = grid_sizes.NCELLS_D;
  INTERP_VEC_CURV2TEL(w.WIND_GRID_NX, w.WIND_GRID_NY, nd, nd, w.WIND_COEF_INDEX, w.WIND_COEF_WEIGHT,
                      w.WIND_UNDEFINED, w.WIND_MIN, w.WIND_MAX, w.WIND_DEFAULT, w.WIND_GRID_U,
                      w.uwind2, w.WIND_GRID_V, w.vwind2);
  const int n = grid_sizes.NCELLS;
  // Rotated once here, so the record that the next swap hands on is already in the grid's axes and
  // must not be turned again.
  ROTATE_VECTOR(n, grid_settings.GRID_ROTATION, std::span<float>(w.uwind2.data(), static_cast<std::size_t>(n)),
                std::span<float>(w.vwind2.data(), static_cast<std::size_t>(n)));
}

// The pressure counterpart of take_wind_record, with the same swap; a scalar needs no rotation,
// and no factor is applied.
void take_pressure_record() {
  WIND_FORCING& w = wind_forcing;
  w.pres_record_read = true;
  std::swap(w.pressatm1, w.pressatm2);
  const int nd = grid_sizes.NCELLS_D;
  // The fill value is the given default or else the ambient pressure, since a fill of 0 would
  // produce huge gradients beside cells with real values.
  const float fill = w.PRES_DEFAULT_GIVEN ? w.PRES_DEFAULT : w.ATM_PRESSURE_AMBIENT;
  INTERP_SCAL_CURV2TEL(w.WIND_GRID_NX, w.WIND_GRID_NY, nd, nd, w.WIND_COEF_INDEX, w.WIND_COEF_WEIGHT,
                       w.PRES_UNDEFINED, w.PRES_MIN, w.PRES_MAX, fill, w.PRES_GRID_P, w.pressatm2);
}

// The first record of a wind or pressure file, read at the start of the run
// at time t (h), that lies after it: a file whose first record comes after
// the end of the run gives the run nothing of what it asks for (the run
// stops); one whose first record comes during the run holds that record's
// field from the start until then, and says so.
void first_record_check(double t, double tn, const std::string& what, const std::string& file, int line,
                        Array1<float>& a1, const Array1<float>& a2, Array1<float>* b1 = nullptr,
                        const Array1<float>* b2 = nullptr) {
  // The same tolerance as in the read loops, 1.0e-5 h or 0.036 s: a record that lies at the start
  // time within rounding does not count as late.
  if (!(tn > t + 1.0e-5)) return;
  const double end = flow_clock.DURATION_RUN;
  const std::string where = "  File: " + file + ", record ending at line " + free_int(line);
  if (tn > end + 1.0e-5)
    DIAG_ERROR("The " + what + " file begins after the end of the run",
               "  Its first record lies at " + free_double(tn) + " h of the run; the run ends at " +
                   free_double(end) + " h",
               where);
  DIAG_WARNING("The " + what + " file begins after the start of the run",
               "  Its first record lies at " + free_double(tn) + " h of the run, which starts at " + free_double(t) +
                   " h",
               "  Its field is held from the start of the run until then", where);
  // With both records equal, the blend gives that field whatever its weights. Without the copy the
  // earlier record would still be the cleared arrays, and the field would grow from zero up to its
  // first record.
  a1 = a2;
  if (b1 && b2) *b1 = *b2;
}

}  // namespace

// Brings wind, stress and pressure to the current time. Each kind reads until its later record
// lies beyond the clock, then the shared code below blends, smooths and derives the stress and
// pressure gradient. Reading goes forward only, so the clock must not be set back between calls.
void WINDPRESFIELD_EVAL() {
  WIND_FORCING& w = wind_forcing;
  // The clock runs in seconds, the record times in hours.
  const double t = flow_clock.TIME_SEC8 / 3600.0;
  const float r = flow_clock.RAMP_FACTOR;
  const float F = w.WIND_SPEED_FACTOR * WIND_HEIGHT_FACTOR(w.WIND_ANEMOMETER_HEIGHT);
  const int nx = w.WIND_GRID_NX, ny = w.WIND_GRID_NY;
  switch (w.MET_FILE_TYPE) {
    case 0:
      // A loop rather than a test, because one step may pass several records. With records every 6
      // h and t = 13, it reads on until the later one lies at 18 and the earlier at 12. The small
      // tolerance makes a step that lands on a record time read the next record already.
      while (w.wind_status == 0 && t + 1.0e-5 > w.WIND_TIME_NEXT) {
        double tn = 0.0;
        MET_OCEANWEATHER_WIND_READ(w.wind_file, nx, ny, tn, w.WIND_GRID_U, w.WIND_GRID_V, w.wind_status);
        // Leaves before the times and cell fields are touched, so the last two records stay in
        // place and INTERP_MET2HR holds the later one. The status is kept, so later steps do not
        // try to read again.
        if (w.wind_status != 0) break;
        // Skipped for the first record, when WIND_TIME_NEXT is not yet the time of any record.
        if (w.wind_record_read && !(tn > w.WIND_TIME_NEXT))
          DIAG_ERROR("Problem reading Oceanweather Wind File: record times do not increase",
                     "  File: " + w.WIND_FILE_NAME + ", line " + free_int(w.wind_file.line_number()));
        // Must be noted before take_wind_record, which sets the flag.
        const bool first = !w.wind_record_read;
        w.WIND_TIME_PREV = w.WIND_TIME_NEXT;
        w.WIND_TIME_NEXT = tn;
        take_wind_record(F);
        if (first)
          first_record_check(t, tn, "Oceanweather wind", w.WIND_FILE_NAME, w.wind_file.line_number(), w.uwind1,
                             w.uwind2, &w.vwind1, &w.vwind2);
      }
      // Pressure keeps its own times and status, so its records need not fall at the times of the
      // wind records, and either file may end first.
      while (w.PRES_FIELD_ON && w.pres_status == 0 && t + 1.0e-5 > w.PRES_TIME_NEXT) {
        double tn = 0.0;
        MET_OCEANWEATHER_PRES_READ(w.pres_file, nx, ny, tn, w.PRES_GRID_P, w.pres_status);
        if (w.pres_status != 0) break;
        if (w.pres_record_read && !(tn > w.PRES_TIME_NEXT))
          DIAG_ERROR("Problem reading Oceanweather Pressure File: record times do not increase",
                     "  File: " + w.PRES_FILE_NAME + ", line " + free_int(w.pres_file.line_number()));
        const bool first = !w.pres_record_read;
        w.PRES_TIME_PREV = w.PRES_TIME_NEXT;
        w.PRES_TIME_NEXT = tn;
        take_pressure_record();
        if (first)
          first_record_check(t, tn, "Oceanweather pressure", w.PRES_FILE_NAME, w.pres_file.line_number(),
                             w.pressatm1, w.pressatm2);
      }
      break;
    case 3:
      while (w.wind_status == 0 && t + 1.0e-5 > w.WIND_TIME_NEXT) {
        double tn = 0.0;
        MET_FLEET_READ(w.wind_file, nx, ny, tn, w.WIND_GRID_U, w.WIND_GRID_V, w.wind_status);
        if (w.wind_status != 0) break;
        if (w.clock_started && !(tn > w.WIND_TIME_NEXT))
          DIAG_ERROR("Invalid format for Meteorologic Fleet File", "  Record times do not increase",
                     "  File: " + w.WIND_FILE_NAME + ", line " + free_int(w.wind_file.line_number()));
        // Here clock_started marks that a record has been read; it must be noted before the next
        // line sets it.
        const bool first = !w.clock_started;
        w.clock_started = true;
        w.WIND_TIME_PREV = w.WIND_TIME_NEXT;
        w.WIND_TIME_NEXT = tn;
        take_wind_record(F);
        if (first)
          first_record_check(t, tn, "fleet wind", w.WIND_FILE_NAME, w.wind_file.line_number(), w.uwind1, w.uwind2,
                             &w.vwind1, &w.vwind2);
      }
      break;
    case 6:
    case 7:
      // Record k of a single file lies at (k - 1) increments after the start.
      if (!w.clock_started) {
        // One increment before the start, so that the first record lands at 0. With an increment
        // of 3 h, the first call at t = 0 reads the records at 0 and 3 h, and the blend has both
        // its ends.
        w.WIND_TIME_NEXT = w.PRES_TIME_NEXT = -w.WIND_TIME_INCREMENT;
        w.clock_started = true;
      }
      while (w.wind_status == 0 && t + 1.0e-5 > w.WIND_TIME_NEXT) {
        // Goes in as the time of the record before and is taken back as the time of the one just
        // read. Wind and pressure share it, as they come from the same record.
        double tn = w.WIND_TIME_NEXT;
        MET_SINGLE_READ(w.wind_file, nx, ny, tn, w.WIND_GRID_U, w.WIND_GRID_V, w.PRES_GRID_P,
                        w.WIND_TIME_INCREMENT, w.wind_status);
        if (w.wind_status != 0) break;
        w.WIND_TIME_PREV = w.PRES_TIME_PREV = w.WIND_TIME_NEXT;
        w.WIND_TIME_NEXT = w.PRES_TIME_NEXT = tn;
        take_wind_record(F);
        take_pressure_record();
      }
      break;
    case 1:
      w.WIND_UNDEFINED = -9999.0f;
      if (!w.clock_started) {
        // Records are 6 h apart and the first is wanted at 0, so the clock starts one interval
        // earlier, as for the single files.
        w.WIND_TIME_NEXT = -6.0;
        w.clock_started = true;
      }
      while (w.wind_status == 0 && t + 1.0e-5 > w.WIND_TIME_NEXT) {
        const double tn = w.WIND_TIME_NEXT + 6.0;
        MET_BSW_READ(w.WIND_FILE_NAME, tn, w.WIND_GRID_U, w.WIND_GRID_V, w.wind_status);
        if (w.wind_status != 0) break;
        w.WIND_TIME_PREV = w.WIND_TIME_NEXT;
        w.WIND_TIME_NEXT = tn;
        take_wind_record(F);
      }
      break;
    default:
      DIAG_ERROR("Unknown met file kind: " + free_int(w.MET_FILE_TYPE));
  }
  const int nd = grid_sizes.NCELLS_D, n = grid_sizes.NCELLS;
  // The ramp factor scales the wind directly, so a ramped start rises from calm.
  INTERP_MET2HR(t, w.WIND_TIME_PREV, w.WIND_TIME_NEXT, r, nd, w.uwind, w.uwind1, w.uwind2, &w.vwind,
                &w.vwind1, &w.vwind2);
  // Smooths the blended fields, not the stored records; smoothing the records would add up from
  // step to step.
  SMOOTH_FLOWGRID_VEC(w.uwind, w.vwind, w.WIND_SMOOTH_ITER, flow.iwet, w.smooth_work1, w.smooth_work2);
  if (w.MET_FILE_TYPE == 7) {
#pragma omp parallel for schedule(static) if (n > 20000)
    // This kind's two components already are stresses, so the blended, ramped and smoothed values
    // are used without going through wind_stress.
    for (int i = 1; i <= n; ++i) {
      w.tauwindx(i) = w.uwind(i);
      w.tauwindy(i) = w.vwind(i);
    }
  } else if (w.WIND_LAGRANGIAN == 0) {
#pragma omp parallel for schedule(static) if (n > 5000)
    for (int i = 1; i <= n; ++i) wind_stress(w.uwind(i), w.vwind(i), w.tauwindx(i), w.tauwindy(i));
  }
  if (w.PRES_FIELD_ON) {
    INTERP_MET2HR(t, w.PRES_TIME_PREV, w.PRES_TIME_NEXT, r, nd, w.pressatm, w.pressatm1, w.pressatm2);
    // Ramps the pressure from ambient rather than from zero: r * p + (1 - r) * ambient. With r =
    // 0.25, p = 980 and ambient 1000 this gives 245 + 750 = 995. At r = 1 nothing is added.
    const float amb = (1.0f - r) * w.ATM_PRESSURE_AMBIENT;
#pragma omp parallel for schedule(static) if (nd > 20000)
    for (int i = 1; i <= nd; ++i) w.pressatm(i) += amb;
    // Needs the ambient share added first, so that the gradient belongs to the final pressure. The
    // smoothing that follows acts on the gradient; pressatm itself stays as blended.
    DER_GRAD_EVAL(DER_OP_BED, 0, w.pressatm, w.dpatmx, w.dpatmy);
    SMOOTH_FLOWGRID_VEC(w.dpatmx, w.dpatmy, w.PRES_SMOOTH_ITER, flow.iwet, w.smooth_work1, w.smooth_work2);
  }
}

}  // namespace vrx
