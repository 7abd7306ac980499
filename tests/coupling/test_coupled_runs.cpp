// Whole coupled runs of the program: wave forcing from datasets in a closed
// flume, and an inline wave model on a plane beach with its wave set-up and
// longshore current, read back from the solution files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

#ifdef VRX2D_EXE

test::RunResult python(const std::string& dir, const std::string& script) {
  test::write_file(dir + "/check.py", script);
  return test::run_command("/usr/bin/python3 check.py 2>&1", dir);
}

// A closed flume 1 km long and 2 m deep, 50 x 3 cells of 20 m, forced by
// wave datasets with records at 0 and 1 h; no ramp. Half way between the
// records the fields are their mean; past the last record it holds, after
// one warning; the uniform stress tilts the surface by Fx / (g h).
TEST(CoupledRuns, DatasetRecordsBlendHoldAndTiltTheFlume) {
  const std::string dir = test::make_temp_dir("coupled_flume");
  const int nx = 50, ny = 3, n = nx * ny;
  test::write_file(dir + "/flume.cart", test::cart_text(nx, ny, 20.0, 2.0));
  {
    test::H5Fixture h5(dir + "/flume_waves.h5");
    auto scalar = [&](const char* path, float a, float b) {
      h5.dataset(path, 1, {0.0, 1.0}, {std::vector<float>(n, a), std::vector<float>(n, b)}, {});
    };
    scalar("Waves/Height", 1.0f, 2.0f);
    scalar("Waves/Period", 6.0f, 10.0f);
    scalar("Waves/Direction", 0.0f, 0.0f);
    scalar("Waves/Dissipation", -0.01f, -0.01f);
    std::vector<float> s(2 * n, 0.0f);
    for (int k = 0; k < n; ++k) s[2 * k] = 1.0e-4f;
    h5.dataset("Waves/Stress", 2, {0.0, 1.0}, {s, s}, {});
  }
  test::write_file(
      dir + "/flume.vxcards",
      "GRID_FILE flume.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 4.0 hrs\nDURATION_RAMP 0.0 hrs\n"
      "MANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 0 4 0.5\nWSE_OUT_TIMES_LIST 1\n"
      "WAVE_OUT_TIMES_LIST 1\n"
      "WAVE_HEIGHT_DATASET flume_waves.h5 Waves/Height\n"
      "WAVE_PERIOD_DATASET flume_waves.h5 Waves/Period\n"
      "WAVE_DIRECTION_DATASET flume_waves.h5 Waves/Direction\n"
      "WAVE_DISS_DATASET flume_waves.h5 Waves/Dissipation\n"
      "WAVE_RSTRESS_DATASET flume_waves.h5 Waves/Stress\nEND_PARAMETERS\n");
  const auto r = test::run_case(dir, "flume", 2);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::size_t warnings = 0;
  for (std::size_t p = r.out.find("WARNING"); p != std::string::npos; p = r.out.find("WARNING", p + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << r.out;
  EXPECT_NE(r.out.find("WARNING: The wave datasets end at record 2: its waves hold to the end "
                       "of the run."),
            std::string::npos)
      << r.out;
  const auto py = python(dir, R"(
import h5py, numpy as np
s = h5py.File('flume_sol.h5', 'r')['Simulation']
t = list(s['Wave_Height/Times'][:])
H = s['Wave_Height/Values'][:]; T = s['Wave_Period/Values'][:]
k = t.index(0.5)
assert np.abs(H[k] - 1.5).max() <= 1e-5, H[k]
assert np.abs(T[k] - 8.0).max() <= 1e-5, T[k]
E = s['Water_Elevation/Values'][:]
for k in range(t.index(1.0), len(t)):
    # 2 m held, limited to 0.88 times the depth
    assert np.abs(H[k] - np.minimum(2.0, 0.88 * (2.0 + E[k]))).max() <= 1e-5, (t[k], H[k])
    assert np.abs(T[k] - 10.0).max() <= 1e-5, (t[k], T[k])
eta = s['Water_Elevation/Values'][-1].reshape(3, 50).mean(axis=0)
slope = (eta[-2] - eta[1]) / (20.0 * 47)
want = 1e-4 / (9.806 * 2.0)
assert abs(slope - want) <= 0.05 * want, (slope, want)
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
}

// A flume run forced by wave datasets with records at 0, 1 and 2 h, stopped
// at 1.5 h with a hot-start file and continued from it, is the
// uninterrupted run bit for bit: the continued run blends the same records
// at the same times and reads the third when the flow reaches it.
TEST(CoupledRuns, HotStartContinuesTheDatasetRecordsExactly) {
  const int nx = 50, ny = 3, n = nx * ny;
  auto make = [&](const std::string& tag, const std::string& cards) {
    const std::string dir = test::make_temp_dir(tag);
    test::write_file(dir + "/flume.cart", test::cart_text(nx, ny, 20.0, 2.0));
    test::H5Fixture h5(dir + "/flume_waves.h5");
    auto scalar = [&](const char* path, float a, float b, float c) {
      h5.dataset(path, 1, {0.0, 1.0, 2.0},
                 {std::vector<float>(n, a), std::vector<float>(n, b), std::vector<float>(n, c)}, {});
    };
    scalar("Waves/Height", 1.0f, 1.5f, 0.5f);
    scalar("Waves/Period", 6.0f, 10.0f, 8.0f);
    scalar("Waves/Direction", 0.0f, 10.0f, 20.0f);
    std::vector<float> s1(2 * n, 0.0f), s2(2 * n, 0.0f), s3(2 * n, 0.0f);
    for (int k = 0; k < n; ++k) s1[2 * k] = 1.0e-4f, s2[2 * k] = 3.0e-4f, s3[2 * k + 1] = 2.0e-4f;
    h5.dataset("Waves/Stress", 2, {0.0, 1.0, 2.0}, {s1, s2, s3}, {});
    test::write_file(dir + "/flume.vxcards",
                     "GRID_FILE flume.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RAMP 0.5 hrs\n"
                     "MANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 0 3 0.25\nWSE_OUT_TIMES_LIST 1\n"
                     "VEL_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\n"
                     "WAVE_HEIGHT_DATASET flume_waves.h5 Waves/Height\n"
                     "WAVE_PERIOD_DATASET flume_waves.h5 Waves/Period\n"
                     "WAVE_DIRECTION_DATASET flume_waves.h5 Waves/Direction\n"
                     "WAVE_RSTRESS_DATASET flume_waves.h5 Waves/Stress\n" +
                         cards + "END_PARAMETERS\n");
    return dir;
  };
  const std::string whole = make("coupled_ds_whole", "DURATION_RUN 3.0 hrs\n");
  const std::string part = make("coupled_ds_part", "DURATION_RUN 1.5 hrs\nHOT_START_TIME 1.5 hrs\n");
  for (const std::string& dir : {whole, part}) {
    const auto r = test::run_case(dir, "flume", 2);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  const std::string cont = make("coupled_ds_cont", "DURATION_RUN 3.0 hrs\nHOT_START_TIME 1.5 hrs\n"
                                                   "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n");
  ASSERT_EQ(test::run_command("cp " + part + "/flume_sol.h5 " + part + "/Hot_Start.h5 " + cont + "/").exit_code, 0);
  const auto r = test::run_case(cont, "flume", 2);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto py = python(cont, R"(
import h5py, numpy as np
a = h5py.File(')" + whole + R"(/flume_sol.h5', 'r'); b = h5py.File('flume_sol.h5', 'r')
seen = []
def visit(n, o):
    if not isinstance(o, h5py.Dataset) or not (n.endswith('Values') or n.endswith('Times')): return
    seen.append(n)
    x, y = o[()], b[n][()]
    if x.shape != y.shape or x.tobytes() != y.tobytes():
        d = np.abs(np.asarray(x, float) - np.asarray(y, float)).max() if x.shape == y.shape else 'shape'
        print('DIFF', n, x.shape, y.shape, d)
a.visititems(visit)
assert len(seen) > 10, seen
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  EXPECT_EQ(py.out.find("DIFF"), std::string::npos) << py.out;
}

// The 1:50 beach from 10 m deep to 2 m above datum, 600 m across and
// 240 m alongshore: wave grid of 240 x ny cells of 2.5 m x 20 m, flow grid
// of 120 x ny cells of 5 m x 20 m, a level of 0 at the seaward edge and
// cross-shore boundaries along both lateral edges. One narrow 8 s swell of
// 1 m from `theta` degrees off the shore normal for each of the five wave
// runs (0 to 4 h, interval 1 h, ramp 1 h).
constexpr int kBeachRows = 12;

void write_beach(const std::string& dir, double theta, const std::string& extra_cards,
                 int ny = kBeachRows) {
  const int nxw = 240, nx = 120;
  auto depth = [](double x) { return 10.0 - x / 50.0; };
  std::string d = std::to_string(nxw) + " " + std::to_string(ny) + " 2.5 20.0\n";
  for (int j = ny; j >= 1; --j) {
    for (int i = 1; i <= nxw; ++i) d += " " + fmt_F(depth(2.5 * (i - 0.5)), 6, 2);
    d += "\n";
  }
  test::write_file(dir + "/beach.dep", d);
  const int nf = 8, nd = 35;
  std::string s = "8 35\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.095 + 0.01 * i, 6, 3);
  s += "\n";
  const double th0 = theta * M_PI / 180.0;
  for (int rec = 1; rec <= 5; ++rec) {
    s += std::to_string(rec) + " 0.0 0.0 0.125 0.0\n";
    for (int i = 0; i < nf; ++i) {
      const double fr = 0.095 + 0.01 * i;
      for (int k = 1; k <= nd; ++k) {
        const double th = k * M_PI / (nd + 1) - M_PI / 2;
        const double c = std::max(0.0, std::cos(th - th0));
        s += " " + fmt_F(8.0 * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(c, 20), 8, 5);
      }
      s += "\n";
    }
  }
  test::write_file(dir + "/beach.eng", s);
  test::write_file(dir + "/beach.sim",
                   "VRX       0.0 0.0 0.0\nOPTS  beach.opt\nDEP   beach.dep\nSPECTR beach.eng\n"
                   "WAVE  wavfld.dat\n");
  // Currents on, XMDF output on.
  test::write_file(dir + "/beach.opt",
                   "0 1 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n");
  std::string cart = "GRID_TYPE REGULAR\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 m\n"
                     "GRID_ORIGIN_Y 0.0 m\nGRID_NUMBER_CELLS_X " + std::to_string(nx) +
                     "\nGRID_NUMBER_CELLS_Y " + std::to_string(ny) +
                     "\nGRID_RESOLUTION_X 5.0 m\nGRID_RESOLUTION_Y 20.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) cart += fmt_F(depth(5.0 * i + 2.5), 8, 4) + "\n";
  cart += "GRID_DEPTHS_END\n";
  test::write_file(dir + "/beach.cart", cart);
  std::vector<int> south, north;
  for (int i = 1; i <= nx; ++i) {
    south.push_back(i);
    north.push_back((ny - 1) * nx + i);
  }
  test::write_file(dir + "/strings.bid", test::bid_text({test::column_ids(nx, ny, 0), south, north}));
  test::write_file(
      dir + "/beach.vxcards",
      "GRID_FILE beach.cart\nHYDRO_TIMESTEP 120 sec\nDURATION_RUN 4.0 hrs\nDURATION_RAMP 1.0 hrs\n"
      "WAVE_SIM_FILE beach.sim\nSTEERING_INTERVAL 1.0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
      "TIME_LIST_1 1 0 4 0.5\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\n"
      "WAVE_RAD_OUTPUT ON\nWAVE_BREAK_INDEX_OUTPUT ON\nMEAN_BED_SHEAR_STRESS_OUTPUT ON\n"
      "BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n"
      "  WSE_END\nBOUNDARY_END\nCROSS_SHORE_CELLSTRING strings.bid 2\n"
      "CROSS_SHORE_CELLSTRING strings.bid 3\n" +
          extra_cards + "END_PARAMETERS\n");
}

// Row means over the middle third alongshore, the breaker line (the most
// seaward flow cell breaking at least half the time) and the inner surf
// zone (wet cells landward of it, 0.3 m deep to 0.7 times the breaker depth).
const char* kBeachProfile = R"(
import h5py, numpy as np, math
NX, NY = 120, %d
s = h5py.File('beach_sol.h5', 'r')['Simulation']
def last(name): return s[name + '/Values'][-1]
j0, j1 = NY // 3, 2 * NY // 3
def rm(a): return a.reshape(NY, NX)[j0:j1].mean(axis=0)
x = 5.0 * np.arange(NX) + 2.5
eta = rm(last('Water_Elevation')); H = rm(last('Wave_Height')); B = rm(last('Wave_Breaking'))
F = last('Wave_Rad_Str'); fx = rm(F[:, 0]); fy = rm(F[:, 1])
vy = rm(last('Current_Velocity')[:, 1]); tau = rm(last('Bed_Shear_Stress_Mean'))
wet = eta != -999
d = 10.0 - x / 50.0 + eta
ib = int(np.argmax(B >= 0.5))
assert B[ib] >= 0.5 and ib > 3, B
zone = [i for i in range(ib + 1, NX - 1) if wet[i] and wet[i + 1] and 0.3 <= d[i] <= 0.7 * d[ib]]
assert len(zone) >= 5, zone
)";

// Normal incidence: the first run builds both coefficient caches, a second
// in the same folder at another thread count reads them and writes the
// same files bit for bit; a third adds the surface roller.
TEST(CoupledRuns, BeachWaveSetUpAtNormalIncidence) {
  const std::string dir = test::make_temp_dir("coupled_beach");
  write_beach(dir, 0.0, "WAVE_STATISTICS 3 4 0.5 hrs\n");
  const auto r = test::run_case(dir, "beach", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Saving wave-to-flow interpolation coefficients"), std::string::npos);
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  // The steering step's messages, four times after the start-up.
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  const std::string seq[] = {"*** VRX-Flow run succesful ***", "*** Starting VRX-Wave run ***",
                             "*** VRX-Wave run succesful ***", "*** Starting VRX-Flow Run ***"};
  std::size_t p = diag.find("*** Finished VRX-Wave Run ***");
  ASSERT_NE(p, std::string::npos);
  int cycles = 0;
  for (;;) {
    std::size_t q = p;
    bool whole = true;
    for (const std::string& line : seq) {
      q = diag.find(line, q);
      if (q == std::string::npos) {
        whole = false;
        break;
      }
    }
    if (!whole) break;
    ++cycles;
    p = q + 1;
  }
  EXPECT_EQ(cycles, 4);
  std::string script = kBeachProfile;
  script.replace(script.find("%d"), 2, std::to_string(kBeachRows));
  script += R"(
# Waves at rest in the level: no set-down seaward of the breakers, the same
# level half an hour before the end.
assert np.abs(eta[:ib - 2]).max() <= 0.005, eta[:ib]
eta35 = rm(s['Water_Elevation/Values'][-2])
assert np.abs((eta - eta35)[wet]).max() <= 0.001
# Set-up: the level's slope balances the wave forcing, and its rise follows
# the decay of the heights.
lhs = sum(9.806 * d[i] * (eta[i + 1] - eta[i - 1]) / 10.0 for i in zone)
rhs = sum(fx[i] for i in zone)
assert abs(lhs - rhs) <= 0.10 * abs(rhs), (lhs, rhs)
a, b = zone[0], zone[-1]
rise = eta[b] - eta[a]
pred = -(3 / 32) * sum((H[i + 1] ** 2 - H[i] ** 2) / (0.5 * (d[i] + d[i + 1])) for i in range(a, b))
assert rise > 0.03 and abs(rise - pred) <= 0.25 * abs(pred), (rise, pred)
# Wave model output: five runs, the fourth hour's run sees the flow's level
# of the third hour.
w = h5py.File('wavfld_out.h5', 'r')['Dataset']
assert list(w['Water_Level/Times'][:]) == [0, 1, 2, 3, 4], w['Water_Level/Times'][:]
wl = w['Water_Level/Values'][4].reshape(NY, 240)[j0:j1].mean(axis=0)
eta3 = rm(s['Water_Elevation/Values'][list(s['Water_Elevation/Times'][:]).index(3.0)])
xw = 2.5 * np.arange(240) + 1.25
ok = [k for k in range(240) if xw[k] > x[0] and xw[k] < x[-1]
      and eta3[int((xw[k] - 2.5) // 5)] != -999 and eta3[int((xw[k] - 2.5) // 5) + 1] != -999]
assert len(ok) > 150
assert np.abs(wl[ok] - np.interp(xw[ok], x, eta3)).max() <= 0.002
# Wave statistics of the last hour against the run's own heights.
st = h5py.File('beach_stat.h5', 'r')['Simulation']
Hall = s['Wave_Height/Values'][:]; th = list(s['Wave_Height/Times'][:])
out = Hall[[th.index(3.0), th.index(3.5), th.index(4.0)]]
wetall = (s['Water_Elevation/Values'][th.index(3.0):] != -999).all(axis=0)
hmax = st['Wave_Height_Max/Values'][-1]; hmean = st['Wave_Height_Mean/Values'][-1]
assert list(st['Wave_Height_Max/Times'][:]) == [3.0, 4.0], st['Wave_Height_Max/Times'][:]
assert np.abs(hmax - out.max(axis=0))[wetall].max() <= 1e-4
assert np.abs(hmean - out.mean(axis=0))[wetall].max() <= 1e-4
assert (hmax[wetall] > 0.5).sum() > 100
print('OK')
)";
  const auto py = python(dir, script);
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;

  // Again in the same folder, at another thread count: both caches read,
  // every dataset the same.
  for (const char* f : {"beach_sol.h5", "wavfld_out.h5", "beach_stat.h5"})
    ASSERT_EQ(std::rename((dir + "/" + f).c_str(), (dir + "/first_" + f).c_str()), 0);
  const auto again = test::run_case(dir, "beach", 4);
  ASSERT_EQ(again.exit_code, 0) << again.out;
  EXPECT_NE(again.out.find("Reading flow-to-wave interpolation coefficients"), std::string::npos);
  EXPECT_NE(again.out.find("Reading wave-to-flow interpolation coefficients"), std::string::npos);
  EXPECT_EQ(again.out.find("Calculating"), std::string::npos);
  const auto same = python(dir, R"(
import h5py, numpy as np
for name in ('beach_sol.h5', 'wavfld_out.h5', 'beach_stat.h5'):
    a = h5py.File('first_' + name, 'r'); b = h5py.File(name, 'r')
    seen = []
    def visit(n, o):
        if isinstance(o, h5py.Dataset) and n.endswith('Values'):
            seen.append(n)
            assert o[()].tobytes() == b[n][()].tobytes(), (name, n)
    a.visititems(visit)
    assert len(seen) > 5, (name, seen)
print('OK')
)");
  EXPECT_NE(same.out.find("OK"), std::string::npos) << same.out;

  // The surface roller carries the breaking waves' momentum shoreward: its
  // four datasets in the wave model's file at every wave run, no divergence,
  // the forcing's centroid moves shoreward while its total stays.
  test::write_file(dir + "/beach.vxcards",
                   std::regex_replace(test::read_file(dir + "/beach.vxcards"),
                                      std::regex("WAVE_STATISTICS[^\n]*\n"), "ROLLER ON\n"));
  const auto rol = test::run_case(dir, "beach", 2);
  ASSERT_EQ(rol.exit_code, 0) << rol.out;
  EXPECT_EQ(rol.out.find("Roller Model Divergent"), std::string::npos) << rol.out;
  std::string rscript = kBeachProfile;
  rscript.replace(rscript.find("%d"), 2, std::to_string(kBeachRows));
  rscript += R"(
w = h5py.File('wavfld_out.h5', 'r')['Dataset']
for name in ('Roller_Energy', 'Roller_Stress_Mag', 'Dissipation', 'Roller_Stress'):
    assert list(w[name + '/Times'][:]) == [0, 1, 2, 3, 4], (name, w[name + '/Times'][:])
s0 = h5py.File('first_beach_sol.h5', 'r')['Simulation']
fx0 = rm(s0['Wave_Rad_Str/Values'][-1][:, 0])
ok = wet & (fx0 > -900)
c1 = (x[ok] * fx[ok]).sum() / fx[ok].sum(); c0 = (x[ok] * fx0[ok]).sum() / fx0[ok].sum()
assert c1 > c0, (c1, c0)
assert abs(fx[ok].sum() - fx0[ok].sum()) <= 0.15 * fx0[ok].sum(), (fx[ok].sum(), fx0[ok].sum())
print('OK')
)";
  const auto rpy = python(dir, rscript);
  EXPECT_NE(rpy.out.find("OK"), std::string::npos) << rpy.out;
}

// Waves 20 degrees off the normal drive a longshore current inside the surf
// zone: the alongshore forcing carries the incident alongshore momentum flux
// and the bed stress takes it up.
TEST(CoupledRuns, BeachLongshoreCurrentAtOblique) {
  const std::string dir = test::make_temp_dir("coupled_oblique");
  write_beach(dir, 20.0, "");
  const auto r = test::run_case(dir, "beach", 2);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string script = kBeachProfile;
  script.replace(script.find("%d"), 2, std::to_string(kBeachRows));
  script += R"(
shore = max(i for i in range(NX) if wet[i])
k = int(np.argmax(np.where(wet, vy, 0.0)))
assert vy[k] > 0.1 and ib <= k <= shore, (vy, ib, shore)
assert vy[wet].min() > -0.01
h0 = d[0]; om = 2 * math.pi / 8.0; kw = om * om / 9.806
for _ in range(60): kw = om * om / (9.806 * math.tanh(kw * h0))
n = 0.5 + kw * h0 / math.sinh(2 * kw * h0)
th = math.radians(20.0)
incident = 9.806 * H[0] ** 2 / 16 * n * math.cos(th) * math.sin(th)
forcing = (fy[wet] * 5.0).sum()
bed = (tau[wet] / 1025.0 * np.sign(vy[wet]) * 5.0).sum()
assert abs(forcing - incident) <= 0.15 * incident, (forcing, incident)
assert abs(bed - forcing) <= 0.10 * forcing, (bed, forcing)
print('OK')
)";
  const auto py = python(dir, script);
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
}

// A beach run with the roller on, stopped at 1 h with a hot-start file and
// continued from it, is the uninterrupted run: every dataset of the flow's
// solution file and of the wave model's file, times and values, bit for
// bit (the first wave run after the restart is the third, at 2 h).
TEST(CoupledRuns, HotStartContinuesTheWaveRunsExactly) {
  const std::string whole = test::make_temp_dir("coupled_hs_whole");
  const std::string part = test::make_temp_dir("coupled_hs_part");
  const std::string cont = test::make_temp_dir("coupled_hs_cont");
  const std::string cards = "ROLLER ON\nTIME_LIST_2 1 0 2 0.25\nWSE_OUT_TIMES_LIST 2\n";
  auto length = [](const std::string& dir, const std::string& hours, const std::string& more) {
    test::write_file(dir + "/beach.vxcards",
                     std::regex_replace(test::read_file(dir + "/beach.vxcards"),
                                        std::regex("DURATION_RUN 4.0 hrs"),
                                        "DURATION_RUN " + hours + " hrs\n" + more));
  };
  write_beach(whole, 20.0, cards, 4);
  length(whole, "2.0", "");
  write_beach(part, 20.0, cards, 4);
  length(part, "1.0", "HOT_START_TIME 1.0 hrs");
  for (const std::string& dir : {whole, part}) {
    const auto r = test::run_case(dir, "beach", 2);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  ASSERT_EQ(test::run_command("cp " + part + "/* " + cont + "/").exit_code, 0);
  write_beach(cont, 20.0, cards, 4);
  length(cont, "2.0", "HOT_START_TIME 1.0 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/");
  const auto r = test::run_case(cont, "beach", 2);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // No wave run replays the hours before the restart (the continued run's
  // report follows the first run's in the diagnostic file).
  const std::string diag = test::read_file(cont + "/VRX_DIAG.txt");
  const auto continued = diag.find("Continued run: beach.vxcards continues from");
  ASSERT_NE(continued, std::string::npos) << diag;
  EXPECT_EQ(diag.find("*** Finished VRX-Wave Run ***", continued), std::string::npos) << diag;
  const auto py = python(cont, R"(
import h5py, numpy as np
for name in ('beach_sol.h5', 'wavfld_out.h5'):
    a = h5py.File(')" + whole + R"(/' + name, 'r'); b = h5py.File(name, 'r')
    seen = []
    def visit(n, o):
        if not isinstance(o, h5py.Dataset): return
        if not (n.endswith('Values') or n.endswith('Times')): return
        seen.append(n)
        x, y = o[()], b[n][()]
        if x.shape != y.shape or x.tobytes() != y.tobytes():
            d = np.abs(np.asarray(x, float) - np.asarray(y, float)).max() if x.shape == y.shape else 'shape'
            print('DIFF', name, n, x.shape, y.shape, d)
    a.visititems(visit)
    assert len(seen) > 10, (name, seen)
w = h5py.File('wavfld_out.h5', 'r')['Dataset']
assert list(w['Height/Times'][:]) == [0, 1, 2], w['Height/Times'][:]
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  EXPECT_EQ(py.out.find("DIFF"), std::string::npos) << py.out;

  // The coupling's state taken out of a file that lists it: the file is
  // damaged, and the run stops naming the dataset before it steps.
  const std::string cut = test::make_temp_dir("coupled_hs_cut");
  ASSERT_EQ(test::run_command("cp " + cont + "/beach.* " + cont + "/strings.bid " + part + "/*.h5 " + cut + "/")
                .exit_code,
            0);
  ASSERT_NE(python(cut, "import h5py\nf = h5py.File('Hot_Start.h5', 'a'); del f['Restart/Coupling']; f.close()\n"
                        "print('OK')\n")
                .out.find("OK"),
            std::string::npos);
  const auto rc = test::run_case(cut, "beach", 2);
  EXPECT_EQ(rc.exit_code, 1) << rc.out;
  EXPECT_NE(rc.out.find("Dataset: Restart/Coupling/"), std::string::npos) << rc.out;

  // A file without the coupling's state (an initial condition of another
  // run, written without the list of its stored state): the first wave run
  // is made at the start time with the spectrum of that time, and the wave
  // output starts there; a warning says so.
  const std::string bare = test::make_temp_dir("coupled_hs_bare");
  ASSERT_EQ(test::run_command("cp " + cont + "/beach.* " + cont + "/strings.bid " + part + "/*.h5 " + bare + "/")
                .exit_code,
            0);
  const auto strip = python(bare, R"(
import h5py
f = h5py.File('Hot_Start.h5', 'a'); del f['Restart/Coupling']; del f['Restart/Contents']; f.close()
print('OK')
)");
  ASSERT_NE(strip.out.find("OK"), std::string::npos) << strip.out;
  const auto rb = test::run_case(bare, "beach", 2);
  ASSERT_EQ(rb.exit_code, 0) << rb.out;
  EXPECT_NE(rb.out.find("Skipping 1 spectra"), std::string::npos) << rb.out;
  EXPECT_NE(rb.out.find("WARNING: The hot-start file holds no state of the wave coupling (Restart/Coupling)"),
            std::string::npos)
      << rb.out;
  const auto times = python(bare, R"(
import h5py
w = h5py.File('wavfld_out.h5', 'r')['Dataset']
assert list(w['Height/Times'][:]) == [1, 2], w['Height/Times'][:]
print('OK')
)");
  EXPECT_NE(times.out.find("OK"), std::string::npos) << times.out;
}

// A small coupled case run twice in one folder, the second time with a bad
// wave input: a depth grid short of a row, or a spectrum file cut inside
// its third record. The wave model reads every input through at its set-up,
// before the flow begins its outputs, so the stop leaves every file of the
// first run as it was (the diagnostic file aside): the hot-start file, the
// flow's results, the wave file and the wind cycle counter. (The cut
// spectrum file stopped the run at its third wave run, the hot-start file
// deleted, the results and wave file begun anew and the counter advanced.)
TEST(CoupledRuns, AWaveInputThatStopsTheRunLeavesTheRunBefore) {
  constexpr int nx = 20, ny = 3, ni = 10, nj = 3, records = 4;
  auto write = [&](const std::string& dir) {
    test::write_file(dir + "/flume.cart", test::cart_text(nx, ny, 10.0, 2.0));
    test::write_file(dir + "/strings.bid", test::bid_text({test::column_ids(nx, ny, 0)}));
    std::string d = std::to_string(ni) + " " + std::to_string(nj) + " 20.0 10.0\n";
    for (int j = 0; j < nj; ++j) d += " 2.0 2.0 2.0 2.0 2.0 2.0 2.0 2.0 2.0 2.0\n";
    test::write_file(dir + "/flume.dep", d);
    std::string e = "4 5\n 0.10 0.12 0.14 0.16\n";
    for (int r = 1; r <= records; ++r) {
      e += std::to_string(r) + " 0.0 0.0 0.12 0.0\n";
      for (int f = 0; f < 4; ++f) e += f == 1 ? " 0.0 0.05 0.2 0.05 0.0\n" : " 0.0 0.0 0.02 0.0 0.0\n";
    }
    test::write_file(dir + "/flume.eng", e);
    std::string w = std::to_string(ni) + " " + std::to_string(nj) + "\n";
    for (int r = 1; r <= records; ++r) {
      w += std::to_string(r) + "\n";
      for (int j = 0; j < nj; ++j) w += " 4 0 4 0 4 0 4 0 4 0 4 0 4 0 4 0 4 0 4 0\n";
    }
    test::write_file(dir + "/flume.wnd", w);
    test::write_file(dir + "/flume.sim",
                     "VRX       0.0 0.0 0.0\nOPTS  flume.opt\nDEP   flume.dep\nSPECTR flume.eng\n"
                     "WIND  flume.wnd\nWAVE  wavfld.dat\n");
    test::write_file(dir + "/flume.opt", "0 0 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n");
    test::write_file(dir + "/flume.vxcards",
                     "GRID_FILE flume.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 0.5 hrs\n"
                     "DURATION_RAMP 0.1 hrs\nWAVE_SIM_FILE flume.sim\nSTEERING_INTERVAL 0.25 hrs\n"
                     "MANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 0 0.5 0.25\nWSE_OUT_TIMES_LIST 1\n"
                     "VEL_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\nAUTO_HOT_START_INTERVAL 0.25\n"
                     "BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n"
                     "  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  };
  // every file of the folder but the diagnostic file, with its bytes
  auto folder = [](const std::string& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename() != "VRX_DIAG.txt")
        m[e.path().filename().string()] = test::read_file(e.path().string());
    return m;
  };
  struct Spoil {
    const char* name;
    const char* file;
    int keep_lines;  // the lines of the file kept
    const char* message;
  };
  for (const Spoil& c : {Spoil{"a depth grid short of a row", "flume.dep", nj, "flume.dep"},
                         Spoil{"a spectrum file cut inside its third record", "flume.eng", 2 + 2 * 5 + 3,
                               "flume.eng: line 15: the file ends inside a spectrum table"}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::make_temp_dir("coupled_wave_stop");
    write(dir);
    const auto first = test::run_case(dir, "flume", 1);
    ASSERT_EQ(first.exit_code, 0) << first.out;
    for (const char* f : {"Hot_Start.h5", "wavfld_out.h5", "flume_sol.h5", "wind1.dat"})
      ASSERT_TRUE(std::filesystem::exists(dir + "/" + f)) << f;
    const auto lines = test::lines_of(test::read_file(dir + "/" + c.file));
    std::string cut;
    for (int k = 0; k < c.keep_lines; ++k) cut += lines.at(k) + "\n";
    test::write_file(dir + "/" + c.file, cut);
    const auto before = folder(dir);
    const auto r = test::run_case(dir, "flume", 1);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    const auto after = folder(dir);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      const auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " changed or went";
    }
  }
}

#endif

}  // namespace
}  // namespace vrx
