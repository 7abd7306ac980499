// The structure step record: the discharge of every gate and weir summed
// over its cells, one line "time-in-hours discharge" per METH 1 or METH 2
// gate or weir in the series files fort.107, fort.207 (gates) and fort.108,
// fort.208 (weirs) beside the control file, and one line per culvert on
// the screen and in the diagnostic file.
#include <cstdio>
#include <cstdlib>

#include "base/diag.h"
#include "base/run_files.h"
#include "base/series_cut.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "structures/struct_internal.h"
#include "structures/structures.h"

namespace vrx {

namespace {

// Opens the series file at its first record of the run: a run from the
// start begins it anew; a continued run cuts it back to its last whole step
// at or before its start (`per_step` lines of two values each) and goes on
// in it. The file stays open to the end of the run and is flushed after
// every step, so that a run stopped later keeps the steps before.
std::FILE* series_file(std::FILE*& f, int unit, int per_step) {
  if (!f) {
    const std::string name = run_files.flow_path + "fort." + std::to_string(unit);
    const bool go_on = series_resume.continued && series_resume.seconds >= 0.0;
    if (go_on) {
      // The start's time as the records print theirs.
      const float start = static_cast<float>(series_resume.seconds) / 3600.0f;
      char at[32];
      std::snprintf(at, sizeof at, "%15.7E", static_cast<double>(start));
      if (!series_cut(name, 0, 2 * static_cast<std::size_t>(per_step), std::strtod(at, nullptr)))
        DIAG_ERROR("Could not continue the structure discharge file: " + name);
    }
    f = std::fopen(name.c_str(), go_on ? "a" : "w");
    if (!f) DIAG_ERROR("Could not create the structure discharge file: " + name);
  }
  return f;
}

void record(std::FILE*& f, int unit, int per_step, float hours, float q) {
  std::FILE* out = series_file(f, unit, per_step);
  char buf[64];
  std::snprintf(buf, sizeof buf, " %15.7E %15.7E\n", static_cast<double>(hours), static_cast<double>(q));
  std::fputs(buf, out);
}

// Discharge through the back faces of the counted cells: from the cells'
// discharges (METH 1) or from the flow's face fluxes into them (METH 2).
float structure_total(int meth, const std::vector<int>& end, int s, const Array1<int>& cells,
                      const Array1<int>* open, const Array1<float>& cell_flux, int back) {
  const GRID_ARRAYS& g = grid;
  float sum = 0.0f;
  for (int j = first_of(end, s); j <= last_of(end, s); ++j) {
    if (open && (*open)(j) != 1) continue;
    const int c = cells(j);
    for (int k = 1; k <= g.ncface(c); ++k) {
      if (g.FACE_DIR(k, c) != back) continue;
      sum += meth == 1 ? cell_flux(j) * g.ds(k, c) : -flow.flux(k, c);
    }
  }
  return sum;
}

}  // namespace

void STRUCT_STEP_OUTPUT() {
  STRUCTURE_SET& s = structures;
  STRUCT_RECORD_FILES& rf = struct_record_files;
  const float hours = flow_clock.TIME_SEC / 3600.0f;
  // Lines per step of each file.
  int n107 = 0, n207 = 0, n108 = 0, n208 = 0;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g) n107 += s.tg_meth(g) == 1, n207 += s.tg_meth(g) == 2;
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w) n108 += s.weir_meth(w) == 1, n208 += s.weir_meth(w) == 2;
  for (int g = 1; g <= s.NUMBER_TIDE_GATE; ++g) {
    const int m = s.tg_meth(g);
    if (m != 1 && m != 2) continue;
    s.TIDE_GATE_FLUX(g) = structure_total(m, s.TIDE_GATE_CELL_END, g, s.tg_cells, &s.TIDE_GATE_CELL_OPEN,
                                          s.TIDE_GATE_CELL_FLUX, s.TIDE_GATE_FACE_BACK(g));
    if (m == 1) record(rf.f107, 107, n107, hours, s.TIDE_GATE_FLUX(g));
    else record(rf.f207, 207, n207, hours, s.TIDE_GATE_FLUX(g));
  }
  for (int w = 1; w <= s.NUMBER_WEIRS; ++w) {
    const int m = s.weir_meth(w);
    if (m != 1 && m != 2) continue;
    s.WEIR_FLUX(w) = structure_total(m, s.WEIR_CELL_END, w, s.weir_cells, nullptr, s.WEIR_CELL_FLUX,
                                     s.WEIR_FACE_BACK(w));
    if (m == 1) record(rf.f108, 108, n108, hours, s.WEIR_FLUX(w));
    else record(rf.f208, 208, n208, hours, s.WEIR_FLUX(w));
  }
  for (std::FILE* f : {rf.f107, rf.f207, rf.f108, rf.f208})
    if (f && std::fflush(f) != 0) DIAG_ERROR("Could not write the structure discharge files: the disk may be full");
  if (s.NUMBER_CULVERTS > 0) {
    // All culverts of the step in one report.
    std::string text;
    for (int k = 1; k <= s.NUMBER_CULVERTS; ++k)
      text += (k > 1 ? "\n" : "") + std::string("   Culvert ") + fmt_I(k, 4) + " Flow" +
              fmt_F(s.CULVERT_FLUX(k), 12, 5) + " m^3/s";
    DIAG_MESSAGE(text);
  }
}

void STRUCT_CLOSE_FILES() {
  STRUCT_RECORD_FILES& rf = struct_record_files;
  for (std::FILE** f : {&rf.f107, &rf.f207, &rf.f108, &rf.f208})
    if (*f) {
      std::fclose(*f);
      *f = nullptr;
    }
}

}  // namespace vrx
