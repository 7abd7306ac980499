/*
 * Prepares input for structure tests and turns what a run leaves behind back into numbers. Initial
 * fields go into an HDF5 file, while series files and printed culvert lines are parsed into
 * vectors. Card text takes another path: the hook tables are filled and the defaults set, then the
 * reader is called card by card through the global control state.
 */
#include "structures/struct_test_util.h"

#include <sstream>

#include <gtest/gtest.h>

#include <algorithm>

#include "base/cards.h"
#include "boundary/bound_terms.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "readers/h5_fixture.h"
#include "structures/structures.h"

namespace vrx::test {

std::vector<SeriesRecord> read_series(const std::string& file) {
  std::vector<SeriesRecord> v;
  std::istringstream in(read_file(file));
  SeriesRecord r;
  while (in >> r.hours >> r.q) v.push_back(r);
  // Reading ends at the first incomplete or non-numeric pair, which is not stored.
  return v;
}

void write_initial_levels(const std::string& dir, const std::vector<float>& eta, const std::vector<float>& sal,
                          const std::vector<float>& conc) {
  H5Fixture f(dir + "/ic.h5");
  // Two velocity components per cell.
  std::vector<float> uv(2 * eta.size(), 0.0f);
  f.dataset("Datasets/Water_Elevation", 1, {0.0}, {eta}, {});
  f.dataset("Datasets/Current_Velocity", 2, {0.0}, {uv}, {});
  if (!sal.empty()) f.dataset("Datasets/Salinity", 1, {0.0}, {sal}, {});
  if (!conc.empty()) f.dataset("Datasets/Concentration", 1, {0.0}, {conc}, {});
}

std::vector<double> culvert_flows(const std::string& out, int k) {
  std::vector<double> v;
  std::istringstream in(out);
  std::string line;
  const std::string head = "   Culvert ";
  while (std::getline(in, line)) {
    // The fixed columns need the full 38 characters: the number k sits in 11 to 14, the discharge
    // in 20 to 31.
    if (line.rfind(head, 0) != 0 || line.size() < 38) continue;
    if (std::stoi(line.substr(11, 4)) != k) continue;
    v.push_back(std::stod(line.substr(20, 12)));
  }
  return v;
}

void install_structure_hooks() {
  flow_hooks.STRUCT_WETDRY = STRUCT_WETDRY;
  flow_hooks.STRUCT_COPY_VALUES = STRUCT_COPY_VALUES;
  flow_hooks.STRUCT_EDDYVIS = STRUCT_EDDYVIS;
  bound_terms_hooks.STRUCT_FLUX = STRUCT_FLUX;
  bound_terms_hooks.STRUCT_BOUND_UV = STRUCT_BOUND_UV;
  bound_terms_hooks.STRUCT_BOUND_PP = STRUCT_BOUND_PP;
  flow_step_hooks.STRUCT_STEP_OUTPUT = STRUCT_STEP_OUTPUT;
  flow_step_hooks.STRUCT_SOLID_STORAGE = STRUCT_SOLID_STORAGE;
  flow_step_hooks.VEG_DRAG = VEG_DRAG_STEP;
}

void read_structure_cards(const std::string& text) {
  install_structure_hooks();
  STRUCT_DEFAULTS();
  control_set_text(text, "s.vxcards");
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    // The reader finds its card through this position and may move it forward.
    control.cur = i;
    const std::string name = card_name_of(control.lines[i]);
    if (name.empty() || is_comment_token(name)) continue;
    bool found = false;
    STRUCT_CARDS(name, found);
    EXPECT_TRUE(found) << name;
    // Resume after any lines the reader consumed, never before the current one.
    i = std::max(i, control.cur);
  }
}

}  // namespace vrx::test
