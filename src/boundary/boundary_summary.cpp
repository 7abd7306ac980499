// The boundary section of the settings summaries: one block per boundary
// record, kind after kind, first to the screen and then the same text to the
// diagnostic file; with OUTPUT_ASCII_INPUT on, the cell strings are written
// as a ".bid" boundary-ID file that reads back through CELLSTRING lines.
//
// Angles are shown in the input's convention: a direction held in the
// grid's frame as 90 - grid angle - d is turned back with the same formula
// and the grid angle its card was read with.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/series.h"
#include "base/text_format.h"
#include "base/time.h"
#include "boundary/boundary.h"
#include "boundary/boundary_internal.h"
#include "grid/grid.h"

namespace vrx {

// Builds the boundary summary as a list of text lines and sends that one list to the screen and to
// the diagnostic file. Each kind of record has a block function that appends its lines, and one
// collector calls the blocks kind after kind, numbering records from 1 within each kind. The
// blocks read the shared boundary state, so records must be filled in before the summary runs.
// Values held in model form (total m^3/s, radians, grid axes) are converted back on the way out,
// and the unit factor here is what turns a held discharge into the number given on input. A
// separate writer turns the cell strings into a boundary-ID file in full-grid numbering.
float BOUND_FLUX_UNIT_FACTOR(int iunits, int ncells) {
  switch (iunits) {
    case 0: return static_cast<float>(ncells);
    case 2: return BND_FT3;
    case 3: return BND_FT3 * static_cast<float>(ncells);
    default: return 1.0f;
  }
}

namespace {

using Lines = std::vector<std::string>;

// Only trailing blanks go, so a name made up of blanks becomes empty and the emptiness tests below
// treat it as not given.
std::string trim(const std::string& s) { return std::string(rtrim(s)); }
std::string on_off(bool v) { return v ? "ON" : "OFF"; }

// The grid angle a record's direction or gradient was turned with: the one
// held when its card was read, else the grid's.
float angle_of(float cardangle) { return cardangle > -900.0f ? cardangle : bnd_grid_angle(); }

// A direction held in the grid's frame (degrees), shown as given on input.
float shown_direction(float held, float cardangle) {
  // Solving held = 90 - grid angle - d for d gives the same expression with held and d swapped, so
  // one formula serves both ways. With a grid angle of 30 and a held direction of 100 this is 90 -
  // 30 - 100 = -40, shown as 320.
  float d = 90.0f - angle_of(cardangle) - held;
  // One turn is added or taken at most, so the result lies in 0 to 360 only while the raw value is
  // between -360 and 720. An exact 360 stays 360.
  if (d < 0.0f) d += 360.0f;
  else if (d > 360.0f) d -= 360.0f;
  return d;
}

std::string two_e92(float a, float b) { return " " + fmt_E0(a, 9, 2) + " " + fmt_E0(b, 9, 2); }

// Either component above 1e-9 in size is enough. Below that the gradient counts as zero and the
// blocks leave its lines out.
bool has_gradients(float gx, float gy) { return std::fabs(gx) > 1.0e-9f || std::fabs(gy) > 1.0e-9f; }

// The gradients held along the grid axes, turned back into global axes.
std::string rotated_gradients(float g1, float g2, float cardangle) {
  // Rotation by plus the grid angle, from grid axes to global ones: at 90 degrees a gradient (1,
  // 0) along the grid axes comes out as (0, 1). The angle is the one the card was read with, so a
  // later change of the grid's angle does not alter what is shown.
  const float a = angle_of(cardangle) * BND_D2R;
  float r1 = g1 * std::cos(a) - g2 * std::sin(a);
  float r2 = g1 * std::sin(a) + g2 * std::cos(a);
  // Removes rounding residue. A gradient of 1e-4 turned by 90 degrees leaves about 4e-12 on the
  // other axis in single precision, which would otherwise print as a tiny non-zero number.
  if (std::fabs(r1) < 1.0e-10f) r1 = 0.0f;
  if (std::fabs(r2) < 1.0e-10f) r2 = 0.0f;
  return two_e92(r1, r2);
}

// Takes any record through its BND_HEAD part. The label and the width of the cell count are
// parameters because the flux and tidal blocks lay out that line differently from the others,
// which use the short overload.
void common_lines(Lines& out, const BND_HEAD& r, const std::string& cells_label, int cells_width) {
  out.push_back("      Cellstring File:          " + trim(r.bidfile));
  out.push_back("      Cellstring Path:          " + trim(r.bidpath));
  out.push_back(cells_label + fmt_I(r.ncells, cells_width));
}
void common_lines(Lines& out, const BND_HEAD& r) {
  common_lines(out, r, "      Boundary Cells:           ", 6);
}

// The nested flag changes only the title and the indentation: a nested block prints the projection
// beneath its parent simulation, a tidal database block as a section of its own.
void projection_lines(Lines& out, const PROJECTION_TYPE& p, bool nested) {
  const std::string in = nested ? "          " : "        ";
  out.push_back(nested ? "        Horizontal Projection" : "      Tidal Database Horizontal Projection");
  auto label = [&](const char* name) { return fmt_A(in + name, 32); };
  out.push_back(label("Coordinate System:") + PROJ_NAME(PROJ_SYSTEM_NAMES, p.system));
  // A local system has no datum or zone to show, so only its units follow. In other systems a zone
  // of 0 means none and its line is dropped.
  if (p.system != PROJ_LOCAL_SYSTEM) {
    out.push_back(label("Datum:") + PROJ_NAME(PROJ_DATUM_NAMES, p.datum));
    if (p.zone != 0) out.push_back(label("Zone:") + fmt_I(p.zone, 4));
  }
  out.push_back(label("Units:") + PROJ_NAME(PROJ_UNIT_NAMES, p.units));
}

void output_file_lines(Lines& out, const std::string& file) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(trim(file), dir, base, ext);
  out.push_back("          File:                 " + base + "." + ext);
  if (!dir.empty()) out.push_back("          Path:                 " + dir);
}

// The record type iqtype picks the source lines: 1 a constant flux, 2 a time series, 3 a
// stage-flux curve. Types 2 and 3 share the file and path lines and differ in the heading and in
// which count is the number of points.
void flux_block(Lines& out, const BC_FLUX_TYPE& r, int i) {
  out.push_back("    Flux Boundary:              " + fmt_I(i, 2));
  common_lines(out, r, "      Boundary Cells:           ", 2);
  if (r.iqtype == 1) {
    const float f = BOUND_FLUX_UNIT_FACTOR(r.iunits, r.ncells);
    // The constant is held as the total in m^3/s, so dividing by the factor gives back the input
    // value: 2.5 m^3/s per cell over 4 cells is held as 10 and shown as 10 / 4 = 2.5. A per-cell
    // unit with no cells makes the factor 0, and the held value is then printed undivided.
    out.push_back("      Flux Value:               " + fmt_E0(f != 0.0f ? r.qconst / f : r.qconst, 10, 3));
  } else if (r.iqtype == 2 || r.iqtype == 3) {
    out.push_back(r.iqtype == 2 ? "      Flux Time Series:           " : "      Stage-Flux Curve:           ");
    out.push_back("        Data File:              " + trim(r.qfile));
    out.push_back("        Data Path:              " + trim(r.qpath));
    out.push_back("        Number of Points:       " + fmt_I(r.iqtype == 2 ? r.ntimes : r.nstage, 6));
  }
  // The order must match the case numbers of BOUND_FLUX_UNIT_FACTOR: 0 and 3 are per cell, 1 and 2
  // for the whole boundary. Reordering one without the other would label values with the wrong
  // unit.
  static const char* kUnits[] = {"m^3/s/cell", "m^3/s/boundary", "ft^3/s/boundary", "ft^3/s/cell"};
  const int u = (r.iunits >= 0 && r.iunits <= 3) ? r.iunits : 2;
  out.push_back(std::string("      Flux Input Units:          ") + kUnits[u]);
  // The discharge through the whole boundary, whatever the input units: a
  // value per cell times the cells is read here as the river it makes.
  if (r.iqtype == 1) {
    // The total is the held value itself. For a series the range over its points is shown instead,
    // and a stage-flux curve gets no total line here.
    out.push_back("      Total Discharge:          " + fmt_E0(r.qconst, 10, 3) + " m^3/s");
  } else if (r.iqtype == 2 && r.qcurve.size() > 0) {
    // The size test before this matters: on an empty curve minmax_element returns the end pointer,
    // which must not be dereferenced.
    const auto [lo, hi] = std::minmax_element(r.qcurve.data(), r.qcurve.data() + r.qcurve.size());
    out.push_back("      Total Discharge:          " + fmt_E0(*lo, 10, 3) + " to" + fmt_E0(*hi, 10, 3) + " m^3/s");
  }
  // The flux direction is held in degrees and goes in as it is, unlike the tidal incident
  // direction, which is held in radians.
  out.push_back("      Direction:                " + fmt_F(shown_direction(r.angle, r.cardangle), 8, 3) + " deg");
  out.push_back("      Conveyance Coefficient:   " + fmt_F(r.conv, 8, 3));
}

// The heading depends on two things: tidecorr separates tidal constituents from plain harmonics,
// and a non-blank station name turns a tidal boundary into a station boundary. The same flag later
// decides whether the table has names, nodal factors and equilibrium arguments.
void tidal_block(Lines& out, const BC_TIDAL_TYPE& r, int i) {
  if (r.tidecorr && !trim(r.station).empty()) {
    out.push_back("      Tidal Station Boundary:   " + fmt_I(i, 2));
    out.push_back("      Station Name:             " + trim(r.station));
  } else if (r.tidecorr) {
    out.push_back("    Tidal Boundary:            " + fmt_I(i, 2));
  } else {
    out.push_back("    Harmonic Boundary:         " + fmt_I(i, 2));
  }
  common_lines(out, r, "      Boundary Cells:         ", 6);
  out.push_back("      Water Level Offset:     " + fmt_F(r.wseoffset, 7, 3) + " m");
  const bool grad = has_gradients(r.dwsex, r.dwsey);
  // These are the components along the grid axes, as held. The line near the end of the block
  // gives the same gradient turned into global axes.
  if (grad) out.push_back("      Water Level Gradients:  " + two_e92(r.dwsex, r.dwsey));
  // Values of -900 or less mean that no incident direction was set, so the line is left out.
  // Otherwise the radians are converted to degrees before shown_direction, which works in degrees.
  if (r.angle > -900.0f)
    out.push_back("      Incident Direction:       " + fmt_F(shown_direction(r.angle * BND_R2D, r.cardangle), 7, 3) +
                  " deg");
  // Indices count from 1. A table shorter than ntc gives 0 for its missing entries instead of
  // being read past its end; names are guarded the same way and come out blank.
  auto at = [](const Array1<float>& a, int j) { return j <= static_cast<int>(a.size()) ? a(j) : 0.0f; };
  if (r.tidecorr) {
    out.push_back("      Number of Constituents:   " + fmt_I(r.ntc, 6));
    out.push_back("      ID  Name   Speed     Amplitude  Phase   Nodal Factor  Eq. Arg.");
    out.push_back("                [deg/hr]      [m]     [deg]       [-]        [deg]");
    for (int j = 1; j <= r.ntc; ++j) {
      const std::string name = j <= static_cast<int>(r.names.size()) ? r.names(j) : "";
      // Speeds, phases and equilibrium arguments are held in radians and shown in degrees;
      // amplitudes and nodal factors need no conversion.
      out.push_back(fmt_X(6) + fmt_I(j, 2) + fmt_X(2) + fmt_A(name, 6) +
                    fmt_F(at(r.speed, j) * BND_R2D, 9, 5) + fmt_X(2) + fmt_F(at(r.amp, j), 7, 3) +
                    fmt_X(2) + fmt_F(at(r.phase, j) * BND_R2D, 8, 2) + fmt_X(3) +
                    fmt_F(at(r.fnodal, j), 7, 3) + fmt_X(4) + fmt_F(at(r.eqarg, j) * BND_R2D, 8, 2));
    }
  } else {
    out.push_back("      Number of Harmonics:   " + fmt_I(r.ntc, 6));
    out.push_back("      ID    Speed     Amplitude  Phase");
    out.push_back("           [deg/hr]      [m]     [deg]");
    for (int j = 1; j <= r.ntc; ++j)
      out.push_back(fmt_X(6) + fmt_I(j, 2) + fmt_X(2) + fmt_F(at(r.speed, j) * BND_R2D, 9, 5) +
                    fmt_X(2) + fmt_F(at(r.amp, j), 7, 3) + fmt_X(2) +
                    fmt_F(at(r.phase, j) * BND_R2D, 8, 2));
  }
  if (grad) out.push_back("      Water Level Gradients:   " + rotated_gradients(r.dwsex, r.dwsey, r.cardangle));
  out.push_back("      WSE Forcing Correction:   " + on_off(r.wsecorr));
}

void wse_block(Lines& out, const BC_WSE_TYPE& r, int i) {
  out.push_back("    Single Water Level Boundary: " + fmt_I(i, 2));
  common_lines(out, r);
  // A data file name decides the form: with one, the file, its number of points and its
  // interpolation order are shown; without one, the constant level.
  if (!trim(r.wsefile).empty()) {
    out.push_back("      Water Level Data File:    " + trim(r.wsefile));
    if (!trim(r.wsepath).empty()) out.push_back("      Water Level Data Path:    " + trim(r.wsepath));
    out.push_back("      Water Level Data Points: " + fmt_I(r.ntimes, 6));
    out.push_back("      Temporal Interp Order:" + fmt_I(r.nti, 6));
  } else {
    out.push_back("      Water Level Value:      " + fmt_F(r.wseconst, 7, 3) + " m");
  }
  out.push_back("      Water Level Offset:     " + fmt_F(r.wseoffset, 7, 3) + " m");
  if (has_gradients(r.dwsex, r.dwsey))
    out.push_back("      Water Level Gradients:   " + rotated_gradients(r.dwsex, r.dwsey, r.cardangle));
  out.push_back("      WSE Forcing Correction:   " + on_off(r.wsecorr));
}

void multiwse_block(Lines& out, const BC_MULTIWSE_TYPE& r, int i) {
  out.push_back("    Multiple Water Level Boundary: " + fmt_I(i, 2));
  common_lines(out, r);
  out.push_back("      WSE Data:");
  out.push_back("        File:                   " + trim(r.wsefile));
  if (!trim(r.wsepath).empty()) out.push_back("        Path:                   " + trim(r.wsepath));
  out.push_back("        Data Points:            " + fmt_I(r.ntimes, 6));
  out.push_back("        Temporal Smothing:");
  out.push_back("          Iterations:          " + fmt_I(r.ntsi, 6));
  out.push_back("          Width:               " + fmt_I(r.ntsw, 6));
  out.push_back("        Spatial Smothing:");
  out.push_back("          Iterations:          " + fmt_I(r.nssi, 6));
  out.push_back("          Width:               " + fmt_I(r.nssw, 6));
}

// Shared by the level and the velocity half of a combined boundary, which carry separate step
// counts and smoothing settings. A blank path gets no line.
void series_group(Lines& out, const std::string& file, const std::string& path, int steps, int ntsi,
                  int ntsw, int nssi, int nssw) {
  out.push_back("        File:                   " + trim(file));
  if (!trim(path).empty()) out.push_back("        Path:                   " + trim(path));
  out.push_back("        Time Steps:           " + fmt_I(steps, 6));
  out.push_back("        Temporal Smothing:");
  out.push_back("          Iterations:       " + fmt_I(ntsi, 6));
  out.push_back("          Width:            " + fmt_I(ntsw, 6));
  out.push_back("        Spatial Smothing:");
  out.push_back("          Iterations:       " + fmt_I(nssi, 6));
  out.push_back("          Width:            " + fmt_I(nssw, 6));
}

void multiwsevel_block(Lines& out, const BC_MULTIWSEVEL_TYPE& r, int i) {
  out.push_back("    Multiple Water Level and Velocity Boundary: " + fmt_I(i, 2));
  common_lines(out, r);
  out.push_back("      WSE Data:");
  series_group(out, r.wsefile, r.wsepath, r.ntimes, r.ntsi, r.ntsw, r.nssi, r.nssw);
  out.push_back("      Velocity Data:");
  series_group(out, r.velfile, r.velpath, r.nveltimes, r.ntsivel, r.ntswvel, r.nssivel, r.nsswvel);
}

void start_date_line(Lines& out, double startday) {
  int y, mo, d, h, mi, s;
  time_dayfrac2cal(startday, y, mo, d, h, mi, s);
  out.push_back("        Start Date and Time:    " + fmt_I(y, 4) + "-" + fmt_I(mo, 2, 2) + "-" +
                fmt_I(d, 2, 2) + " " + fmt_I(h, 2, 2) + ":" + fmt_I(mi, 2, 2) + ":" + fmt_I(s, 2, 2) +
                " UTC");
}

// Serves both nested kinds. The vel flag selects the headings and the parent's velocity input at
// run time and must agree with the record type: false for the level records, true for those with
// velocities.
template <class R>
void nested_block(Lines& out, const R& r, int i, bool vel) {
  out.push_back(vel ? "    Nested Water Level and Velocity Boundary: " + fmt_I(i, 2)
                    : "    Nested Water Level Boundary: " + fmt_I(i, 2));
  common_lines(out, r);
  out.push_back("      Parent Simulation:       " + fmt_I(r.iparent, 2));
  // Parent numbers start at 1. With a number outside the parent list there is no record to look
  // up, so the block ends after showing that number.
  if (r.iparent < 1 || r.iparent > bnd.nbcparent()) return;
  const BC_PARENT_TYPE& p = rec(bnd.bcparent, r.iparent);
  out.push_back("        Control File:           " + trim(p.ctlfile));
  out.push_back("        Grid File:              " + trim(p.gridfile));
  out.push_back(vel ? "        WSE Iput: " : "        WSE Input: ");
  out.push_back("          File:                 " + trim(p.wsefile));
  if (!trim(p.wsepath).empty()) out.push_back("          Path:                 " + trim(p.wsepath));
  if (vel) {
    out.push_back("        Vel Input: ");
    out.push_back("          File:                 " + trim(p.velfile));
    if (!trim(p.velpath).empty()) out.push_back("          Path:                 " + trim(p.velpath));
  }
  out.push_back("        WSE Output:             " + on_off(r.wseout));
  if (r.wseout) output_file_lines(out, r.wseoutfile);
  // Only records with a velout member can compile this part, so the test is made at compile time;
  // the runtime vel flag could not keep the member access out of the level-only instantiation.
  if constexpr (requires { r.velout; }) {
    out.push_back("        Velocity Output:        " + on_off(r.velout));
    if (r.velout) output_file_lines(out, r.veloutfile);
  }
  start_date_line(out, p.startday);
  projection_lines(out, p.proj, true);
}

// One row per constituent with the smallest, largest and mean amplitude and phase over the
// boundary's cells. Array a holds amplitudes and f phases in radians, both indexed by cell, then
// constituent. Names, speeds, nodal factors and equilibrium arguments belong to the constituent,
// so the level and velocity tables of one record share them.
void tdb_table(Lines& out, const char* title, const char* units, int ncells, int ntc,
               const Array2<float>& a, const Array2<float>& f, const Array1<std::string>& names,
               const Array1<float>& speed, const Array1<float>& fnodal, const Array1<float>& eqarg) {
  out.push_back(title);
  out.push_back("                             Amplitude            Phase         Nodal     Eq.");
  out.push_back(units);
  out.push_back("      ID  Name   [deg/hr]  Min   Max   Avg    Min   Max   Avg    [-]    [deg]");
  auto at = [](const Array1<float>& v, int k) { return k <= static_cast<int>(v.size()) ? v(k) : 0.0f; };
  for (int k = 1; k <= ntc; ++k) {
    float amin = 0, amax = 0, pmin = 0, pmax = 0, aavg = 0, pavg = 0;
    // Both arrays must cover every cell and this constituent, and there must be at least one cell,
    // since the extremes start from the first one. Otherwise the row is still printed, with zeros
    // for its statistics.
    const bool have = ncells > 0 && a.n1() >= static_cast<std::size_t>(ncells) &&
                      a.n2() >= static_cast<std::size_t>(k) && f.n1() >= static_cast<std::size_t>(ncells) &&
                      f.n2() >= static_cast<std::size_t>(k);
    if (have) {
      std::vector<float> av(ncells), fv(ncells);
      for (int c = 1; c <= ncells; ++c) {
        av[c - 1] = a(c, k);
        fv[c - 1] = f(c, k);
      }
      amin = amax = av[0];
      pmin = pmax = fv[0];
      for (int c = 1; c < ncells; ++c) {
        amin = std::min(amin, av[c]);
        amax = std::max(amax, av[c]);
        // The phase extremes are plain numeric ones that ignore the wrap at a full turn: phases of
        // 350 and 10 degrees are shown as 10 to 350, although they lie only 20 degrees apart.
        pmin = std::min(pmin, fv[c]);
        pmax = std::max(pmax, fv[c]);
      }
      // Amplitude and phase are averaged together, because phases are angles: the arithmetic mean
      // of 350 and 10 degrees would be 180, the opposite direction.
      VECTOR_MEAN_DIR(av, fv, aavg, pavg);
    }
    const std::string name = k <= static_cast<int>(names.size()) ? names(k) : "";
    out.push_back(fmt_X(6) + fmt_I(k, 2) + fmt_X(2) + fmt_A(name, 6) + fmt_F(at(speed, k) * BND_R2D, 9, 5) +
                  fmt_X(1) + fmt_F(amin, 6, 3) + fmt_F(amax, 6, 3) + fmt_F(aavg, 6, 3) + fmt_X(1) +
                  fmt_F(pmin * BND_R2D, 6, 1) + fmt_F(pmax * BND_R2D, 6, 1) + fmt_F(pavg * BND_R2D, 6, 1) +
                  fmt_X(1) + fmt_F(at(fnodal, k), 6, 3) + fmt_X(2) + fmt_F(at(eqarg, k) * BND_R2D, 6, 2));
  }
}

const char* kWseTitle = "      Summary of Water Level Constitients:";
const char* kWseUnits = "                  Speed         [m]               [deg]         Factor   Arg.";
const char* kVelUnits = "                  Speed        [m/s]              [deg]         Factor   Arg.";

void tdbwse_block(Lines& out, const BC_TDBWSE_TYPE& r, int i) {
  out.push_back("    Tidal Database Water Level Boundary: " + fmt_I(i, 2));
  common_lines(out, r);
  out.push_back("      Number of Constituents:   " + fmt_I(r.ntc, 2));
  tdb_table(out, kWseTitle, kWseUnits, r.ncells, r.ntc, r.amp, r.phase, r.names, r.speed, r.fnodal,
            r.eqarg);
  out.push_back("      WSE Forcing Correction:   " + on_off(r.wsecorr));
  out.push_back("        WSE Output:             " + on_off(r.wseout));
  projection_lines(out, r.proj, false);
}

void tdbwsevel_block(Lines& out, const BC_TDBWSEVEL_TYPE& r, int i) {
  out.push_back("    Tidal Database Water Level and Velocity Boundary: " + fmt_I(i, 2));
  common_lines(out, r);
  out.push_back("      Number of Constituents:   " + fmt_I(r.ntc, 2));
  tdb_table(out, kWseTitle, kWseUnits, r.ncells, r.ntc, r.amp, r.phase, r.names, r.speed, r.fnodal,
            r.eqarg);
  // Three tables over the same cells and constituents: only the amplitude and phase arrays and the
  // units heading change between the level, U and V tables.
  tdb_table(out, "      Summary of U-Velocity Constitients:", kVelUnits, r.ncells, r.ntc, r.ampu,
            r.phaseu, r.names, r.speed, r.fnodal, r.eqarg);
  tdb_table(out, "      Summary of V-Velocity Constitients:", kVelUnits, r.ncells, r.ntc, r.ampv,
            r.phasev, r.names, r.speed, r.fnodal, r.eqarg);
  out.push_back("      WSE Forcing Correction:   " + on_off(r.wsecorr));
  out.push_back("        WSE Output:               " + on_off(r.wseout));
  out.push_back("        Velocity Output:          " + on_off(r.velout));
  projection_lines(out, r.proj, false);
}

Lines summary_lines() {
  Lines out;
  out.push_back("  Boundaries");
  // A damping of 1e-6 or less counts as off and is not mentioned.
  if (bnd.veldamp > 1.0e-6f)
    out.push_back("    Open WSE Boundary Velocity Damping: " + fmt_E0(bnd.veldamp, 10, 3));
  // Each index is passed twice over, to find the record and as the number shown, so numbering
  // restarts at 1 for every kind. The order of these loops is the order of the summary.
  for (int i = 1; i <= bnd.nbcflux(); ++i) flux_block(out, rec(bnd.bcflux, i), i);
  for (int i = 1; i <= bnd.nbctidal(); ++i) tidal_block(out, rec(bnd.bctidal, i), i);
  for (int i = 1; i <= bnd.nbcwse(); ++i) wse_block(out, rec(bnd.bcwse, i), i);
  for (int i = 1; i <= bnd.nbcmultiwse(); ++i) multiwse_block(out, rec(bnd.bcmultiwse, i), i);
  for (int i = 1; i <= bnd.nbcmultiwsevel(); ++i) multiwsevel_block(out, rec(bnd.bcmultiwsevel, i), i);
  for (int i = 1; i <= bnd.nbcxshore(); ++i) {
    // A cross-shore boundary shows only its heading and the common lines, so it has no block
    // function.
    out.push_back("    Cross-shore Boundary:       " + fmt_I(i, 2));
    common_lines(out, rec(bnd.bcxshore, i));
  }
  for (int i = 1; i <= bnd.nbcnestwse(); ++i) nested_block(out, rec(bnd.bcnestwse, i), i, false);
  for (int i = 1; i <= bnd.nbcnestwsevel(); ++i) nested_block(out, rec(bnd.bcnestwsevel, i), i, true);
  for (int i = 1; i <= bnd.nbctdbwse(); ++i) tdbwse_block(out, rec(bnd.bctdbwse, i), i);
  for (int i = 1; i <= bnd.nbctdbwsevel(); ++i) tdbwsevel_block(out, rec(bnd.bctdbwsevel, i), i);
  return out;
}

// An integer left-justified in w characters, widened when it needs more.
std::string left(long long v, int w) {
  std::string s = std::to_string(v);
  // Padding is added only when the text is short, so digits are never cut off: 42 in width 5
  // becomes 42 and three blanks, while 1234567 keeps all seven digits.
  if (static_cast<int>(s.size()) < w) s.resize(w, ' ');
  return s;
}

}  // namespace

// The lines are built once and written twice, which keeps the screen and file texts identical. The
// diagnostic file is opened for appending so that what it already holds stays, and an empty file
// name skips it.
void BOUND_SUMMARY() {
  const Lines lines = summary_lines();
  for (const auto& l : lines) std::cout << l << '\n';
  std::cout.flush();
  if (!diag_file_data.diag_file.empty()) {
    std::ofstream f(diag_file_data.diag_file, std::ios::app);
    if (!f) DIAG_ERROR("Could not write the diagnostic file: ", diag_file_data.diag_file);
    for (const auto& l : lines) f << l << '\n';
  }
  // The boundary-ID file takes the output prefix when one is set, else the run stem of the grid.
  if (bound_output.ascii_input)
    BOUND_BID_WRITE((bound_output.out_prefix.empty() ? grid_run_stem() : bound_output.out_prefix) +
                    ".bid");
}

// Replaces any file at the path. The layout is the number of strings, then for each string its
// number of ids followed by one id per line.
void BOUND_BID_WRITE(const std::string& path) {
  std::ofstream f(path, std::ios::trunc);
  if (!f) DIAG_ERROR("Could not open file for writing: ", path);
  f << ' ' << left(bnd.ncellstrings, 4) << " !# of cellstrings\n";
  for (int s = 1; s <= bnd.ncellstrings; ++s) {
    const CELLSTRING_TYPE& cs = rec(bnd.cellstrings, s);
    // The ids are gathered before anything is written for the string, because its count comes
    // first in the file and dropping repeats can make it smaller than cs.ncells.
    std::vector<int> ids;
    int last = 0;
    for (int j = 1; j <= cs.ncells; ++j) {
      const int a = cs.cells(j);
      // The strings hold active-cell numbers, while the file lists full-grid numbers. The range
      // test keeps numbers outside 1 to NCELLS away from the lookup table.
      const int full = (a >= 1 && a <= grid_sizes.NCELLS) ? grid.CELL_ACT2FULL(a) : 0;
      // Only neighbouring repeats collapse: full numbers 12, 12, 15 are written as 12, 15, while
      // 12, 15, 12 keeps all three, so the order along the string is preserved.
      if (full == last) continue;
      ids.push_back(full);
      last = full;
    }
    f << ' ' << left(static_cast<long long>(ids.size()), 5) << '\n';
    for (int id : ids) f << ' ' << left(id, 7) << '\n';
  }
  if (!f) DIAG_ERROR("Could not write file: ", path);
}

}  // namespace vrx
