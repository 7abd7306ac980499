// Forcing series of the boundary records: per-cell water levels and
// velocities, and the moving window of a parent simulation's solution.
#include <cmath>

#include "boundary/boundary_test_util.h"

namespace vrx::test {
namespace {

class Series : public BoundaryTest {
 public:
  // Active ids of full cells 17 and 18 of the 6 x 5 grid.
  Array1<int> cells_17_18() {
    read_grid_6x5();
    Array1<int> c(2);
    c(1) = grid.CELL_FULL2ACT(17);
    c(2) = grid.CELL_FULL2ACT(18);
    return c;
  }
};

TEST_F(Series, PerCellWaterLevelsAndVelocitiesFromXmdf) {
  const Array1<int> cells = cells_17_18();
  const std::string f = dir + "/percell.h5";
  {
    hid_t h = h5_create_xmdf(f);
    hid_t g = h5_group(h, "Boundary");
    h5_floats(g, "Times", {0.0f, 1.0f, 2.0f});
    hid_t w = h5_group(g, "WSE");
    h5_floats(w, "WaterLevel_17", {0.1f, 0.2f, 0.3f});
    h5_floats(w, "WaterLevel_18", {1.1f, 1.2f, 1.3f});
    H5Gclose(w);
    for (const auto& [side, value] : std::vector<std::pair<std::string, float>>{
             {"Left", 1.0f}, {"Right", 3.0f}, {"Top", -1.0f}, {"Bottom", 0.0f}}) {
      hid_t s = h5_group(g, side);
      h5_floats(s, "Velocity_17", {value, value, value});
      h5_floats(s, "Velocity_18", {value, 2 * value, value});
      H5Gclose(s);
    }
    hid_t sg = h5_group(h, "Short");
    h5_floats(sg, "Times", {0.0f, 1.0f});
    hid_t bad = h5_group(sg, "WSE");
    h5_floats(bad, "WaterLevel_17", {0.1f});
    H5Gclose(bad);
    H5Gclose(sg);
    H5Gclose(g);
    H5Fclose(h);
  }
  int n = 0;
  Array1<float> times;
  Array2<float> wse, u, v;
  BOUND_MULTIWSE_READ(f, "Boundary", 2, cells, 0.0, n, times, wse);
  ASSERT_EQ(n, 3);
  EXPECT_FLOAT_EQ(times(3), 2.0f);
  EXPECT_FLOAT_EQ(wse(2, 1), 0.2f);
  EXPECT_FLOAT_EQ(wse(3, 2), 1.3f);
  BOUND_MULTIWSEVEL_READ(f, "Boundary", 2, cells, 0.0, n, times, u, v);
  EXPECT_FLOAT_EQ(u(1, 1), 2.0f);  // mean of the left (1.0) and right (3.0) faces
  EXPECT_FLOAT_EQ(u(2, 2), 4.0f);
  EXPECT_FLOAT_EQ(v(1, 1), -0.5f);
  // Cell 19 has no dataset; a dataset shorter than its Times is refused.
  Array1<int> c3(3);
  c3(1) = cells(1);
  c3(2) = cells(2);
  c3(3) = grid.CELL_FULL2ACT(19);
  EXPECT_FATAL(BOUND_MULTIWSE_READ(f, "Boundary", 3, c3, 0.0, n, times, wse),
               "Dataset not found:\nWaterLevel_19");
  EXPECT_FATAL(BOUND_MULTIWSEVEL_READ(f, "Boundary", 3, c3, 0.0, n, times, u, v),
               "Dataset not found:\nLeft/Velocity_19");
  EXPECT_FATAL(BOUND_MULTIWSE_READ(f, "Short", 1, cells, 0.0, n, times, wse),
               "Series length differs from its Times: WSE/WaterLevel_17");
  EXPECT_FATAL(BOUND_MULTIWSE_READ(f, "Nowhere", 1, cells, 0.0, n, times, wse),
               "Could not open boundary series:\n.*percell.h5\n  Path: Nowhere");
  EXPECT_FATAL(BOUND_MULTIWSE_READ(dir + "/levels.dat", "", 1, cells, 0.0, n, times, wse),
               "Unsupported series file type: .*levels.dat");
}

// A parent solution with levels at 0, 1, ..., 5 h: water level k at level k
// and velocities (k, -k) at every point.
std::string parent_xmdf(const std::string& dir, int np) {
  const std::string f = dir + "/parent_sol.h5";
  hid_t h = h5_create_xmdf(f);
  std::vector<double> t = {0, 1, 2, 3, 4, 5};
  hid_t g = h5_group(h, "Datasets/Water Elevation");
  h5_attr_string(g, "Grouptype", "DATASET SCALAR");
  h5_doubles(g, "Times", t);
  std::vector<float> vals;
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < np; ++i) vals.push_back(static_cast<float>(k) + 0.01f * i);
  h5_floats_2d(g, "Values", 6, np, vals);
  H5Gclose(g);
  hid_t gv = h5_group(h, "Datasets/Current Velocity");
  h5_attr_string(gv, "Grouptype", "DATASET VECTOR");
  h5_doubles(gv, "Times", t);
  std::vector<float> uv;
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < np; ++i) {
      uv.push_back(static_cast<float>(k));
      uv.push_back(-static_cast<float>(k));
    }
  hsize_t d[3] = {6, static_cast<hsize_t>(np), 2};
  hid_t s = H5Screate_simple(3, d, nullptr);
  hid_t ds = H5Dcreate2(gv, "Values", H5T_IEEE_F32LE, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Dwrite(ds, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, uv.data());
  H5Dclose(ds);
  H5Sclose(s);
  H5Gclose(gv);
  H5Fclose(h);
  return f;
}

TEST_F(Series, ParentWindowFollowsTheModelTime) {
  BC_PARENT_TYPE p;
  p.npcells = 3;
  p.nti = 1;
  p.timefac = 1.0f;
  p.starthrs = 0.0f;
  p.wsefile = parent_xmdf(dir, 3);
  p.wsepath = "Datasets/Water Elevation";
  struct Step {
    float t, t1, t2;
    int levels;
  };
  for (const Step& s : {Step{0.0f, 0, 1, 2}, Step{0.5f, 0, 1, 2}, Step{1.0f, 1, 2, 3}, Step{2.7f, 2, 3, 4}}) {
    BOUND_WSE_FILE_READ(p, s.t);
    EXPECT_FLOAT_EQ(p.times(1), s.t1) << "time " << s.t;
    EXPECT_FLOAT_EQ(p.times(2), s.t2) << "time " << s.t;
    EXPECT_EQ(p.irecwse, s.levels) << "time " << s.t;
    EXPECT_FLOAT_EQ(p.wsevals(3, 1), s.t1 + 0.02f);
    EXPECT_FLOAT_EQ(p.wsevals(1, 2), s.t2);
  }
  EXPECT_FATAL(BOUND_WSE_FILE_READ(p, 5.0f), "Dataset not found:\nWater Elevation");
}

TEST_F(Series, ParentWindowOfOrderThreeAndVelocities) {
  BC_PARENT_TYPE p;
  p.npcells = 2;
  p.nti = 3;
  p.ntivel = 1;
  p.timefac = 1.0f;
  p.starthrs = 10.0f;  // the parent's time zero is 10 h into the run
  p.wsefile = p.velfile = parent_xmdf(dir, 2);
  p.wsepath = "Datasets/Water Elevation";
  p.velpath = "Datasets/Current Velocity";
  BOUND_WSE_FILE_READ(p, 12.5f);
  EXPECT_EQ(p.irecwse, 5);  // levels 11..14 h: 12.5 lies before the third
  EXPECT_FLOAT_EQ(p.times(1), 11.0f);
  EXPECT_FLOAT_EQ(p.times(4), 14.0f);
  BOUND_WSE_FILE_READ(p, 13.0f);
  EXPECT_EQ(p.irecwse, 6);
  EXPECT_FLOAT_EQ(p.times(1), 12.0f);
  EXPECT_FLOAT_EQ(p.wsevals(1, 4), 5.0f);
  BOUND_VEL_FILE_READ(p, 12.5f);
  EXPECT_EQ(p.irecvel, 4);  // a jump past several levels reads them all
  EXPECT_FLOAT_EQ(p.veltimes(1), 12.0f);
  EXPECT_FLOAT_EQ(p.uvals(2, 2), 3.0f);
  EXPECT_FLOAT_EQ(p.vvals(2, 2), -3.0f);
  EXPECT_FATAL(BOUND_VEL_FILE_READ(p, 20.0f), "Dataset not found:\nCurrent Velocity");
  BC_PARENT_TYPE q;
  q.wsefile = dir + "/parent.dat";
  EXPECT_FATAL(BOUND_WSE_FILE_READ(q, 0.0f), "Format not understood for file:\n.*parent.dat");
}

TEST_F(Series, NestReadersReportStepsBeyondTheSolution) {
  const std::string f = parent_xmdf(dir, 2);
  float t = 0.0f;
  int status = 0;
  std::vector<float> a(2), b(2);
  NEST_WSE_XMDF_READ(f, "Datasets/Water Elevation", 2, 6, t, a, status);
  EXPECT_EQ(status, 0);
  EXPECT_FLOAT_EQ(t, 5.0f);
  EXPECT_FLOAT_EQ(a[1], 5.01f);
  NEST_WSE_XMDF_READ(f, "Datasets/Water Elevation", 2, 7, t, a, status);
  EXPECT_EQ(status, -999);
  NEST_WSE_XMDF_READ(f, "Datasets/None", 2, 1, t, a, status);
  EXPECT_LT(status, 0);
  NEST_VEL_XMDF_READ(f, "Datasets/Current Velocity", 2, 3, t, a, b, status);
  EXPECT_EQ(status, 0);
  EXPECT_FLOAT_EQ(a[0], 2.0f);
  EXPECT_FLOAT_EQ(b[1], -2.0f);
  NEST_VEL_XMDF_READ(dir + "/none.h5", "x", 2, 1, t, a, b, status);
  EXPECT_LT(status, 0);
}

}  // namespace
}  // namespace vrx::test
