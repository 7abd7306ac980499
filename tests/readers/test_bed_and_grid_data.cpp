// Bed and grid data from files: the time-varying bathymetry, cell
// latitudes, the projection of an XMDF grid file and flow depths that follow
// a changed bed.
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "grid/grid_inputs.h"
#include "readers/h5_fixture.h"
#include "readers/readers.h"
#include "readers/readers_test_util.h"

namespace vrx::test {
namespace {

// The flow clock and the dataset reads as the bathymetry sees them.
float clock_hours = 0.0f, clock_ramp = 0.0f;
int dataset_reads = 0;
void test_clock(float& h, float& r) {
  h = clock_hours;
  r = clock_ramp;
}
void counting_read(std::string_view file, std::string_view path, int step, float& time,
                   std::span<float> values, int& status) {
  ++dataset_reads;
  DATASET_XMDF_SCAL_STEP_READ(file, path, step, time, values, status);
}

class BathyUpdate : public GridReaderTest {
 public:
  void SetUp() override {
    GridReaderTest::SetUp();
    read_grid(reader_fixture("basin_5x5.cart"));  // 5 m deep
    file = dir + "/bathy.h5";
    H5Fixture h(file);
    // 10 m at the dataset's first time (10 h, in seconds), 12 m two hours later.
    H5Fixture::DatasetOptions seconds;
    seconds.time_units = "Seconds";
    const std::vector<std::vector<float>> two{std::vector<float>(25, 10.0f), std::vector<float>(25, 12.0f)};
    h.dataset("Bathy/Depth", 1, {36000.0, 43200.0}, two, seconds);
    h.dataset("Bathy/One", 1, {500.0}, {std::vector<float>(25, 8.0f)}, seconds);
    // The same steps with times in other units.
    H5Fixture::DatasetOptions o;
    for (const auto& [units, t0, t1] : {std::tuple{"Hours", 10.0, 12.0}, std::tuple{"Minutes", 600.0, 720.0},
                                        std::tuple{"Days", 10.0 / 24.0, 0.5}, std::tuple{"m", 10.0, 12.0}}) {
      o.time_units = units;
      h.dataset(std::string("Bathy/In") + units, 1, {t0, t1}, two, o);
    }
    grid_hooks.dataset_scal_step_read = counting_read;
    grid_hooks.flow_clock = test_clock;
    clock_hours = clock_ramp = 0.0f;
    dataset_reads = 0;
  }
  void TearDown() override { grid_hooks = GRID_HOOKS{}; }
  void init(const std::string& path) {
    bathy_update.bupd_on = true;
    bathy_update.bupd_file = file;
    bathy_update.bupd_path = path;
    GEO_INIT();
  }
  // GEO_BATHY_UPDATE at a time and ramp; every cell, ghosts included, must
  // hold the same depth, which is returned.
  float depth_at(float hours, float ramp) {
    clock_hours = hours;
    clock_ramp = ramp;
    std::vector<float> out(grid_sizes.NCELLS_D, -1.0f);
    GEO_BATHY_UPDATE(out, 1);
    for (float v : out) EXPECT_FLOAT_EQ(v, out[0]);
    return out[0];
  }
  std::string file;
};

TEST_F(BathyUpdate, DepthFollowsTheDatasetBlendedByTheRamp) {
  init("Bathy/Depth");
  // A cold start (time 0, ramp 0) keeps the grid's bed.
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(grid.zb(i), -5.0f);
  EXPECT_FLOAT_EQ(depth_at(1.0f, 1.0f), 11.0f);
  EXPECT_FLOAT_EQ(depth_at(1.0f, 0.5f), 8.0f);
  EXPECT_FLOAT_EQ(depth_at(1.0f, 0.0f), 5.0f);
  EXPECT_FLOAT_EQ(depth_at(2.0f, 1.0f), 12.0f);
  EXPECT_FLOAT_EQ(depth_at(3.0f, 1.0f), 12.0f);
  const int reads = dataset_reads;
  EXPECT_FLOAT_EQ(depth_at(30.0f, 1.0f), 12.0f);
  EXPECT_EQ(dataset_reads, reads);  // past the last step nothing more is read
  EXPECT_EQ(bathy_update.bupd_laststep, 2);
  // Back in time again, and before the first step.
  EXPECT_FLOAT_EQ(depth_at(0.5f, 1.0f), 10.5f);
  EXPECT_FLOAT_EQ(depth_at(-1.0f, 1.0f), 10.0f);
  EXPECT_FLOAT_EQ(depth_at(1.5f, 1.0f), 11.5f);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_EQ(grid.zb(i), -5.0f);  // zb untouched
}

// Step times are read in the dataset's own time units.
TEST_F(BathyUpdate, StepTimesFollowTheDatasetsTimeUnits) {
  for (const char* units : {"Hours", "Minutes", "Days"}) {
    SCOPED_TRACE(units);
    GRID_DEFAULTS();
    read_grid(reader_fixture("basin_5x5.cart"));
    init(std::string("Bathy/In") + units);
    EXPECT_FLOAT_EQ(depth_at(1.0f, 1.0f), 11.0f);
    EXPECT_FLOAT_EQ(depth_at(1.5f, 1.0f), 11.5f);
    EXPECT_FLOAT_EQ(depth_at(3.0f, 1.0f), 12.0f);
  }
  GRID_DEFAULTS();
  read_grid(reader_fixture("basin_5x5.cart"));
  EXPECT_FATAL(init("Bathy/Inm"),
               "Bathymetry update dataset with time units that are not a time: m\n.*bathy.h5\n.*Path: Bathy/Inm");
}

TEST_F(BathyUpdate, StartUpBedAndOneStepDataset) {
  clock_hours = 1.0f;
  clock_ramp = 1.0f;
  init("Bathy/Depth");
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) EXPECT_FLOAT_EQ(grid.zb(i), -11.0f) << i;
  GRID_DEFAULTS();
  read_grid(reader_fixture("basin_5x5.cart"));
  clock_hours = clock_ramp = 0.0f;
  init("Bathy/One");
  for (float t : {0.0f, 0.25f, 7.0f, -2.0f}) EXPECT_FLOAT_EQ(depth_at(t, 1.0f), 8.0f) << t;
}

// The per-cell blends run in parallel; one thread and several agree bitwise.
TEST_F(BathyUpdate, SameDepthsOnOneAndSeveralThreads) {
  clock_hours = 1.3f;
  clock_ramp = 0.7f;
  init("Bathy/Depth");
  const std::vector<float> zb1 = grid.zb.vec();
  const int threads = omp_get_max_threads();
  std::vector<float> one(grid_sizes.NCELLS_D), four(grid_sizes.NCELLS_D);
  omp_set_num_threads(1);
  GEO_BATHY_UPDATE(one, 1);
  omp_set_num_threads(4);
  GEO_BATHY_UPDATE(four, 1);
  GRID_DEFAULTS();
  read_grid(reader_fixture("basin_5x5.cart"));
  init("Bathy/Depth");
  omp_set_num_threads(threads);
  EXPECT_EQ(one, four);
  EXPECT_EQ(grid.zb.vec(), zb1);
  EXPECT_FLOAT_EQ(one[0], 0.3f * 5.0f + 0.7f * 10.0f + 0.7f * 1.3f);
}

TEST_F(BathyUpdate, PathMissingFromTheFileStopsTheSetUp) {
  EXPECT_FATAL(init("Bathy/Missing"),
               "ERROR: Could not read bathymetry update dataset\n   File: .*bathy.h5\n   Path: Bathy/Missing\n");
}

// A dataset whose chunk index is damaged stops the set-up naming the file
// and the dataset.
TEST_F(BathyUpdate, DamagedChunkIndexStopsTheSetUp) {
  {
    H5Fixture h(file);
    H5Fixture::DatasetOptions o;
    o.chunk = {1, 25};
    h.dataset("Bathy/Chunked", 1, {0.0, 3600.0}, {std::vector<float>(25, 10.0f), std::vector<float>(25, 12.0f)},
              o);
  }
  ASSERT_TRUE(damage_chunk_index(file, "Bathy/Chunked/Values", 1, ChunkDamage::Address));
  EXPECT_FATAL(init("Bathy/Chunked"),
               "ERROR: Dataset chunk index damaged \\(a damaged file\\)\n   File: .*bathy.h5\n"
               "   Path: Bathy/Chunked/Values\n");
}

// The whole program: the set-up reads the dataset beside the control file,
// and a path the file lacks stops the run with a report naming both.
TEST_F(BathyUpdate, RunsAsANewUserWould) {
  const std::string run = dir + "/run";
  std::filesystem::create_directories(run);
  write_file(run + "/basin.cart", read_file(reader_fixture("basin_5x5.cart")));
  std::filesystem::copy_file(file, run + "/bathy.h5");
  const std::string cards = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 0.5 hrs\n";
  write_file(run + "/good.vxcards", cards + "BATHYMETRY_UPDATE_DATASET bathy.h5 Bathy/Depth\nEND_PARAMETERS\n");
  write_file(run + "/bad.vxcards", cards + "BATHYMETRY_UPDATE_DATASET bathy.h5 Bathy/Deep\nEND_PARAMETERS\n");
  auto r = run_command(std::string(VRX2D_EXE) + " run/good.vxcards", dir);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  r = run_command(std::string(VRX2D_EXE) + " run/bad.vxcards", dir);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("ERROR: Could not read bathymetry update dataset\n   File: run/bathy.h5\n"
                       "   Path: Bathy/Deep\n"),
            std::string::npos)
      << r.out;
}

class CellLatitudes : public GridReaderTest {
 public:
  void SetUp() override {
    GridReaderTest::SetUp();
    std::vector<float> lats(12, 30.0f);
    lats[0] = 40.0f;
    H5Fixture h(dir + "/case_mp.h5");
    h.float_property("PROPERTIES/Model Params", "Lats", lats);
    write_file(dir + "/basin.cart", read_file(reader_fixture("grid_4x3_two_inactive.cart")));
  }
  std::string run(const std::string& lat_card) {
    write_file(dir + "/case.vxcards", "GRID_FILE basin.cart\nAVERAGE_LATITUDE 25.0\n" + lat_card +
                                          "HYDRO_TIMESTEP 600 sec\nDURATION_RUN 0.2 hrs\nEND_PARAMETERS\n");
    const auto r = run_command(std::string(VRX2D_EXE) + " case.vxcards", dir);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (const std::string& l : lines_of(read_file(dir + "/VRX_DIAG.txt")))
      if (l.find("Average Latitude:") != std::string::npos) return l;
    return "";
  }
};

TEST_F(CellLatitudes, EveryActiveCellGetsItsOwnValue) {
  grid_settings.lat_file = dir + "/case_mp.h5";
  grid_settings.lat_path = "PROPERTIES/Model Params/Lats";
  read_grid(dir + "/basin.cart");
  Array1<float> lat(grid_sizes.NCELLS_D, -1.0f);
  ASSERT_TRUE(GEO_READ_LATS(lat));
  EXPECT_EQ(lat(1), 40.0f);
  for (int i = 2; i <= grid_sizes.NCELLS; ++i) EXPECT_EQ(lat(i), 30.0f) << i;
  EXPECT_EQ(lat(grid_sizes.NCELLS + 1), -1.0f);
  grid_settings.lat_path = "PROPERTIES/Other/Lats";
  EXPECT_FALSE(GEO_READ_LATS(lat));
  EXPECT_NE(diag_text().find("WARNING: Could not read cell latitudes\n  File: " + dir +
                             "/case_mp.h5\n  Group: PROPERTIES/Other\n  Property: Lats\n"),
            std::string::npos);
}

TEST_F(CellLatitudes, GridSummaryShowsTheirMean) {
  EXPECT_EQ(run("CELL_LATITUDES case_mp.h5 \"PROPERTIES/Model Params/Lats\"\n"),
            "  Average Latitude:             31.00 deg");
  EXPECT_EQ(run("CELL_LATITUDES case_mp.h5 \"PROPERTIES/Nothing/Lats\"\n"),
            "  Average Latitude:             25.00 deg");
  EXPECT_NE(read_file(dir + "/VRX_DIAG.txt").find("WARNING: Could not read cell latitudes"), std::string::npos);
}

class GridProjection : public GridReaderTest {
 public:
  // A grid file whose "Coordinates" group (when wkt is not "-") holds the
  // units, the vertical datum and the WKT.
  void make(const std::string& wkt, int hunits = 2, int vunits = 2, int vdatum = 2) {
    const std::string f = dir + "/grid.h5";
    {
      H5Fixture h(f);
      hid_t g = h.group("Grid/PROPERTIES", "PROPERTIES");
      H5Gclose(g);
      if (wkt != "-") {
        hid_t c = h.group("Grid/Coordinates", "Coordinates");
        H5Fixture::attr_int(c, "HorizontalUnits", hunits);
        H5Fixture::attr_int(c, "VerticalUnits", vunits);
        H5Fixture::attr_int(c, "VerticalDatum", vdatum);
        if (!wkt.empty()) H5Fixture::attr_string(c, "WKT", wkt);
        H5Gclose(c);
      }
    }
    grid_settings.grid_file = f;
    grid_settings.celltypes_path = "Grid/PROPERTIES/CellTypes";
  }
};

TEST_F(GridProjection, LocalUtmStatePlaneAndLongText) {
  const PROJECTION_TYPE before = grid_settings.GRID_PROJ;
  make("-");
  GRID_XMDF_PROJ_READ();
  EXPECT_EQ(grid_settings.GRID_HPROJ_TEXT, "\"Local, m\"");
  EXPECT_EQ(grid_settings.GRID_VPROJ_TEXT, "\"Local, m\"");
  EXPECT_EQ(grid_settings.GRID_PROJ.system, before.system);
  EXPECT_EQ(grid_settings.GRID_PROJ.datum, before.datum);

  make("PROJCS[\"UTM_Zone_15_Northern_Hemisphere\",GEOGCS[\"GCS_North_American_1983\","
       "DATUM[\"D_NORTH_AMERICAN_1983\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]]]]");
  GRID_XMDF_PROJ_READ();
  const PROJECTION_TYPE& p = grid_settings.GRID_PROJ;
  EXPECT_EQ(p.system, PROJ_UTM);
  EXPECT_EQ(p.zone, 15);
  EXPECT_EQ(p.datum, PROJ_NAD83);
  EXPECT_EQ(p.units, PROJ_METERS);
  EXPECT_EQ(p.vdatum, 7);
  EXPECT_EQ(grid_settings.GRID_HPROJ_TEXT, "\"NAD83, UTM, Zone_15_Northern_Hemisphere, m\"");
  EXPECT_EQ(grid_settings.GRID_VPROJ_TEXT, "\"NAVD88, m\"");

  // State Plane by zone name; a datum in mixed case is not recognised.
  GRID_DEFAULTS();
  make("PROJCS[\"NAD83_Texas_North_Central_Zone\",GEOGCS[\"GCS_North_American_1983\","
       "DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]]]]", 0, 1, 1);
  GRID_XMDF_PROJ_READ();
  EXPECT_EQ(p.system, PROJ_STATE_PLANE);
  EXPECT_EQ(p.zone, 4202);
  EXPECT_EQ(p.datum, PROJ_LOCAL_DATUM);
  EXPECT_EQ(p.units, PROJ_FEET);
  EXPECT_EQ(grid_settings.GRID_HPROJ_TEXT, "\"D_North_American_1983, State Plane, Texas_North_Central_Zone, US ft\"");
  EXPECT_EQ(grid_settings.GRID_VPROJ_TEXT, "\"NGVD29, Intl ft\"");
  // A zone the tables do not know leaves the zone as it was.
  make("PROJCS[\"NAD83_Atlantis_Zone\",DATUM[\"NAD83\",SPHEROID[\"x\"]]]");
  GRID_XMDF_PROJ_READ();
  EXPECT_EQ(p.zone, 4202);
  EXPECT_EQ(p.datum, PROJ_NAD83);

  // 5000 characters: cut at 1000, so the PROJCS near the end is never seen.
  GRID_DEFAULTS();
  make(std::string(4900, 'x') + "PROJCS[\"UTM_Zone_16_N\",DATUM[\"NAD83\",SPHEROID[\"x\"]]]");
  GRID_XMDF_PROJ_READ();
  EXPECT_EQ(grid_settings.GRID_PROJ.system, PROJ_LOCAL_SYSTEM);
  EXPECT_EQ(grid_settings.GRID_HPROJ_TEXT, "\", , , m\"");
}

class FlowDepth : public GridReaderTest {
 public:
  void SetUp() override {
    GridReaderTest::SetUp();
    read_grid(reader_fixture("basin_5x5.cart"));  // zb = -5
    const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    p.assign(nd, 9.81f * 1.0f);  // water level 1 m
    h.assign(nd, 0.0f);
    u.assign(nd, 0.0f);
    v.assign(nd, 0.0f);
    for (std::size_t i = 1; i <= nd; ++i) {
      h(i) = p(i) * gi - grid.zb(i);
      u(i) = 0.1f * static_cast<float>(i % 7) - 0.3f;
      v(i) = 0.05f * static_cast<float>(i % 5);
    }
  }
  void TearDown() override { grid_cellstrings = GRID_CELLSTRINGS{}; }
  void update() {
    FLOWDEPTH_FIELDS f{p, h, u, v, 0.05f, 0.02f, gi};
    GEO_FLOWDEPTH_UPDATE(f, [&] { ++refreshes; });
  }
  const float gi = 1.0f / 9.81f;
  Array1<float> p, h, u, v;
  int refreshes = 0;
};

TEST_F(FlowDepth, UnitDischargesFollowTheBed) {
  const Array1<float> h0 = h, u0 = u, v0 = v;
  update();
  EXPECT_EQ(refreshes, 1);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_NEAR(h(i), h0(i), 1e-6);
    EXPECT_NEAR(u(i), u0(i), 1e-6);
    EXPECT_NEAR(v(i), v0(i), 1e-6);
  }
  // The bed rises by 0.5 m; cell 7 rises above the water, and the ghost of
  // a cell string beyond cell 1's west face follows its own bed.
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) grid.zb(i) += 0.5f;
  grid.zb(7) = 1.5f;
  const int ghost = grid.cell2cell(4, 1);
  ASSERT_GT(ghost, grid_sizes.NCELLS);
  grid_cellstrings.strings.push_back({{1}, {4}});
  const int other_ghost = grid.cell2cell(3, 1);
  const float other_h = h(other_ghost);
  update();
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    if (i == 7) continue;
    EXPECT_NEAR(h(i), 5.5f, 1e-5);
    EXPECT_NEAR(u(i) * h(i), u0(i) * h0(i), 1e-5) << i;
    EXPECT_NEAR(v(i) * h(i), v0(i) * h0(i), 1e-5) << i;
  }
  EXPECT_EQ(h(7), 0.05f);
  EXPECT_EQ(u(7), 0.0f);
  EXPECT_EQ(v(7), 0.0f);
  EXPECT_NEAR(h(ghost), 5.5f, 1e-5);
  EXPECT_EQ(h(other_ghost), other_h);
}

}  // namespace
}  // namespace vrx::test
