// ASCII super-file sets: the super file listing the set's members, the
// cell-centre point file and one text dataset file per quantity, each holding
// every output time of that quantity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// Where each dataset file this run has written to ends, so that the next
// time step is appended without reading the file back: its length after
// the last write, where its closing "ENDDS" line begins and where its last
// time step's "TS" line begins, with that line. The first write of a run
// starts a file afresh on a cold start and, on a continued run, finds these
// from the file's tail.
struct DatasetEnd {
  std::uintmax_t size = 0;
  std::uintmax_t endds = std::string::npos;
  std::uintmax_t last_ts = std::string::npos;
  std::string last_line;
};

std::map<std::string, DatasetEnd>& files_of_run() {
  static std::map<std::string, DatasetEnd> s;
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

// A file as the super file names it: by its name alone, as seen from the
// super file's own folder, which holds the whole set whatever folder the
// run starts from.
std::string name_in_set(const std::string& file) {
  std::string dir, base, ext;
  FILE_SPLIT_PATH(file, dir, base, ext);
  return ext.empty() ? base : base + "." + ext;
}

// Adds the dataset file to the super file unless it is listed already (by
// an earlier run, which may have named it with a folder).
void register_dataset(const std::string& prefix, const std::string& file) {
  const std::string sup = prefix + "_sol.sup";
  const std::string name = name_in_set(file);
  {
    INPUT_FILE is(sup, "the super file of the earlier run", input_bytes::small_text);
    std::string l;
    while (std::getline(is, l)) {
      const std::size_t a = l.find('"'), b = l.rfind('"');
      if (l.rfind("DATA", 0) == 0 && a != std::string::npos && b > a && name_in_set(l.substr(a + 1, b - a - 1)) == name)
        return;
    }
  }
  auto os = open_out(sup, std::ios::app);
  os << "DATA    \"" << name << "\"\n";
  close_checked(os, sup);
}

std::string ts_line() { return "TS 0 " + fmt_F(flow_clock.TIME_HOURS, 12, 4); }

// Where a dataset file of an earlier run ends, from its tail: its last time
// step's "TS" line and the closing "ENDDS" line after it (none in a file
// whose last step a stop cut short).
DatasetEnd end_from_tail(const std::string& file) {
  std::uintmax_t from = 0;
  const std::string tail = OUT_TEXT_TAIL(file, "TS 0 ", from);
  DatasetEnd e;
  e.size = from + tail.size();
  std::size_t ts = tail.rfind("\nTS 0 ");
  if (ts != std::string::npos) ++ts;
  else if (from == 0 && tail.rfind("TS 0 ", 0) == 0) ts = 0;
  if (ts != std::string::npos) {
    const std::size_t eol = tail.find('\n', ts);
    if (eol != std::string::npos) {
      e.last_ts = from + ts;
      e.last_line = tail.substr(ts, eol - ts);
    }
  }
  const std::size_t endds = tail.rfind("ENDDS");
  if (endds != std::string::npos && ((from == 0 && endds == 0) || (endds > 0 && tail[endds - 1] == '\n')))
    e.endds = from + endds;
  return e;
}

// Writes one time step of a dataset, `values` its lines: a new file gets its
// header and is listed in the super file; an existing one is cut at its
// closing "ENDDS" (or, where its last step has this step's time, a continued
// run repeating its first output, at that step, which this one replaces)
// and the step is appended with the dataset closed again after it. The cut
// is where this run's last write left the file's end: a record costs the
// same whatever the file already holds.
void write_step(const std::string& prefix, std::string_view name, std::string_view shortname, bool vector,
                const std::string& values) {
  const std::string file = prefix + "_" + trimmed(shortname) + ".dat";
  auto& ends = files_of_run();
  const auto known = ends.find(file);
  std::error_code ec;
  const bool exists = file_exists(file);
  const std::uintmax_t size = exists ? std::filesystem::file_size(file, ec) : 0;
  const bool fresh = !exists || (known == ends.end() && hotstart.coldstart);
  DatasetEnd e;
  if (!fresh) e = known != ends.end() && !ec && known->second.size == size ? known->second : end_from_tail(file);
  const std::string ts = ts_line();
  std::string record;
  if (fresh) {
    record = "DATASET\nOBJTYPE \"scat2d\"\n" + std::string(vector ? "BEGVEC\n" : "BEGSCL\n") + "OBJID " +
             fmt_I(kObjId, 5) + "\nND " + fmt_I(point_count(), 6) + "\nNC " + fmt_I(point_count(), 6) +
             "\nNAME \"" + trimmed(name) + "\"\nRT_JULIAN " + fmt_F(out_settings.reftime, 15, 3) +
             "\nTIMEUNITS hours\n";
  }
  std::uintmax_t at = fresh ? 0 : e.size;
  if (!fresh) {
    if (e.last_ts != std::string::npos && e.last_line == ts) at = e.last_ts;
    else if (e.endds != std::string::npos) at = e.endds;
    if (at < e.size) {
      std::filesystem::resize_file(file, at, ec);
      if (ec) DIAG_ERROR("Could not write output file " + file);
    }
  }
  DatasetEnd next;
  next.last_ts = at + record.size();
  next.last_line = ts;
  record.reserve(record.size() + ts.size() + values.size() + 7);
  record += ts;
  record += '\n';
  record += values;
  next.endds = at + record.size();
  record += "ENDDS\n";
  next.size = at + record.size();
  auto os = open_out(file, fresh ? std::ios::trunc : std::ios::app);
  if (fresh) register_dataset(prefix, file);
  os.write(record.data(), static_cast<std::streamsize>(record.size()));
  close_checked(os, file);
  ends[file] = std::move(next);
}

// The lines of n points, formatted side by side, each in its own place, so
// that the text does not depend on the threads: a scalar's value, or a
// vector's two values with a space between them, in 12 characters each; a
// value that is not a number is written as the null value (a vector's two
// nulls side by side, without the space).
std::string scalar_lines(int n, const Array1<float>& a, int have) {
  constexpr std::size_t kLine = 13;
  std::string s(static_cast<std::size_t>(std::max(n, 0)) * kLine, '\n');
  char* const out = s.data();
#pragma omp parallel for schedule(static) if (n >= 4096)
  for (int i = 1; i <= n; ++i) {
    char* p = out + static_cast<std::size_t>(i - 1) * kLine;
    const float v = i <= have ? a(i) : std::nanf("");
    if (std::isnan(v)) std::copy(kNull12, kNull12 + 12, p);
    else fmt_E_to(p, v, 12, 5);
  }
  return s;
}

std::string vector_lines(int n, int have, float c, float sn, const Array1<float>& vx, const Array1<float>& vy) {
  constexpr std::size_t kLine = 26;
  std::string s(static_cast<std::size_t>(std::max(n, 0)) * kLine, '\n');
  char* const out = s.data();
  int nulls = 0;
#pragma omp parallel for schedule(static) reduction(+ : nulls) if (n >= 4096)
  for (int i = 1; i <= n; ++i) {
    char* p = out + static_cast<std::size_t>(i - 1) * kLine;
    const float a = i <= have ? vx(i) : std::nanf("");
    const float b = i <= have ? vy(i) : 0.0f;
    if (std::isnan(a)) {
      // 25 characters: the last of the place is marked to go.
      std::copy(kNull12, kNull12 + 12, p);
      std::copy(kNull12, kNull12 + 12, p + 12);
      p[24] = '\n';
      p[25] = '\0';
      ++nulls;
    } else {
      fmt_E_to(p, c * a - sn * b, 12, 5);
      p[12] = ' ';
      fmt_E_to(p + 13, sn * a + c * b, 12, 5);
    }
  }
  if (nulls > 0) s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

std::string OUT_TEXT_TAIL(const std::string& file, std::string_view mark, std::uintmax_t& from,
                          std::size_t ahead) {
  std::ifstream is(file, std::ios::binary);
  if (!is) DIAG_ERROR("Could not open output file " + file, "  " + file_open_problem(file));
  is.seekg(0, std::ios::end);
  const std::uintmax_t size = static_cast<std::uintmax_t>(std::max<std::streamoff>(is.tellg(), 0));
  const std::string line_mark = "\n" + std::string(mark);
  std::string tail;
  for (std::uintmax_t want = 65536;; want *= 2) {
    from = size > want ? size - want : 0;
    tail.assign(static_cast<std::size_t>(size - from), '\0');
    is.clear();
    is.seekg(static_cast<std::streamoff>(from));
    is.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!is) DIAG_ERROR("Could not read output file " + file, "  " + file_open_problem(file));
    if (from == 0) return tail;
    const std::size_t at = tail.rfind(line_mark);
    if (at != std::string::npos && at >= ahead) return tail;
  }
}

void OUT_ASCII_RESET() { files_of_run().clear(); }

void OUT_SUPER_CREATE(const std::string& prefix) {
  const std::string sup = trimmed(prefix) + "_sol.sup";
  // A continued run keeps the members its first part listed.
  if (!hotstart.coldstart && file_exists(sup)) return;
  auto os = open_out(sup, std::ios::trunc);
  os << "SUPER\n" << "SCAT2D\t\"" << name_in_set(trimmed(prefix) + ".xy") << "\"\n";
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
  const int n = std::min<int>(point_count(), static_cast<int>(values.size()));
  write_step(trimmed(prefix), name, shortname, false, scalar_lines(point_count(), values, n));
}

void OUT_ASCII_VEC(const std::string& prefix, std::string_view name, std::string_view shortname,
                   const Array1<float>& vx, const Array1<float>& vy) {
  const int n = std::min({point_count(), static_cast<int>(vx.size()), static_cast<int>(vy.size())});
  const float th = rotation_rad();
  const float c = std::cos(th), s = std::sin(th);
  write_step(trimmed(prefix), name, shortname, true, vector_lines(point_count(), n, c, s, vx, vy));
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
