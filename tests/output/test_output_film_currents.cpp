// End-to-end: the currents written on a floodplain that a front wets. Water
// thinner than the drying depth at the edge of a front takes the velocity of
// the water flowing into it plus the gain of a rarefaction onto dry land:
// metres a second on millimetres of water. The solution files and the map of
// the largest speed write a film at rest and a mesh node with the speed of
// its cells that hold at least the drying depth, never at that front speed.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vrx {
namespace {

// A closed channel 500 m long, two rows of 25 m cells 3 m deep along the
// south, beside a flat floodplain of eight rows 0.5 m above datum, dry at the
// start. A river of 5 m3/s at the channel's west end fills it until it spills
// over the plain: a shallow front runs north over the dry land while the
// channel's water moves at a few centimetres a second.
constexpr int kNx = 20, kNy = 10;
constexpr double kCell = 25.0;

double bed_depth(int row) { return row < 2 ? 3.0 : -0.5; }  // below datum, per cell row

// The mesh: nodes on the cell corners, each square split into two triangles
// along alternating diagonals; node rows 0 and 1 are the channel's bed.
std::string plain_mesh(std::string& beds) {
  std::string s = "MESH2D\n";
  auto node = [](int i, int j) { return j * (kNx + 1) + i + 1; };
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) {
      const double z = j <= 1 ? 3.0 : -0.5;
      s += "ND " + std::to_string(node(i, j)) + " " + std::to_string(kCell * i) + " " + std::to_string(kCell * j) +
           " " + std::to_string(z) + "\n";
      beds += std::to_string(-z) + "\n";
    }
  int e = 0;
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < kNx; ++i) {
      const std::string a = std::to_string(node(i, j)), b = std::to_string(node(i + 1, j)),
                        c = std::to_string(node(i + 1, j + 1)), d = std::to_string(node(i, j + 1));
      if ((i + j) % 2 == 0) {
        s += "E3T " + std::to_string(++e) + " " + a + " " + b + " " + c + " 1\n";
        s += "E3T " + std::to_string(++e) + " " + a + " " + c + " " + d + " 1\n";
      } else {
        s += "E3T " + std::to_string(++e) + " " + a + " " + b + " " + d + " 1\n";
        s += "E3T " + std::to_string(++e) + " " + b + " " + c + " " + d + " 1\n";
      }
    }
  s += "NS " + std::to_string(node(0, 0)) + " " + std::to_string(node(0, 1)) + " -" + std::to_string(node(0, 2)) + "\n";
  return s;
}

std::string plain_cart(std::string& beds) {
  std::string s =
      "GRID_TYPE                REGULAR\nGRID_VERSION              1.0\n"
      "GRID_ANGLE              0.0 'deg'\nGRID_ORIGIN_X           0.0 'm'\nGRID_ORIGIN_Y           0.0 'm'\n"
      "GRID_NUMBER_CELLS_X      " + std::to_string(kNx) + "\nGRID_NUMBER_CELLS_Y      " + std::to_string(kNy) +
      "\nGRID_RESOLUTION_X       25.0 m\nGRID_RESOLUTION_Y       25.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < kNx; ++i) {
      s += "  " + std::to_string(bed_depth(j)) + "\n";
      beds += std::to_string(-bed_depth(j)) + "\n";
    }
  return s + "GRID_DEPTHS_END\n";
}

struct PlainCase {
  const char* name;
  bool mesh;
};

class FilmCurrents : public ::testing::TestWithParam<PlainCase> {};

TEST_P(FilmCurrents, AFilmIsWrittenNoFasterThanTheWaterThatFeedsIt) {
  const PlainCase& pc = GetParam();
  const std::string dir = test::make_temp_dir(std::string("film_") + pc.name);
  std::string beds;
  std::string river, points;
  if (pc.mesh) {
    test::write_file(dir + "/plain.2dm", plain_mesh(beds));
    river = "  NODESTRING plain.2dm 1\n";
  } else {
    test::write_file(dir + "/plain.cart", plain_cart(beds));
    test::write_file(dir + "/plain.bid", "1\n2\n1 " + std::to_string(kNx + 1) + "\n");
    // A save point in the middle of the plain, which the front crosses.
    river = "  CELLSTRING plain.bid 1\n";
    points = "SAVE_POINT_BEGIN\n  NAME plain\n  CELL 91\n  COORDINATES 262.5 112.5\n  GROUPS HYDRO\n"
             "SAVE_POINT_END\nHYDRO_OUTPUT_INTERVAL 0.1 hrs\n";
  }
  test::write_file(dir + "/beds.txt", beds);
  test::write_file(dir + "/plain.vxcards",
                   std::string("VRX_VERSION 5.0\nNUM_THREADS 1\nGRID_FILE ") + (pc.mesh ? "plain.2dm" : "plain.cart") +
                       "\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1.5 hrs\nDURATION_RAMP 0.5 hrs\n"
                       "MANNINGS_N_CONSTANT 0.025\nDRYING_DEPTH 0.1 m\n"
                       "TIME_LIST_1 1 0.0 1.5 0.1 hrs\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
                       "FLOW_STATISTICS 0 1.5 1.5 hrs\n" + points +
                       "BOUNDARY_BEGIN\n" + river + "  FLUX_BEGIN\n    FLUX_VALUE 5.0 m^3/s/boundary\n  FLUX_END\n"
                       "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = test::run_command(std::string(VRX2D_EXE) + " plain.vxcards", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The points written (mesh nodes or cells): their depth is the written
  // level less their bed. The water at least twice the drying depth deep
  // flows at a Froude number below 0.05 here; a film written at its front
  // speed runs at a metre a second or more. Where the water spills over the
  // channel's bank it crosses the crest as a weir, and the plain's first cells
  // past the drying depth run a little faster than the channel. A film written
  // with the speed of its wet neighbours runs as they do: within twice the
  // fastest point of wet water at the same time, or at most the critical speed
  // of water at the drying depth, sqrt(g D), which no water that thin reaches
  // spilling over the plain. The largest speed of the statistics map, taken
  // at every step, stays within the same bound of the fastest wet water
  // written.
  test::write_file(dir + "/check.py", R"(
import h5py, numpy as np
D, g = 0.1, 9.81
bed = np.loadtxt('beds.txt')
w = h5py.File('plain_wse.h5', 'r')['Simulation/Water_Elevation/Values'][:]
v = h5py.File('plain_vel.h5', 'r')['Simulation/Current_Velocity/Values'][:]
assert w.shape[1] == bed.size and v.shape[1] == bed.size, (w.shape, v.shape, bed.size)
films, fastest, bad = 0, 0.0, []
for k in range(w.shape[0]):
    wet = w[k] != -999
    # The velocity dataset marks the same points dry as the level dataset.
    assert ((v[k][:, 0] != -999) == wet).all(), k
    h = w[k] - bed
    s = np.where(wet, np.hypot(v[k][:, 0], v[k][:, 1]), 0.0)
    deep, film = wet & (h >= D), wet & (h < D)
    if not deep.any():
        continue
    top = s[deep].max()
    fastest = max(fastest, top)
    well = wet & (h >= 2 * D)
    assert (s[well] / np.sqrt(g * h[well])).max() < 0.05, k
    films += film.sum()
    if film.any() and s[film].max() > max(2 * top, np.sqrt(g * D)):
        i = np.flatnonzero(film)[np.argmax(s[film])]
        bad.append('output %d: point %d holds %.1f mm at %.2f m/s, wet water at most %.3f m/s'
                   % (k, i + 1, 1000 * h[i], s[i], top))
# The run must write films for the check to mean anything: at 60 s steps
# the front opens its cells within the step as far as its water runs, and
# about forty film points are written.
assert films > 20, films
assert not bad, bad
st = h5py.File('plain_stat.h5', 'r')['Simulation/Current_Velocity_Max_Mag/Values'][-1]
i = np.argmax(st)
assert st[i] <= max(2 * fastest, np.sqrt(g * D)), 'largest speed %.2f m/s at point %d, wet water written at most %.3f m/s' % (st[i], i + 1, fastest)
# A save point writes its wet cell's current as the dataset does (films at
# rest), to the four figures of its file.
import os
if os.path.exists('plain_uv.sp'):
    t = open('plain_uv.sp').read()
    rows = t[t.index('VECTOR_TS_BEGIN'):t.index('VECTOR_TS_END')].splitlines()[1:]
    sp = np.array([[float(x) for x in r.split()] for r in rows])
    assert sp.shape[0] == v.shape[0], sp.shape
    ds = v[:, 90, :]
    wet = w[:, 90] != -999
    assert np.allclose(sp[wet, 1:3], ds[wet], rtol=1e-3, atol=1e-6), np.c_[sp, ds]
    assert (wet & (w[:, 90] - bed[90] < D)).any(), 'the save point never holds a film'
print('OK')
)");
  const auto py = test::run_command("/usr/bin/python3 check.py 2>&1", dir);
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
}

INSTANTIATE_TEST_SUITE_P(GridKinds, FilmCurrents,
                         ::testing::Values(PlainCase{"mesh", true}, PlainCase{"cartesian", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx
