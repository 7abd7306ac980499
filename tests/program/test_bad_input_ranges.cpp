// Whole runs of the program on inputs that are not files, and on numbers
// outside what any real case holds, each on a small basin in a fresh folder:
// every case stops with exit status 1, within its time limit, naming the card
// (and its line) or the file (and the dataset or line) and what is wrong. No
// case crashes, waits on its input, reads more than a file of its kind can
// hold, or ends in "Model is divergent". Outside the sanitizer build every
// run is held to 1 GB of address space.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "readers/h5_fixture.h"
#include "support/bad_input_rows.h"
#include "support/case_files.h"

// A namespace of its own: the test programs compile their files together.
namespace vrx::bad_ranges {
namespace {

constexpr int kNx = 6, kNy = 4;  // 24 cells of 50 m, 5 m deep

const std::string kBase =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";  // lines 1-4
const std::string at5 = "Control file: bad.vxcards, line 5";

// A scalar dataset of one time step, one value per cell of the basin.
void scalar(test::H5Fixture& f, const std::string& path, float v) {
  f.dataset(path, 1, {0.0}, {std::vector<float>(kNx * kNy, v)}, test::H5Fixture::DatasetOptions{});
}

std::string wave_sim(const std::string& dep) {
  return "VRX       0.0 0.0 0.0\nOPTS  waves.opt\nDEP   " + dep + "\nSPECTR waves.eng\nWAVE  wavfld.dat\n";
}

// Every file the cases read, written into `dir`: the basin, datasets,
// folders, pipes and links where files belong, and the wave model's inputs.
void write_fixtures(const std::string& dir) {
  namespace fs = std::filesystem;
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  {
    test::H5Fixture f(dir + "/data.h5");
    scalar(f, "Datasets/Huge", 1.0e30f);
    scalar(f, "Datasets/Half", 0.5f);
    scalar(f, "Datasets/MinusOne", -1.0f);
    scalar(f, "Datasets/MinusEight", -8.0f);
    scalar(f, "Datasets/Zero", 0.0f);
    // Half the basin's cells: not a dataset of this grid.
    f.dataset("Datasets/Short", 1, {0.0}, {std::vector<float>(kNx * kNy / 2, 0.03f)},
              test::H5Fixture::DatasetOptions{});
  }
  hid_t b = test::h5_create_xmdf(dir + "/bnd.h5");
  hid_t g = test::h5_group(b, "West");
  test::h5_ints(g, "Cells", test::column_ids(kNx, kNy, 0));
  H5Gclose(g);
  H5Fclose(b);
  std::error_code ec;
  for (const char* d : {"folder.bid", "folder.xys", "folder.dat", "folder.dep"}) fs::create_directory(dir + "/" + d, ec);
  fs::create_symlink("loop.cart", dir + "/loop.cart", ec);
  fs::create_symlink("/dev/zero", dir + "/zero.cart", ec);
  fs::create_symlink("/dev/urandom", dir + "/random.cart", ec);
  fs::create_symlink("/dev/zero", dir + "/zero.dep", ec);
  fs::create_symlink("/dev/urandom", dir + "/random.dep", ec);
  ::mkfifo((dir + "/pipe.cart").c_str(), 0600);
  ::mkfifo((dir + "/pipe.flt").c_str(), 0600);
  fs::create_symlink("loop.flt", dir + "/loop.flt", ec);
  // Run files that are no files: a pipe, a device, a link that leads back to itself.
  ::mkfifo((dir + "/pipe.vxcards").c_str(), 0600);
  fs::create_symlink("/dev/zero", dir + "/zero.vxcards", ec);
  fs::create_symlink("loop.vxcards", dir + "/loop.vxcards", ec);
  const std::string beach = std::string(VRX_SOURCE_DIR) + "/examples/beach/";
  fs::copy_file(beach + "beach.opt", dir + "/waves.opt", ec);
  fs::copy_file(beach + "beach.eng", dir + "/waves.eng", ec);
  for (const char* dep : {"zero.dep", "random.dep", "folder.dep"})
    test::write_file(dir + "/" + std::string(dep) + ".sim", wave_sim(dep));
  // Initial conditions: an ASCII dataset of 1e6 m/s currents.
  std::string ic = "DATASET\nOBJTYPE \"grid2d\"\nBEGVEC\nND 24\nNC 24\nNAME \"Current_Velocity\"\n"
                   "TIMEUNITS hours\nTS 0 0.0\n";
  for (int i = 0; i < kNx * kNy; ++i) ic += "1.0e6 0.0\n";
  test::write_file(dir + "/fast.dat", ic + "ENDDS\n");
  // A mesh of two quadrilaterals, the second with two corners at one place;
  // one of two elements with a node 1e30 deep.
  const std::string nodes = "MESH2D\nND 1 0 0 5\nND 2 50 0 5\nND 3 100 0 5\nND 4 0 50 5\nND 5 50 50 5\n"
                            "ND 6 100 50 5\n";
  test::write_file(dir + "/coincident.2dm", nodes + "ND 7 100 50 5\nE4Q 1 1 2 5 4 1\nE4Q 2 2 3 7 6 1\n");
  test::write_file(dir + "/deep.2dm", "MESH2D\nND 1 0 0 5\nND 2 50 0 1e30\nND 3 100 0 5\nND 4 0 50 5\n"
                                      "ND 5 50 50 5\nND 6 100 50 5\nE4Q 1 1 2 5 4 1\nE4Q 2 2 3 6 5 1\n");
  // Telescoping grids: a depth of 3e38, and two cells on the same ground.
  const std::string tel_head = "Telescoping grid\n0.0 0.0 0.0 2\n";
  test::write_file(dir + "/deep.tel", tel_head + "1 25.0 25.0 50.0 50.0   0 0   2 0   0 0   0 0   5.0\n"
                                                 "2 75.0 25.0 50.0 50.0   0 0   0 0   0 0   1 0   3e38\n");
  // Salinity scatter sets with a point below fresh water and one beyond any brine.
  test::write_file(dir + "/sal_negative.txt", "x y sal\n75 75 20\n125 75 -5\n");
  test::write_file(dir + "/sal_huge.txt", "x y sal\n75 75 1e30\n");
  test::write_file(dir + "/overlap.tel", tel_head + "1 25.0 25.0 50.0 50.0   0 0   2 0   0 0   0 0   5.0\n"
                                                    "2 50.0 25.0 50.0 50.0   0 0   0 0   0 0   1 0   5.0\n");
}

using Case = test::BadInputCase;

void run_cases(const std::string& group, const std::vector<Case>& cases) {
  const std::string dir = test::make_temp_dir("ranges_" + group);
  write_fixtures(dir);
  test::run_bad_input_cases(dir, kBase, cases);
}

std::string grid_only(const std::string& grid_card) {
  return grid_card + "\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\nEND_PARAMETERS\n";
}

std::string boundary(const std::string& inner) {
  return "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"West\"\n" + inner + "BOUNDARY_END\n";
}

// What is not a regular file, given where a file belongs: refused at once,
// naming the card and the file and what the path is.
TEST(BadInputRanges, InputsThatAreNotFilesStopNamingCardAndFile) {
  run_cases("NotFiles", {
      {"grid_link_loop", grid_only("GRID_FILE loop.cart"),
       {"Cannot read input file: ", "loop.cart", "Named by: GRID_FILE", "leads back to itself"}, true},
      {"grid_dev_zero", grid_only("GRID_FILE zero.cart"),
       {"Cannot read input file: ", "zero.cart", "Named by: GRID_FILE", "It is a device, not a file"}, true},
      {"grid_dev_urandom", grid_only("GRID_FILE random.cart"),
       {"Cannot read input file: ", "random.cart", "Named by: GRID_FILE", "It is a device, not a file"}, true},
      {"grid_fifo", grid_only("GRID_FILE pipe.cart"),
       {"Cannot read input file: ", "pipe.cart", "Named by: GRID_FILE", "It is a named pipe (FIFO), not a file"}, true},
      {"bid_folder", "BOUNDARY_BEGIN\n  CELLSTRING folder.bid 1\nBOUNDARY_END\n",
       {"Cannot read input file: ", "folder.bid", "It is a folder, not a file"}},
      {"curve_folder", boundary("  WSE_BEGIN\n    WSE_CURVE folder.xys\n  WSE_END\n"),
       {"Cannot read input file: ", "folder.xys", "Named by: WSE_CURVE", "It is a folder, not a file"}},
      {"initial_condition_folder", "INITIAL_STARTUP_FILE folder.dat\n",
       {"Cannot read input file: ", "folder.dat", "Named by: INITIAL", "It is a folder, not a file"}},
      {"dep_folder", "WAVE_SIM_FILE folder.dep.sim\nSTEERING_INTERVAL 1 hrs\n",
       {"Cannot read input file: ", "folder.dep", "the wave simulation file", "It is a folder, not a file"}},
      {"dep_dev_zero", "WAVE_SIM_FILE zero.dep.sim\nSTEERING_INTERVAL 1 hrs\n",
       {"Cannot read input file: ", "zero.dep", "the wave simulation file", "It is a device, not a file"}},
      {"dep_dev_urandom", "WAVE_SIM_FILE random.dep.sim\nSTEERING_INTERVAL 1 hrs\n",
       {"Cannot read input file: ", "random.dep", "the wave simulation file", "It is a device, not a file"}},
      {"fleet_fifo",
       "STARTING_DATE_TIME 2015-01-01 00:00:00\nWIND_FLEET_FILE pipe.flt\nWIND_PRESSURE_GRID_PARAM 3 3 300 -50 200 200\n",
       {"Cannot read input file: ", "pipe.flt", "Named by: WIND_FLEET_FILE", "It is a named pipe (FIFO), not a file"}},
      {"fleet_link_loop",
       "STARTING_DATE_TIME 2015-01-01 00:00:00\nWIND_FLEET_FILE loop.flt\nWIND_PRESSURE_GRID_PARAM 3 3 300 -50 200 200\n",
       {"Cannot read input file: ", "loop.flt", "Named by: WIND_FLEET_FILE", "leads back to itself"}},
  });
}

// A run file on the command line that is no file is named for what it is.
TEST(BadInputRanges, ARunFileThatIsNoFileIsNamedForWhatItIs) {
  const std::string dir = test::make_temp_dir("ranges_run_file");
  write_fixtures(dir);
  std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
#ifdef VRX2D_EXE
  cmd += VRX2D_EXE;
#endif
  for (const auto& [file, why] : {std::pair<std::string, std::string>{"pipe.vxcards", "It is a named pipe (FIFO), not a file"},
                                  {"zero.vxcards", "It is a device, not a file"},
                                  {"loop.vxcards", "It is a symbolic link that leads back to itself"}}) {
    SCOPED_TRACE(file);
    const auto r = test::run_command(cmd + " " + file + " < /dev/null", dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: " + file + " cannot be read as a run file: " + why), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
  }
}

// Numbers no physical case holds, on cards: each stops naming the card, its
// line and the range.
TEST(BadInputRanges, CardValuesOutsideTheirRangeStopNamingTheCard) {
  const std::string wse = "  WSE_BEGIN\n    WSE_CONSTANT ";
  run_cases("Cards", {
      {"duration_huge", "DURATION_RUN 1e30 hrs\n", {"Value out of range for card: DURATION_RUN", "run duration", at5}},
      {"drying_depth_huge", "DRYING_DEPTH 1e30\n", {"Value out of range for card: DRYING_DEPTH", at5}},
      {"eddy_viscosity_negative", "EDDY_VISCOSITY_CONSTANT -1\n",
       {"Value out of range for card: EDDY_VISCOSITY_CONSTANT", at5}},
      {"wall_friction_huge", "WALL_FRICTION_FACTOR 1e30\n", {"Value out of range for card: WALL_FRICTION_FACTOR", at5}},
      {"implicit_weighting_huge", "IMPLICIT_WEIGHTING_FACTOR 1e30\n",
       {"Value out of range for card: IMPLICIT_WEIGHTING_FACTOR", "between 0.0 and 1.0", at5}},
      {"gravity_huge", "GRAVITY 1e30\n", {"Value out of range for card: GRAVITY", at5}},
      {"density_zero", "WATER_DENSITY 0\n", {"Value out of range for card: WATER_DENSITY", at5}},
      {"temperature_huge", "WATER_TEMPERATURE 1e30\n", {"Value out of range for card: WATER_TEMPERATURE", at5}},
      {"manning_huge", "MANNINGS_N_CONSTANT 1e30\n", {"Value out of range for card: MANNINGS_N_CONSTANT", at5}},
      {"wse_constant_huge", boundary(wse + "1e30\n  WSE_END\n"),
       {"Value out of range for card: WSE_CONSTANT", "Control file: bad.vxcards, line 8"}},
      {"flux_value_huge", boundary("  FLUX_BEGIN\n    FLUX_VALUE 1e30 m^3/s/boundary\n  FLUX_END\n"),
       {"Value out of range for card: FLUX_VALUE", "Control file: bad.vxcards, line 8"}},
      {"tidal_amplitude_huge",
       boundary(wse.substr(0, 14) + "\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n"
                                    "    CONSTITUENT M2 1e30 0.0\n  TIDAL_CONSTITUENTS_END\n"),
       {"Value out of range for card: CONSTITUENT", "constituent amplitude", "Control file: bad.vxcards, line 12"}},
      {"tidal_phase_huge",
       boundary(wse.substr(0, 14) + "\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n  TIDAL_CONSTITUENTS_BEGIN\n"
                                    "    CONSTITUENT M2 0.5 1e30\n  TIDAL_CONSTITUENTS_END\n"),
       {"Value out of range for card: CONSTITUENT", "constituent phase", "Control file: bad.vxcards, line 12"}},
      {"weir_crest_huge",
       "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 2\n  CELLS 8 14\n  DISTRIBUTION_COEFFICIENT 0.5 0.5\n"
       "  ORIENTATION 1\n  TYPE 1\n  FLOW_COEFFICIENT 1.5 1.5\n  CREST_ELEVATION 1e30\n  METH 1\nWEIR_END\n",
       {"Value out of range for card: CREST_ELEVATION", "Control file: bad.vxcards, line 13"}},
      {"distribution_negative",
       "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 2\n  CELLS 8 14\n  DISTRIBUTION_COEFFICIENT -1 0.5\n"
       "  ORIENTATION 1\n  TYPE 1\n  FLOW_COEFFICIENT 1.5 1.5\n  CREST_ELEVATION 0\n  METH 1\nWEIR_END\n",
       {"Value out of range for card: DISTRIBUTION_COEFFICIENT", "Control file: bad.vxcards, line 9"}},
      {"layer_thickness_negative",
       "CALC_SEDIMENT_TRANSPORT ON\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT -0.3\nBED_LAYER_END\n",
       {"Value out of range for card: THICKNESS_CONSTANT", "bed layer thickness", "Control file: bad.vxcards, line 8"}},
  });
}

// Numbers no physical case holds, in files: each stops naming the file, the
// dataset (or the record) and the line or cell.
TEST(BadInputRanges, FileValuesOutsideTheirRangeStopNamingTheFile) {
  run_cases("Files", {
      {"manning_dataset_huge", "MANNINGS_N_DATASET data.h5 Datasets/Huge\n",
       {"Value out of range in file: ", "data.h5", "Manning's n", "Datasets/Huge, cell 1"}},
      {"initial_velocity_huge", "INITIAL_STARTUP_FILE fast.dat\n",
       {"Value out of range in file: ", "fast.dat", "velocity component", "Current_Velocity, value 1"}},
      {"node_depth_huge", grid_only("GRID_FILE deep.2dm"),
       {"Value out of range in file: ", "deep.2dm", "depth of node 2, line 3"}, true},
      {"quad_coincident_nodes", grid_only("GRID_FILE coincident.2dm"),
       {"Element 2 has two corners at one place: nodes 6 and 7", "coincident.2dm"}, true},
      {"tel_depth_huge", grid_only("TELESCOPING deep.tel"),
       {"Value out of range in file: ", "deep.tel", "depth of cell 2, line 4"}, true},
      {"wave_height_negative", "WAVE_HEIGHT_DATASET data.h5 Datasets/MinusOne\n",
       {"Value out of range in file: ", "data.h5", "wave height", "Datasets/MinusOne, time step 1, cell 1"}},
      {"wave_period_negative", "WAVE_HEIGHT_DATASET data.h5 Datasets/Half\nWAVE_PERIOD_DATASET data.h5 Datasets/MinusEight\n",
       {"Value out of range in file: ", "data.h5", "wave period", "Datasets/MinusEight, time step 1, cell 1"}},
      {"wave_direction_huge", "WAVE_HEIGHT_DATASET data.h5 Datasets/Half\nWAVE_DIRECTION_DATASET data.h5 Datasets/Huge\n",
       {"Value out of range in file: ", "data.h5", "direction (deg)", "Datasets/Huge, time step 1, cell 1"}},
      {"wave_period_zero", "WAVE_HEIGHT_DATASET data.h5 Datasets/Half\nWAVE_PERIOD_DATASET data.h5 Datasets/Zero\n",
       {"The wave period dataset holds a period of 0 where the waves are 0.5 m high", "Path: Datasets/Zero", "Cell: 1"}},
      {"salinity_dataset_negative", "CALC_SALINITY ON\nSALINITY_IC_DATASET data.h5 Datasets/MinusOne\n",
       {"Value out of range in file: ", "data.h5", "initial salinity (ppt)", "Datasets/MinusOne, cell 1"}},
      {"salinity_dataset_huge", "CALC_SALINITY ON\nSALINITY_IC_DATASET data.h5 Datasets/Huge\n",
       {"Value out of range in file: ", "data.h5", "initial salinity (ppt)", "Datasets/Huge, cell 1"}},
      {"salinity_scatter_negative", "CALC_SALINITY ON\nSALINITY_IC_ASCII sal_negative.txt\n",
       {"Value out of range in file: ", "sal_negative.txt", "initial salinity (ppt)", "line 3"}},
      {"salinity_scatter_huge", "CALC_SALINITY ON\nSALINITY_IC_ASCII sal_huge.txt\n",
       {"Value out of range in file: ", "sal_huge.txt", "initial salinity (ppt)", "line 2"}},
      {"tel_overlap", grid_only("TELESCOPING overlap.tel"),
       {"Problem reading telescoping file", "Cells 1 and 2 overlap", "overlap.tel"}, true},
  });
}

// Messages that used to point elsewhere now name the input and its fault.
TEST(BadInputRanges, MessagesNameTheInputAndItsFault) {
  run_cases("Messages", {
      {"manning_dataset_wrong_shape", "MANNINGS_N_DATASET data.h5 Datasets/Short\n",
       {"Could not read roughness dataset", "Given by card: MANNINGS_N_DATASET",
        "one value for each of the grid's 24 cells"}},
      {"weir_cell_outside",
       "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS 2\n  CELLS 8 99\n  DISTRIBUTION_COEFFICIENT 0.5 0.5\n"
       "  ORIENTATION 1\n  TYPE 1\n  FLOW_COEFFICIENT 1.5 1.5\n  CREST_ELEVATION 0\n  METH 1\nWEIR_END\n",
       {"Problem mapping cell from full grid to active", "Given by: CELLS of the weirs",
        "Cell 99 is not a cell of the grid"}},
  });
}

// A salinity scatter set holds at most 1000 points: a file of more is read
// to its 1000th point, and the run says so and goes on.
TEST(BadInputRanges, ASalinityScatterSetBeyondItsLimitWarns) {
  const std::string dir = test::make_temp_dir("ranges_scatter");
  test::write_file(dir + "/basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  std::string pts = "x y sal\n";
  for (int k = 0; k < 1001; ++k) pts += "75 75 20\n";
  test::write_file(dir + "/pts.txt", pts);
  test::write_file(dir + "/run.vxcards", kBase + "CALC_SALINITY ON\nSALINITY_IC_ASCII pts.txt\nEND_PARAMETERS\n");
  std::string cmd = "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=1 timeout 60 ";
#ifdef VRX2D_EXE
  cmd += VRX2D_EXE;
#endif
  const auto r = test::run_command(cmd + " run.vxcards < /dev/null", dir);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const char* e : {"WARNING: Salinity initial condition scatterset holds more than 1000 points: ",
                        "The first 1000 are used (up to line 1001); the rest are not read."}) {
    EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
    EXPECT_NE(test::read_file(dir + "/VRX_DIAG.txt").find(e), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace vrx::bad_ranges
