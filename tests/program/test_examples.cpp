// The bundled beach example run end to end, shortened to its first hour (two
// wave runs): it ends cleanly, writes the files of every output group its
// cards ask for, and they open in h5py with the fields the example stands
// for: the tide reaching the lagoon only through the culvert, the incident
// swell offshore, the wind of its curves and a bed that moves. It writes its
// hot-start file, and the README's three lines continue the run from it (to
// half an hour later here).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace vrx {
namespace {

#if defined(VRX2D_EXE) && defined(VRX_SOURCE_DIR)

TEST(Examples, BeachRunsEndToEndAndItsFilesOpenInH5py) {
  namespace fs = std::filesystem;
  const std::string dir = test::make_temp_dir("example_beach");
  const fs::path src = fs::path(VRX_SOURCE_DIR) / "examples" / "beach";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  for (const auto& e : fs::directory_iterator(src))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), fs::copy_options::overwrite_existing);
  std::string cards = test::read_file(dir + "/beach.vxcards");
  const std::string run = "DURATION_RUN              4.0 hrs";
  const auto at = cards.find(run);
  ASSERT_NE(at, std::string::npos) << "the example's run length card has changed";
  cards.replace(at, run.size(), "DURATION_RUN              1.0 hrs");
  test::write_file(dir + "/beach.vxcards", cards);

  const auto r = test::run_command("OMP_WAIT_POLICY=passive " + std::string(VRX2D_EXE) + " beach.vxcards", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Culvert    1 Flow"), std::string::npos) << r.out;

  test::write_file(dir + "/check.py", R"(
import h5py, numpy as np
NX, NY = 120, 12
def series(f, name):
    g = h5py.File(f, 'r')['Simulation/' + name]
    return g['Times'][:], g['Values'][:]
t, wse = series('beach_wse.h5', 'Water_Elevation')
assert list(t) == [0.0, 0.5, 1.0], t
# the README's example: a level time series at one cell
g = h5py.File('beach_wse.h5', 'r')['Simulation/Water_Elevation']
lagoon = [v for _, v in zip(g['Times'][:], g['Values'][:, 826 - 1])]
sea = wse[:, 791 - 1]
# the rising tide fills the lagoon through the culvert, behind the sea
assert lagoon[0] == 0.0 and 0.03 < lagoon[2] < sea[2], (lagoon, sea)
# 1.5 m above datum the crest stays dry
assert (wse[-1].reshape(NY, NX)[:, 96] == -999).all()
_, vel = series('beach_vel.h5', 'Current_Velocity')
assert vel.shape == (3, NX * NY, 2), vel.shape
_, H = series('beach_wave.h5', 'Wave_Height')
off = H[-1].reshape(NY, NX)[:, 2]
assert (np.abs(off - 0.87) < 0.1).all(), off
_, wind = series('beach_met.h5', 'Wind_Magnitude')
assert np.abs(wind[-1] - 8.0).max() < 0.01, wind[-1]
_, dz = series('beach_morph.h5', 'Morphology_Change')
assert np.abs(dz[-1]).max() > 1e-5, np.abs(dz[-1]).max()
_, c = series('beach_sed.h5', 'Concentration')
assert np.nanmax(c[-1]) > 0.0
w = h5py.File('wavfld_out.h5', 'r')
assert 'Dataset/Height/Values' in w
print('OK')
)");
  const auto py = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;

  // The README's lines that continue the run: indented lines after the one
  // that announces them.
  ASSERT_TRUE(fs::exists(dir + "/Hot_Start.h5"));
  const auto readme = test::lines_of(test::read_file(std::string(VRX_SOURCE_DIR) + "/README.md"));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < readme.size(); ++i) {
    if (readme[i].find("continue it from 4 to 6 hours:") == std::string::npos) continue;
    for (std::size_t k = i + 1; k < readme.size() && lines.size() < 3; ++k)
      if (readme[k].rfind("    ", 0) == 0) lines.push_back(readme[k].substr(4));
  }
  ASSERT_EQ(lines.size(), 3u) << "the README's continuation lines have changed";
  auto card_of = [](const std::string& l) { return l.substr(0, l.find(' ')); };
  std::vector<std::string> file = test::lines_of(cards);
  for (std::string l : lines) {
    // Half an hour on, not two hours: the same cards with the shorter end.
    for (auto [from, to] : {std::pair<std::string, std::string>{"6.0 hrs", "1.5 hrs"}, {"0.0 6.0 0.5", "0.0 1.5 0.5"}})
      if (auto p = l.find(from); p != std::string::npos) l.replace(p, from.size(), to);
    auto at = std::find_if(file.begin(), file.end(), [&](const std::string& f) { return card_of(f) == card_of(l); });
    if (at != file.end()) *at = l;
    else file.insert(std::find(file.begin(), file.end(), "END_PARAMETERS"), l);
  }
  std::string text;
  for (const auto& l : file) text += l + "\n";
  test::write_file(dir + "/beach.vxcards", text);
  const auto r2 = test::run_command("OMP_WAIT_POLICY=passive " + std::string(VRX2D_EXE) + " beach.vxcards", dir);
  ASSERT_EQ(r2.exit_code, 0) << r2.out;
  EXPECT_EQ(r2.out.find("WARNING"), std::string::npos) << r2.out;
  EXPECT_NE(r2.out.find("Continuing from Hot_Start.h5 at 1.0000 hrs"), std::string::npos) << r2.out;
  test::write_file(dir + "/check2.py", R"(
import h5py
t = h5py.File('beach_wse.h5', 'r')['Simulation/Water_Elevation/Times'][:]
assert list(t) == [0.0, 0.5, 1.0, 1.5], t
print('OK')
)");
  const auto py2 = test::run_command("/usr/bin/python3 check2.py 2>&1", dir);
  EXPECT_NE(py2.out.find("OK"), std::string::npos) << py2.out;
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  const auto mark = diag.find("Continued run: beach.vxcards continues from");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_NE(diag.rfind("END OF SIMULATION", mark), std::string::npos) << "the first run's report is kept";
}

#endif

}  // namespace
}  // namespace vrx
