// A run that stops at its set-up on a bad input, in a folder that holds a
// whole earlier run: it stops with exit status 1 naming the file, and every
// file of the folder (the earlier run's hot-start file, results, save points
// and dredging records, the lock file) is as it was, byte for byte. Only the
// diagnostic file changes: it holds the report of the run that stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

constexpr int kNx = 120, kNy = 12;  // the beach example's grid

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The first `n` lines of a file, in place of the whole.
void cut_to_lines(const std::string& path, int n) {
  std::string text = test::read_file(path), kept;
  for (std::size_t a = 0; n > 0 && a < text.size(); --n) {
    const std::size_t b = text.find('\n', a);
    kept += text.substr(a, b == std::string::npos ? std::string::npos : b - a + 1);
    a = b == std::string::npos ? text.size() : b + 1;
  }
  test::write_file(path, kept);
}

// The beach's open boundaries as cell strings of an XMDF file, each with
// its salinity series: the offshore column and the first 95 cells of the
// south and north rows.
void write_sea_boundaries(const std::string& path, float second_salinity) {
  std::vector<int> south, north;
  for (int i = 1; i <= 95; ++i) {
    south.push_back(i);
    north.push_back(kNx * (kNy - 1) + i);
  }
  hid_t b = test::h5_create_xmdf(path);
  for (const auto& [name, cells] : {std::pair{std::string("Sea"), test::column_ids(kNx, kNy, 0)},
                                    std::pair{std::string("South"), south}, std::pair{std::string("North"), north}}) {
    hid_t g = test::h5_group(b, name);
    test::h5_ints(g, "Cells", cells);
    test::h5_floats(g, "Sal_Times", {0.0f, 1.0f});
    test::h5_floats(g, "Salinity", {30.0f, second_salinity});
    H5Gclose(g);
  }
  H5Fclose(b);
}

// The dredging areas: the source a block of offshore cells, the placement a
// block further up the beach; `source_first` is the value of cell 1.
void write_dredge_areas(const std::string& path, float source_first) {
  std::vector<float> source(kNx * kNy, 0.0f), place(kNx * kNy, 0.0f);
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < 6; ++i) {
      source[static_cast<std::size_t>(j * kNx + i)] = 1.0f;
      place[static_cast<std::size_t>(j * kNx + i + 20)] = 1.0f;
    }
  source[0] = source_first;
  test::H5Fixture f(path);
  f.dataset("Datasets/Source", 1, {0.0}, {source}, test::H5Fixture::DatasetOptions{});
  f.dataset("Datasets/Place", 1, {0.0}, {place}, test::H5Fixture::DatasetOptions{});
}

// The beach example run for six steps with a save point and a dredging
// operation and observation cells besides its waves, wind, sediment and hot start (beach.vxcards);
// the same with salinity, its boundaries' cell strings in an XMDF file and a
// hot-start file of its own, and salinity statistics (salt.vxcards).
void write_beach(const std::string& dir) {
  const std::string src = std::string(VRX_SOURCE_DIR) + "/examples/beach";
  for (const auto& e : fs::directory_iterator(src)) fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
  std::string cards = test::read_file(dir + "/beach.vxcards");
  cards = replaced(cards, "DURATION_RUN              4.0 hrs", "DURATION_RUN              0.1 hrs");
  cards = replaced(cards, "TIME_LIST_1               1 0.0 4.0 0.5", "TIME_LIST_1               1 0.0 0.1 0.05");
  cards = replaced(cards, "AUTO_HOT_START_INTERVAL   1.0", "AUTO_HOT_START_INTERVAL   0.05");
  cards = replaced(cards, "END_PARAMETERS",
                   "SAVE_POINT Pier 5 22.5 10.0 HYDRO\nELEV_OBS_CELLS_BEGIN\n5\n125\nELEV_OBS_CELLS_END\n"
                   "DREDGE_UPDATE_INTERVAL 1\nDREDGE_OPERATION_BEGIN\n  NAME cut\n  DREDGE_BEGIN\n"
                   "    DEPTH_DATASET areas.h5 \"Datasets/Source\"\n    START_METHOD SHALLOW\n"
                   "    DREDGE_RATE 10\n    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH 4 m\n"
                   "    DISTRIBUTION SEQUENTIAL\n  DREDGE_END\n  PLACEMENT_BEGIN\n"
                   "    AREA areas.h5 \"Datasets/Place\"\n    PLACEMENT_METHOD UNIFORM\n"
                   "    DISTRIBUTION_PERCENTAGE 100\n  PLACEMENT_END\nDREDGE_OPERATION_END\nEND_PARAMETERS");
  test::write_file(dir + "/beach.vxcards", cards);
  cards = replaced(cards, "CELLSTRING beach.bid 1", "CELLSTRING sea.h5 \"Sea\"");
  cards = replaced(cards, "CROSS_SHORE_CELLSTRING beach.bid 2", "CROSS_SHORE_CELLSTRING sea.h5 \"South\"");
  cards = replaced(cards, "CROSS_SHORE_CELLSTRING beach.bid 3", "CROSS_SHORE_CELLSTRING sea.h5 \"North\"");
  cards = replaced(cards, "END_PARAMETERS", "CALC_SALINITY ON\nSALINITY_IC 30\nSALT_OUT_TIMES_LIST 1\nSALINITY_STATISTICS 0 0.1 0.05\n"
                   "HOT_START_OUTPUT_FILE salt_hs.h5\nEND_PARAMETERS");
  test::write_file(dir + "/salt.vxcards", cards);
  write_sea_boundaries(dir + "/sea.h5", 31.0f);
  write_dredge_areas(dir + "/areas.h5", 1.0f);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder_bytes(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = test::read_file(e.path().string());
  return files;
}

std::string vrx2d() {
  std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 120 ";
#ifdef VRX2D_EXE
  cmd += VRX2D_EXE;
#endif
  return cmd;
}

TEST(SetupStopKeepsFiles, ABadInputLeavesTheEarlierRunAsItWas) {
  const std::string earlier = test::make_temp_dir("setup_stop_earlier");
  write_beach(earlier);
  for (const char* control : {"salt.vxcards", "beach.vxcards"}) {
    const auto first = test::run_command(vrx2d() + " " + control, earlier);
    ASSERT_EQ(first.exit_code, 0) << control << "\n" << first.out;
  }
  // The earlier run's files that a new run would remove or begin anew.
  for (const char* f : {"Hot_Start.h5", "beach_wse.h5", "beach_vel.h5", "beach_sed.h5", "beach_morph.h5",
                        "beach_met.h5", "beach_wave.h5", "salt_salt.h5", "salt_stat.h5", "salt_hs.h5", "beach_eta.txt", "beach_eta.sp", "beach.spx",
                        "DredgeDetailsOpNum_1.csv", "dredge_module_setup.txt", "wavfld_out.h5"})
    ASSERT_TRUE(fs::exists(earlier + "/" + f)) << f;
  ASSERT_EQ(test::lines_of(test::read_file(earlier + "/DredgeDetailsOpNum_1.csv")).size(), 7u);

  const auto continued_from = [](const std::string& file) {
    return [file](const std::string& d) {
      test::write_file(d + "/beach.vxcards", replaced(test::read_file(d + "/beach.vxcards"), "END_PARAMETERS",
                                                      "INITIAL_STARTUP_FILE " + file + "\nEND_PARAMETERS"));
    };
  };
  const struct {
    const char* tag;
    std::function<void(const std::string&)> damage;  // applied in the run's folder
    std::string expected;                             // on the screen and in the diagnostic file
    const char* control = "beach.vxcards";
  } cases[] = {
      {"grid_cut_short", [](const std::string& d) { cut_to_lines(d + "/beach_grid.cart", 40); },
       "File: beach_grid.cart, line 40"},
      {"cell_strings_cut_short", [](const std::string& d) { cut_to_lines(d + "/beach.bid", 4); }, "beach.bid"},
      {"wind_curve_count", [](const std::string& d) { test::write_file(d + "/wind_speed.xys", "XYS 1 -3 speed\n"); },
       "wind_speed.xys"},
      {"wind_direction_curve", [](const std::string& d) {
         test::write_file(d + "/wind_dir.xys", "XYS 1 2 dir\n0 1e30\n100 0\n"); },
       "wind_dir.xys"},
      {"salinity_boundary_nan", [](const std::string& d) { write_sea_boundaries(d + "/sea.h5", std::numeric_limits<float>::quiet_NaN()); },
       "Salinity boundary value is not a number", "salt.vxcards"},
      {"dredge_area_nan", [](const std::string& d) { write_dredge_areas(d + "/areas.h5", std::numeric_limits<float>::quiet_NaN()); },
       "Cell 1 holds a value that is not a number"},
      {"sim_names_a_missing_options_file", [](const std::string& d) {
         test::write_file(d + "/beach.sim", replaced(test::read_file(d + "/beach.sim"), "beach.opt", "nothere.opt")); },
       "nothere.opt"},
      {"depth_file_cut_short", [](const std::string& d) { cut_to_lines(d + "/beach.dep", 5); },
       "Wave depth file beach.dep: line 5"},
      {"options_count_beyond_the_file", [](const std::string& d) {
         test::write_file(d + "/beach.opt", "1 !iprp\n100000000 !kout\n 1 2\n"); },
       "Wave options file beach.opt: line 2"},
      {"spectra_cut_short", [](const std::string& d) { cut_to_lines(d + "/beach.eng", 3); }, "beach.eng"},
      {"hot_start_of_another_grid", [&](const std::string& d) {
         test::H5Fixture f(d + "/other.h5");
         f.dataset("Datasets/Water_Elevation", 1, {0.05}, {std::vector<float>(24, 0.0f)},
                   test::H5Fixture::DatasetOptions{});
         continued_from("other.h5")(d); },
       "other.h5"},
      {"hot_start_cut_short", [&](const std::string& d) {
         const std::string hs = test::read_file(d + "/Hot_Start.h5");
         test::write_file(d + "/cut.h5", hs.substr(0, hs.size() / 2));
         continued_from("cut.h5")(d); },
       "cut.h5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string dir = test::make_temp_dir(std::string("setup_stop_") + c.tag);
    for (const auto& e : fs::directory_iterator(earlier)) fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
    c.damage(dir);
    const std::map<std::string, std::string> before = folder_bytes(dir);
    const auto r = test::run_command(vrx2d() + " " + c.control, dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    std::map<std::string, std::string> after = folder_bytes(dir);
    const std::string diag = after["VRX_DIAG.txt"];
    EXPECT_NE(diag.find(c.expected), std::string::npos) << diag;
    after["VRX_DIAG.txt"] = before.at("VRX_DIAG.txt");
    for (const auto& [name, bytes] : before) {
      const auto it = after.find(name);
      if (it == after.end()) {
        ADD_FAILURE() << name << " is gone";
        continue;
      }
      EXPECT_TRUE(it->second == bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " is new";
  }
}

}  // namespace
}  // namespace vrx
