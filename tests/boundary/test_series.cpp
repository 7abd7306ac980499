// Forcing series of the boundary records: per-cell water levels and
// velocities, and the moving window of a parent simulation's solution.
#include <cmath>

#include "base/time.h"
#include "boundary/boundary_test_util.h"

namespace vrx::test {
namespace {

// Fixture for the readers of forcing series. The readers take active cell ids, while the dataset
// names in the files carry full ids, so the tests that read per-cell series need the grid's
// numbering loaded first.
class Series : public BoundaryTest {
 public:
  // Active ids of full cells 17 and 18 of the 6 x 5 grid.
  Array1<int> cells_17_18() {
    // The grid has to be read before CELL_FULL2ACT is used, because that table comes from it.
    read_grid_6x5();
    Array1<int> c(2);
    c(1) = grid.CELL_FULL2ACT(17);
    c(2) = grid.CELL_FULL2ACT(18);
    return c;
  }
};

TEST_F(Series, PerCellWaterLevelsAndVelocitiesFromXmdf) {
  const Array1<int> cells = cells_17_18();
  // One file holds a good group, "Boundary", and a faulty one, "Short", so that the successes and
  // the refusals below differ only in the path or the cells asked for.
  const std::string f = dir + "/percell.h5";
  {
    hid_t h = h5_create_xmdf(f);
    hid_t g = h5_group(h, "Boundary");
    h5_floats(g, "Times", {0.0f, 1.0f, 2.0f});
    hid_t w = h5_group(g, "WSE");
    h5_floats(w, "WaterLevel_17", {0.1f, 0.2f, 0.3f});
    h5_floats(w, "WaterLevel_18", {1.1f, 1.2f, 1.3f});
    H5Gclose(w);
    // Each side of a cell has its own group. The u velocity is the mean of Left and Right, and v
    // is the mean of Top and Bottom: for cell 17, (1 + 3) / 2 = 2 and (-1 + 0) / 2 = -0.5.
    for (const auto& [side, value] : std::vector<std::pair<std::string, float>>{
             {"Left", 1.0f}, {"Right", 3.0f}, {"Top", -1.0f}, {"Bottom", 0.0f}}) {
      hid_t s = h5_group(g, side);
      h5_floats(s, "Velocity_17", {value, value, value});
      // Only the second time of cell 18 is doubled, so u(2, 2) = (2 + 6) / 2 = 4 fails if times
      // and cells are swapped.
      h5_floats(s, "Velocity_18", {value, 2 * value, value});
      H5Gclose(s);
    }
    // Two times but a single water level for cell 17, which the length check must refuse.
    hid_t sg = h5_group(h, "Short");
    h5_floats(sg, "Times", {0.0f, 1.0f});
    hid_t bad = h5_group(sg, "WSE");
    h5_floats(bad, "WaterLevel_17", {0.1f});
    H5Gclose(bad);
    H5Gclose(sg);
    H5Gclose(g);
    // The file is closed before a reader opens it, after the handles of its groups have been
    // released.
    H5Fclose(h);
  }
  int n = 0;
  Array1<float> times;
  Array2<float> wse, u, v;
  // Results are indexed (time, cell), both from 1. wse(2, 1) is the second time of cell 17 and
  // wse(3, 2) the third time of cell 18.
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
  // The velocity message names the side as well as the dataset, and Left is the first side
  // reported as missing.
  EXPECT_FATAL(BOUND_MULTIWSEVEL_READ(f, "Boundary", 3, c3, 0.0, n, times, u, v),
               "Dataset not found:\nLeft/Velocity_19");
  EXPECT_FATAL(BOUND_MULTIWSE_READ(f, "Short", 1, cells, 0.0, n, times, wse),
               "Series length differs from its Times: WSE/WaterLevel_17");
  EXPECT_FATAL(BOUND_MULTIWSE_READ(f, "Nowhere", 1, cells, 0.0, n, times, wse),
               "Could not open boundary series:\n.*percell.h5\n  Path: Nowhere");
  // The test writes no levels.dat: the refusal is about the type of file that the name gives.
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
  // Values are laid out time by time, with the points of one time side by side. Point i, counted
  // from 0, adds 0.01 * i to the level, so the third point at 2 h holds 2.02 and a mix-up of
  // points shows.
  std::vector<float> vals;
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < np; ++i) vals.push_back(static_cast<float>(k) + 0.01f * i);
  h5_floats_2d(g, "Values", 6, np, vals);
  H5Gclose(g);
  hid_t gv = h5_group(h, "Datasets/Current Velocity");
  h5_attr_string(gv, "Grouptype", "DATASET VECTOR");
  h5_doubles(gv, "Times", t);
  // The two components of a point lie next to each other, which makes the last dimension of the
  // dataset 2.
  std::vector<float> uv;
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < np; ++i) {
      uv.push_back(static_cast<float>(k));
      uv.push_back(-static_cast<float>(k));
    }
  hsize_t d[3] = {6, static_cast<hsize_t>(np), 2};
  // The dataset has three dimensions (time, point, component), so it is made with direct HDF5
  // calls instead of the two-dimensional helper.
  hid_t s = H5Screate_simple(3, d, nullptr);
  hid_t ds = H5Dcreate2(gv, "Values", H5T_IEEE_F32LE, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Dwrite(ds, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, uv.data());
  H5Dclose(ds);
  H5Sclose(s);
  H5Gclose(gv);
  H5Fclose(h);
  return f;
}

// With nti = 1 the window holds two levels around the model time. The same record p serves all the
// steps, so irecwse, the number of levels read so far, grows as the window moves and the times
// must not go backwards.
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
  // At 0.5 h the window 0..1 h still holds and nothing is read. At exactly 1.0 h it moves on to
  // 1..2 h, since its upper level must lie later than the model time.
  for (const Step& s : {Step{0.0f, 0, 1, 2}, Step{0.5f, 0, 1, 2}, Step{1.0f, 1, 2, 3}, Step{2.7f, 2, 3, 4}}) {
    BOUND_WSE_FILE_READ(p, s.t);
    EXPECT_FLOAT_EQ(p.times(1), s.t1) << "time " << s.t;
    EXPECT_FLOAT_EQ(p.times(2), s.t2) << "time " << s.t;
    EXPECT_EQ(p.irecwse, s.levels) << "time " << s.t;
    // wsevals is indexed (point, level). Point 3 carries the offset 0.02, and level 1 is the
    // earlier end of the window.
    EXPECT_FLOAT_EQ(p.wsevals(3, 1), s.t1 + 0.02f);
    EXPECT_FLOAT_EQ(p.wsevals(1, 2), s.t2);
  }
  // At 5 h the window would need a level later than 5 h, but the file ends there, so the reader
  // stops the run.
  EXPECT_FATAL(BOUND_WSE_FILE_READ(p, 5.0f), "Dataset not found:\nWater Elevation");
}

// With nti = 3 the window holds four levels and the model time belongs between the second and
// third. Water levels and velocities keep separate orders, times and record counters in the same
// parent record.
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
  // Levels lie at 10, 11, ..., 15 h of the run. The first four, 10..13 h, have their third level
  // at 12 h, before 12.5 h, so a fifth is read and the window becomes 11..14 h.
  BOUND_WSE_FILE_READ(p, 12.5f);
  EXPECT_EQ(p.irecwse, 5);  // levels 11..14 h: 12.5 lies before the third
  EXPECT_FLOAT_EQ(p.times(1), 11.0f);
  EXPECT_FLOAT_EQ(p.times(4), 14.0f);
  // The third level is now exactly 13 h, which is no longer later than the model time, so the
  // sixth and last level is read and the window becomes 12..15 h.
  BOUND_WSE_FILE_READ(p, 13.0f);
  EXPECT_EQ(p.irecwse, 6);
  EXPECT_FLOAT_EQ(p.times(1), 12.0f);
  EXPECT_FLOAT_EQ(p.wsevals(1, 4), 5.0f);
  // The velocity window has two levels and starts from no records. It passes 10 and 11 h and stops
  // at 12..13 h, where the second level holds u = 3 and v = -3.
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

// Unlike the window readers, these readers hand failures back in `status`: 0 for success and a
// negative value otherwise, with -999 for a step past the last one. The caller has to test it
// before using the values.
TEST_F(Series, NestReadersReportStepsBeyondTheSolution) {
  const std::string f = parent_xmdf(dir, 2);
  float t = 0.0f;
  int status = 0;
  std::vector<float> a(2), b(2);
  // Steps count from 1, so step 6 is the level at 5 h, and the second point holds 5 + 0.01.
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

namespace vrx::test {
namespace {

// One reader takes three file types by the name's ending. The path matters for the XMDF file; the
// XYS and TSD files are read with an empty one.
TEST_F(Series, SingleSeriesFromXmdfXysAndTsd) {
  const std::string h5 = dir + "/flux.h5";
  {
    hid_t h = h5_create_xmdf(h5);
    hid_t g = h5_group(h, "Boundary/Flux");
    h5_floats(g, "Times", {0.0f, 1.0f, 2.0f});
    h5_floats(g, "Flow", {10.0f, 20.0f, 15.0f});
    // Two levels against three times: the same group reads well as a flow and is refused as a
    // water level.
    h5_floats(g, "WaterLevel", {0.1f, 0.2f});
    H5Gclose(g);
    H5Fclose(h);
  }
  int n = 0;
  Array1<float> t, v;
  BOUND_FLUX_SERIES_READ(h5, "Boundary/Flux", 0.0, n, t, v);
  ASSERT_EQ(n, 3);
  EXPECT_FLOAT_EQ(t(2), 1.0f);
  EXPECT_FLOAT_EQ(v(3), 15.0f);
  EXPECT_FATAL(BOUND_WSE_SERIES_READ(h5, "Boundary/Flux", 0.0, n, t, v),
               "Series length differs from its Times: WaterLevel");
  // The pairs run across line ends on purpose: (0, 0.5), (1, 0.75), (2, 1.0). The count in the
  // heading, not the lines, sets how many are read.
  BOUND_WSE_SERIES_READ(put("wse.xys", "XYS 1 3\n0 0.5 1 0.75\n2 1.0\n"), "", 0.0, n, t, v);
  ASSERT_EQ(n, 3);
  EXPECT_FLOAT_EQ(t(3), 2.0f);
  EXPECT_FLOAT_EQ(v(2), 0.75f);
  // A TSD series dated one day after the run's start: 3600 s is hour 25.
  double start = 0.0;
  time_cal2dayfrac(2010, 1, 15, 0, 0, 0, start);
  // The heading counts three columns, the time among them, and two rows. Hours are taken from the
  // run's start: 24 h between the dates plus 3600 s gives 25.
  BOUND_FLUX_SERIES_READ(put("q.tsd", "TIME_SERIES q 3 2 '01/16/2010 00:00:00'\n3600 5.0 9.0\n7200 6.0 9.0\n"),
                         "", start, n, t, v);
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(t(1), 25.0f);
  EXPECT_FLOAT_EQ(t(2), 26.0f);
  EXPECT_FLOAT_EQ(v(2), 6.0f);  // the first value column
  // A flux string of an older QDRIVER card names a ".bid" file: no series.
  EXPECT_FATAL(BOUND_FLUX_SERIES_READ(put("s.bid", "1\n1\n1\n"), "1", 0.0, n, t, v),
               "Unsupported series file type: .*s.bid");
}

// A flux no river carries, or one that is not a number, stops the set-up
// naming the file, the path and the point.
TEST_F(Series, AbsurdOrNonFiniteFluxIsRefused) {
  const std::string h5 = dir + "/bad_flux.h5";
  {
    hid_t h = h5_create_xmdf(h5);
    for (const auto& [path, flow] : {std::pair{"Huge", std::vector<float>{10.0f, 1.0e30f}},
                                     std::pair{"NaN", std::vector<float>{std::nanf(""), 10.0f}}}) {
      hid_t g = h5_group(h, path);
      h5_floats(g, "Times", {0.0f, 1.0f});
      h5_floats(g, "Flow", flow);
      H5Gclose(g);
    }
    H5Fclose(h);
  }
  // The messages are matched as regular expressions, so the plus signs of the exponents are
  // escaped. The -2e9 case shows that the limit is on the size of a flow, whatever its sign, and
  // that a file read without a path gets no Path line.
  const struct {
    std::string file, path, message;
  } cases[] = {
      {h5, "Huge", "Flux curve value beyond 1e\\+08 or not a number: .*bad_flux.h5\n  Path: Huge\n"
                   "  Point 2 at 1.0: 1e\\+30"},
      {h5, "NaN", "Flux curve value beyond .* or not a number: .*bad_flux.h5\n  Path: NaN\n  Point 1 at 0.0"},
      {put("q.xys", "XYS 1 2\n0 5.0\n1 -2e9\n"), "", "not a number: .*q.xys\n  Point 2 at 1.0: -2e\\+09"},
  };
  for (const auto& c : cases) {
    int n = 0;
    Array1<float> t, v;
    EXPECT_FATAL(BOUND_FLUX_SERIES_READ(c.file, c.path, 0.0, n, t, v), c.message) << c.path;
  }
}

// A TSD file does not name cells: its columns follow the order of the boundary cells, so the
// number of columns is the only check that file and boundary belong together.
TEST_F(Series, PerCellSeriesFromTsd) {
  const Array1<int> cells = cells_17_18();
  double start = 0.0;
  time_cal2dayfrac(2010, 1, 16, 0, 0, 0, start);
  int n = 0;
  Array1<float> t;
  Array2<float> w, u, v;
  // The series starts at the run's start, so 1800 s is 0.5 h. Three columns are the time and one
  // level for each of the two cells; four columns are refused below.
  BOUND_MULTIWSE_READ(put("w.tsd", "TIME_SERIES w 3 2 '01/16/2010 00:00:00'\n0 1 2\n1800 3 4\n"), "", 2,
                      cells, start, n, t, w);
  EXPECT_FLOAT_EQ(t(2), 0.5f);
  EXPECT_FLOAT_EQ(w(2, 1), 3.0f);
  EXPECT_FLOAT_EQ(w(1, 2), 2.0f);
  EXPECT_FATAL(BOUND_MULTIWSE_READ(put("w3.tsd", "TIME_SERIES w 4 1 '01/16/2010 00:00:00'\n0 1 2 3\n"), "", 2,
                                   cells, start, n, t, w),
               "Problem reading multiple wse data\n  Number of time-series curves must be equal to the "
               "number of boundary cells");
  // Velocities need two columns per cell, u then v, cell after cell: 1 + 2 * 2 = 5 columns. With
  // four columns a cell would lack its v.
  BOUND_MULTIWSEVEL_READ(put("v.tsd", "TIME_SERIES v 5 1 '01/16/2010 00:00:00'\n0 1 2 3 4\n"), "", 2, cells,
                         start, n, t, u, v);
  EXPECT_FLOAT_EQ(u(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(v(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(u(1, 2), 3.0f);
  EXPECT_FLOAT_EQ(v(1, 2), 4.0f);
  EXPECT_FATAL(BOUND_MULTIWSEVEL_READ(put("v3.tsd", "TIME_SERIES v 4 1 '01/16/2010 00:00:00'\n0 1 2 3\n"), "",
                                      2, cells, start, n, t, u, v),
               "Problem reading multiple velocity data");
}

// A fort.63 solution of `np` nodes at 0, 1, ..., 5 h (in seconds), water
// level k + offset at level k; one level written several pairs to a line.
std::string fort63(BoundaryTest& t, const std::string& name, int np, float offset) {
  // The second heading line starts with the number of levels and the number of nodes.
  std::string s = "parent run\n" + std::to_string(6) + " " + std::to_string(np) + " 3600.0 3600 1\n";
  for (int k = 0; k < 6; ++k) {
    s += std::to_string(k * 3600) + ".0 " + std::to_string(k * 3600) + "\n";
    for (int i = 1; i <= np; ++i) {
      s += std::to_string(i) + " " + std::to_string(k + offset);
      // Level 2 has its nodes on one line and the others one node per line, so a reader that
      // counts lines instead of values loses its place there.
      s += (k == 2 && i < np) ? "  " : "\n";
    }
  }
  return t.put(name, s);
}

TEST_F(Series, ParentWindowFromFort63AndOneStreamPerParent) {
  BC_PARENT_TYPE a, b;
  for (BC_PARENT_TYPE* p : {&a, &b}) {
    p->npcells = 3;
    p->nti = 1;
    // The file's times are in seconds and timefac turns them into hours.
    p->timefac = 1.0f / 3600.0f;
    p->starthrs = 0.0f;
  }
  a.wsefile = fort63(*this, "fort.63", 3, 0.0f);
  b.wsefile = fort63(*this, "other.63", 3, 100.0f);
  struct Step {
    float t, t1, t2;
    int levels;
  };
  for (const Step& s : {Step{0.0f, 0, 1, 2}, Step{0.5f, 0, 1, 2}, Step{1.0f, 1, 2, 3}, Step{2.7f, 2, 3, 4}}) {
    // The two parents are read in turn at each step, so a stream or position shared between them
    // would mix their levels. The offset of 100 in the second file makes that visible.
    BOUND_WSE_FILE_READ(a, s.t);
    BOUND_WSE_FILE_READ(b, s.t);
    for (const BC_PARENT_TYPE* p : {&a, &b}) {
      EXPECT_FLOAT_EQ(p->times(1), s.t1) << "time " << s.t;
      EXPECT_FLOAT_EQ(p->times(2), s.t2) << "time " << s.t;
      EXPECT_EQ(p->irecwse, s.levels);
    }
    // Each parent follows its own file.
    EXPECT_FLOAT_EQ(a.wsevals(3, 2), s.t2);
    EXPECT_FLOAT_EQ(b.wsevals(3, 2), s.t2 + 100.0f);
  }
  EXPECT_FATAL(BOUND_WSE_FILE_READ(a, 5.0f), "Could not read time stamp information in");
  // Velocities of a fort.64 file: one line per node.
  std::string s = "parent run\n3 2 3600.0 3600 2\n";
  for (int k = 0; k < 3; ++k) {
    s += std::to_string(k * 3600) + ".0 " + std::to_string(k * 3600) + "\n";
    for (int i = 1; i <= 2; ++i) s += std::to_string(i) + " " + std::to_string(k) + " " + std::to_string(-k) + "\n";
  }
  BC_PARENT_TYPE c;
  c.npcells = 2;
  c.ntivel = 1;
  c.timefac = 1.0f / 3600.0f;
  c.starthrs = 0.0f;
  c.velfile = put("fort.64", s);
  // The first call already asks for 1.5 h, so three levels are read at once and the window is 1..2
  // h.
  BOUND_VEL_FILE_READ(c, 1.5f);
  EXPECT_EQ(c.irecvel, 3);
  EXPECT_FLOAT_EQ(c.veltimes(1), 1.0f);
  EXPECT_FLOAT_EQ(c.uvals(2, 2), 2.0f);
  EXPECT_FLOAT_EQ(c.vvals(1, 1), -1.0f);
  // The content is the same and only the name differs, so the name decides the format. The record
  // count goes back to 0 so that the new file is opened from its beginning.
  c.velfile = put("fort.63v", s);
  c.irecvel = 0;
  EXPECT_FATAL(BOUND_VEL_FILE_READ(c, 0.0f), "Format not understood for file:");
}

}  // namespace
}  // namespace vrx::test
