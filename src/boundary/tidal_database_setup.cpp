// Set-up of the tidal-database boundaries: boundary cells placed and
// converted to the database's coordinates, the database read there, points
// without data filled from their nearest neighbour with data, constituents
// completed from the constituent table of the start year, everything turned
// into radians and optionally smoothed along the string.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/series.h"
#include "base/text_format.h"
#include "boundary/boundary_internal.h"
#include "boundary/tidal_constituents.h"
#include "boundary/tidal_database.h"
#include "flow/flow.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

// Prepares the records of two kinds of tidal boundary, one with water levels and one that adds
// velocities. Each init routine places its cells, zeroes its work arrays and hands its settings to
// the shared set-up, which collects the constituents in a local result; their arrays are then
// moved, not copied, into the record. Inside the set-up the order matters: gaps are filled while
// the no-data marker is still recognisable, speeds are checked in degrees per hour, and conversion
// to radians comes after that and before smoothing. Projection and smoothing width are passed by
// reference, so corrections to them stay in the record.
constexpr float kD2R = 0.017453292f;

bool setup_starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }


void place_cells(BND_NEST_HEAD& r) {
  r.xbnd.assign(r.ncells);
  r.ybnd.assign(r.ncells);
  for (int j = 1; j <= r.ncells; ++j) {
    const int c = r.cells(j);
    r.xbnd(j) = grid.xglob(c);
    r.ybnd(j) = grid.yglob(c);
  }
}

// View of one constituent over all points, without a copy. It relies on the first index running
// fastest in storage: with 5 points, k = 3 starts at offset 10 and covers 5 values.
std::span<float> constituent_column(Array2<float>& a, int k) {
  return std::span<float>(a.data() + static_cast<std::size_t>(k - 1) * a.n1(), a.n1());
}

void to_radians(Array2<float>& a) {
  float* p = a.data();
  for (std::size_t i = 0, n = a.n1() * a.n2(); i < n; ++i) p[i] *= kD2R;
}

// The velocity arrays are empty when velocities were not read, so the filling code can pass all
// six arrays without asking which are in use.
void copy_point(Array2<float>& a, int to, int from) {
  if (a.empty()) return;
  for (std::size_t k = 1; k <= a.n2(); ++k) a(to, k) = a(from, k);
}

// Moves the constituents of a finished database set-up into a record.
template <class R>
void take_constituents(R& r, TDB_SETUP_RESULT& s) {
  // Takes just what both record types share. The velocity arrays stay in `s`, and a caller that
  // needs them moves them itself.
  r.ntc = s.ntc;
  r.names = std::move(s.names);
  r.speed = std::move(s.speed);
  r.fnodal = std::move(s.fnodal);
  r.eqarg = std::move(s.eqarg);
  r.amp = std::move(s.amp);
  r.phase = std::move(s.phase);
}

}  // namespace

// Returns the 1-based numbers of the filled points in ascending order, or an empty list when there
// are no points or no constituents. Every array in `c` that is in use is changed in place.
std::vector<int> TDB_FILL_MISSING(int npts, const Array1<double>& x, const Array1<double>& y,
                                  TDB_CONSTITUENTS& c, const std::string& where,
                                  const Array1<int>* cells) {
  std::vector<int> filled;
  if (c.ncons < 1 || npts < 1) return filled;
  std::vector<char> has(static_cast<std::size_t>(npts) + 1, 0);
  bool any = false;
  for (int p = 1; p <= npts; ++p) {
    // The first constituent stands for the whole point, because the mesh reader marks a point
    // outside the mesh with -999 in every constituent.
    has[p] = c.con_amp(p, 1) >= -900.0f;
    any = any || has[p];
  }
  // Without a single donor the search below would leave q at 0, which is no valid index into the
  // 1-based arrays.
  if (!any)
    DIAG_ERROR("No tidal database data at any point of the boundary", where,
               "  The boundary lies outside the database's coverage");
  std::string list;
  for (int p = 1; p <= npts; ++p) {
    if (has[p]) continue;
    int q = 0;
    double best = INFINITY;
    for (int k = 1; k <= npts; ++k) {
      if (!has[k]) continue;
      const double d = std::hypot(x(k) - x(p), y(k) - y(p));
      // The strict comparison keeps the lowest-numbered point when two are equally near. Distances
      // are in the units of x and y, here the database's coordinates.
      if (d < best) {
        best = d;
        q = k;
      }
    }
    for (Array2<float>* a : {&c.con_amp, &c.con_phase, &c.con_u_amp, &c.con_u_phase,
                             &c.con_v_amp, &c.con_v_phase})
      copy_point(*a, p, q);
    // A filled point serves as a donor for the points after it. With points 1 to 4 evenly spaced
    // and data at 4 alone, point 1 copies from 4, point 2 from 1 and point 3 from 2, its
    // lower-numbered neighbour at equal distance.
    has[p] = 1;
    filled.push_back(p);
    list += " " + std::to_string(p);
    if (cells != nullptr && static_cast<std::size_t>(p) <= cells->size())
      list += " (cell " + std::to_string(bnd_full_id((*cells)(p))) + ")";
    list += " from " + std::to_string(q) + ";";
  }
  if (!filled.empty())
    DIAG_WARNING("No tidal database data at boundary points", where,
                 "  Points along the string, each filled from the nearest point with data:" + list);
  return filled;
}

// Fills `out` with amplitudes, phases and speeds in radians. The velocity arrays of `out` are set
// just when `velocities` is true. `proj` and `smooth_width` may be changed for the caller.
void BOUND_TIDAL_SETUP(const std::string& dbname, const std::string& dbpath,
                       PROJECTION_TYPE& proj, int ncells, const Array1<double>& xbnd,
                       const Array1<double>& ybnd, int smooth_iter, int& smooth_width,
                       int con_req_count, const Array1<std::string>& con_req_names,
                       bool velocities, const std::string& where, TDB_SETUP_RESULT& out,
                       const Array1<int>* cells) {
  // 1. The constituent table of the start year.
  const int year = flow_clock.START_YEAR;
  if (!tidal_year_in_table(year))
    DIAG_WARNING("No nodal factors for the start year " + std::to_string(year),
                 "  Tidal constituents use nodal factor 1 and equilibrium argument 0");
  TIDAL_SET table;
  TIDAL_CONSTITUENTS_SET(year, table);

  // 2. The database's coordinates.
  if (proj.datum == PROJ_LOCAL_DATUM) {
    DIAG_WARNING("Tidal Database Horizontal Projection not specified",
                 " Assuming Projection: Geographic, NAD83, degrees");
    // These defaults are written to the caller's projection, so it is no longer unspecified
    // afterwards.
    proj.datum = PROJ_NAD83;
    proj.system = PROJ_GEOGRAPHIC;
    proj.units = PROJ_DEGREES;
    proj.vdatum = 9;
    proj.vunits = PROJ_V_METERS;
    proj.voffset = 0.0f;
  }
  // 3. The boundary points in those coordinates.
  Array1<double> x = xbnd, y = ybnd;
  // The conversion overwrites the arrays it is given, hence the copies; the caller's xbnd and ybnd
  // keep the grid's coordinates.
  if (ncells > 0) PROJ_CONVERT(grid_settings.GRID_PROJ, proj, ncells, x.data(), y.data());

  // 4. The reader.
  TDB_CONSTITUENTS c;
  const bool global = setup_starts_with(dbname, "LEPROVOST") || setup_starts_with(dbname, "FES");
  if (setup_starts_with(dbname, "EC2001") || setup_starts_with(dbname, "ENPAC2003")) {
    TIDAL_DB_UNSTRUCT_READ(dbname, dbpath, ncells, x, y, con_req_count, con_req_names, velocities,
                           c);
  } else if (global) {
    // This reader takes no velocity flag, so the velocity boundary has to reject these databases
    // before it calls the set-up.
    TIDAL_DB_READ(dbname, dbpath, ncells, x, y, con_req_count, con_req_names, c);
  } else if (setup_starts_with(dbname, "TPXO")) {
    DIAG_ERROR("TPXO tidal database not supported", where);
  } else {
    DIAG_ERROR("Unknown tidal database name: " + dbname,
               "  Accepted names: EC2001, ENPAC2003, LEPROVOST, FES95.2, FES2004", where);
  }
  // Can happen with a valid file too: the mesh reader skips requested names it does not find,
  // possibly all of them.
  if (c.ncons < 1) DIAG_ERROR("No tidal constituents from tidal database " + dbname, where);
  // Has to precede the smoothing, which would otherwise mix the -999 markers into neighbouring
  // points.
  TDB_FILL_MISSING(ncells, x, y, c, where, cells);

  // 5. Table position of every constituent (0: none).
  std::vector<int> pos(static_cast<std::size_t>(c.ncons) + 1, 0);
  for (int k = 1; k <= c.ncons; ++k) {
    const std::string& name = c.con_name(k);
    // A steady level keeps position 0 and so gets factor 1 and argument 0, without the warning for
    // unknown names.
    if (name == "STEADY") continue;
    pos[k] = tidal_constituent_index(name);
    if (pos[k] > 0) continue;
    if (c.con_speed(k) < 0.0f)  // a global database gives no speed of its own
      DIAG_ERROR("Tidal constituent not found", "  Name: " + name,
                 "  The tidal database " + dbname + " gives no speed for it", where);
    DIAG_WARNING("Tidal constituent not found", "  Name: " + name,
                 "  Speed: " + free_real(c.con_speed(k)), "  Setting nodal factor to 1.0",
                 "  Setting equilibrium argument to 0.0");
  }
  // 6. Factors, arguments and speeds of the start year.
  out.ntc = c.ncons;
  out.names = c.con_name;
  out.speed = c.con_speed;
  out.fnodal.assign(c.ncons, 1.0f);
  out.eqarg.assign(c.ncons, 0.0f);
  for (int k = 1; k <= c.ncons; ++k) {
    const int j = pos[k];
    if (j == 0) {
      // A negative speed means none was given. Other names without a table position and without a
      // speed have already ended in the error above.
      if (out.speed(k) < 0.0f) out.speed(k) = 0.0f;  // a steady level has no speed
      continue;
    }
    // Positions count from 1 so that 0 can mean none, while the table's arrays count from 0.
    out.fnodal(k) = table.fnodal[j - 1];
    out.eqarg(k) = table.eqarg[j - 1];
    // Both speeds are still in degrees per hour here. A database speed of 28.9843 against 28.9841
    // in the table differs by 0.0002 and is refused; a missing speed is taken from the table
    // below.
    if (out.speed(k) >= 0.0f && std::fabs(out.speed(k) - table.speed[j - 1]) > 0.0001f)
      DIAG_ERROR("Invalid tidal constituent speed found in tidal database", "  Name: " + c.con_name(k),
                 "  Speed: " + free_real(out.speed(k)),
                 "  Speed of the constituent table: " + free_real(table.speed[j - 1]), where);
    if (out.speed(k) < 0.0f) out.speed(k) = table.speed[j - 1];
  }
  // 7. Radians.
  for (int k = 1; k <= c.ncons; ++k) {
    out.eqarg(k) *= kD2R;
    // Speeds become radians per hour: 30 degrees per hour gives about 0.5236.
    out.speed(k) *= kD2R;
  }
  out.amp = std::move(c.con_amp);
  out.phase = std::move(c.con_phase);
  to_radians(out.phase);
  if (velocities) {
    out.ampu = std::move(c.con_u_amp);
    out.phaseu = std::move(c.con_u_phase);
    out.ampv = std::move(c.con_v_amp);
    out.phasev = std::move(c.con_v_phase);
    to_radians(out.phaseu);
    to_radians(out.phasev);
  }
  // 8. Smoothing along the string.
  if (smooth_iter > 0 && smooth_width >= 3 && ncells > 0) {
    // The window needs a centre point, so an even width grows by one, 4 to 5, and the caller sees
    // the new width. Widths below 3 skip the smoothing and stay as they are.
    if (smooth_width % 2 == 0) ++smooth_width;
    for (int k = 1; k <= out.ntc; ++k) {
      // Amplitude and phase of a constituent go in as a pair, each a column in the order of the
      // cells along the string.
      SERIES_SMOOTH_VEC(smooth_iter, smooth_width, constituent_column(out.amp, k), constituent_column(out.phase, k));
      if (!velocities) continue;
      SERIES_SMOOTH_VEC(smooth_iter, smooth_width, constituent_column(out.ampu, k), constituent_column(out.phaseu, k));
      SERIES_SMOOTH_VEC(smooth_iter, smooth_width, constituent_column(out.ampv, k), constituent_column(out.phasev, k));
    }
  }
}

void BOUND_TDBWSE_INIT(BC_TDBWSE_TYPE& r) {
  place_cells(r);
  r.wsebnd.assign(r.ncells, 0.0f);
  r.wsebnd0.assign(r.ncells, 0.0f);
  r.wsebndc.assign(r.ncells, 0.0f);
  // Set before the early return, so that a boundary without cells ends up with no constituents.
  r.ntc = 0;
  if (r.ncells < 3) r.wsecorr = false;  // the correction needs a string of 3 cells
  if (r.ncells < 1) return;
  TDB_SETUP_RESULT s;
  BOUND_TIDAL_SETUP(r.dbname, r.dbpath, r.proj, r.ncells, r.xbnd, r.ybnd, r.nssi, r.nssw, r.ncon,
                    r.conname, false, bnd_where(r), s, &r.cells);
  take_constituents(r, s);
}

void BOUND_TDBWSEVEL_INIT(BC_TDBWSEVEL_TYPE& r) {
  place_cells(r);
  r.wsebnd.assign(r.ncells, 0.0f);
  r.wsebnd0.assign(r.ncells, 0.0f);
  r.wsebndc.assign(r.ncells, 0.0f);
  r.ubnd.assign(r.ncells, 0.0f);
  r.ubnd0.assign(r.ncells, 0.0f);
  r.vbnd.assign(r.ncells, 0.0f);
  r.vbnd0.assign(r.ncells, 0.0f);
  r.ntc = 0;
  // Checked ahead of the return for an empty string, so an unsuitable database is reported even
  // when the boundary has no cells.
  if (setup_starts_with(r.dbname, "LEPROVOST") || setup_starts_with(r.dbname, "FES"))
    DIAG_ERROR("Invalid Boundary Specified",
               "  Cannot use the LEPROVOST, FES952 or FES2004 tidal databases",
               "  These databases do not contain velocities.",
               "  Either change the boundary condition or select",
               "  a the tidal database which contains current velocities",
               "  such as EC2001 or ENPAC2003", bnd_where(r));
  r.rotangle = grid_settings.GRID_ROTATION * kD2R;
  if (r.ncells < 3) r.wsecorr = false;
  if (r.ncells < 1) return;
  TDB_SETUP_RESULT s;
  BOUND_TIDAL_SETUP(r.dbname, r.dbpath, r.proj, r.ncells, r.xbnd, r.ybnd, r.nssi, r.nssw, r.ncon,
                    r.conname, true, bnd_where(r), s, &r.cells);
  take_constituents(r, s);
  // The shared step above left these four in the result; they are filled because the set-up was
  // called with velocities on.
  r.ampu = std::move(s.ampu);
  r.phaseu = std::move(s.phaseu);
  r.ampv = std::move(s.ampv);
  r.phasev = std::move(s.phasev);
}

}  // namespace vrx
