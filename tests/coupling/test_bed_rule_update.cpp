// Flow-to-wave bed rule 3 with a time-varying bathymetry: the wave model
// receives the bathymetry dataset's depth at the flow's time, not the flow
// model's own bed (which the dataset sets only at start-up).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// The example beach without its culvert and sand (inline waves every hour,
// 1 h ramp), 2 h long, with the given cards.
std::string beach_run(const std::string& tag, const std::string& cards) {
  const std::string dir = test::make_temp_dir(tag);
  const std::string src = std::string(VRX_SOURCE_DIR) + "/examples/beach";
  EXPECT_EQ(test::run_command("cp " + src + "/* " + dir + "/").exit_code, 0);
  std::string text = test::read_file(src + "/beach.vxcards");
  auto cut = [&text](const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from), b = text.find(to, a);
    if (a != std::string::npos && b != std::string::npos) text.erase(a, b + to.size() - a);
  };
  for (const char* card : {"DURATION_RUN", "END_PARAMETERS", "CALC_SEDIMENT_TRANSPORT", "CONSTANT_GRAIN_SIZE",
                           "SED_OUT_TIMES_LIST", "MORPH_OUT_TIMES_LIST"})
    cut(card, "\n");
  cut("CULVERT_BEGIN", "CULVERT_END\n");
  test::write_file(dir + "/beach.vxcards", text + cards + "DURATION_RUN 2 hrs\nEND_PARAMETERS\n");
  return dir;
}

// The grid file's depths, in cell order.
std::vector<float> grid_depths(const std::string& cart) {
  std::istringstream in(test::read_file(cart));
  std::string line;
  std::vector<float> d;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.find("GRID_DEPTHS_END") != std::string::npos) break;
    if (on) d.push_back(std::stof(line));
    if (line.find("GRID_DEPTHS_BEGIN") != std::string::npos) on = true;
  }
  return d;
}

// A dataset that deepens the bed by 2 m over 4 h (from the grid's depths at
// hour 0): the wave model's depth is the grid's at the wave run of the
// start (ramp 0) and 0.5 m deeper at that of 1 h (the ramp done), wherever
// the flow reaches. The wave file's first record is the depth of the
// set-up, then one record per wave run.
TEST(BedRuleUpdate, TheWaveDepthFollowsADeepeningDataset) {
  const std::string dir = beach_run("bed_rule3", "FLOW_TO_WAVE_BED_ELEVATION 3\n"
                                                 "BATHYMETRY_UPDATE_DATASET bathy.h5 \"Bathy/Depth\"\n");
  const std::vector<float> d0 = grid_depths(dir + "/beach_grid.cart");
  ASSERT_EQ(d0.size(), 1440u);
  std::vector<float> d1 = d0;
  for (float& x : d1) x += 2.0f;
  {
    test::H5Fixture h(dir + "/bathy.h5");
    h.dataset("Bathy/Depth", 1, {0.0, 4.0}, {d0, d1}, test::H5Fixture::DatasetOptions{});
  }
  const auto r = test::run_command(std::string(VRX2D_EXE) + " beach.vxcards", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  test::write_file(dir + "/check.py", R"(
import h5py, numpy as np
d = h5py.File('wavfld_out.h5', 'r')['Dataset/Depth/Values'][:]
deep = d[0] > 3.0
assert deep.sum() > 100, deep.sum()
for k, want in ((1, 0.0), (2, 0.5)):
    got = np.median(d[k][deep] - d[0][deep])
    print('STEP', k, got)
    assert abs(got - want) < 0.02, (k, got, want)
print('OK')
)");
  const auto py = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
}

}  // namespace
}  // namespace vrx
