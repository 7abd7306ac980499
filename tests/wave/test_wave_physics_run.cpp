// Physical checks of whole runs: "vrx2d case.sim" in a fresh folder on
// inputs written here, read back from the wave field file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

#ifdef VRX2D_EXE

// Depth file of ni x nj cells of size dx, rows written last row first.
std::string depth_file(int ni, int nj, double dx, double (*depth)(int)) {
  std::string d = std::to_string(ni) + " " + std::to_string(nj) + " " + fmt_F(dx, 5, 1) + "\n";
  for (int j = nj; j >= 1; --j) {
    for (int i = 1; i <= ni; ++i) d += " " + fmt_F(depth(i), 6, 2);
    d += "\n";
  }
  return d;
}

// One spectrum of a narrow swell at 8 s from the marching direction, Hs
// 0.5 m at scale 1 (energies scale with the square of the height).
std::string spectrum_file(double scale = 1.0) {
  const int nf = 8, nd = 35;
  std::string s = std::to_string(nf) + " " + std::to_string(nd) + "\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.095 + 0.01 * i, 6, 3);
  s += "\n1 0.0 0.0 0.125 0.0\n";
  for (int i = 0; i < nf; ++i) {
    const double fr = 0.095 + 0.01 * i;
    for (int k = 1; k <= nd; ++k) {
      const double th = k * M_PI / (nd + 1) - M_PI / 2;
      const double c = std::max(0.0, std::cos(th));
      s += " " + fmt_F(2.0 * scale * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(c, 20), 8, 5);
    }
    s += "\n";
  }
  return s;
}

struct Field {
  int ni = 0, nj = 0;
  std::vector<double> h, t, d;  // (i, j) at (j - 1) ni + i - 1
};

// The first record of a wave field file: height, period and direction
// blocks, in fields of 7, 5 and 6 characters.
Field read_field(const std::string& text) {
  Field f;
  const auto lines = lines_of(text);
  std::sscanf(lines.at(0).c_str(), "%d %d", &f.ni, &f.nj);
  std::size_t ln = 2;  // after the header and the identifier
  auto block = [&](std::vector<double>& v, std::size_t wd) {
    v.assign(static_cast<std::size_t>(f.ni) * f.nj, 0.0);
    for (int j = f.nj; j >= 1; --j) {
      int i = 1;
      while (i <= f.ni) {
        const std::string& l = lines.at(ln++);
        for (std::size_t p = 0; p + wd <= l.size() && i <= f.ni; p += wd, ++i)
          v[static_cast<std::size_t>(j - 1) * f.ni + i - 1] = std::stod(l.substr(p, wd));
      }
    }
  };
  block(f.h, 7);
  block(f.t, 5);
  block(f.d, 6);
  return f;
}

RunResult run_physics_case(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) write_file(dir + "/" + name, text);
  return run_command(std::string("timeout 300 ") + VRX2D_EXE + " case.sim", dir);
}

std::map<std::string, std::string> basin_case(const std::string& options, int ni, int nj,
                                              double dx, double (*depth)(int)) {
  std::map<std::string, std::string> f;
  f["case.sim"] = "VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n";
  f["case.opt"] = options + "\n";
  f["case.dep"] = depth_file(ni, nj, dx, depth);
  f["case.eng"] = spectrum_file();
  return f;
}

double flat10(int) { return 10.0; }

TEST(WavePhysicsRun, FlatBasinConservesEnergyEndToEnd) {
  for (const char* akap : {"0.0", "1.0"}) {
    const std::string dir = make_temp_dir("wave_phys");
    const std::string opt =
        std::string("0 0 0 0 0 0 0 0 0 0 ") + akap + " 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0";
    RunResult r = run_physics_case(dir, basin_case(opt, 100, 40, 10.0, flat10));
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 3000);
    const Field f = read_field(read_file(dir + "/wavfld"));
    ASSERT_EQ(f.ni, 100);
    const double h0 = f.h[20 * f.ni];  // seaward cell of row 21
    ASSERT_GT(h0, 0.05);
    for (int j = 1; j <= f.nj; ++j)
      for (int i = 1; i <= f.ni; ++i) {
        const std::size_t q = static_cast<std::size_t>(j - 1) * f.ni + i - 1;
        ASSERT_NEAR(f.h[q] / h0, 1.0, 0.01) << "akap " << akap << " cell " << i << "," << j;
        ASSERT_NEAR(f.d[q], 0.0, 0.5) << "akap " << akap << " cell " << i << "," << j;
      }
  }
}

double beach(int i) { return 10.0 - (i - 1) * 2.5 / 50.0; }

TEST(WavePhysicsRun, OutputsDoNotDependOnTheThreadCount) {
  std::string out[2];
  int k = 0;
  for (const char* iproc : {"1", "4"}) {
    const std::string dir = make_temp_dir("wave_phys");
    const std::string opt =
        std::string("0 0 1 2 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 ") + iproc + " 0 0";
    auto files = basin_case(opt, 120, 30, 2.5, beach);
    files["case.sim"] += "BREAK brk.out\nRADS  rads.out\n";
    RunResult r = run_physics_case(dir, files);
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 3000);
    out[k++] = read_file(dir + "/wavfld") + read_file(dir + "/brk.out") +
               read_file(dir + "/rads.out") + read_file(dir + "/setup.wav");
  }
  EXPECT_GT(out[0].size(), 1000u);
  EXPECT_TRUE(out[0] == out[1]) << "the output files differ between 1 and 4 threads";
}

// A current (u(i), v) on every row of an ni x nj grid: the size record,
// one field header and the rows.
std::string current_file(int ni, int nj, const std::function<double(int)>& u, double v) {
  std::string c = std::to_string(ni) + " " + std::to_string(nj) + "\n1.0\n";
  for (int j = nj; j >= 1; --j) {
    for (int i = 1; i <= ni; ++i) c += " " + fmt_F(u(i), 7, 3) + " " + fmt_F(v, 7, 3);
    c += "\n";
  }
  return c;
}

double beach_5m(int i) { return 10.0 - (i - 0.5) * 5.0 / 50.0; }

TEST(WavePhysicsRun, CurrentAcrossTheWavesLeavesTheHeight) {
  // 0.3 m, 8 s waves crossed by a uniform current along y: the waves keep
  // their absolute frequency and wave number along y, so they are not
  // Doppler shifted and keep the height they have without the current, in
  // a flat basin and on a 1:50 beach, with and without bed friction
  struct Case {
    const char* name;
    int ni;
    double dx;
    double (*depth)(int);
    double v;
    const char* ibf;
    const char* bf;  // friction option and coefficient
  };
  const Case cases[] = {{"flat basin", 60, 10.0, flat10, 1.0, "0", "0.0"},
                        {"flat basin, current to -y", 60, 10.0, flat10, -1.0, "0", "0.0"},
                        {"beach", 100, 5.0, beach_5m, 0.5, "0", "0.0"},
                        {"beach with friction", 100, 5.0, beach_5m, 1.0, "1", "0.02"}};
  for (const Case& c : cases) {
    Field f[2];
    for (int k = 0; k < 2; ++k) {
      const std::string dir = make_temp_dir("wave_phys");
      const std::string opt = std::string("0 1 0 0 0 0 0 ") + c.ibf + " 0 0 1.0 " + c.bf +
                              " 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0";
      auto files = basin_case(opt, c.ni, 20, c.dx, c.depth);
      files["case.eng"] = spectrum_file(0.36);
      files["case.sim"] += "CURR  case.cur\n";
      files["case.cur"] = current_file(c.ni, 20, [](int) { return 0.0; }, k == 0 ? 0.0 : c.v);
      RunResult r = run_physics_case(dir, files);
      ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.out.substr(0, 3000);
      f[k] = read_field(read_file(dir + "/wavfld"));
      ASSERT_EQ(f[k].ni, c.ni) << c.name;
    }
    EXPECT_NEAR(f[0].h[10 * c.ni], 0.3, 0.01) << c.name;
    for (std::size_t q = 0; q < f[0].h.size(); ++q)
      ASSERT_NEAR(f[1].h[q], f[0].h[q], 0.01 * std::max(f[0].h[q], 0.05))
          << c.name << ": cell " << q % c.ni + 1 << "," << q / c.ni + 1;
  }
}

double flat3(int) { return 3.0; }

TEST(WavePhysicsRun, OpposingCurrentRaisesTheWavesTowardBlocking) {
  // 8 s waves in 3 m of water meet a current against them that grows from
  // nothing at the seaward column to U halfway in (blocking at 2.64 m/s for
  // the peak, 2.53 m/s for the spectrum's 0.135 Hz bin): the waves shorten
  // and their height rises as U nears blocking. Past 2.53 m/s the energy of
  // the 0.135 Hz bin breaks where the current stops it (the log counts the
  // blocked cells), so the height drops by that bin's share there, and
  // rises again with U as the peak's waves near their own blocking.
  const double speeds[] = {2.4, 2.5, 2.55, 2.6};
  double last = 0.0, first = 0.0;
  bool last_blocked = false;
  for (double U : speeds) {
    const std::string dir = make_temp_dir("wave_phys");
    auto files = basin_case("0 1 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 0 1 0 0", 60, 10, 10.0, flat3);
    files["case.eng"] = spectrum_file(0.1);
    files["case.sim"] += "CURR  case.cur\n";
    files["case.cur"] =
        current_file(60, 10, [U](int i) { return -U * std::min(1.0, (i - 1) / 30.0); }, 0.0);
    RunResult r = run_physics_case(dir, files);
    ASSERT_EQ(r.exit_code, 0) << "U " << U << "\n" << r.out.substr(0, 3000);
    const Field f = read_field(read_file(dir + "/wavfld"));
    ASSERT_EQ(f.ni, 60);
    const double h0 = f.h[5 * 60], h = f.h[5 * 60 + 59];  // seaward and landward cells of row 6
    if (U == 2.4) {  // wave action conservation gives 2.856 for the peak frequency
      EXPECT_NEAR(h / h0, 2.856, 0.05 * 2.856);
      first = h;
    }
    const bool blocked = U > 2.53;
    EXPECT_EQ(r.out.find("an opposing current blocks waves") != std::string::npos, blocked) << "U " << U;
    if (blocked == last_blocked) {
      EXPECT_GT(h, last * 1.01) << "U " << U;
    }
    if (U > 2.4) {
      EXPECT_GT(h, first) << "U " << U;
    }
    last = h;
    last_blocked = blocked;
  }
}

double flat10_wall(int i) { return i <= 40 ? 10.0 : -2.0; }

TEST(WavePhysicsRun, FullyReflectingWallDoublesTheEnergyEverywhere) {
  // a flat basin that ends in a wall, reflection coefficient 1: forward and
  // reflected waves carry the same energy all the way back to the seaward
  // column, and the output height is that of the summed energy
  const std::string dir = make_temp_dir("wave_phys");
  const std::string opt = "0 0 0 0 0 0 0 0 0 1 0.0 0.0 0.5 1.0 2 0 0 0 0 0 0 0 1 0 0";
  RunResult r = run_physics_case(dir, basin_case(opt, 44, 12, 10.0, flat10_wall));
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 3000);
  const Field f = read_field(read_file(dir + "/wavfld"));
  ASSERT_EQ(f.ni, 44);
  // the incident height alone, from a run without reflection
  const std::string dir0 = make_temp_dir("wave_phys");
  RunResult r0 = run_physics_case(dir0, basin_case("0 0 0 0 0 0 0 0 0 0 0.0 0.0 0.5 1.0 2 0 0 0 0 0 0 0 1 0 0",
                                           44, 12, 10.0, flat10_wall));
  ASSERT_EQ(r0.exit_code, 0) << r0.out.substr(0, 3000);
  const Field f0 = read_field(read_file(dir0 + "/wavfld"));
  for (int j = 3; j <= f.nj - 2; ++j)
    for (int i = 1; i <= 40; ++i) {
      const std::size_t q = static_cast<std::size_t>(j - 1) * f.ni + i - 1;
      const std::size_t q1 = static_cast<std::size_t>(j - 1) * f.ni;
      // the incident waves keep their height up to the wall
      EXPECT_NEAR(f0.h[q] / f0.h[q1], 1.0, 0.01) << "cell " << i << "," << j;
      EXPECT_NEAR(f.h[q] / f0.h[q1], std::sqrt(2.0), 0.02) << "cell " << i << "," << j;
    }
}

#endif  // VRX2D_EXE

}  // namespace
}  // namespace vrx::test
