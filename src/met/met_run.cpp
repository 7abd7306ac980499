// The forcing in a run: set-up, the evaluation at the start of every flow
// step, the drag of the wind relative to the water in every outer iteration,
// the terms handed to the flow, the boundaries and the quasi-3D profiles,
// and the settings summary.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "boundary/bound_terms.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "met/met.h"
#include "output/output.h"

namespace vrx {

namespace {

// Holds the run-time side of the forcing, with the shared wind_forcing record as the state that
// nearly every function reads. WIND_INIT allocates the cell arrays, reads the sources and makes
// the first evaluation. MET_EVAL then refreshes that record and rebuilds the view used by the
// boundaries. In the Lagrangian frame WIND_LAGRANGIAN_UPDATE turns wind and current into the drag
// coefficient winddragrel, which the momentum sources and the surface stress consume, so it has to
// run before them. In the Eulerian frame ready stresses are handed over instead. A wind curve
// takes precedence over fields and stations throughout.
bool wind_on() {
  const WIND_FORCING& w = wind_forcing;
  return w.WIND_CURVE_ON || w.WIND_FIELD_ON || w.METSTA_WIND_ON;
}

// Rain and evaporation count as a source, so with them alone WIND_INIT still checks the hooks and
// makes a first evaluation.
bool any_source() {
  const WIND_FORCING& w = wind_forcing;
  return wind_on() || w.PRES_CURVE_ON || w.PRES_FIELD_ON || w.METSTA_PRES_ON || w.RAINEVAP_ON;
}

// The wind of the cells comes from the curve when one is on, else from the
// stations or fields.
bool cell_wind() {
  const WIND_FORCING& w = wind_forcing;
  return !w.WIND_CURVE_ON && (w.WIND_FIELD_ON || w.METSTA_WIND_ON);
}

const float* data_or_null(const Array1<float>& a) { return a.size() > 0 ? a.data() : nullptr; }

// The view of the boundaries, after every evaluation.
void update_views() {
  const WIND_FORCING& w = wind_forcing;
  BOUND_MET_LINK& b = bound_met;
  // The reset returns the whole link to its defaults before it is filled. The curve values are
  // copied and the arrays are only pointed to, so the link has to be rebuilt after an evaluation
  // or a reallocation of these arrays.
  b = BOUND_MET_LINK{};
  b.WIND_REFERENCE_FRAME = w.WIND_LAGRANGIAN;
  b.wind_curves = w.WIND_CURVE_ON;
  b.wind_spatial = cell_wind();
  b.pressure_spatial = w.dpatm_present;
  b.Wcx = w.WIND_CONST_U;
  b.Wcy = w.WIND_CONST_V;
  b.taucx = w.WIND_CONST_TAUX;
  b.taucy = w.WIND_CONST_TAUY;
  b.Wx = data_or_null(w.uwind);
  b.Wy = data_or_null(w.vwind);
  b.tauwindx = data_or_null(w.tauwindx);
  b.tauwindy = data_or_null(w.tauwindy);
  b.wlagcoef = data_or_null(w.winddragrel);
  b.Pax = data_or_null(w.dpatmx);
  b.Pay = data_or_null(w.dpatmy);
}

// Lagrangian wind and the atmospheric-pressure gradient in the momentum
// sources of every outer iteration.
void coef_uv_forcing() {
  const WIND_FORCING& w = wind_forcing;
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  // The drag is split into a part in su and a part in sp that multiplies the velocity being
  // solved; together they give c * (W + us - u), the relative wind of WIND_LAGRANGIAN_UPDATE. With
  // c = 2, W = 10, us = 0 and u = 1, su gains 20 and sp loses 2, a net 18 = 2 * (10 - 1). Changing
  // one part without the other breaks this balance.
  if (w.WIND_LAGRANGIAN == 1 && w.winddragrel.size() > 0 && (w.WIND_CURVE_ON || cell_wind())) {
    const bool uniform = w.WIND_CURVE_ON;
    const float U0 = w.WIND_CONST_U, V0 = w.WIND_CONST_V;
#pragma omp parallel for schedule(static) if (n > 5000)
    for (int i = 1; i <= n; ++i) {
      const float c = w.winddragrel(i);
      const float Wx = uniform ? U0 : w.uwind(i), Wy = uniform ? V0 : w.vwind(i);
      f.su(i) += c * (f.us(i) + Wx);
      f.sv(i) += c * (f.vs(i) + Wy);
      f.sp(i) -= c;
    }
  }
  if (w.dpatm_present) {
    // The force is depth times cell area times gradient over density, with a minus sign because it
    // pushes towards lower pressure. For a depth of 2 m, an area of 100 m^2, a density of 1000 and
    // a gradient of 0.1 Pa/m, a is 0.2 and su drops by 0.02.
    const float c = 1.0f / flow_settings.WATER_DENSITY;
#pragma omp parallel for schedule(static) if (n > 5000)
    for (int i = 1; i <= n; ++i) {
      const float a = c * f.h(i) * grid.areap(i);
      f.su(i) -= a * w.dpatmx(i);
      f.sv(i) -= a * w.dpatmy(i);
    }
  }
}

// The rates are written even when the forcing is off, so the caller has to go by the returned flag
// before using them.
bool precip_evap(float& P, float& E) {
  const WIND_FORCING& w = wind_forcing;
  P = w.RAIN_RATE;
  E = w.EVAP_RATE;
  return w.RAINEVAP_ON;
}

// The wind stress of cell i in N/m^2 (the kinematic stress times the water
// density), added to the surface stress of the vertical profile.
void surface_stress(int i, float& tsx, float& tsy) {
  const WIND_FORCING& w = wind_forcing;
  const float rho = flow_settings.WATER_DENSITY;
  float tx = 0.0f, ty = 0.0f;
  if (w.WIND_LAGRANGIAN == 1) {
    // Without a coefficient or a wind, tsx and tsy are left as they came in.
    if (w.winddragrel.size() == 0 || !(w.WIND_CURVE_ON || cell_wind())) return;
    // winddragrel already carries the cell area for the momentum sources; dividing it out gives
    // the coefficient per unit area that a stress needs.
    const float c = w.winddragrel(i) / grid.areap(i);
    const float Wx = w.WIND_CURVE_ON ? w.WIND_CONST_U : w.uwind(i);
    const float Wy = w.WIND_CURVE_ON ? w.WIND_CONST_V : w.vwind(i);
    tx = c * (Wx - flow.u(i) + flow.us(i));
    ty = c * (Wy - flow.v(i) + flow.vs(i));
  } else if (w.WIND_CURVE_ON) {
    tx = w.WIND_CONST_TAUX;
    ty = w.WIND_CONST_TAUY;
  } else if (cell_wind()) {
    tx = w.tauwindx(i);
    ty = w.tauwindy(i);
  }
  tsx += rho * tx;
  tsy += rho * ty;
}

// Uses the wind itself, not the wind relative to the water, in either reference frame; a cell
// without wind forcing gets zero.
float drag_factor(int i) {
  const WIND_FORCING& w = wind_forcing;
  if (w.WIND_CURVE_ON) return WIND_DRAG_FACTOR(w.WIND_CONST_U, w.WIND_CONST_V);
  if (cell_wind()) return WIND_DRAG_FACTOR(w.uwind(i), w.vwind(i));
  return 0.0f;
}

// Sized by NCELLS_D, while the forcing loops here run to NCELLS; the zero fill gives the remaining
// entries a defined value.
void allocate(Array1<float>& a) { a.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f); }

}  // namespace

void MET_COEF_UV_FORCING() { coef_uv_forcing(); }
bool MET_PRECIP_EVAP(float& P, float& E) { return precip_evap(P, E); }
FLOW_WIND_STRESS MET_EULERIAN_STRESS() {
  const WIND_FORCING& w = wind_forcing;
  FLOW_WIND_STRESS f;
  // In the Lagrangian frame the result stays at its defaults, because the drag enters through
  // MET_COEF_UV_FORCING and would otherwise be counted twice.
  if (w.WIND_LAGRANGIAN != 0) return f;
  if (w.WIND_CURVE_ON) {
    f.uniform = true;
    f.taux0 = w.WIND_CONST_TAUX;
    f.tauy0 = w.WIND_CONST_TAUY;
  } else if (cell_wind()) {
    f.taux = data_or_null(w.tauwindx);
    f.tauy = data_or_null(w.tauwindy);
  }
  return f;
}

void MET_SURFACE_STRESS(int i, float& tsx, float& tsy) { surface_stress(i, tsx, tsy); }
float MET_DRAG_FACTOR(int i) { return drag_factor(i); }

// One call of WINDPRESFIELD_EVAL serves wind and pressure fields alike. The views come last
// because they copy the curve's current values.
void MET_EVAL() {
  const WIND_FORCING& w = wind_forcing;
  if (w.WIND_CURVE_ON) WIND_CURVE_EVAL();
  if (w.PRES_CURVE_ON) ATMPRES_CURVE_EVAL();
  if (w.WIND_FIELD_ON || w.PRES_FIELD_ON) WINDPRESFIELD_EVAL();
  if (w.METSTA_WIND_ON) METSTA_EVAL();
  update_views();
}

// The coefficient is ramp * density ratio * relative speed * drag coefficient * area, still to be
// multiplied by a relative wind component. With a ramp of 1, a ratio of 0.0012, a relative wind of
// (3, 4), a drag coefficient of 0.001 and an area of 100, it is 0.0012 * 5 * 0.001 * 100 = 0.0006.
// The ramp is therefore already included for the users of winddragrel.
void WIND_LAGRANGIAN_UPDATE() {
  WIND_FORCING& w = wind_forcing;
  if (w.WIND_LAGRANGIAN != 1 || w.winddragrel.size() == 0) return;
  const bool uniform = w.WIND_CURVE_ON;
  if (!uniform && !cell_wind()) return;
  const FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const float U0 = w.WIND_CONST_U, V0 = w.WIND_CONST_V;
  const float c0 = flow_clock.RAMP_FACTOR * w.AIR_WATER_DENSITY_RATIO;
#pragma omp parallel for schedule(static) if (n > 5000)
  for (int i = 1; i <= n; ++i) {
    // This relative velocity has to keep the same form as in coef_uv_forcing and surface_stress,
    // or the coefficient and the stress would belong to different winds.
    const float rx = (uniform ? U0 : w.uwind(i)) - f.u(i) + f.us(i);
    const float ry = (uniform ? V0 : w.vwind(i)) - f.v(i) + f.vs(i);
    const float s = std::sqrt(rx * rx + ry * ry);
    w.winddragrel(i) = c0 * s * WIND_DRAG_COEF(s) * grid.areap(i);
  }
}

// Converts the kinematic stress to N/m^2 in a buffer kept in wind_forcing, so the result is
// overwritten by the next call for the same component; x and y have separate buffers. Returns null
// when no cell stresses were allocated, as in the Lagrangian frame or with a curve alone.
const Array1<float>* met_output_stress(bool y) {
  WIND_FORCING& w = wind_forcing;
  const Array1<float>& tau = y ? w.tauwindy : w.tauwindx;
  if (tau.size() == 0) return nullptr;
  Array1<float>& out = y ? w.out_stress_y : w.out_stress_x;
  if (out.size() != tau.size()) out.assign(tau.size(), 0.0f);
  const float rho = flow_settings.WATER_DENSITY;
  for (std::size_t i = 1; i <= tau.size(); ++i) out(i) = rho * tau(i);
  return &out;
}

void WIND_INIT() {
  WIND_FORCING& w = wind_forcing;
  if (!any_source()) return;
  // Checked before anything is read, so a run with forcing stops here if the flow step has no way
  // to call it.
  if (!flow_step_hooks.MET_EVAL || !flow_step_hooks.COEF_UV_FORCING || !flow_step_hooks.PRECIP_EVAP)
    DIAG_ERROR("Wind and pressure forcing is not connected to the flow step");
  if (w.WIND_CURVE_ON && (w.WIND_FIELD_ON || w.METSTA_WIND_ON))
    DIAG_WARNING("A wind curve is given together with wind fields or met stations",
                 "  The wind of the curve drives the whole grid");
  // Allocated even when a curve overrides them, since MET_EVAL still evaluates the fields and
  // stations.
  if (w.WIND_FIELD_ON || w.METSTA_WIND_ON) {
    allocate(w.uwind);
    allocate(w.vwind);
    // A stress file holds no wind from which to form a relative velocity. The switch of frame has
    // to precede the allocations below, which choose between the stress arrays and winddragrel by
    // it.
    if (w.WIND_FIELD_ON && w.MET_FILE_TYPE == 7 && w.WIND_LAGRANGIAN == 1) {
      DIAG_WARNING("A met file of wind stress makes the wind reference frame Eulerian");
      w.WIND_LAGRANGIAN = 0;
    }
    if (w.WIND_LAGRANGIAN == 0) {
      allocate(w.tauwindx);
      allocate(w.tauwindy);
    }
  }
  // Other functions take an empty winddragrel as a sign that there is no Lagrangian drag. Its
  // zeros mean no drag until the first WIND_LAGRANGIAN_UPDATE.
  if (w.WIND_LAGRANGIAN == 1) allocate(w.winddragrel);
  if (w.METSTA_WIND_ON || w.METSTA_PRES_ON) METSTA_INIT();
  if (w.WIND_CURVE_ON) WIND_CURVE_READ();
  if (w.PRES_CURVE_ON) ATMPRES_CURVE_READ();
  if (w.WIND_FIELD_ON || w.PRES_FIELD_ON) {
    if (diag_settings.debug_mode) w.WIND_GRID_OUT_ON = true;
    WINDPRESFIELD_INIT();
  }
  if (w.PRES_CURVE_ON && !w.PRES_FIELD_ON) {
    // The ramped pressure of the curve is every cell's pressure.
    allocate(w.pressatm);
  }
  // Follows all allocation and reading, so that the forcing and the boundary view hold values
  // before the first step.
  MET_EVAL();
  // With wind stress in the file there is no wind velocity to write, so its outputs are switched
  // off.
  if (w.WIND_FIELD_ON && w.MET_FILE_TYPE == 7) {
    out_settings.sw[SW_WIND_VELOCITY] = false;
    out_settings.sw[SW_WIND_MAG] = false;
  }
}

namespace {

void projection_lines(const PROJECTION_TYPE& p) {
  DIAG_MESSAGE("    Horizontal Projection");
  DIAG_MESSAGE("      Coordinate System:        " + PROJ_NAME(PROJ_SYSTEM_NAMES, p.system));
  if (p.system != PROJ_LOCAL_SYSTEM) {
    DIAG_MESSAGE("      Datum:                    " + PROJ_NAME(PROJ_DATUM_NAMES, p.datum));
    if (p.zone != 0) DIAG_MESSAGE("      Zone:                     " + fmt_I(p.zone, 4));
  }
  DIAG_MESSAGE("      Units:                    " + PROJ_NAME(PROJ_UNIT_NAMES, p.units));
}

std::string file_name_only(const std::string& f) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(f, dir, base, ext);
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace

void WIND_SUMMARY() {
  const WIND_FORCING& w = wind_forcing;
  const std::string frame = w.WIND_LAGRANGIAN == 1 ? "  Reference frame:              LAGRANGIAN"
                                                   : "  Reference frame:              EULERIAN";
  DIAG_MESSAGE("");
  DIAG_MESSAGE(wind_on() ? "Wind Forcing:                   ON" : "Wind Forcing:                   OFF");
  if (w.WIND_CURVE_ON) {
    // The extension decides what the two name fields mean: none is a station name and its folder,
    // one beginning with xys is a speed file and a direction file, and others are a curve file.
    // The lower-casing lets XYS match too.
    const std::string ext = str_lower(FILE_EXT(w.WIND_FILE_NAME));
    if (ext.empty()) {
      DIAG_MESSAGE("  Met Station Name:             " + w.WIND_FILE_NAME);
      if (!w.WIND_FILE_PATH.empty()) DIAG_MESSAGE("  Met Station Path:             " + w.WIND_FILE_PATH);
    } else if (ext.rfind("xys", 0) == 0) {
      DIAG_MESSAGE("  Wind Speed:                   " + w.WIND_FILE_NAME);
      DIAG_MESSAGE("  Wind Direction:               " + w.WIND_FILE_PATH);
    } else {
      DIAG_MESSAGE("  Wind Curve:                   " + w.WIND_FILE_NAME +
                   (w.WIND_FILE_PATH.empty() ? std::string() : " " + w.WIND_FILE_PATH));
    }
    DIAG_MESSAGE("    Length of Wind Data:       " + fmt_I(w.WIND_CURVE_NPTS, 8));
  } else if (w.WIND_FIELD_ON) {
    DIAG_MESSAGE("  Wind Field:                   " + file_name_only(w.WIND_FILE_NAME));
    projection_lines(w.WIND_PROJECTION);
  }
  if (w.WIND_CURVE_ON || w.WIND_FIELD_ON) {
    DIAG_MESSAGE("  Anemometer Height:         " + fmt_F(w.WIND_ANEMOMETER_HEIGHT, 9, 3) + " m");
    // The factor is stored multiplied by 0.4, so a stored 0.48 is shown as 1.200.
    DIAG_MESSAGE("  Drag Coefficient Factor:   " + fmt_F(w.WIND_DRAG_KAPPA / 0.4f, 8, 3));
    DIAG_MESSAGE(frame);
  }
  if (w.METSTA_WIND_ON) {
    DIAG_MESSAGE(frame);
    DIAG_MESSAGE("  Number of Met Stations:    " + fmt_I(static_cast<long long>(met_stations.size()), 8));
    for (const MET_STATION_TYPE& s : met_stations) {
      DIAG_MESSAGE("  Met Station:                  " + s.staname);
      DIAG_MESSAGE("    Anemometer Height:       " + fmt_F(s.anemheight, 9, 3) + " m");
      DIAG_MESSAGE("    Wind Scaling Factor:     " + fmt_F(s.windfactor, 8, 3));
      // Wide enough for any coordinate a station card takes (1e9 either way).
      DIAG_MESSAGE("    Coordinates:             " + fmt_F(s.xsta, 16, 3) + fmt_F(s.ysta, 16, 3) + " m");
      DIAG_MESSAGE("    Power Parameter:         " + fmt_F(s.power, 8, 3));
      DIAG_MESSAGE("    Time Series Length:      " + fmt_I(s.ntimes, 8));
      if (!s.stafile.empty()) {
        DIAG_MESSAGE("    File:                       " + s.stafile);
        DIAG_MESSAGE("    Path:                       " + s.stapath);
      }
    }
  }
  // Only file type 0 lists a pressure file of its own; for other types this block is passed over
  // and the curve, if on, is reported.
  if (w.PRES_FIELD_ON && w.MET_FILE_TYPE == 0) {
    DIAG_MESSAGE("");
    DIAG_MESSAGE("Atm Pressure Forcing:           ON");
    DIAG_MESSAGE("  Pressure Field:               " + file_name_only(w.PRES_FILE_NAME));
    DIAG_MESSAGE("  Ambient Atm Pressure:        " + fmt_F(w.ATM_PRESSURE_AMBIENT, 10, 2) + " Pa");
    projection_lines(w.WIND_PROJECTION);
  } else if (w.PRES_CURVE_ON) {
    DIAG_MESSAGE("");
    DIAG_MESSAGE("Atm Pressure Forcing:           ON");
    DIAG_MESSAGE("  Pressure Curve:               " + w.PRES_FILE_NAME);
    DIAG_MESSAGE("  Ambient Atm Pressure:        " + fmt_F(w.ATM_PRESSURE_AMBIENT, 10, 2) + " Pa");
  }
  if (w.RAINEVAP_ON) {
    DIAG_MESSAGE("");
    DIAG_MESSAGE("Precipitation/Evaporation:      ON");
    if (w.RAINEVAP_CURVE_FILE.empty()) {
      DIAG_MESSAGE("  Precipitation:          " + fmt_F(w.RAIN_RATE, 10, 2) + " m/hr");
      DIAG_MESSAGE("  Evaporation:            " + fmt_F(w.EVAP_RATE, 10, 2) + " m/hr");
    } else {
      DIAG_MESSAGE("  File:                       " + w.RAINEVAP_CURVE_FILE);
    }
  }
}

}  // namespace vrx
