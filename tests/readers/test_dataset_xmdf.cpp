// XMDF dataset readers on a Cartesian grid with inactive cells and on a 2dm
// mesh, against files written through the raw HDF5 API, broken variants
// included.
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "readers/readers.h"
#include "readers/readers_test_util.h"

namespace vrx::test {
namespace {

constexpr float GHOST = -7.0f;  // what ghost entries hold before a read

// Value of location f at step s.
float val(int s, int f) { return 100.0f * static_cast<float>(s) + static_cast<float>(f); }

std::vector<std::vector<float>> steps(int nsteps, int n, int ncomp) {
  std::vector<std::vector<float>> v(static_cast<std::size_t>(nsteps));
  for (int s = 1; s <= nsteps; ++s)
    for (int f = 1; f <= n; ++f) {
      v[s - 1].push_back(val(s, f));
      if (ncomp == 2) v[s - 1].push_back(-val(s, f));
    }
  return v;
}

class DatasetXmdf : public GridReaderTest {
 public:
  void SetUp() override {
    GridReaderTest::SetUp();
    read_grid(reader_fixture("grid_4x3_two_inactive.cart"));
    file = dir + "/data.h5";
    H5Fixture h(file);
    const std::vector<double> t{0.0, 1.5, 3.0};
    H5Fixture::DatasetOptions o;
    h.dataset("Datasets/Depth", 1, t, steps(3, 12, 1), o);
    h.dataset("Datasets/Velocity", 2, t, steps(3, 12, 2), o);
    H5Fixture::DatasetOptions no_times = o;
    no_times.times = false;
    h.dataset("Broken/NoTimes", 1, t, steps(3, 12, 1), no_times);
    h.dataset("Broken/NoTimesVec", 2, t, steps(3, 12, 2), no_times);
    H5Fixture::DatasetOptions count = o;
    count.numtimes = 4;  // four steps stored, three times
    h.dataset("Broken/NumTimes", 1, t, steps(4, 12, 1), count);
    H5Fixture::DatasetOptions no_ref = o;
    no_ref.reftime = false;
    h.dataset("Broken/NoReftime", 1, t, steps(3, 12, 1), no_ref);
    h.dataset("Other/Depth", 1, t, steps(3, 20, 1), o);
    h.float_property("Series", "Flow", {1.0f, 2.0f, 3.0f});
    h.float_property("Series", "None", {});
  }
  std::vector<float> field() const { return std::vector<float>(grid_sizes.NCELLS_D, GHOST); }
  // Every active cell holds step s of its full cell (sign -1 for second
  // components), every ghost what it held.
  void expect_step(const std::vector<float>& a, int s, float sign = 1.0f) const {
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      EXPECT_EQ(a[i - 1], sign * val(s, grid.CELL_ACT2FULL(i))) << "cell " << i;
    for (int i = grid_sizes.NCELLS + 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(a[i - 1], GHOST);
  }
  std::string file;
};

TEST_F(DatasetXmdf, StepLastAndNearestTimeOnActiveCells) {
  ASSERT_EQ(grid_sizes.NCELLS, 10);
  int st = -1, nt = 0;
  float t = 0;
  double ref = 0;
  auto a = field(), u = field(), v = field();
  DATASET_XMDF_SCAL_READ(file, "Datasets/Depth", a, st);
  EXPECT_EQ(st, 0);
  expect_step(a, 1);
  DATASET_XMDF_SCAL_STEP_READ(file, "Datasets/Depth", 2, t, a, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(t, 1.5f);
  expect_step(a, 2);
  DATASET_XMDF_SCAL_LAST_READ(file, "Datasets/Depth", nt, a, ref, t, st);
  EXPECT_EQ(nt, 3);
  EXPECT_EQ(t, 3.0f);
  EXPECT_EQ(ref, 2455211.75);
  expect_step(a, 3);
  DATASET_XMDF_VEC_READ(file, "Datasets/Velocity", u, v, st);
  expect_step(u, 1);
  expect_step(v, 1, -1.0f);
  DATASET_XMDF_VEC_STEP_READ(file, "Datasets/Velocity", 3, t, u, v, st);
  EXPECT_EQ(t, 3.0f);
  expect_step(u, 3);
  expect_step(v, 3, -1.0f);
  u = field();
  v = field();
  DATASET_XMDF_VEC_LAST_READ(file, "Datasets/Velocity", nt, u, v, ref, t, st);
  EXPECT_EQ(nt, 3);
  expect_step(u, 3);
  expect_step(v, 3, -1.0f);
  // Nearest time: 1.5005 is step 2 without a word; 0.75 lies midway between
  // steps 1 and 2 and takes the earlier, with a warning.
  DATASET_XMDF_SCAL_TIME_READ(file, "Datasets/Depth", 1.5005f, a, ref, st);
  expect_step(a, 2);
  EXPECT_EQ(diag_text().find("Could not find time"), std::string::npos);
  DATASET_XMDF_SCAL_TIME_READ(file, "Datasets/Depth", 0.75f, a, ref, st);
  expect_step(a, 1);
  EXPECT_EQ(ref, 2455211.75);
  DATASET_XMDF_VEC_TIME_READ(file, "Datasets/Velocity", 10.0f, u, v, ref, st);
  expect_step(u, 3);
  const std::string d = diag_text();
  EXPECT_NE(d.find("WARNING: Could not find time:\n   File: " + file + "\n   Path: Datasets/Depth\n"
                   "   Time:   0.7500000     hrs\n"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("   Time:    10.00000     hrs\n"), std::string::npos) << d;
}

TEST_F(DatasetXmdf, NodeMeansOnAMesh) {
  GRID_DEFAULTS();
  read_grid(std::string(VRX_TEST_DATA) + "/grid_tri_quad.2dm");
  ASSERT_EQ(grid_sizes.NCELLS_FULL, 9);
  const std::string mesh_file = dir + "/mesh.h5";
  {
    H5Fixture h(mesh_file);
    h.dataset("Depth", 1, {0.0, 1.0}, steps(2, 9, 1), {});
    h.dataset("Velocity", 2, {0.0, 1.0}, steps(2, 9, 2), {});
  }
  // The cells of the mesh file, by their nodes.
  const std::vector<std::vector<int>> cells{{1, 2, 5, 4}, {4, 7, 8, 5}, {2, 3, 6}, {2, 6, 5}, {5, 6, 9}, {5, 9, 8}};
  auto a = std::vector<float>(grid_sizes.NCELLS_D, GHOST), u = a, v = a;
  int st = -1;
  float t = 0;
  DATASET_XMDF_SCAL_STEP_READ(mesh_file, "Depth", 2, t, a, st);
  DATASET_XMDF_VEC_STEP_READ(mesh_file, "Velocity", 2, t, u, v, st);
  for (int i = 1; i <= 6; ++i) {
    float sum = 0;
    for (int n : cells[i - 1]) sum += val(2, n);
    const float mean = sum / static_cast<float>(cells[i - 1].size());
    EXPECT_FLOAT_EQ(a[i - 1], mean) << i;
    EXPECT_FLOAT_EQ(u[i - 1], mean) << i;
    EXPECT_FLOAT_EQ(v[i - 1], -mean) << i;
  }
  for (int i = 7; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(a[i - 1], GHOST);
}

TEST_F(DatasetXmdf, MissingTimesNumTimesAndReftime) {
  int st = -1, nt = 0;
  float t = 0;
  double ref = 0;
  auto a = field(), u = field(), v = field();
  // Without "Times" a step still gives its values; the time is -999.
  DATASET_XMDF_SCAL_STEP_READ(file, "Broken/NoTimes", 2, t, a, st);
  EXPECT_EQ(t, -999.0f);
  EXPECT_GE(st, 0);
  expect_step(a, 2);
  EXPECT_NE(diag_text().find("WARNING: Could not read time stamp from\n   File: " + file +
                             "\n   Path: Broken/NoTimes\n\n"),
            std::string::npos);
  DATASET_XMDF_VEC_STEP_READ(file, "Broken/NoTimesVec", 1, t, u, v, st);
  EXPECT_NE(diag_text().find("Path: Broken/NoTimesVec\n   Time step:            1\n"), std::string::npos);
  EXPECT_FATAL(DATASET_XMDF_SCAL_LAST_READ(file, "Broken/NoTimes", nt, a, ref, t, st),
               "ERROR: Could not read number of times from\n   File: .*\n   Path: Broken/NoTimes\n");
  // "NumTimes" 4 beside three times: step 4 is read, its time is not.
  t = 0;
  DATASET_XMDF_SCAL_LAST_READ(file, "Broken/NumTimes", nt, a, ref, t, st);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(t, -999.0f);
  expect_step(a, 4);
  EXPECT_NE(diag_text().find("WARNING: Could not read times from\n   File: " + file +
                             "\n   Path: Broken/NumTimes\n   Time step:            4\n"),
            std::string::npos);
  DATASET_XMDF_SCAL_LAST_READ(file, "Broken/NoReftime", nt, a, ref, t, st);
  EXPECT_EQ(ref, -999.0);
  EXPECT_EQ(t, 3.0f);
  expect_step(a, 3);
  EXPECT_NE(diag_text().find("WARNING: Could not read reference time from\n   File: " + file +
                             "\n   Path: Broken/NoReftime\n"),
            std::string::npos);
}

TEST_F(DatasetXmdf, WrongKindsPathsAndFiles) {
  int st = -1, nt = 0;
  float t = 5.0f;
  double ref = 0;
  auto a = field(), u = field(), v = field();
  // A vector reader on a scalar group: status 3 and its warning, nothing changed.
  DATASET_XMDF_VEC_STEP_READ(file, "Datasets/Depth", 2, t, u, v, st);
  EXPECT_EQ(st, 3);
  EXPECT_EQ(t, 5.0f);
  EXPECT_EQ(u, field());
  EXPECT_NE(diag_text().find("WARNING: Could not read vector time step values\n   File: " + file +
                             "\n   Path: Datasets/Depth\n   Time step:            2\n"),
            std::string::npos);
  DATASET_XMDF_SCAL_STEP_READ(file, "Datasets/Velocity", 1, t, a, st);
  EXPECT_EQ(st, 3);
  DATASET_XMDF_SCAL_STEP_READ(file, "Datasets/Depth", 4, t, a, st);  // beyond the last step
  EXPECT_EQ(st, 3);
  EXPECT_EQ(a, field());
  DATASET_XMDF_SCAL_READ(file, "Datasets/Velocity", a, st);
  EXPECT_LT(st, 0);
  EXPECT_EQ(a, field());
  DATASET_XMDF_SCAL_STEP_READ(file, "No/Such", 1, t, a, st);
  EXPECT_EQ(st, -2);
  DATASET_XMDF_SCAL_LAST_READ(file, "No/Such", nt, a, ref, t, st);
  EXPECT_EQ(st, -2);
  EXPECT_FATAL(DATASET_XMDF_VEC_READ(file, "Datasets/Depth", u, v, st),
               "ERROR: Could not read vector dataset from\n   File: .*\n   Path: Datasets/Depth\n");
  EXPECT_FATAL(DATASET_XMDF_VEC_LAST_READ(file, "Datasets/Depth", nt, u, v, ref, t, st),
               "ERROR: Could not read last time step vector values from\n   File: .*\n   Path: "
               "Datasets/Depth\n   Time step:            3\n");
  EXPECT_FATAL(DATASET_XMDF_SCAL_READ(file, "No/Such", a, st),
               "ERROR: Could not open dataset from\n   File: .*\n   Path: No/Such\n"
               "   The file has no group at that path\n");
  const std::string other = dir + "/other.h5";
  { H5Fixture h(other, "NotXmdf"); }
  EXPECT_FATAL(DATASET_XMDF_SCAL_STEP_READ(other, "Datasets/Depth", 1, t, a, st),
               "ERROR: Could not open file:\n.*other.h5\n");
  // Another grid's dataset is read as it stands, after a warning.
  DATASET_XMDF_SCAL_STEP_READ(file, "Other/Depth", 1, t, a, st);
  expect_step(a, 1);
  EXPECT_NE(diag_text().find("WARNING: Number of dataset values differs from the grid\n   File: " + file +
                             "\n   Path: Other/Depth\n   Values per time step:           20\n"
                             "   Grid locations:           12\n"),
            std::string::npos);
}

// One damaged byte in a chunked dataset's layout makes its chunks larger
// than the dataset: such a dataset is refused before any read, naming the
// file and the path.
TEST_F(DatasetXmdf, ChunksLargerThanTheDatasetAreRefused) {
  const std::string f = dir + "/chunks.h5";
  {
    H5Fixture h(f);
    H5Fixture::DatasetOptions o;
    o.chunk = {1, 12};
    h.dataset("Datasets/Depth", 1, {0.0, 1.5, 3.0}, steps(3, 12, 1), o);
  }
  int st = -1;
  float t = 0.0f;
  auto a = field();
  DATASET_XMDF_SCAL_STEP_READ(f, "Datasets/Depth", 2, t, a, st);  // sound as written
  EXPECT_EQ(st, 0);
  expect_step(a, 2);
  // The layout stores the chunk dimensions 1, 12 and the value size 4 as
  // 4-byte little-endian integers: widen the second to 250.
  std::string bytes = read_file(f);
  const std::string layout("\x01\0\0\0\x0c\0\0\0\x04\0\0\0", 12);
  const auto at = bytes.find(layout);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(layout, at + 1), std::string::npos);
  bytes[at + 4] = static_cast<char>(250);
  write_file(f, bytes);
  EXPECT_FATAL(DATASET_XMDF_SCAL_STEP_READ(f, "Datasets/Depth", 2, t, a, st),
               "ERROR: Dataset chunks larger than the dataset \\(a damaged file\\)\n   File: .*chunks.h5\n"
               "   Path: Datasets/Depth/Values\n");
  EXPECT_FATAL(DATASET_XMDF_SCAL_READ(f, "Datasets/Depth", a, st), "Dataset chunks larger than the dataset");
}

// A chunk index entry that points past the end of the file, or gives a chunk
// more bytes than a chunk holds, is refused before HDF5 reads by it, naming
// the file and the dataset.
TEST_F(DatasetXmdf, DamagedChunkIndexIsRefused) {
  for (const ChunkDamage what : {ChunkDamage::Address, ChunkDamage::Size}) {
    const std::string f = dir + "/index.h5";
    {
      H5Fixture h(f);
      H5Fixture::DatasetOptions o;
      o.chunk = {1, 12};
      h.dataset("Datasets/Depth", 1, {0.0, 1.5, 3.0}, steps(3, 12, 1), o);
    }
    ASSERT_TRUE(damage_chunk_index(f, "Datasets/Depth/Values", 1, what));
    int st = -1;
    float t = 0.0f;
    auto a = field();
    EXPECT_FATAL(DATASET_XMDF_SCAL_STEP_READ(f, "Datasets/Depth", 1, t, a, st),
                 "ERROR: Dataset chunk index damaged \\(a damaged file\\)\n   File: .*index.h5\n"
                 "   Path: Datasets/Depth/Values\n");
    EXPECT_FATAL(DATASET_XMDF_SCAL_READ(f, "Datasets/Depth", a, st), "Dataset chunk index damaged");
  }
}

// A group that cannot be opened is told apart by what the path leads to:
// nothing, an object that is no group, or a group whose header HDF5 cannot
// read (a damaged file). The dataset reader, the property-series reader and
// the reason alone say the same.
TEST_F(DatasetXmdf, GroupsThatCannotBeOpenedSayWhy) {
  const std::string f = dir + "/groups.h5";
  {
    H5Fixture h(f);
    const std::vector<double> t{0.0, 1.5};
    h.dataset("Sound/Depth", 1, t, steps(2, 12, 1), {});
    h.dataset("Damaged/Depth", 1, t, steps(2, 12, 1), {});
    H5Lcreate_soft("/Sound/Gone", h.file(), "Sound/Lost", H5P_DEFAULT, H5P_DEFAULT);
  }
  ASSERT_TRUE(damage_object_header(f, "Damaged/Depth"));
  struct Case {
    const char* path;
    std::string why;
  } cases[] = {
      {"Sound/Nothing", "The file has no group at that path"},
      {"Nowhere/Depth", "The file has no group at that path"},
      {"Sound/Lost", "The file has no group at that path: the link /Sound/Lost leads to no object"},
      {"Sound/Depth/Values", "The object at that path is not a dataset group: it is a dataset"},
      {"Sound/Depth/Times/x", "The file has no group at that path: /Sound/Depth/Times is a dataset"},
      {"Damaged/Depth", "HDF5 could not read the group's header (a damaged file)"},
      {"/Damaged//Depth/", "HDF5 could not read the group's header (a damaged file)"},
      {"Damaged/Depth/Values", "HDF5 could not read the header of the group /Damaged/Depth (a damaged file)"},
  };
  int st = 0;
  float t = 0.0f;
  auto a = field();
  DATASET_XMDF_SCAL_STEP_READ(f, "Sound/Depth", 2, t, a, st);  // the sound group beside the others
  EXPECT_EQ(st, 0);
  expect_step(a, 2);
  EXPECT_EQ(DATASET_XMDF_GROUP_PROBLEM(f, "Sound/Depth"), "");
  a = field();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DATASET_XMDF_GROUP_PROBLEM(f, c.path), c.why);
    // The regular expressions below take the text as it stands.
    std::string why;
    for (const char ch : c.why) {
      if (std::string("()").find(ch) != std::string::npos) why += '\\';
      why += ch;
    }
    EXPECT_FATAL(DATASET_XMDF_SCAL_READ(f, c.path, a, st),
                 "ERROR: Could not open dataset from\n   File: .*groups.h5\n   Path: .*\n   " + why + "\n");
    Array1<float> s;
    int n = 0;
    EXPECT_FATAL(SERIES_XMDF_READ(f, c.path, "Flow", n, s),
                 "ERROR: Could not read property series from\n   File: .*\n   Path: .*\n   Property: Flow\n  " +
                     why + "\n");
    st = 0;
    DATASET_XMDF_SCAL_STEP_READ(f, c.path, 1, t, a, st);
    EXPECT_EQ(st, -2);
  }
  EXPECT_EQ(a, field());
}

TEST_F(DatasetXmdf, PropertySeries) {
  int n = -1;
  Array1<float> s;
  SERIES_XMDF_READ(file, "Series", "Flow", n, s);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(s.vec(), (std::vector<float>{1, 2, 3}));
  SERIES_XMDF_READ(file, "Series", "None", n, s);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(s.empty());
  EXPECT_FATAL(SERIES_XMDF_READ(file, "Series", "Lost", n, s),
               "ERROR: Could not read property series from\n   File: .*\n   Path: Series\n   Property: Lost\n");
  EXPECT_FATAL(SERIES_XMDF_READ(file, "Nowhere", "Flow", n, s), "   Path: Nowhere\n   Property: Flow\n");
  EXPECT_FATAL(SERIES_XMDF_READ(dir + "/none.h5", "Series", "Flow", n, s), "none.h5\n   Path: Series\n");
}

}  // namespace
}  // namespace vrx::test
