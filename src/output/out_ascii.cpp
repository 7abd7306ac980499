// ASCII super-file sets: the super file listing the set's members, the
// cell-centre point file and one text dataset file per quantity, each holding
// every output time of that quantity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

namespace {

constexpr int kObjId = 17255;
// A value that is not a number: -999 in a 12-character field with its point.
constexpr const char* kNull12 = "       -999.";

// Dataset files this run has already written to; the first write of a run
// starts a file afresh on a cold start and appends on a continued run.
std::set<std::string>& files_of_run() {
  static std::set<std::string> s;
  return s;
}

std::string trimmed(std::string_view s) { return std::string(rtrim(s)); }

// Points written: the active cells, with the ghost cells in diagnostic mode.
int point_count() { return diag_settings.debug_mode ? grid_sizes.NCELLS_D : grid_sizes.NCELLS; }

float rotation_rad() { return grid_settings.GRID_ROTATION * 0.017453292f; }

std::ofstream open_out(const std::string& file, std::ios::openmode mode) {
  std::ofstream os(file, mode);
  if (!os) DIAG_ERROR("Could not open output file " + file);
  return os;
}

void close_checked(std::ofstream& os, const std::string& file) {
  os.close();
  if (os.fail()) DIAG_ERROR("Could not write output file " + file, "  " + file_room_problem(file) + ".");
}

// Adds the dataset file to the super file unless it is listed already.
void register_dataset(const std::string& prefix, const std::string& file) {
  const std::string sup = prefix + "_sol.sup";
  const std::string line = "DATA    \"" + file + "\"";
  {
    INPUT_FILE is(sup, "the super file of the earlier run", input_bytes::small_text);
    std::string l;
    while (std::getline(is, l))
      if (l == line) return;
  }
  auto os = open_out(sup, std::ios::app);
  os << line << '\n';
  close_checked(os, sup);
}

std::string ts_line() { return "TS 0 " + fmt_F(flow_clock.TIME_HOURS, 12, 4); }

void write_ts(std::ofstream& os) { os << ts_line() << '\n'; }

// Opens a dataset file for one more time step: a new file gets its header
// and is listed in the super file; an existing one loses its closing "ENDDS"
// so that the step continues the dataset.
std::ofstream open_dataset(const std::string& prefix, std::string_view name, std::string_view shortname,
                           bool vector) {
  const std::string file = prefix + "_" + trimmed(shortname) + ".dat";
  auto& seen = files_of_run();
  const bool fresh = !file_exists(file) || (!seen.count(file) && hotstart.coldstart);
  seen.insert(file);
  const int n = point_count();
  if (fresh) {
    auto os = open_out(file, std::ios::trunc);
    os << "DATASET\n"
       << "OBJTYPE \"scat2d\"\n"
       << (vector ? "BEGVEC\n" : "BEGSCL\n")
       << "OBJID " << fmt_I(kObjId, 5) << '\n'
       << "ND " << fmt_I(n, 6) << '\n'
       << "NC " << fmt_I(n, 6) << '\n'
       << "NAME \"" << trimmed(name) << "\"\n"
       << "RT_JULIAN " << fmt_F(out_settings.reftime, 15, 3) << '\n'
       << "TIMEUNITS hours\n";
    register_dataset(prefix, file);
    return os;
  }
  // Drop the closing "ENDDS" line (and anything after it); a last step of
  // the same time (a continued run repeating its first output) is replaced.
  std::string text;
  {
    INPUT_FILE is(file, "the dataset file of the earlier run", input_bytes::dataset);
    text.assign(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
  }
  auto pos = text.rfind("ENDDS");
  const auto last_ts = text.rfind("\nTS 0 ");
  if (last_ts != std::string::npos &&
      text.compare(last_ts + 1, ts_line().size(), ts_line()) == 0 &&
      text.size() > last_ts + 1 + ts_line().size() && text[last_ts + 1 + ts_line().size()] == '\n')
    pos = last_ts + 1;
  if (pos != std::string::npos && (pos == 0 || text[pos - 1] == '\n')) {
    std::error_code ec;
    std::filesystem::resize_file(file, pos, ec);
    if (ec) DIAG_ERROR("Could not write output file " + file);
  }
  return open_out(file, std::ios::app);
}



}  // namespace

void OUT_ASCII_RESET() { files_of_run().clear(); }

void OUT_SUPER_CREATE(const std::string& prefix) {
  const std::string sup = trimmed(prefix) + "_sol.sup";
  // A continued run keeps the members its first part listed.
  if (!hotstart.coldstart && file_exists(sup)) return;
  auto os = open_out(sup, std::ios::trunc);
  os << "SUPER\n" << "SCAT2D\t\"" << trimmed(prefix) << ".xy\"\n";
  close_checked(os, sup);
}

void OUT_XY_WRITE(const std::string& prefix, const std::string& base) {
  const std::string file = trimmed(prefix) + ".xy";
  const int n = point_count();
  const float th = rotation_rad();
  const double c = std::cos(double(th)), s = std::sin(double(th));
  const double x0 = grid_settings.GRID_ORIGIN_X, y0 = grid_settings.GRID_ORIGIN_Y;
  auto os = open_out(file, std::ios::trunc);
  os << "SCAT2D\nBEGSET\nNAME  \"" << trimmed(base) << "\"\nID " << fmt_I(kObjId, 5) << "\nDELEV 0.0\nIXY "
     << fmt_I(n, 6) << '\n';
  for (int i = n; i >= 1; --i) {
    const double x = grid.x(i), y = grid.y(i);
    os << fmt_I(i, 8) << ' ' << fmt_F(x0 + c * x - s * y, 12, 5) << ' ' << fmt_F(y0 + s * x + c * y, 12, 5)
       << '\n';
  }
  os << "ENDSET\n";
  close_checked(os, file);
}

void OUT_ASCII_SCAL(const std::string& prefix, std::string_view name, std::string_view shortname,
                    const Array1<float>& values) {
  const std::string p = trimmed(prefix);
  const int n = std::min<int>(point_count(), static_cast<int>(values.size()));
  auto os = open_dataset(p, name, shortname, false);
  write_ts(os);
  for (int i = 1; i <= point_count(); ++i) {
    const float v = i <= n ? values(i) : std::nanf("");
    os << (std::isnan(v) ? std::string(kNull12) : fmt_E(v, 12, 5)) << '\n';
  }
  os << "ENDDS\n";
  close_checked(os, p + "_" + trimmed(shortname) + ".dat");
}

void OUT_ASCII_VEC(const std::string& prefix, std::string_view name, std::string_view shortname,
                   const Array1<float>& vx, const Array1<float>& vy) {
  const std::string p = trimmed(prefix);
  const int n = std::min({point_count(), static_cast<int>(vx.size()), static_cast<int>(vy.size())});
  const float th = rotation_rad();
  const float c = std::cos(th), s = std::sin(th);
  auto os = open_dataset(p, name, shortname, true);
  write_ts(os);
  for (int i = 1; i <= point_count(); ++i) {
    const float a = i <= n ? vx(i) : std::nanf("");
    const float b = i <= n ? vy(i) : 0.0f;
    if (std::isnan(a))
      os << kNull12 << kNull12 << '\n';
    else
      os << fmt_E(c * a - s * b, 12, 5) << ' ' << fmt_E(s * a + c * b, 12, 5) << '\n';
  }
  os << "ENDDS\n";
  close_checked(os, p + "_" + trimmed(shortname) + ".dat");
}

void OUT_ASCII_RESUME(double hours) {
  // The files the super file lists, each found beside the super file (the
  // run that listed them may have named them from another folder).
  const std::string prefix = OUT_ASCII_PREFIX();
  const std::string sup = prefix + "_sol.sup";
  if (!file_exists(sup)) return;
  std::vector<std::string> files;
  {
    INPUT_FILE is(sup, "the super file of the earlier run", input_bytes::small_text);
    std::string l;
    while (std::getline(is, l)) {
      const std::size_t a = l.find('"'), b = l.rfind('"');
      if (l.rfind("DATA", 0) != 0 || a == std::string::npos || b <= a) continue;
      std::string dir, base, ext;
      FILE_SPLIT_PATH(l.substr(a + 1, b - a - 1), dir, base, ext);
      files.push_back(trimmed(run_files.flow_path) + base + (ext.empty() ? "" : "." + ext));
    }
  }
  // A time step is kept when its time, as printed, is at or before the
  // time the run goes on from; the first one after it goes with all that
  // follows, and the dataset is closed again.
  const double at = std::strtod(fmt_F(static_cast<float>(hours), 12, 4).c_str(), nullptr) + 1.0e-6;
  for (const std::string& file : files) {
    if (!file_exists(file)) continue;
    std::string text;
    {
      INPUT_FILE is(file, "the dataset file of the earlier run", input_bytes::dataset);
      text.assign(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
    }
    std::size_t cut = std::string::npos;
    for (std::size_t pos = text.find("\nTS 0 "); pos != std::string::npos; pos = text.find("\nTS 0 ", pos + 1))
      if (std::strtod(text.c_str() + pos + 6, nullptr) > at) {
        cut = pos + 1;
        break;
      }
    if (cut == std::string::npos) continue;
    std::error_code ec;
    std::filesystem::resize_file(file, cut, ec);
    if (ec) DIAG_ERROR("Could not continue the dataset file " + file);
    auto os = open_out(file, std::ios::app);
    os << "ENDDS\n";
    close_checked(os, file);
  }
}

std::string OUT_ASCII_PREFIX() { return trimmed(run_files.flow_path) + trimmed(run_files.flow_base); }

void OUT_SUPER_ASCII(bool& announced) {
  const std::string prefix = OUT_ASCII_PREFIX();
  FLOW_STATE& f = flow;
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const int n = grid_sizes.NCELLS;
  const int nw = static_cast<int>(nd);
  Array1<float> w1(nd, 0.0f), w2(nd, 0.0f);
  auto sized = [nd](const Array1<float>& a) { return a.size() >= nd && nd > 0; };
  const float gi = flow_settings.gravinv;

  if (OUT_TIME_CHECK(G_WSE)) {
    OUT_ANNOUNCE(announced);
    // The ghost cells carry p/g; written from a copy so that the flow state
    // keeps its own ghost levels.
    for (int i = 1; i <= nw; ++i) w1(i) = i <= n ? f.eta(i) : f.p(i) * gi;
    LEVELS_OUT(w1);
    OUT_ASCII_SCAL(prefix, "Water_Elevation", "eta", w1);
    if (out_on(SW_PRESSURE_RESIDUALS) && sized(f.RESID_P)) OUT_ASCII_SCAL(prefix, "Pres_Norm_Res", "rsp", f.RESID_P);
    if (out_on(SW_PRESSURE)) {
      Array1<float> p = f.p;
      LEVELS_OUT(p, flow_settings.GRAVITY);
      OUT_ASCII_SCAL(prefix, "Pressure", "p", p);
    }
    if (out_on(SW_TOTAL_DEPTH)) OUT_ASCII_SCAL(prefix, "Total_Water_Depth", "h", f.h);
    if (out_on(SW_WATER_LEVEL_GRADIENT)) {
      for (int i = 1; i <= nw; ++i) {
        w1(i) = f.dpx(i) * gi;
        w2(i) = f.dpy(i) * gi;
      }
      OUT_ASCII_SCAL(prefix, "detax", "detax", w1);
      OUT_ASCII_SCAL(prefix, "detay", "detay", w2);
    }
    if (out_on(SW_PRESSURE_GRADIENT)) {
      OUT_ASCII_SCAL(prefix, "dpx", "dpx", f.dpx);
      OUT_ASCII_SCAL(prefix, "dpy", "dpy", f.dpy);
    }
    if (out_on(SW_PRESSURE_CORRECTION) && sized(f.pp)) OUT_ASCII_SCAL(prefix, "Pressure_Correction", "pp", f.pp);
    if (out_on(SW_PRESSURE_CORRECTION_GRADIENT) && sized(f.dppx)) {
      OUT_ASCII_SCAL(prefix, "dppx", "dppx", f.dppx);
      OUT_ASCII_SCAL(prefix, "dppy", "dppy", f.dppy);
    }
  }
  if (OUT_TIME_CHECK(G_VEL)) {
    OUT_ANNOUNCE(announced);
    // Films below the drying depth are written at rest (OUT_CELL_FLOWS).
    const bool wflux = flow_settings.WAVE_FLUX && sized(f.us);
    auto currents = [&](bool total) {
      for (int i = 1; i <= nw; ++i) {
        const bool own = i <= n && OUT_CELL_FLOWS(i);
        w1(i) = own ? f.u(i) - (total ? 0.0f : f.us(i)) : 0.0f;
        w2(i) = own ? f.v(i) - (total ? 0.0f : f.vs(i)) : 0.0f;
      }
    };
    currents(!wflux);
    OUT_ASCII_VEC(prefix, "Current_Velocity", "vel", w1, w2);
    if (wflux && out_on(SW_TOTAL_VEL)) {
      currents(true);
      OUT_ASCII_VEC(prefix, "Total_Velocity", "totvel", w1, w2);
    }
    if (out_on(SW_VELOCITY_GRADIENT)) {
      OUT_ASCII_SCAL(prefix, "dux", "dux", f.dux);
      OUT_ASCII_SCAL(prefix, "duy", "duy", f.duy);
      OUT_ASCII_SCAL(prefix, "dvx", "dvx", f.dvx);
      OUT_ASCII_SCAL(prefix, "dvy", "dvy", f.dvy);
    }
    const std::size_t ncd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
    if (out_on(SW_VELOCITY_CURVATURE)) {
      Array1<float> uxx(ncd, 0.0f), uyy(ncd, 0.0f), vxx(ncd, 0.0f), vyy(ncd, 0.0f);
      if (OUT_VELOCITY_CURVATURES(uxx, uyy, vxx, vyy)) {
        OUT_ASCII_SCAL(prefix, "d2udx2", "d2udx2", uxx);
        OUT_ASCII_SCAL(prefix, "d2udy2", "d2udy2", uyy);
        OUT_ASCII_SCAL(prefix, "d2vdx2", "d2vdx2", vxx);
        OUT_ASCII_SCAL(prefix, "d2vdy2", "d2vdy2", vyy);
      }
    }
    if (out_on(SW_STREAMWISE_CURVATURE)) {
      Array1<float> curv(ncd, 0.0f);
      if (OUT_STREAMWISE_CURVATURE(curv)) OUT_ASCII_SCAL(prefix, "curv", "curv", curv);
    }
    if (out_on(SW_VELOCITY_RESIDUALS) && sized(f.RESID_U)) {
      OUT_ASCII_SCAL(prefix, "Vx_Norm_Res", "rsu", f.RESID_U);
      OUT_ASCII_SCAL(prefix, "Vy_Norm_Res", "rsv", f.RESID_V);
    }
  }
  if (OUT_TIME_CHECK(G_EDDY)) {
    OUT_ANNOUNCE(announced);
    OUT_ASCII_SCAL(prefix, "Eddy_Viscosity", "vis", f.vis);
  }
  // The sediment, salinity, wave and wind groups from the fields of their
  // areas. The bed-composition and friction groups, the wind of curves and
  // the pressure have no dataset files.
  auto field = [&](OutField k) -> const Array1<float>* {
    const Array1<float>* a = out_hooks.field ? out_hooks.field(k) : nullptr;
    return a && sized(*a) ? a : nullptr;
  };
  auto scal = [&](OutSwitch sw, OutField k, const char* name, const char* shortname) {
    if (sw != SW_COUNT && !out_on(sw)) return;
    if (const Array1<float>* a = field(k)) OUT_ASCII_SCAL(prefix, name, shortname, *a);
  };
  auto vec = [&](OutSwitch sw, OutField kx, OutField ky, const char* name, const char* shortname) {
    if (sw != SW_COUNT && !out_on(sw)) return;
    const Array1<float>* ax = field(kx);
    const Array1<float>* ay = field(ky);
    if (ax && ay) OUT_ASCII_VEC(prefix, name, shortname, *ax, *ay);
  };
  if (OUT_TIME_CHECK(G_SED)) {
    OUT_ANNOUNCE(announced);
    scal(SW_CONC, OutField::SedConc, "Concentration", "Ct");
    if (!(out_hooks.sed_info && out_hooks.sed_info().exner))
      scal(SW_CAPAC, OutField::SedCapacity, "Capacity", "Ctstar");
    vec(SW_COUNT, OutField::SedTransX, OutField::SedTransY, "Total_Sediment_Transport", "Qt");
    scal(SW_FRAC_SUSP, OutField::SedFracSusp, "Fraction_Suspended", "rs");
  }
  if (OUT_TIME_CHECK(G_MORPH)) {
    OUT_ANNOUNCE(announced);
    for (int i = 1; i <= nw; ++i) w1(i) = DEPTH_GIVEN(grid.zb(i));
    OUT_ASCII_SCAL(prefix, "Depth", "dep", w1);
    // The change of the bed since the start of the run (ghost cells 0).
    if (out_on(SW_MORPH)) {
      std::fill(w1.vec().begin(), w1.vec().end(), 0.0f);
      if (OUT_MORPH_CHANGE(w1)) OUT_ASCII_SCAL(prefix, "Morphology_Change", "dzb", w1);
    }
  }
  if (OUT_TIME_CHECK(G_SALT)) scal(SW_COUNT, OutField::Salinity, "Salinity", "sal");
  if (OUT_TIME_CHECK(G_WAVE)) {
    OUT_ANNOUNCE(announced);
    scal(SW_COUNT, OutField::WaveHeight, "Wave_Height", "Hs");
    scal(SW_COUNT, OutField::WavePeriod, "Wave_Period", "Tp");
    const Array1<float>* hs = field(OutField::WaveHeight);
    const Array1<float>* ux = field(OutField::WaveDirX);
    const Array1<float>* uy = field(OutField::WaveDirY);
    if (hs && ux && uy) {
      for (int i = 1; i <= nw; ++i) {
        w1(i) = (*hs)(i) * (*ux)(i);
        w2(i) = (*hs)(i) * (*uy)(i);
      }
      OUT_ASCII_VEC(prefix, "Wave_Vector", "wav", w1, w2);
    }
    scal(SW_WAVE_DISS, OutField::WaveDiss, "Wave_Dissipation", "wdiss");
    scal(SW_WAVE_BREAK_INDEX, OutField::WaveBreak, "Wave_Breaking", "wbrkind");
    vec(SW_WAVE_RAD, OutField::WaveStrX, OutField::WaveStrY, "Wave_Stress", "rad");
    scal(SW_WAVE_BOT_ORB_VEL, OutField::WaveOrbVel, "Wave_Bot_Orb_Vel", "wOrb");
    scal(SW_WAVE_LENGTH, OutField::WaveLength, "Wave_Length", "wLen");
    if (out_on(SW_WAVE_VELOCITY) && sized(f.us) && sized(f.vs))
      OUT_ASCII_VEC(prefix, "Wave_Flux_Velocity", "wvel", f.us, f.vs);
    if (const Array1<float>* r = field(OutField::Roller); r && out_on(SW_ROLLER_ENERGY)) {
      for (int i = 1; i <= nw; ++i) w1(i) = 0.5f * (*r)(i);
      OUT_ASCII_SCAL(prefix, "Roller_Energy", "rolenergy", w1);
    }
    vec(SW_ROLLER_STRESS, OutField::RollerStressX, OutField::RollerStressY, "Roller_Stress", "rolstress");
    scal(SW_ROLLER_DISSIPATION, OutField::RollerDiss, "Roller_Dissipation", "roldiss");
  }
  if (OUT_TIME_CHECK(G_MET)) {
    const OUT_MET_SOURCES met = out_hooks.met_sources ? out_hooks.met_sources() : OUT_MET_SOURCES{};
    if (met.wind_fields || met.met_stations) {
      OUT_ANNOUNCE(announced);
      if (!met.stress_file) vec(SW_COUNT, OutField::WindX, OutField::WindY, "Wind_Velocity", "wind");
      vec(SW_WIND_STRESS, OutField::WindStressX, OutField::WindStressY, "Wind_Stress", "wndstr");
    } else if (met.wind_curve) {
      // The curves' wind and the pressure have no dataset files here.
      OUT_ANNOUNCE(announced);
    }
  }
}

}  // namespace vrx
