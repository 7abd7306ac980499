// The surface roller stays finite and bounded for every strength the
// options accept: where its damping would take more than the roller's whole
// flux over a step, the roller sits at the balance of its source and its
// damping. Run as a user runs them: the pages' channel with a beach, alone,
// and the coupled beach example.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vrx::test {
namespace wave_roller_test {

// The values of a text force file (after its header line), record lines
// holding one value (the record's index) left out.
struct Forces {
  std::size_t n = 0, nonfinite = 0;
  double largest = 0.0;
};
Forces forces_of(const std::string& path) {
  Forces f;
  const auto lines = lines_of(read_file(path));
  for (std::size_t l = 1; l < lines.size(); ++l) {
    std::istringstream in(lines[l]);
    std::vector<std::string> tok;
    for (std::string t; in >> t;) tok.push_back(t);
    if (tok.size() < 2) continue;
    for (const std::string& t : tok) {
      const double v = std::strtod(t.c_str(), nullptr);
      ++f.n;
      if (!std::isfinite(v)) ++f.nonfinite;
      else f.largest = std::max(f.largest, std::fabs(v));
    }
  }
  return f;
}

#ifdef VRX2D_EXE

const int kStrengths[] = {1, 3, 10, 20, 50, 100, 1000, INT_MAX};

// The pages' channel (40 x 8 cells of 10 m, 2 m deep) with a beach over its
// last 10 columns down to -0.5 m, the breaking dissipation from the bulk
// flux (ibk 3) and the set-up (irs 2). Without the relaxation the roller
// grew to 1e4 at iroll 20 and to infinities at 100.
TEST(WaveRoller, ChannelWithABeachStaysBoundedForEveryStrength) {
  const std::string src = std::string(VRX_SOURCE_DIR);
  const std::string doc = read_file(src + "/docs/cards.md");
  const std::size_t a = doc.find("```eng wavfld_out.h5\n");
  ASSERT_NE(a, std::string::npos);
  const std::size_t b = a + std::string("```eng wavfld_out.h5\n").size();
  const std::string eng = doc.substr(b, doc.find("```", b) - b);
  std::string dep = "40 8 10.0 10.0\n";
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 40; ++i) dep += " " + std::to_string(i < 30 ? 2.0 : 2.0 - 2.5 * (i - 29) / 10.0);
    dep += "\n";
  }
  double first = 0.0;
  for (int r : kStrengths) {
    const std::string dir = make_temp_dir("wave_roller");
    write_file(dir + "/channel.sim",
               "VRX       0.0 0.0 0.0\nOPTS  channel.opt\nDEP   channel.dep\nSPECTR channel.eng\nWAVE  wavfld.dat\n"
               "RADS  rads.dat\n");
    write_file(dir + "/channel.opt",
               "0 0 3 2 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 " + std::to_string(r) + "\n");
    write_file(dir + "/channel.dep", dep);
    write_file(dir + "/channel.eng", eng);
    const RunResult rr = run_command(std::string("timeout 120 ") + VRX2D_EXE + " channel.sim", dir);
    ASSERT_EQ(rr.exit_code, 0) << "iroll " << r << "\n" << rr.out.substr(rr.out.size() > 2000 ? rr.out.size() - 2000 : 0);
    const Forces f = forces_of(dir + "/rads.dat");
    EXPECT_EQ(f.n, 640u) << "iroll " << r;
    EXPECT_EQ(f.nonfinite, 0u) << "iroll " << r;
    if (r == 1) first = f.largest;
    EXPECT_GT(f.largest, 0.0) << "iroll " << r;
    // a stronger roller moves the force by a share, never by orders
    EXPECT_LT(f.largest, 2.0 * first) << "iroll " << r << ": " << f.largest << " against " << first << " at 1";
  }
}

// The coupled beach example with the breaking dissipation from the bulk
// flux (ibk 3) and text force files: before, iroll 10 and up ended in
// "Model is divergent".
TEST(WaveRoller, CoupledBeachRunsForEveryStrength) {
  const std::string src = std::string(VRX_SOURCE_DIR) + "/examples/beach";
  double first = 0.0;
  for (int r : {1, 10, 100, INT_MAX}) {
    const std::string dir = make_temp_dir("wave_roller_beach");
    ASSERT_EQ(run_command("cp " + src + "/* " + dir + "/").exit_code, 0);
    write_file(dir + "/beach.opt",
               "0 1 3 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 " + std::to_string(r) + "\n");
    const RunResult rr = run_command(std::string("timeout 300 ") + VRX2D_EXE + " beach.vxcards", dir);
    ASSERT_EQ(rr.exit_code, 0) << "iroll " << r << "\n" << rr.out.substr(rr.out.size() > 2000 ? rr.out.size() - 2000 : 0);
    const Forces f = forces_of(dir + "/radstress");
    EXPECT_GT(f.n, 0u);
    EXPECT_EQ(f.nonfinite, 0u) << "iroll " << r;
    if (r == 1) first = f.largest;
    EXPECT_LT(f.largest, 3.0 * first) << "iroll " << r << ": " << f.largest << " against " << first << " at 1";
  }
}

#endif

}  // namespace wave_roller_test
}  // namespace vrx::test
