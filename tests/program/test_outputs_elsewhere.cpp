// A control folder that takes no files, whose cards send every output
// elsewhere: the statistics file goes where OUTPUT_PATH sends the other
// outputs, and a coupled run keeps no cache of its grid transfers in a
// folder it cannot write (it computes them and runs). The folder is mounted
// read-only in a user namespace (where the machine allows one): permissions
// do not stop a root user.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "output/tidal_flat.h"
#include "support/test_support.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

const std::string kElsewhere =
    "OUTPUT_PATH ../out/\nHOT_START_OUTPUT_FILE ../hs/run1.h5\nDIAGNOSTIC_FILE ../logs/run.log\n";

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// Runs `control` from inside top/ro, that folder read-only when asked.
test::RunResult run_in(const std::string& top, const std::string& control, bool read_only) {
  const std::string run = std::string(VRX2D_EXE) + " " + control + " < /dev/null; echo \"exit=$?\"";
  return test::run_command(
      read_only ? "unshare -rm sh -c 'mount --bind ro ro && mount -o remount,ro,bind ro && cd ro && " + run + "'"
                : "cd ro && " + run,
      top);
}

// The statistics of the tidal flat, with every other file sent elsewhere:
// the statistics file lies in the OUTPUT_PATH beside the levels, the
// control folder (read-only or not) keeps its three files, and nothing is
// refused.
TEST(OutputsElsewhere, TheStatisticsFileGoesWhereOutputPathSendsTheOutputs) {
  const bool namespaces = test::run_command("unshare -rm true").exit_code == 0;
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    if (read_only && !namespaces) GTEST_SKIP() << "no user namespaces here: the read-only case not run";
    const std::string top = test::make_temp_dir("outputs_elsewhere");
    for (const char* d : {"/ro", "/out", "/hs", "/logs"}) fs::create_directories(top + d);
    test::write_file(top + "/ro/flat.cart", test::tidal_flat_cart());
    test::write_file(top + "/ro/flat.bid", test::tidal_flat_bid());
    test::write_file(top + "/ro/flat.vxcards",
                     test::tidal_flat_cards() + "VRX_VERSION 5.0\nNUM_THREADS 1\nDURATION_RUN 1 hrs\nTIME_LIST_1 1 0 1 0.5\n"
                                                "WSE_OUT_TIMES_LIST 1\nHOT_START_TIME 1 hrs\nGLOBAL_STATISTICS 0 1 0.5\n" +
                         kElsewhere + "END_PARAMETERS\n");
    const test::RunResult r = run_in(top, "flat.vxcards", read_only);
    EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("This run would write there"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(top + "/out/flat_stat.h5")) << r.out;
    EXPECT_TRUE(fs::exists(top + "/out/flat_wse.h5")) << r.out;
    EXPECT_EQ(test::run_command("h5ls -r out/flat_stat.h5 | grep -q Current_Velocity_Max", top).exit_code, 0);
    EXPECT_EQ(names_in(top + "/ro"), (std::set<std::string>{"flat.bid", "flat.cart", "flat.vxcards"}));
  }
}

// The coupled beach for a few steps, its control folder read-only and its
// wave files in a folder of their own: the flow-to-wave coefficients are
// computed and not kept (the run says so), the wave-to-flow cache is kept
// beside the simulation file, and the control folder keeps its files.
TEST(OutputsElsewhere, ACoupledRunKeepsNoCacheWhereItCannotWrite) {
  if (test::run_command("unshare -rm true").exit_code != 0) GTEST_SKIP() << "no user namespaces here";
  const std::string top = test::make_temp_dir("outputs_elsewhere_coupled");
  for (const char* d : {"/ro", "/wave", "/out", "/hs", "/logs"}) fs::create_directories(top + d);
  const fs::path beach = fs::path(VRX_SOURCE_DIR) / "examples" / "beach";
  for (const char* f : {"beach.bid", "beach_grid.cart", "wind_dir.xys", "wind_speed.xys"})
    fs::copy_file(beach / f, fs::path(top) / "ro" / f);
  for (const char* f : {"beach.sim", "beach.opt", "beach.dep", "beach.eng"})
    fs::copy_file(beach / f, fs::path(top) / "wave" / f);
  std::string cards = test::read_file((beach / "beach.vxcards").string());
  auto set = [&cards](const std::string& card, const std::string& line) {
    const std::size_t p = cards.find("\n" + card) + 1;
    cards.replace(p, cards.find('\n', p) - p, line);
  };
  set("DURATION_RUN", "DURATION_RUN 0.1 hrs");
  set("WAVE_SIM_FILE", "WAVE_SIM_FILE ../wave/beach.sim");
  set("CALC_SEDIMENT_TRANSPORT", "CALC_SEDIMENT_TRANSPORT OFF");
  set("SED_OUT_TIMES_LIST", "HYDRO_STATISTICS 0 0.1 0.05");
  set("MORPH_OUT_TIMES_LIST", "");
  cards.insert(cards.find("END_PARAMETERS"), kElsewhere);
  test::write_file(top + "/ro/beach.vxcards", cards);
  const std::set<std::string> before = names_in(top + "/ro");

  const test::RunResult r = run_in(top, "beach.vxcards", true);
  EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The flow-to-wave interpolation coefficients are not kept: the folder ./ cannot be written\n"
                       "  The next run computes them again."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Saving wave-to-flow interpolation coefficients"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(top + "/wave/Intpcoef_wavfl.bin"));
  EXPECT_TRUE(fs::exists(top + "/out/beach_stat.h5"));
  EXPECT_TRUE(fs::exists(top + "/out/beach_wave.h5"));
  EXPECT_EQ(names_in(top + "/ro"), before);
}

}  // namespace
}  // namespace vrx
