// Observation cells: one text file per quantity, one row per output time and
// one column per cell (the bed kind: one row per size class).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/cards.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/output_begin.h"
#include "base/run_files.h"
#include "base/series_cut.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

namespace {

constexpr int kPerLine = 255;

// What the run computes of the transport and bed kinds.
bool obs_sediment_on() { return out_hooks.group_served && out_hooks.group_served(G_SED); }
bool obs_salinity_on() { return out_hooks.group_served && out_hooks.group_served(G_SALT); }

// Files of a kind: the transport kind's sediment files with sediment
// transport, its salinity file with salinity; the profile files get a
// header only.
bool has_file(int k, const std::string& var) {
  if (k != 3) return true;
  if (var == "Csus" || var == "qtx" || var == "qty") return obs_sediment_on();
  if (var == "sal") return obs_salinity_on();
  return true;
}
bool has_rows(int k, const std::string& var) {
  if (var == "velpro" || var == "Csuspro") return false;
  if (k == 4) return obs_sediment_on();
  return has_file(k, var);
}

const Array1<float>* obs_field(OutField f) {
  const Array1<float>* a = out_hooks.field ? out_hooks.field(f) : nullptr;
  return a && a->size() >= static_cast<std::size_t>(grid_sizes.NCELLS) ? a : nullptr;
}

// A kind that the run gives nothing to write is said so once at set-up.
void warn_if_empty(int k) {
  const OBSCELL_KIND& o = obscells.kind[k];
  if (k == 3 && !obs_sediment_on() && !obs_salinity_on())
    DIAG_WARNING("Observation cells of kind " + o.name + " write no rows:",
                 "  The run computes neither sediment transport nor salinity.");
  if (k == 4 && !obs_sediment_on())
    DIAG_WARNING("Observation cells of kind " + o.name + " write no rows:",
                 "  The run computes no sediment transport.");
}

std::ofstream open_or_fail(const std::string& f, std::ios::openmode mode) {
  std::ofstream s(f, mode);
  if (!s) DIAG_ERROR("Could not open observation-cell file: ", f);
  return s;
}

}  // namespace

void OBSCELL_INIT() {
  const double dt = flow_clock.DT_BASE > 0.0 ? flow_clock.DT_BASE : double(flow_clock.HYDRO_TIMESTEP);
  const std::string stem = run_files.flow_path + run_files.flow_base + "_";
  const int ncells = grid_sizes.NCELLS;
  const bool have_map = grid.CELL_FULL2ACT.size() > 0;
  for (int k = 1; k <= 4; ++k) {
    OBSCELL_KIND& o = obscells.kind[k];
    if (!o.on) {
      o.increment = -1.0f;
      continue;
    }
    if (double(o.increment) < dt) o.increment = static_cast<float>(dt);
    warn_if_empty(k);
    o.act.clear();
    for (std::size_t j = 0; j < o.cells.size(); ++j) {
      const int id = o.cells[j];
      int a = 0;
      if (have_map) {
        if (id >= 1 && static_cast<std::size_t>(id) <= grid.CELL_FULL2ACT.size()) a = grid.CELL_FULL2ACT(id);
      } else if (id >= 1 && id <= ncells) {
        a = id;  // a grid without active numbering: ids are active ids
      }
      if (a < 1 || a > ncells)
        DIAG_ERROR("Observation cell " + std::to_string(id) + " is not an active cell of the grid",
                   "  Control file: " + control.path + ", line " +
                       std::to_string(j < o.lines.size() ? o.lines[j] : 0));
      o.act.push_back(a);
    }
    o.files.clear();
    for (const auto& var : o.vars) {
      const std::string f = stem + var + ".txt";
      o.files.push_back(f);
      if (!has_file(k, var)) continue;
      std::string head;
      for (std::size_t j = 0; j < o.cells.size(); ++j) {
        if (j % kPerLine == 0) head += (j ? "\n" : "") + std::string("% time(hrs)");
        head += fmt_I(o.cells[j], 10);
      }
      if (o.cells.empty()) head = "% time(hrs)";
      // A continued run goes on in the first run's file, below its header.
      OUTPUT_BEGIN([f, head, cold = hotstart.coldstart] {
        std::error_code ec;
        const bool go_on = !cold && std::filesystem::file_size(f, ec) > 0 && !ec;
        std::ofstream s = open_or_fail(f, cold ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
        if (!go_on) s << head << "\n";
      });
    }
  }
}

namespace {

// The value of quantity `var` at active cell i; in the bed kind's row of
// size class `cls`.
float obs_value(const std::string& var, int i, int cls) {
  const FLOW_STATE& f = flow;
  // A film below the drying depth is at rest, as in the datasets.
  const bool own = OUT_CELL_FLOWS(i);
  if (var == "u") return own ? f.u(i) : 0.0f;
  if (var == "v") return own ? f.v(i) : 0.0f;
  if (var == "eta") return LEVEL_GIVEN(f.eta(i));
  if (var == "Qx") return own ? f.u(i) * f.h(i) : 0.0f;
  if (var == "Qy") return own ? f.v(i) * f.h(i) : 0.0f;
  if (var == "Csus") {
    // The suspended part of the total concentration; none in a dry cell.
    const Array1<float>* rs = obs_field(OutField::SedFracSusp);
    const Array1<float>* ct = obs_field(OutField::SedConc);
    return rs && ct && f.iwet(i) == 1 ? (*rs)(i) * (*ct)(i) : 0.0f;
  }
  if (var == "qtx" || var == "qty") {
    const Array1<float>* q = obs_field(var == "qtx" ? OutField::SedTransX : OutField::SedTransY);
    return q ? (*q)(i) : 0.0f;
  }
  if (var == "sal") {
    const Array1<float>* s = obs_field(OutField::Salinity);
    return s ? (*s)(i) : 0.0f;
  }
  if (var == "bed") {
    // The fraction of the class in the mixing layer.
    const Array2<float>* p = out_hooks.layer_fractions ? out_hooks.layer_fractions(1) : nullptr;
    return p && p->n1() >= static_cast<std::size_t>(i) && p->n2() >= static_cast<std::size_t>(cls) ? (*p)(i, cls)
                                                                                                     : 0.0f;
  }
  return 0.0f;
}

}  // namespace

namespace {

void write_rows(bool only_missing) {
  const FLOW_CLOCK& c = flow_clock;
  for (int k = 1; k <= 4; ++k) {
    const OBSCELL_KIND& o = obscells.kind[k];
    if (!o.on || o.increment <= 0.0f || o.act.empty()) continue;
    // A row at the first step at or past each multiple of the increment.
    if (!OUT_INTERVAL_DUE(0.0, double(o.increment))) continue;
    for (std::size_t v = 0; v < o.vars.size(); ++v) {
      const std::string& var = o.vars[v];
      if (!has_rows(k, var)) continue;
      if (only_missing && !(v < o.start_missing.size() && o.start_missing[v])) continue;
      // The bed kind writes one row per size class, all at the same time.
      const int rows = k == 4 ? (out_hooks.sed_info ? out_hooks.sed_info().nsed : 0) : 1;
      std::string text;
      for (int cls = 1; cls <= rows; ++cls) {
        // Labelled with the time of the state it holds, the step's own.
        std::string row = " " + fmt_F(static_cast<float>(c.TIME_SEC8 / 3600.0), 10, 4);
        for (std::size_t j = 0; j < o.act.size(); ++j) {
          if (j > 0 && j % kPerLine == 0) row += "\n";
          row += " " + fmt_E(obs_value(var, o.act[j], cls), 11, 4);
        }
        text += row + "\n";
      }
      if (text.empty()) continue;
      std::ofstream s = open_or_fail(o.files[v], std::ios::out | std::ios::app);
      s << text;
      s.close();
      if (s.fail()) DIAG_ERROR("Could not write observation-cell file: ", o.files[v], "  " + file_room_problem(o.files[v]) + ".");
    }
  }
}

// The time of the last row of an observation file (below its header), as
// written; empty when it holds none.
std::string last_row_time(const std::string& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '%') continue;
    // A row's first token is its time; continuation lines of a wide row
    // begin with a value in E format.
    const std::string tok = line.substr(first, line.find(' ', first) - first);
    if (tok.find_first_of("Ee") == std::string::npos) last = tok;
  }
  return last;
}

}  // namespace

void OBSCELL_WRITE() { write_rows(false); }

void OBSCELL_WRITE_MISSING() { write_rows(true); }

void OBSCELL_RESUME(double hours, bool write_now) {
  // Rows the first run wrote after the continued run's start (or at it, when
  // the continued run writes that time again), and a row it wrote only in
  // part, are dropped, so that the file goes on as the uninterrupted run's.
  const std::string at_text = fmt_F(static_cast<float>(hours), 10, 4);
  const double at = std::strtod(at_text.c_str(), nullptr);
  for (int k = 1; k <= 4; ++k) {
    OBSCELL_KIND& o = obscells.kind[k];
    if (!o.on) continue;
    const int rows = k == 4 ? (out_hooks.sed_info ? out_hooks.sed_info().nsed : 0) : 1;
    for (std::size_t v = 0; v < o.files.size() && v < o.vars.size(); ++v) {
      if (!has_file(k, o.vars[v])) continue;
      // The header: the lines at the top that begin with "%".
      INPUT_FILE in(o.files[v], "the observation file of the earlier run", input_bytes::dataset);
      if (!in.is_open()) continue;
      std::size_t from = 0;
      for (std::string line; std::getline(in, line) && !in.eof();) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] != '%') break;
        from += line.size() + 1;
      }
      in.close();
      const std::size_t tokens = static_cast<std::size_t>(std::max(rows, 1)) * (1 + o.act.size());
      if (!series_cut(o.files[v], from, tokens, at, !write_now))
        DIAG_ERROR("Could not continue observation-cell file: ", o.files[v]);
      // A file that the run being continued stopped before its row of the
      // start (its header written only) takes that row now.
      if (!write_now && has_rows(k, o.vars[v])) {
        const std::string last = last_row_time(o.files[v]);
        const bool held = !last.empty() && std::fabs(std::strtod(last.c_str(), nullptr) - at) < 1.0e-6;
        o.start_missing.resize(o.vars.size(), false);
        o.start_missing[v] = !held && (last.empty() || std::strtod(last.c_str(), nullptr) < at);
      }
    }
  }
}

}  // namespace vrx
