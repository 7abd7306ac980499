// Point-block plot files: a block file that always holds the latest field of
// the run and a history file that gains one zone every 12th step. Every cell,
// active and ghost, is one point in the active numbering; each variable is
// one block of values, five to a line in 1P,E14.6 (integers in I14).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

namespace {

// The history file as this run's last zone left it: whether this run has
// started it yet (a continued run appends to the history of the run it
// continues), its length, and where its last zone's title lines begin, with
// that zone's line, so that a zone is appended without reading the file
// back.
struct HistoryEnd {
  bool started = false;
  std::uintmax_t size = 0;
  std::uintmax_t last_title = std::string::npos;
  std::string last_zone;
};

HistoryEnd& history_end() {
  static HistoryEnd h;
  return h;
}

// The optional variables of this run, tested at each call: sediment, salinity,
// the inline wave model's forcing, the wind stress of curves or fields and the
// pressure of fields; the total sediment concentration when sediment is on.
struct PlotVars {
  const Array1<float>* sed = nullptr;
  const Array1<float>* sal = nullptr;
  bool waves = false;
  bool wind = false;
  bool pressure = false;
};

const Array1<float>* hook_field(OutField k) { return out_hooks.field ? out_hooks.field(k) : nullptr; }

PlotVars plot_vars() {
  PlotVars v;
  if (out_hooks.group_served && out_hooks.group_served(G_SED)) v.sed = hook_field(OutField::SedConc);
  if (out_hooks.group_served && out_hooks.group_served(G_SALT)) v.sal = hook_field(OutField::Salinity);
  v.waves = out_hooks.waves_inline && out_hooks.waves_inline();
  const OUT_MET_SOURCES met = out_hooks.met_sources ? out_hooks.met_sources() : OUT_MET_SOURCES{};
  v.wind = met.wind_curve || met.wind_fields;
  v.pressure = met.pressure_fields;
  return v;
}

// One line per item; the wave line of the history file differs from the
// block file's.
void header(std::ostream& os, const PlotVars& pv, bool history) {
  os << "title= \"VRX2D Results\"\n";
  os << "variables = \"x\",\"y\",\"u\",\"v\",\n";
  os << "\"uv\",\"h\",\"zs\",\"zb\",\"taub\",\"vis\",\"iwet\"\n";
  if (pv.sed) os << ",\"sed\"\n";
  if (pv.sal) os << ",\"sal\"\n";
  if (pv.waves)
    os << (history ? ",\"wavestrx\",\"wavestry\",  \"waveh\",\"wavet\",\"waveob\",\"wavangle\",\"wavediss\"\n"
                   : ",\"wavestrx\",\"wavestry\", \"waveh\",\"wavet\",\"waveob\",\"waveangle\",\"wavediss\"\n");
  if (pv.wind) os << ",\"tauwindx\",\"tauwindy\"\n";
  if (pv.pressure) os << ",\"pressatm\"\n";
}

// One block of n values, five to a line. The lines are formatted side by
// side into a buffer kept between writes, then written at once; each line
// has its fixed place, so the file does not depend on the thread count.
void block(std::ostream& os, const Array1<float>& a, int n, float scale = 1.0f) {
  if (n <= 0) return;
  constexpr int kWidth = 14, kPerLine = 5, kLine = kWidth * kPerLine + 1;
  static std::vector<char> buffer;
  const int have = static_cast<int>(a.size());
  const int lines = (n + kPerLine - 1) / kPerLine;
  buffer.resize(static_cast<std::size_t>(lines) * kLine);
  char* const out = buffer.data();
#pragma omp parallel for schedule(static) if (lines >= 256)
  for (int l = 0; l < lines; ++l) {
    char* p = out + static_cast<std::size_t>(l) * kLine;
    const int first = kPerLine * l + 1, last = std::min(n, first + kPerLine - 1);
    for (int i = first; i <= last; ++i, p += kWidth) fmt_E_to(p, i <= have ? a(i) * scale : 0.0f, kWidth, 6);
    *p = '\n';
  }
  const int tail = n - kPerLine * (lines - 1);  // values on the last line
  os.write(out, static_cast<std::streamsize>(static_cast<std::size_t>(lines - 1) * kLine + tail * kWidth + 1));
}

const Array1<float>& field_or_none(OutField k) {
  static const Array1<float> none;
  const Array1<float>* a = hook_field(k);
  return a ? *a : none;
}

void blocks(std::ostream& os, const PlotVars& pv) {
  const int n = grid_sizes.NCELLS_D;
  os << "i = " << n << '\n';
  const FLOW_STATE& f = flow;
  block(os, grid.x, n);
  block(os, grid.y, n);
  block(os, f.u, n);
  block(os, f.v, n);
  block(os, f.uv, n);
  block(os, f.h, n);
  Array1<float> zs = f.p, zb = grid.zb;  // above the user's datum
  LEVELS_OUT(zs, flow_settings.GRAVITY);
  LEVELS_OUT(zb);
  block(os, zs, n, flow_settings.gravinv);
  block(os, zb, n);
  block(os, fric.taub, n);
  block(os, f.vis, n);
  const int have = static_cast<int>(f.iwet.size());
  for (int i = 1; i <= n; ++i) {
    os << fmt_I(i <= have ? f.iwet(i) : 0, 14);
    if (i % 5 == 0 || i == n) os << '\n';
  }
  // An optional variable whose field is missing writes zeros, so that the
  // header and the blocks always agree.
  if (pv.sed) block(os, *pv.sed, n);
  if (pv.sal) block(os, *pv.sal, n);
  if (pv.waves)
    for (OutField k : {OutField::WaveStrX, OutField::WaveStrY, OutField::WaveHeight, OutField::WavePeriod,
                       OutField::WaveOrbVel, OutField::WaveAngle, OutField::WaveDiss})
      block(os, field_or_none(k), n);
  if (pv.wind) {
    // The wind stress the flow receives (N/m^2), in a Lagrangian wind frame
    // that of the wind relative to the current; the ghost cells carry the
    // Eulerian stress of the curves or of their own cells.
    const FLOW_WIND_STRESS ws = flow_hooks.wind_stress ? flow_hooks.wind_stress() : FLOW_WIND_STRESS{};
    const float rho = flow_settings.WATER_DENSITY;
    const int na = std::min(n, grid_sizes.NCELLS);
    static Array1<float> tx, ty;
    tx.assign(static_cast<std::size_t>(n), 0.0f);
    ty.assign(static_cast<std::size_t>(n), 0.0f);
    if (flow_hooks.WIND_SURFACE_STRESS)
      for (int i = 1; i <= na; ++i) flow_hooks.WIND_SURFACE_STRESS(i, tx(i), ty(i));
    for (int i = na + 1; i <= n; ++i) {
      if (ws.uniform) {
        tx(i) = rho * ws.taux0;
        ty(i) = rho * ws.tauy0;
      } else if (ws.taux && ws.tauy) {
        tx(i) = rho * ws.taux[i - 1];
        ty(i) = rho * ws.tauy[i - 1];
      }
    }
    block(os, tx, n);
    block(os, ty, n);
  }
  if (pv.pressure) block(os, field_or_none(OutField::AtmPressure), n);
}

void tecplot_close_checked(std::ofstream& os, const std::string& file) {
  os.close();
  if (os.fail()) DIAG_ERROR("Could not write output file " + file, "  " + file_room_problem(file) + ".");
}

}  // namespace

void OUT_TECPLOT_RESET() { history_end() = HistoryEnd{}; }

void OUT_TECPLOT_DAT() {
  const std::string& file = out_settings.tecplot_dat;
  std::ofstream os(file, std::ios::trunc);
  if (!os) DIAG_ERROR("Could not open output file " + file);
  const PlotVars pv = plot_vars();
  header(os, pv, false);
  os << "zone f=block,\n";
  blocks(os, pv);
  tecplot_close_checked(os, file);
}

void OUT_TECPLOT_RESUME(double hours) {
  const std::string& file = out_settings.tecplot_his;
  if (!file_exists(file)) return;
  std::string text;
  {
    INPUT_FILE is(file, "the Tecplot file of the earlier run", input_bytes::dataset);
    text.assign(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
  }
  // The first zone after the time the run goes on from goes, with its
  // title lines and all that follows.
  const double at = double(static_cast<float>(hours));
  const std::string mark = "\nzone t=\"";
  for (std::size_t z = text.find(mark); z != std::string::npos; z = text.find(mark, z + 1)) {
    const double t = std::strtod(text.c_str() + z + mark.size(), nullptr);
    if (t <= at + 1.0e-6 * std::max(1.0, std::fabs(at))) continue;
    const auto title = text.rfind("title=", z);
    if (title == std::string::npos || (title != 0 && text[title - 1] != '\n')) return;
    std::error_code ec;
    std::filesystem::resize_file(file, title, ec);
    if (ec) DIAG_ERROR("Could not continue output file " + file);
    return;
  }
}

void OUT_TECPLOT_HIS() {
  const std::string& file = out_settings.tecplot_his;
  HistoryEnd& known = history_end();
  // Opened where first needed: afresh on a cold start, appended otherwise.
  const bool fresh = !known.started && hotstart.coldstart;
  const float hours = flow_clock.TIME_SEC / 3600.0f;
  const std::string zone = "zone t=\"" + free_real(hours) + "\",    f=block,\n";
  std::uintmax_t at = 0;
  if (!fresh) {
    std::error_code ec;
    const bool exists = file_exists(file);
    const std::uintmax_t size = exists ? std::filesystem::file_size(file, ec) : 0;
    HistoryEnd e = known;
    if (exists && (!known.started || ec || size != known.size)) {
      // The history of the run this one continues (or a file changed
      // since): its last zone from the file's tail.
      e = HistoryEnd{};
      std::uintmax_t from = 0;
      // A zone's title lines take a few hundred bytes before its zone line.
      const std::string tail = OUT_TEXT_TAIL(file, "zone t=", from, 65536);
      e.size = from + tail.size();
      const std::size_t z = tail.rfind("\nzone t=");
      std::size_t title = z == std::string::npos ? z : tail.rfind("title=", z);
      if (title != std::string::npos && title > 0 && tail[title - 1] != '\n') title = std::string::npos;
      if (title == 0 && from > 0) title = std::string::npos;
      if (title != std::string::npos) {
        const std::size_t eol = tail.find('\n', z + 1);
        e.last_title = from + title;
        e.last_zone = tail.substr(z + 1, eol == std::string::npos ? std::string::npos : eol - z);
      }
    }
    at = exists ? e.size : 0;
    // A continued run's first zone replaces a last zone of the same time.
    if (e.last_title != std::string::npos && e.last_zone == zone) {
      at = e.last_title;
      std::filesystem::resize_file(file, at, ec);
      if (ec) DIAG_ERROR("Could not write output file " + file);
    }
  }
  known.started = true;
  std::ofstream os(file, fresh ? std::ios::trunc : std::ios::app);
  if (!os) DIAG_ERROR("Could not open output file " + file);
  const PlotVars pv = plot_vars();
  header(os, pv, true);
  os << zone;
  blocks(os, pv);
  tecplot_close_checked(os, file);
  std::error_code ec;
  known.last_title = at;
  known.last_zone = zone;
  known.size = std::filesystem::file_size(file, ec);
}

}  // namespace vrx
