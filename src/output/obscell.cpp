// Observation cells: one text file per quantity, one row per output time and
// one column per cell.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "output/hotstart.h"
#include "output/output.h"

namespace vrx {

namespace {

constexpr int kPerLine = 255;

// Quantities of a kind that this run computes (sediment and salinity are
// not built: their files are not made; profile files get a header only).
bool has_rows(int k, const std::string& var) {
  if (k == 1) return var != "velpro";
  if (k == 2) return true;
  return false;
}
bool has_file(int k, const std::string& var) {
  if (k == 3) return var == "Csuspro";
  return true;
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
      // A continued run goes on in the first run's file, below its header.
      std::error_code ec;
      const bool go_on = !hotstart.coldstart && std::filesystem::file_size(f, ec) > 0 && !ec;
      std::ofstream s = open_or_fail(f, hotstart.coldstart ? std::ios::out | std::ios::trunc
                                                           : std::ios::out | std::ios::app);
      if (go_on) continue;
      std::string head;
      for (std::size_t j = 0; j < o.cells.size(); ++j) {
        if (j % kPerLine == 0) head += (j ? "\n" : "") + std::string("% time(hrs)");
        head += fmt_I(o.cells[j], 10);
      }
      if (o.cells.empty()) head = "% time(hrs)";
      s << head << "\n";
    }
  }
}

void OBSCELL_WRITE() {
  const FLOW_CLOCK& c = flow_clock;
  for (int k = 1; k <= 4; ++k) {
    const OBSCELL_KIND& o = obscells.kind[k];
    if (!o.on || o.increment <= 0.0f || o.act.empty()) continue;
    if (std::fmod(c.TIME_SEC8, double(o.increment)) >= 0.5) continue;
    for (std::size_t v = 0; v < o.vars.size(); ++v) {
      const std::string& var = o.vars[v];
      if (!has_rows(k, var)) continue;
      std::string row = " " + fmt_F(c.TIME_HOURS, 10, 4);
      for (std::size_t j = 0; j < o.act.size(); ++j) {
        const int i = o.act[j];
        float val = 0.0f;
        if (var == "u") val = flow.u(i);
        else if (var == "v") val = flow.v(i);
        else if (var == "eta") val = flow.eta(i);
        else if (var == "Qx") val = flow.u(i) * flow.h(i);
        else if (var == "Qy") val = flow.v(i) * flow.h(i);
        if (j > 0 && j % kPerLine == 0) row += "\n";
        row += " " + fmt_E(val, 11, 4);
      }
      std::ofstream s = open_or_fail(o.files[v], std::ios::out | std::ios::app);
      s << row << "\n";
      s.close();
      if (s.fail()) DIAG_ERROR("Could not write observation-cell file: ", o.files[v], "  The disk may be full.");
    }
  }
}

void OBSCELL_RESUME(double hours, bool write_now) {
  // Rows the first run wrote after the continued run's start (or at it, when
  // the continued run writes that time again) are dropped, so that the file
  // goes on as the uninterrupted run's.
  const double cut = write_now ? hours - 1.0e-4 : hours + 1.0e-4;
  for (int k = 1; k <= 4; ++k) {
    const OBSCELL_KIND& o = obscells.kind[k];
    if (!o.on) continue;
    for (std::size_t v = 0; v < o.files.size() && v < o.vars.size(); ++v) {
      if (!has_file(k, o.vars[v])) continue;
      std::ifstream in(o.files[v]);
      if (!in) continue;
      std::string kept, line;
      bool keep = true;
      while (std::getline(in, line)) {
        std::istringstream t(line);
        std::string first;
        t >> first;
        // A row starts with its time (a fixed-point number); its continuation
        // lines hold exponent-form values only.
        if (!first.empty() && first[0] != '%' && first.find_first_of("Ee") == std::string::npos) {
          double time = 0.0;
          std::istringstream(first) >> time;
          keep = time < cut;
        } else if (!first.empty() && first[0] == '%') {
          keep = true;
        }
        if (keep) kept += line + "\n";
      }
      in.close();
      std::ofstream out = open_or_fail(o.files[v], std::ios::out | std::ios::trunc);
      out << kept;
      out.close();
      if (out.fail()) DIAG_ERROR("Could not write observation-cell file: ", o.files[v], "  The disk may be full.");
    }
  }
}

}  // namespace vrx
