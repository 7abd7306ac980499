// Runs of the program nested in a parent run of the program: the tidal
// standing wave of a closed channel on 500 m cells drives a 250 m child of
// its closed half through a nested water-level boundary at mid-channel.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "readers/readers.h"
#include "support/case_files.h"
#include "xmdf/xmdf_interface.h"

namespace vrx::test {
namespace {

constexpr int kPnx = 80, kPny = 4, kCnx = 80, kCny = 8;
constexpr double kPdx = 500.0, kCdx = 250.0, kDepth = 10.0, kChildX0 = 20000.0;

// The columns and records of a boundary output series file.
struct TsdSeries {
  std::string nm;
  int nc = 0, nr = 0;
  Array1<float> t;
  Array2<float> v;
};
TsdSeries read_tsd(const std::string& path) {
  std::string kw;
  double ref = 0.0;
  TsdSeries s;
  SERIES_TSD_READ(path, kw, s.nm, s.nc, s.nr, ref, s.t, s.v);
  return s;
}

// An XMDF Cartesian grid of nx x ny square cells of size dx, `depth` deep.
void write_xmdf_grid(const std::string& path, int nx, int ny, double dx, double depth) {
  std::vector<float> ci, cj, depths(static_cast<std::size_t>(nx * ny), static_cast<float>(depth));
  for (int i = 1; i <= nx; ++i) ci.push_back(static_cast<float>(i * dx));
  for (int j = 1; j <= ny; ++j) cj.push_back(static_cast<float>(j * dx));
  std::vector<int> types(static_cast<std::size_t>(nx * ny), 1);
  int ierr = 0;
  hid_t f = -1, gg = -1, props = -1, dset = -1;
  XMDF_LIB_INIT(ierr);
  ASSERT_GE(XMDF_FILE_CREATE(path, f, true, ierr), 0);
  ASSERT_GE(XMDF_GRID_GROUP_CREATE(f, "Grid", gg, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsI", nx, ci, -1, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_FLOAT(gg, "CoordsJ", ny, cj, -1, ierr), 0);
  ASSERT_GE(XMDF_PROPS_GROUP_CREATE(gg, props, ierr), 0);
  ASSERT_GE(XMDF_PROP_WRITE_INT(props, "CellTypes", nx * ny, types, -1, ierr), 0);
  ASSERT_GE(XMDF_SCALAR_DSET_CREATE(gg, "Datasets/Depth", "m", "Hours", -1, dset, ierr), 0);
  ASSERT_GE(XMDF_SCALAR_STEP_WRITE(dset, 0.0, nx * ny, depths, ierr), 0);
  XMDF_GROUP_CLOSE(dset, ierr);
  XMDF_GROUP_CLOSE(props, ierr);
  XMDF_GROUP_CLOSE(gg, ierr);
  XMDF_FILE_CLOSE(f, ierr);
}

Solution read_wse(const std::string& file) { return read_solution(file, "Simulation/Water_Elevation"); }

std::string solution_file(const std::string& dir, const std::string& base, const char* kind = "wse") {
  const std::string f = dir + "/" + base + "_" + kind + ".h5";
  return H5Fis_hdf5(f.c_str()) > 0 ? f : dir + "/" + base + "_sol.h5";
}

// The parent's level (or component comp of a vector) at (x, y) and output
// step n, bilinear between the centres of its cells (within the rows of
// centres).
double parent_level(const Solution& p, std::size_t n, double x, double y, int comp = 0) {
  const double fi = (x - 0.5 * kPdx) / kPdx, fj = (y - 0.5 * kPdx) / kPdx;
  const int i0 = static_cast<int>(std::floor(fi)), j0 = static_cast<int>(std::floor(fj));
  if (i0 < 0 || i0 > kPnx - 2 || j0 < 0 || j0 > kPny - 2) return std::nan("");
  const double a = fi - i0, b = fj - j0;
  auto v = [&](int i, int j) { return static_cast<double>(p.at(n, j * kPnx + i + 1, comp)); };
  return (1 - a) * (1 - b) * v(i0, j0) + a * (1 - b) * v(i0 + 1, j0) + a * b * v(i0 + 1, j0 + 1) +
         (1 - a) * b * v(i0, j0 + 1);
}

class NestRunProgram : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    pdir = make_temp_dir("nest_parent");
    write_xmdf_grid(pdir + "/parent_grid.h5", kPnx, kPny, kPdx, kDepth);
    write_file(pdir + "/parent.bid", bid_text({column_ids(kPnx, kPny, 0)}));
    write_file(pdir + "/parent.vxcards",
               "GRID_FILE parent_grid.h5\nBATHYMETRY_DATASET parent_grid.h5 Grid/Datasets/Depth\n"
               "GRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n"
               "HYDRO_TIMESTEP 600 sec\nDURATION_RUN 26 hrs\nDURATION_RAMP 6 hrs\n"
               "STARTING_DATE_TIME 2015-01-01 00:00:00\nMANNINGS_N_CONSTANT 0.005\n"
               "USE_WALL_FRICTION_TERMS OFF\nNUM_THREADS 1\n"
               "TIME_LIST_1 1 0 1560 10 min\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
               "BOUNDARY_BEGIN\n  CELLSTRING parent.bid 1\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
               "  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.5 0.0\n  TIDAL_CONSTITUENTS_END\n"
               "BOUNDARY_END\nEND_PARAMETERS\n");
    parent_run = run_case(pdir, "parent");
    parent = read_wse(solution_file(pdir, "parent"));
  }
  // A child of the parent's closed half, nested at its west end.
  static RunResult child(const std::string& dir, const std::string& start, double hours, bool parent_first,
                         bool velocities = false) {
    write_file(dir + "/child.cart", cart_text(kCnx, kCny, kCdx, kDepth, 0.0, kChildX0));
    write_file(dir + "/child.bid", bid_text({column_ids(kCnx, kCny, 0)}));
    const std::string parent_block =
        "BOUNDARY_BEGIN\n  CELLSTRING child.bid 1\n  WSE_BEGIN\n    WSE_NEST\n    WSE_OUTPUT ON\n  WSE_END\n" +
        std::string(velocities ? "  VEL_BEGIN\n    VEL_NEST\n    VEL_OUTPUT ON\n  VEL_END\n" : "") +
        "  PARENT_BEGIN\n    CONTROL_FILE " + pdir + "/parent.vxcards\n  PARENT_END\nBOUNDARY_END\n";
    const std::string start_card = "STARTING_DATE_TIME " + start + "\n";
    std::ostringstream c;
    c << "GRID_FILE child.cart\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN " << hours << " hrs\nDURATION_RAMP 3 hrs\n"
      << (parent_first ? parent_block + start_card : start_card + parent_block)
      << "MANNINGS_N_CONSTANT 0.005\nUSE_WALL_FRICTION_TERMS OFF\nNUM_THREADS 1\n"
      << "TIME_LIST_1 1 0 " << hours * 60 << " 10 min\nWSE_OUT_TIMES_LIST 1\nEND_PARAMETERS\n";
    write_file(dir + "/child.vxcards", c.str());
    return run_case(dir, "child");
  }

  static std::string pdir;
  static RunResult parent_run;
  static Solution parent;
};
std::string NestRunProgram::pdir;
RunResult NestRunProgram::parent_run;
Solution NestRunProgram::parent;

// The child's diagnostic series holds one record per parent output, each
// the parent's level interpolated to the boundary cells; inside, the child
// follows the parent within 2 cm after its ramp.
TEST_F(NestRunProgram, ChildFollowsItsParent) {
  ASSERT_EQ(parent_run.exit_code, 0) << parent_run.out;
  ASSERT_GE(parent.times.size(), 157u);
  const std::string dir = make_temp_dir("nest_child");
  const auto r = child(dir, "2015-01-01 00:00:00", 24.0, true);
  ASSERT_EQ(r.exit_code, 0) << r.out;

  [[maybe_unused]] const auto [nm, nc, nr, t, v] = read_tsd(dir + "/Nest_bnd_wse1.tsd");
  EXPECT_EQ(nm, "Boundary WSE");
  ASSERT_EQ(nc, kCny);
  ASSERT_GE(nr, 24 * 6 + 1);
  int compared = 0;
  for (int i = 1; i <= nr; ++i) {
    // Record i is the parent's output i (every 10 min from the start).
    ASSERT_NEAR(t(i), 600.0f * (i - 1), 1e-2) << "record " << i;
    const auto n = static_cast<std::size_t>(i - 1);
    ASSERT_NEAR(parent.times[n] * 3600.0, t(i), 1e-2);
    for (int m = 1; m <= kCny; ++m) {
      const double y = (m - 0.5) * kCdx;
      if (y < 0.5 * kPdx || y > (kPny - 0.5) * kPdx) continue;  // beyond the rows of parent centres
      EXPECT_NEAR(v(i, m), parent_level(parent, n, kChildX0 + 0.5 * kCdx, y), 1e-4) << "record " << i << " cell " << m;
      ++compared;
    }
  }
  EXPECT_GE(compared, 6 * (24 * 6 + 1));

  // Inside the child, after its ramp, its levels stay with the parent's.
  const Solution c = read_wse(solution_file(dir, "child"));
  ASSERT_GE(c.times.size(), 145u);
  double worst = 0.0;
  for (std::size_t n = 0; n < c.times.size(); ++n) {
    if (c.times[n] < 6.0 - 1e-6) continue;
    for (int ix : {10, 40, 70}) {
      const int cell = 4 * kCnx + ix + 1;
      const double x = kChildX0 + (ix + 0.5) * kCdx, y = 4.5 * kCdx;
      worst = std::max(worst, std::fabs(c.at(n, cell) - parent_level(parent, n, x, y)));
    }
  }
  EXPECT_LT(worst, 0.02);
}

// A child started 12 h after its parent takes the parent's 12 h level
// first, whether its PARENT block comes before or after its start card.
TEST_F(NestRunProgram, ParentStartedEarlier) {
  ASSERT_EQ(parent_run.exit_code, 0) << parent_run.out;
  std::string series[2];
  for (int order = 0; order < 2; ++order) {
    const std::string dir = make_temp_dir("nest_late");
    const auto r = child(dir, "2015-01-01 12:00:00", 2.0, order == 0);
      ASSERT_EQ(r.exit_code, 0) << r.out;
    series[order] = read_file(dir + "/Nest_bnd_wse1.tsd");
    [[maybe_unused]] const auto [nm, nc, nr, t, v] = read_tsd(dir + "/Nest_bnd_wse1.tsd");
    ASSERT_GE(nr, 13);
    EXPECT_EQ(t(1), 0.0f);
    const std::size_t n12 = 72;  // the parent's output at 12 h
    ASSERT_NEAR(parent.times[n12], 12.0, 1e-6);
    EXPECT_NEAR(v(1, 4), parent_level(parent, n12, kChildX0 + 0.5 * kCdx, 3.5 * kCdx), 1e-4);
  }
  EXPECT_EQ(series[0], series[1]);
}

// Water levels and velocities from the parent: the velocity series holds
// u and v of every boundary cell per parent output, the parent's velocity
// interpolated to the cells; the child's levels follow the parent's.
TEST_F(NestRunProgram, ChildTakesLevelsAndVelocities) {
  ASSERT_EQ(parent_run.exit_code, 0) << parent_run.out;
  const std::string dir = make_temp_dir("nest_vel");
  const auto r = child(dir, "2015-01-01 00:00:00", 12.0, false, true);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  [[maybe_unused]] const auto [nm, nc, nr, t, v] = read_tsd(dir + "/Nest_bnd_vel1.tsd");
  EXPECT_EQ(nm, "Boundary Vel");
  ASSERT_EQ(nc, 2 * kCny);
  ASSERT_GE(nr, 12 * 6 + 1);
  // u and v of cell m in columns 2m - 1 and 2m: the parent's components
  // interpolated bilinearly; the along-channel current swings with the tide.
  const Solution pvel = read_solution(solution_file(pdir, "parent", "vel"), "Simulation/Current_Velocity");
  ASSERT_GE(pvel.times.size(), static_cast<std::size_t>(nr));
  float umax = 0.0f;
  for (int i = 1; i <= nr; ++i) {
    EXPECT_NEAR(t(i), 600.0f * (i - 1), 1e-2);
    const auto n = static_cast<std::size_t>(i - 1);
    for (int m = 2; m <= kCny - 1; ++m) {
      const double x = kChildX0 + 0.5 * kCdx, y = (m - 0.5) * kCdx;
      EXPECT_NEAR(v(i, 2 * m - 1), parent_level(pvel, n, x, y, 0), 1e-4) << "record " << i << " cell " << m;
      EXPECT_NEAR(v(i, 2 * m), parent_level(pvel, n, x, y, 1), 1e-4) << "record " << i << " cell " << m;
    }
    umax = std::max(umax, std::fabs(v(i, 7)));
  }
  EXPECT_GT(umax, 0.05f);
  const Solution c = read_wse(solution_file(dir, "child"));
  double worst = 0.0;
  for (std::size_t n = 0; n < c.times.size(); ++n) {
    if (c.times[n] < 6.0 - 1e-6) continue;
    const int cell = 4 * kCnx + 41;
    worst = std::max(worst, std::fabs(c.at(n, cell) - parent_level(parent, n, kChildX0 + 40.5 * kCdx, 4.5 * kCdx)));
  }
  EXPECT_LT(worst, 0.02);
}

// A fort.14 mesh parent with fort.63 levels a(t) + b x (times in seconds):
// the boundary cells the mesh covers get exactly that level, one beyond it
// gets no parent data in the series, and the run goes on with its level
// filled from its neighbours along the string. The parent block names no
// control file: its files lie in the child's control file's folder, run
// from there or from the folder above it, where a fort.63 of other levels
// (1 m higher) stands.
TEST(NestRunMesh, MeshParentLevels) {
  const std::string top = make_temp_dir("nest_mesh");
  const std::string dir = top + "/case";
  std::filesystem::create_directories(dir);
  const double x0 = 500000.0, y0 = 4500000.0;
  std::ostringstream f14;
  f14 << std::fixed << "mesh\n2 4\n1 " << x0 << " " << y0 << " 10\n2 " << x0 + 1000 << " " << y0 << " 10\n3 "
      << x0 + 1000 << " " << y0 + 300 << " 10\n4 " << x0 << " " << y0 + 300 << " 10\n1 3 1 2 3\n2 3 1 3 4\n";
  write_file(dir + "/fort.14", f14.str());
  write_file(dir + "/fort.15", "");
  auto level = [](double t_hours, double dx) { return 0.1 + 0.05 * t_hours + 1.0e-4 * dx; };
  const double node_dx[4] = {0, 1000, 1000, 0};
  // The case's levels, and a fort.63 of levels `offset` higher.
  const auto levels_text = [&](double offset) {
    std::ostringstream f;
    f << std::fixed << std::setprecision(7) << "levels\n4 4 3600.0 3600 1\n";
    for (int k = 0; k < 4; ++k) {
      f << k * 3600.0 << " " << k * 3600 << "\n";
      for (int i = 0; i < 4; ++i) f << i + 1 << " " << level(k, node_dx[i]) + offset << "\n";
    }
    return f.str();
  };
  write_file(dir + "/fort.63", levels_text(0.0));
  write_file(top + "/fort.63", levels_text(1.0));
  write_file(dir + "/child.cart", cart_text(20, 4, 100.0, 5.0, 0.0, x0, y0));
  write_file(dir + "/child.bid", bid_text({column_ids(20, 4, 0)}));
  const std::string utm = "HORIZONTAL_PROJECTION_BEGIN\n  DATUM NAD83\n  SYSTEM UTM\n  ZONE 18\n  UNITS METERS\n"
                          "HORIZONTAL_PROJECTION_END\n";
  write_file(dir + "/child.vxcards",
             "GRID_FILE child.cart\n" + utm +
                 "HYDRO_TIMESTEP 300 sec\nDURATION_RUN 1.5 hrs\nDURATION_RAMP 0.5 hrs\n"
                 "STARTING_DATE_TIME 2015-01-01 00:00:00\nMANNINGS_N_CONSTANT 0.02\nNUM_THREADS 1\n"
                 "TIME_LIST_1 1 0 90 30 min\nWSE_OUT_TIMES_LIST 1\n"
                 "BOUNDARY_BEGIN\n  CELLSTRING child.bid 1\n  WSE_BEGIN\n    WSE_NEST\n    WSE_OUTPUT ON\n  WSE_END\n"
                 "  PARENT_BEGIN\n    GRID_FILE fort.14\n    WSE_SOLUTION fort.63\n"
                 "    STARTING_DATE_TIME 2015-01-01 00:00:00\n" + utm + "  PARENT_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  for (const bool from_above : {false, true}) {
    SCOPED_TRACE(from_above ? "run from the folder above" : "run from the case's folder");
    std::filesystem::remove(dir + "/Nest_bnd_wse1.tsd");
    const auto r = from_above ? run_case(top, "case/child") : run_case(dir, "child");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    [[maybe_unused]] const auto [nm, nc, nr, t, v] = read_tsd(dir + "/Nest_bnd_wse1.tsd");
    // Order 2 (the default): three levels at the start, the fourth after 1 h.
    ASSERT_EQ(nc, 4);
    ASSERT_EQ(nr, 4);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(t(i), 3600.0f * (i - 1));
      for (int m = 1; m <= 3; ++m) EXPECT_NEAR(v(i, m), level(i - 1, 50.0), 1e-5) << "record " << i << " cell " << m;
      EXPECT_EQ(v(i, 4), -999.0f);
    }
    const Solution c = read_wse(solution_file(dir, "child"));
    ASSERT_EQ(c.times.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) EXPECT_LT(std::fabs(c.at(n, 3 * 20 + 1)), 1.0) << "step " << n;
  }
}

}  // namespace
}  // namespace vrx::test
