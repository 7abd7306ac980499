// End-to-end runs of the program: XMDF solution files read back with h5py
// and h5dump, and a run continued from its hot-start file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace vrx {
namespace {

// A closed 10 x 10 basin, 20 m cells, 5 m deep; the first three cells are
// inactive and the last column is land (dry).
std::string basin_cart() {
  std::string s =
      "GRID_TYPE                REGULAR\n"
      "GRID_VERSION              1.0\n"
      "GRID_MODIFICATION_NUMBER       0\n"
      "GRID_ANGLE              0.0000E+00 'deg'\n"
      "GRID_ORIGIN_X           0.0000E+00 'm'\n"
      "GRID_ORIGIN_Y           0.0000E+00 'm'\n"
      "GRID_NUMBER_CELLS_X      10\n"
      "GRID_NUMBER_CELLS_Y      10\n"
      "GRID_RESOLUTION_X       2.0000E+01 m\n"
      "GRID_RESOLUTION_Y       2.0000E+01 m\n"
      "GRID_DEPTHS_BEGIN\n";
  // Cells run along x first, so c % 10 == 9 picks cells 9, 19, ... 99, the last cell of each row.
  // Depth is positive downwards, so -2.0 puts the ground 2 m above the datum and the cell starts
  // dry.
  for (int c = 0; c < 100; ++c) s += c % 10 == 9 ? "  -2.0\n" : "   5.0\n";
  s += "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  // Only cells 0 to 2 are switched off; the land column stays active though dry. That leaves 100 -
  // 3 = 97 active cells, the number the point and dataset checks further down rely on.
  for (int c = 0; c < 100; ++c) s += c < 3 ? "    0\n" : "    1\n";
  s += "GRID_ACTIVITY_END\n";
  return s;
}

// Cards shared by the basin runs. No card here drives a flow, so the water stays at rest at level
// 0. The output list runs to 2 h and shorter runs use only its first part: 1 h at 0.25 h steps
// gives 5 outputs. At 300 s a step, an output falls on each third step. Cell 45 counts from 1, so
// it is column 5 of row 5, with its centre at (90, 90).
const std::string kCommon =
    "GRID_FILE basin.cart\n"
    "HYDRO_TIMESTEP 300 sec\n"
    "STARTING_DATE_TIME 2020-01-02 06:00:00\n"
    "TIME_LIST_1 1 0 2 0.25\n"
    "WSE_OUT_TIMES_LIST 1\n"
    "VEL_OUT_TIMES_LIST 1\n"
    "SAVE_POINT_LABEL \"Basin points\"\n"
    "SAVE_POINT_BEGIN\nNAME Pier\nCELL 45\nCOORDINATES 90.0 90.0\nGROUPS HYDRO\nSAVE_POINT_END\n"
    "HYDRO_OUTPUT_INTERVAL 15 minutes\n"
    "FLOW_STATISTICS 0 0.75 0.25 hrs\n";

// The cards passed in must end with a newline, because END_PARAMETERS is appended straight after
// them. Returns the folder, which the other helpers take as their working directory.
std::string make_run(const std::string& tag, const std::string& cards) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", basin_cart());
  test::write_file(dir + "/basin.vxcards", cards + "END_PARAMETERS\n");
  return dir;
}

// The program starts inside dir, so the relative names in the cards (basin.cart, OUTPUT_PATH)
// resolve there and the files it writes can be read back from there.
test::RunResult run_vrx(const std::string& dir) {
  return test::run_command(std::string(VRX2D_EXE) + " basin.vxcards", dir);
}

// Runs a Python check with h5py in dir; the script prints "OK" when it passes.
test::RunResult run_python(const std::string& dir, const std::string& script) {
  // Each call overwrites check.py, so a folder holds only the script of its latest check.
  test::write_file(dir + "/check.py", script);
  // Standard error is joined to the output, so the traceback of a failed Python assert lands in
  // out and the calling test can print it. "OK" is the script's last statement, so it appears only
  // if each assert before it held.
  return test::run_command("/usr/bin/python3 check.py 2>&1", dir);
}

// One run of 1 h is checked from several sides: the HDF5 files through h5py and h5dump, the
// save-point text files line by line, and the summary the program prints. The expected counts all
// follow from the five output times 0, 0.25, 0.5, 0.75 and 1.0 h.
TEST(OutputRun, SolutionFilesOfTheWaterLevelAndVelocityGroups) {
  const std::string dir = make_run("out_layout", kCommon + "VRX_VERSION 5.0\nDURATION_RUN 1.0 hrs\n");
  const auto r = run_vrx(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The arrays keep all 100 cells of the grid, with -999 in cells that have no water level, unlike
  // the super file set, which lists only active cells. Julian days begin at noon, so midnight ends
  // in .5 and 06:00 adds 0.25, which gives .75.
  const auto py = run_python(dir, R"(
import h5py, numpy as np
f = h5py.File('basin_wse.h5', 'r')
g = f['Simulation/Water_Elevation']
assert g.attrs['Grouptype'][0] == b'DATASET SCALAR'
assert g.attrs['TimeUnits'][0] == b'Hours'
# 2020-01-02 06:00 is Julian day 2458850.75
assert abs(g.attrs['Reftime'][0] - 2458850.75) < 1e-6, g.attrs['Reftime']
assert np.array_equal(g['Times'][:], [0, 0.25, 0.5, 0.75, 1.0]), g['Times'][:]
v = g['Values'][:]
assert v.shape == (5, 100), v.shape
assert (v[:, :3] == -999).all()           # inactive cells
assert (v[:, 9::10] == -999).all()        # the dry land column
assert (v[:, 3:9] == 0).all()
assert g['Mins'].shape == (5,) and g['Maxs'].shape == (5,)
assert g['PROPERTIES/nullvalue'][0] == -999
h = h5py.File('basin_vel.h5', 'r')
assert h['Simulation/Current_Velocity'].attrs['Grouptype'][0] == b'DATASET VECTOR'
assert h['Simulation/Current_Velocity/Values'].shape == (5, 100, 2)
assert h['Simulation/Current_Magnitude/Values'].shape == (5, 100)
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  // A second reader, HDF5's own command-line tool, has to open the file as well; -H prints the
  // structure without the data.
  const auto dump = test::run_command("h5dump -H basin_wse.h5", dir);
  EXPECT_EQ(dump.exit_code, 0);
  EXPECT_NE(dump.out.find("GROUP \"Water_Elevation\""), std::string::npos) << dump.out;
  // The save-point list and a series file.
  const auto spx = test::lines_of(test::read_file(dir + "/basin.spx"));
  // Two heading lines leave four file names, which agrees with the four variables the run summary
  // reports below. ASSERT is used because the lines are indexed next.
  ASSERT_EQ(spx.size(), 6u);
  EXPECT_EQ(spx[0], "VRX_FLOW_SAVE_PTS_FILENAMES");
  EXPECT_EQ(spx[1], "SAVE_POINT_LABEL    \"Basin points\"");
  EXPECT_EQ(spx[2], "basin_eta.sp");  // beside the control file
  const auto sp = test::lines_of(test::read_file(dir + "/basin_uv.sp"));
  // Guards the fixed indexes up to 19 used below; the exact size is checked once the heading has
  // been compared.
  ASSERT_GE(sp.size(), 20u);
  EXPECT_EQ(sp[0], "SAVE_POINT_OUTPUT   uv");
  EXPECT_EQ(sp[1], "REFERENCE_TIME      2020-01-02 06:00:00 UTC");
  // Keywords are padded to 20 characters, so the value starts at position 20. substr would throw
  // on a line shorter than that.
  EXPECT_EQ(sp[4].substr(20), "4.10.52");
  EXPECT_EQ(sp[8], "OUTPUT_UNITS        m/sec     ");
  EXPECT_EQ(sp[9], "NUMBER_POINTS       1");
  EXPECT_EQ(sp[12], "\"Pier\"");
  EXPECT_EQ(sp[16], "       90.0000      90.0000");
  EXPECT_EQ(sp[19], "VECTOR_TS_BEGIN    !Global space");
  // 20 heading lines (0 to 19) + 5 rows + 1 end marker = 26, so row k stands at index 20 + k.
  ASSERT_EQ(sp.size(), 26u);  // five rows and the end marker
  EXPECT_EQ(sp[20], "  0.0000E+00  0.0000E+00  0.0000E+00");
  // Each column is 12 characters wide, so this compares only the time of the last row, 1.0 h.
  EXPECT_EQ(sp[24].substr(0, 12), "  1.0000E+00");
  EXPECT_EQ(sp[25], "VECTOR_TS_END");
  // The output summary lists the save point.
  EXPECT_NE(r.out.find("Save Points:                    ON\n"
                       "  Group:                        HYDRO\n"
                       "  Number of variables:           4\n"),
            std::string::npos)
      << r.out;
  // The newline in front ties the match to the start of a line. The file name is padded to 40
  // characters: 11 for basin_uv.sp and 29 blanks.
  EXPECT_NE(r.out.find("\n      uv        basin_uv.sp" + std::string(29, ' ') + "'m/sec'\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("       1     \"Pier\"" + std::string(14, ' ') + "    45      90.000" + std::string(7, ' ') +
                       "      90.000"),
            std::string::npos)
      << r.out;
  // Five announcements, one per output time.
  std::size_t n = 0, pos = 0;
  while ((pos = r.out.find("WRITING GLOBAL OUTPUT", pos)) != std::string::npos) ++n, ++pos;
  // The water level and the velocity share one time list, and their common output time is
  // announced once, so the count is 5 and not 10. The ++pos in the loop steps past the match just
  // found; without it find would return the same place for ever.
  EXPECT_EQ(n, 5u);
}

TEST(OutputRun, OldVersionWritesOneSolutionFileAndOutputPathPrefixesTheFiles) {
  {
    // Only the version card differs in kind from the run above: with 3.7 both groups go into
    // basin_sol.h5, and no file per group may appear.
    const std::string dir = make_run("out_v37", kCommon + "VRX_VERSION 3.7\nDURATION_RUN 0.5 hrs\n");
    const auto r = run_vrx(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const auto py = run_python(dir, R"(
import h5py, os
f = h5py.File('basin_sol.h5', 'r')
assert 'Simulation/Water_Elevation' in f and 'Simulation/Current_Velocity' in f
assert not os.path.exists('basin_wse.h5')
print('OK')
)");
    EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  }
  {
    const std::string dir =
        make_run("out_path", kCommon + "VRX_VERSION 5.0\nDURATION_RUN 0.5 hrs\nOUTPUT_PATH out/\n");
    // The folder has to exist before the program starts, since a run whose output folder is absent
    // stops at its set-up, as the next test shows.
    test::run_command("mkdir out", dir);
    const auto r = run_vrx(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(test::run_command("test -f out/basin_wse.h5 && test -f out/basin_vel.h5", dir).exit_code, 0);
  }
}

TEST(OutputRun, GridCopyAndAnUnwritableOutputFolder) {
  {
    const std::string dir =
        make_run("out_ascii", kCommon + "VRX_VERSION 5.0\nDURATION_RUN 0.1 hrs\nOUTPUT_ASCII_INPUT ON\n");
    const auto r = run_vrx(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // -s asks for a file that is not empty, so a copy that was opened but never filled fails here.
    EXPECT_EQ(test::run_command("test -s basin_grid.cart", dir).exit_code, 0);
  }
  {
    // The folder nowhere/ is deliberately not created.
    const std::string dir =
        make_run("out_nowhere", kCommon + "VRX_VERSION 5.0\nDURATION_RUN 0.1 hrs\nOUTPUT_PATH nowhere/\n");
    const auto r = run_vrx(dir);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // Stopped at the set-up, naming the folder, before the first step.
    EXPECT_NE(r.out.find("ERROR: A folder this run writes in is not there: nowhere/\n"
                         "  This run would write there: "),
              std::string::npos)
        << r.out;
    // The match ends after "basin_", so the message may name any of the run's output files in that
    // folder.
    EXPECT_NE(r.out.find("nowhere/basin_"), std::string::npos) << r.out;
    // "ntime=" is printed once the run is stepping, so its absence shows that no step was begun.
    EXPECT_EQ(r.out.find("ntime="), std::string::npos) << r.out;
  }
}

// A mesh of 4 x 4 nodes, 20 m apart and 5 m deep: two columns of quads and
// one of triangle pairs, 12 cells in all.
std::string mesh_2dm() {
  std::string s = "MESH2D\n";
  // Node numbers start at 1 and run along x first: node(1, 1) = 1 * 4 + 1 + 1 = 6.
  auto node = [](int ix, int iy) { return iy * 4 + ix + 1; };
  for (int iy = 0; iy < 4; ++iy)
    for (int ix = 0; ix < 4; ++ix)
      s += "ND " + std::to_string(node(ix, iy)) + " " + std::to_string(20 * ix) + " " + std::to_string(20 * iy) +
           " 5.0\n";
  // One counter numbers quads and triangles alike, so the element numbers run on without a gap:
  // the first row has quads 1 and 2, then triangles 3 and 4.
  int e = 0;
  for (int iy = 0; iy < 3; ++iy)
    for (int ix = 0; ix < 3; ++ix) {
      // The corners go counter-clockwise from the lower left; for the first square a, b, c, d are
      // 1, 2, 6, 5.
      const std::string a = std::to_string(node(ix, iy)), b = std::to_string(node(ix + 1, iy)),
                        c = std::to_string(node(ix + 1, iy + 1)), d = std::to_string(node(ix, iy + 1));
      // The third column is cut along the diagonal a-c, and both triangles keep the
      // counter-clockwise order. Each of the 3 rows then has 2 quads and 2 triangles, which makes
      // the 12 cells.
      if (ix < 2) {
        s += "E4Q " + std::to_string(++e) + " " + a + " " + b + " " + c + " " + d + " 1\n";
      } else {
        s += "E3T " + std::to_string(++e) + " " + a + " " + b + " " + c + " 1\n";
        s += "E3T " + std::to_string(++e) + " " + a + " " + c + " " + d + " 1\n";
      }
    }
  return s;
}

// On a mesh the solution files hold node values, and the geometry and
// connectivity switches write their text files.
TEST(OutputRun, MeshRunWritesNodeValuesAndConnectivity) {
  const std::string dir = test::make_temp_dir("out_mesh");
  test::write_file(dir + "/mesh.2dm", mesh_2dm());
  test::write_file(dir + "/mesh.vxcards",
                   "VRX_VERSION 5.0\nNUM_THREADS 1\nGRID_FILE mesh.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.5 hrs\n"
                   "TIME_LIST_1 1 0 0.5 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
                   "GEOMETRY_OUTPUT ON\nCELL_TO_CELL_OUTPUT ON\nCELL_TO_NODE_OUTPUT ON\nNODE_TO_CELL_OUTPUT ON\n"
                   "END_PARAMETERS\n");
  // The program is called directly because run_vrx always passes basin.vxcards.
  const auto r = test::run_command(std::string(VRX2D_EXE) + " mesh.vxcards", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The last dimension tells node values from cell values: the mesh has 16 nodes but 12 cells. The
  // three times are 0, 0.25 and 0.5 h.
  const auto py = run_python(dir, R"(
import h5py, numpy as np
v = h5py.File('mesh_wse.h5', 'r')['Simulation/Water_Elevation/Values'][:]
assert v.shape == (3, 16), v.shape
assert (v == 0).all(), v
u = h5py.File('mesh_vel.h5', 'r')['Simulation/Current_Velocity/Values']
assert u.shape == (3, 16, 2), u.shape
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  for (const char* f : {"mesh_geo.txt", "mesh_cell2cell.txt", "mesh_cell2node.txt", "mesh_node2cell.txt"})
    EXPECT_EQ(test::run_command(std::string("test -s ") + f, dir).exit_code, 0) << f;
  const auto c2n = test::lines_of(test::read_file(dir + "/mesh_cell2node.txt"));
  // One heading line and 12 cells.
  ASSERT_GE(c2n.size(), 13u);
  // The cell number comes first, then its nodes in the order of the E4Q line in the mesh file.
  EXPECT_EQ(c2n[1], " 1 1 2 6 5");
}

// Counts the lines of text that begin with what.
std::size_t count_starting(const std::vector<std::string>& lines, const std::string& what) {
  std::size_t n = 0;
  // rfind with start position 0 can match only at the start of the line, so text further along
  // does not count and the rest of the line is not searched.
  for (const auto& l : lines) n += l.rfind(what, 0) == 0 ? 1 : 0;
  return n;
}

TEST(OutputRun, SuperFileSetAndPointBlockPlotFiles) {
  // The eddy viscosity has a time list of its own, from 0.5 to 1.0 h by 0.5 h, so its dataset
  // holds two steps while the other two hold five.
  const std::string dir = make_run("out_super", kCommon +
                                                   "VRX_VERSION 5.0\nDURATION_RUN 1.0 hrs\n"
                                                   "GLOBAL_SUPER_FILES ON\nGLOBAL_TECPLOT_FILES ON\n"
                                                   "TIME_LIST_2 1 0.5 1.0 0.5\nEDDY_OUT_TIMES_LIST 2\n");
  const auto r = run_vrx(dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The super file lists the point file and each dataset file once.
  const auto sup = test::lines_of(test::read_file(dir + "/basin_sol.sup"));
  // The two heading lines and at least the three DATA entries. Each entry is then counted as
  // exactly 1, which would fail if an output step added its file again.
  ASSERT_GE(sup.size(), 5u);
  EXPECT_EQ(sup[0], "SUPER");
  EXPECT_EQ(sup[1], "SCAT2D\t\"basin.xy\"");
  EXPECT_EQ(count_starting(sup, "DATA    \"basin_eta.dat\""), 1u);
  EXPECT_EQ(count_starting(sup, "DATA    \"basin_vel.dat\""), 1u);
  EXPECT_EQ(count_starting(sup, "DATA    \"basin_vis.dat\""), 1u);
  // Point file: 97 active cells, listed from the last down to the first;
  // cell 1 is the fourth cell of the bottom row (centre 70, 10).
  const auto xy = test::lines_of(test::read_file(dir + "/basin.xy"));
  // Six heading lines, 97 points and the closing ENDSET. The points occupy indexes 6 to 102 in
  // falling order, so point 97 is at 6 and point 1 at 102.
  ASSERT_EQ(xy.size(), 6u + 97u + 1u);
  EXPECT_EQ(xy[2], "NAME  \"basin\"");
  EXPECT_EQ(xy[3], "ID 17255");
  EXPECT_EQ(xy[5], "IXY     97");
  EXPECT_EQ(xy[6].substr(0, 8), "      97");
  EXPECT_EQ(xy[102].substr(0, 21), "       1     70.00000");
  // The y value is compared as a number, so small differences in its last printed digits do not
  // matter.
  EXPECT_NEAR(std::stod(xy[102].substr(22)), 10.0, 1.0e-4);
  EXPECT_EQ(xy[103], "ENDSET");
  // Water level: one header, five time steps, one closing line.
  const auto eta = test::lines_of(test::read_file(dir + "/basin_eta.dat"));
  // Each step takes 98 lines, one TS line and 97 values, after 9 heading lines. Step k therefore
  // starts at index 9 + 98 * k; the fifth step, at 1.0 h, starts at 9 + 4 * 98 = 401.
  ASSERT_EQ(eta.size(), 9u + 5u * 98u + 1u);
  EXPECT_EQ(eta[0], "DATASET");
  EXPECT_EQ(eta[1], "OBJTYPE \"scat2d\"");
  EXPECT_EQ(eta[2], "BEGSCL");
  EXPECT_EQ(eta[4], "ND     97");
  EXPECT_EQ(eta[6], "NAME \"Water_Elevation\"");
  EXPECT_EQ(eta[7], "RT_JULIAN     2458850.750");
  EXPECT_EQ(eta[9], "TS 0       0.0000");
  EXPECT_EQ(eta[10], " 0.00000E+00");
  EXPECT_EQ(eta[9 + 4 * 98], "TS 0       1.0000");
  EXPECT_EQ(count_starting(eta, "ENDDS"), 1u);
  EXPECT_EQ(eta.back(), "ENDDS");
  const auto vel = test::lines_of(test::read_file(dir + "/basin_vel.dat"));
  // A vector step has as many lines as a scalar one, because both components of a point share a
  // line.
  ASSERT_EQ(vel.size(), 9u + 5u * 98u + 1u);
  EXPECT_EQ(vel[2], "BEGVEC");
  EXPECT_EQ(vel[10], " 0.00000E+00  0.00000E+00");
  // A list that does not start at the run's start still gets its file.
  const auto vis = test::lines_of(test::read_file(dir + "/basin_vis.dat"));
  ASSERT_EQ(vis.size(), 9u + 2u * 98u + 1u);
  EXPECT_EQ(vis[9], "TS 0       0.5000");
  EXPECT_EQ(vis.back(), "ENDDS");

  // Plot files: 12 steps; the history holds the zones of steps 0 and 12.
  auto check_plot = [](const std::vector<std::string>& lines, std::size_t at) {
    // A failed ASSERT inside a lambda leaves only the lambda, and the test itself goes on. That is
    // why the size is asserted again after the call, before dat[3] and dat[4] are read.
    ASSERT_GT(lines.size(), at + 5);
    EXPECT_EQ(lines[at], "title= \"VRX2D Results\"");
    EXPECT_EQ(lines[at + 1], "variables = \"x\",\"y\",\"u\",\"v\",");
    EXPECT_EQ(lines[at + 2], "\"uv\",\"h\",\"zs\",\"zb\",\"taub\",\"vis\",\"iwet\"");
  };
  const auto dat = test::lines_of(test::read_file(dir + "/basin_tecplot.dat"));
  check_plot(dat, 0);
  ASSERT_GT(dat.size(), 5u);
  EXPECT_EQ(dat[3], "zone f=block,");
  // The prefix is asserted first because stoi throws if no number follows it.
  ASSERT_EQ(dat[4].rfind("i = ", 0), 0u);
  const int npts = std::stoi(dat[4].substr(4));
  EXPECT_GT(npts, 97);  // the ghost cells are points too
  // Eleven variables, five values to a line.
  const std::size_t per_var = static_cast<std::size_t>((npts + 4) / 5);
  EXPECT_EQ(dat.size(), 5u + 11u * per_var);
  const auto his = test::lines_of(test::read_file(dir + "/basin_tecplot.his"));
  // A zone in the history has the same length as the whole .dat file, because the title and
  // variable lines are repeated in front of each zone. The second zone therefore starts at index
  // zone.
  const std::size_t zone = 5u + 11u * per_var;
  ASSERT_EQ(his.size(), 2u * zone);
  check_plot(his, 0);
  check_plot(his, zone);
  EXPECT_EQ(his[3], "zone t=\"0.0\",    f=block,");
  // Step 12 at 300 s a step is 3600 s, or 1.0 h.
  EXPECT_EQ(his[zone + 3], "zone t=\"1.0\",    f=block,");
  EXPECT_EQ(count_starting(his, "zone t="), 2u);
}

// Three folders: whole runs 2 h without a stop, part runs the first hour and leaves a hot-start
// file, and cont picks up from copies of part's files. In the end cont must hold the same text
// files as whole, byte for byte.
TEST(OutputRun, AContinuedRunExtendsTheSuperFileSetAndThePlotHistory) {
  const std::string extra = "GLOBAL_SUPER_FILES ON\nGLOBAL_TECPLOT_FILES ON\n";
  const std::string whole = make_run("sup_whole", kCommon + extra + "VRX_VERSION 5.0\nDURATION_RUN 2.0 hrs\n");
  ASSERT_EQ(run_vrx(whole).exit_code, 0);
  const std::string part =
      make_run("sup_part", kCommon + extra + "VRX_VERSION 5.0\nDURATION_RUN 1.0 hrs\nHOT_START_TIME 1 hrs\n");
  ASSERT_EQ(run_vrx(part).exit_code, 0);
  const std::string cont = test::make_temp_dir("sup_cont");
  // The text files have to come along with the hot-start file, because the continued run adds to
  // them. cp returns a non-zero status if a named file is absent, so a file that part failed to
  // write shows up here.
  ASSERT_EQ(test::run_command("cp " + part + "/basin.cart " + part + "/Hot_Start.h5 " + part + "/basin_sol.sup " +
                                  part + "/basin_*.dat " + part + "/basin_tecplot.his " + cont + "/")
                .exit_code,
            0);
  // The control file is written directly because make_run would set up another folder.
  // DURATION_RUN counts from the original start, not from the restart: 2.0 h here means one more
  // hour, ending where whole ends.
  test::write_file(cont + "/basin.vxcards", kCommon + extra +
                                                "VRX_VERSION 5.0\nDURATION_RUN 2.0 hrs\n"
                                                "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                "HOT_START_TIME 1 hrs\nEND_PARAMETERS\n");
  const auto r = run_vrx(cont);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The continued set equals the uninterrupted one: the super file still
  // lists every dataset, and each dataset file goes on after its 1 h step
  // (the first output of the continued run replaces, not repeats, it).
  for (const char* f : {"/basin_sol.sup", "/basin_eta.dat", "/basin_vel.dat", "/basin_tecplot.his"})
    EXPECT_EQ(test::read_file(whole + f), test::read_file(cont + f)) << f;
}

// The same three-folder scheme as the test before, applied to the HDF5 solution and statistics
// files and the save-point series.
TEST(OutputRun, AContinuedRunGoesOnExactlyWhereTheFirstStopped) {
  const std::string whole = make_run("hs_whole", kCommon + "VRX_VERSION 5.0\nDURATION_RUN 2.0 hrs\n");
  ASSERT_EQ(run_vrx(whole).exit_code, 0);
  const std::string part =
      make_run("hs_part", kCommon + "VRX_VERSION 5.0\nDURATION_RUN 1.0 hrs\nHOT_START_TIME 1 hrs\n");
  const auto r1 = run_vrx(part);
  ASSERT_EQ(r1.exit_code, 0) << r1.out;
  EXPECT_NE(r1.out.find("Writing Hotstart File at:        1.0000 hrs"), std::string::npos) << r1.out;
  // The continuation runs in its own folder, from the first run's files.
  const std::string cont = test::make_temp_dir("hs_cont");
  // The statistics file is copied too: maxima and hydroperiod build up over the run, so the second
  // hour needs the values of the first to match the uninterrupted run.
  ASSERT_EQ(test::run_command("cp " + part + "/basin.cart " + part + "/Hot_Start.h5 " + part +
                                  "/basin_wse.h5 " + part + "/basin_vel.h5 " + part + "/basin_*.sp " +
                                  part + "/basin.spx " + part + "/basin_stat.h5 " + cont + "/")
                .exit_code,
            0);
  test::write_file(cont + "/basin.vxcards", kCommon +
                                                "VRX_VERSION 5.0\nDURATION_RUN 2.0 hrs\n"
                                                "INITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n"
                                                "HOT_START_TIME 1 hrs\n"
                                                "END_PARAMETERS\n");
  const auto r2 = run_vrx(cont);
  ASSERT_EQ(r2.exit_code, 0) << r2.out;
  // Shows that the state really came from the hot-start file; "Datasets/" on the
  // INITIAL_CONDITION_FILE card is the group within it.
  EXPECT_NE(r2.out.find("Start Mode:                     HOT"), std::string::npos);
  EXPECT_NE(r2.out.find("Read water pressure: Datasets/Water_Pressure"), std::string::npos);
  // The hot-start time lies behind the continued run: no new file.
  EXPECT_EQ(r2.out.find("Writing Hotstart File"), std::string::npos) << r2.out;
  // The raw string is closed and reopened to insert the folder of the uninterrupted run, so a is
  // that run and b the continued one. Strictly rising times rule out a second 1.0 h record. The
  // values are compared without a tolerance, so the restart has to restore the state exactly.
  const auto py = run_python(cont, R"(
import h5py, numpy as np
for name, ds in (('basin_wse.h5', 'Water_Elevation'), ('basin_vel.h5', 'Current_Velocity'),
                 ('basin_vel.h5', 'Current_Magnitude'), ('basin_stat.h5', 'Water_Elevation_Max'),
                 ('basin_stat.h5', 'Hydroperiod'), ('basin_stat.h5', 'Courant_Max_X')):
    a = h5py.File(')" + whole + R"(/' + name, 'r')['Simulation/' + ds]
    b = h5py.File(name, 'r')['Simulation/' + ds]
    t = b['Times'][:]
    assert (np.diff(t) > 0).all(), t
    assert np.array_equal(a['Times'][:], t), (a['Times'][:], t)
    assert np.array_equal(a['Values'][:], b['Values'][:]), name
print('OK')
)");
  EXPECT_NE(py.out.find("OK"), std::string::npos) << py.out;
  // The save-point series go on as one: equal to the uninterrupted run's
  // but for the creation date, no repeated 1.0 h row, one end marker.
  for (const char* sp : {"/basin_eta.sp", "/basin_uv.sp", "/basin_totdep.sp"}) {
    auto a = test::lines_of(test::read_file(whole + sp));
    auto b = test::lines_of(test::read_file(cont + sp));
    // Equal sizes are required first: a repeated row or a second end marker would make the
    // continued file longer.
    ASSERT_EQ(a.size(), b.size()) << sp;
    a[3] = b[3] = "";
    EXPECT_EQ(a, b) << sp;
  }
}

}  // namespace
}  // namespace vrx
