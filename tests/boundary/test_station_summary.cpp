// The tidal station database of station sub-blocks, the boundary summary and
// the ".bid" copy of the cell strings.
#include <cmath>
#include <filesystem>

#include "boundary/boundary_test_util.h"
#include "base/time.h"
#include "boundary/tidal_constituents.h"

namespace vrx::test {
namespace {

// Fixture that puts the station database in the test's directory under the name used when no card
// gives another.
class Stations : public BoundaryTest {
 public:
  void SetUp() override {
    // The base set-up comes first, because the lines after it write into the test's directory.
    BoundaryTest::SetUp();
    put("strings.bid", "1\n2\n1 7\n");
    std::filesystem::copy_file(data("bnd_stations.txt"), dir + "/station_database.txt");
  }
  // Reads one station block and returns the tidal record it added. The result refers to a record
  // inside bnd, so it must be read before BOUND_DEFAULTS or another call changes the records.
  const BC_TIDAL_TYPE& station(const std::string& body) {
    cards("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  TIDAL_STATION_BEGIN\n" + body +
          "  TIDAL_STATION_END\nBOUNDARY_END\n");
    return bnd.bctidal.back();
  }
};

TEST_F(Stations, SelectionByIdNameOrNearestPosition) {
  struct Case {
    std::string body, station;
    int ntc;
  };
  // Ids 8 and 9 and the names abc and ABC belong to different stations: names are compared with
  // their case. A position takes the nearest station, so -80.9, 30.9 need not match its
  // coordinates.
  const std::vector<Case> cases = {
      {"    STATION_ID 8\n", "abc", 3},
      {"    STATION_NAME ABC\n", "ABC", 3},
      {"    LONGITUDE -80.9\n    LATITUDE 30.9\n", "Pier 2", 2},
      // Longitudes 359.9 degrees apart are 0.1 degrees apart.
      {"    LONGITUDE -179.9\n    LATITUDE 10.0\n", "Far", 2},
      {"    ID 9\n    CONSTITUENTS 2 K1 M2\n", "Pier 2", 2},
  };
  for (const auto& c : cases) {
    // Without the reset the records of the case before would still be there.
    BOUND_DEFAULTS();
    const BC_TIDAL_TYPE& t = station(c.body);
    EXPECT_EQ(t.station, c.station) << c.body;
    EXPECT_TRUE(t.tidecorr);
    EXPECT_EQ(t.ntc, c.ntc) << c.body;
  }
  // Amplitudes of at least 0.001 m are taken, in table order.
  BOUND_DEFAULTS();
  const BC_TIDAL_TYPE& t = station("    STATION_ID 8\n");
  ASSERT_EQ(t.ntc, 3);
  EXPECT_EQ(t.names(1), "M2");
  EXPECT_EQ(t.names(3), "N2");
  EXPECT_FLOAT_EQ(t.amp(3), 0.001f);
  // Phases and speeds are given in degrees and stored in radians: a phase of 8 degrees becomes
  // about 0.140, and a speed of 30 degrees per hour about 0.524.
  EXPECT_FLOAT_EQ(t.phase(1), 8.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(t.speed(2), 30.0f * 0.017453292f);
  // A list names its constituents in its own order.
  BOUND_DEFAULTS();
  const BC_TIDAL_TYPE& k = station("    STATION_ID 9\n    CONSTITUENTS 2 K1 M2\n");
  // Names and amplitudes must be reordered together: K1 comes first with 0.2, then M2 with 0.7.
  EXPECT_EQ(k.names(1), "K1");
  EXPECT_FLOAT_EQ(k.amp(1), 0.2f);
  EXPECT_FLOAT_EQ(k.amp(2), 0.7f);
}

TEST_F(Stations, DatabaseFileAndErrors) {
  std::filesystem::create_directories(dir + "/db");
  std::filesystem::copy_file(data("bnd_stations.txt"), dir + "/db/other.txt");
  // A directory and a name given on two cards lead to the same file as the single DATABASE_FILE
  // card below.
  EXPECT_EQ(station("    DATABASE_PATH " + dir + "/db\n    DATABASE_NAME other.txt\n    ID 12\n").station, "Far");
  BOUND_DEFAULTS();
  EXPECT_EQ(station("    DATABASE_FILE " + dir + "/db/other.txt\n    ID 8\n").station, "abc");
  // An id or name that no station has gives the same error, so a wrong station never falls back to
  // another one.
  EXPECT_FATAL(station("    STATION_ID 99\n"), "ERROR: Problem reading Station Constituents");
  EXPECT_FATAL(station("    STATION_NAME nowhere\n"), "ERROR: Problem reading Station Constituents");
  EXPECT_FATAL(station("    ID 8\n    CONSTITUENTS 2 M2 ZZ\n"), "ERROR: Unknown tidal constituent: ZZ");
  EXPECT_FATAL(station("    DATABASE_NAME missing.txt\n    ID 8\n"), "Could not open tidal station database");
  // An extra heading line and the first 400 characters of the good database: the file opens, but
  // its content breaks off, so the failure is one of reading and not of opening.
  put("short.txt", "head\n" + read_file(data("bnd_stations.txt")).substr(0, 400) + "\n");
  EXPECT_FATAL(station("    DATABASE_NAME short.txt\n    ID 8\n"), "Problem reading Station Constituents");
}

// Fixture that brings the boundary records to the state BOUND_SUMMARY prints from and compares the
// printed text line by line.
class Summary : public BoundaryTest {
 public:
  // The initialisation's first steps that this area provides: cell strings,
  // flows in m^3/s for the whole boundary, and the uniform cell-string list.
  void initialise() {
    // The cell strings are read first, because the unit factor of a flow and the list below need
    // the number of cells of each boundary.
    BOUND_CELLSTRINGS_READ();
    // From here on qconst is the flow through the whole boundary in m^3/s, whatever unit the card
    // used. For example, 2.5 ft^3/s per cell on 4 cells becomes 2.5 * 4 * 0.0283168 = 0.283.
    for (auto& f : bnd.bcflux) f.qconst *= BOUND_FLUX_UNIT_FACTOR(f.iunits, f.ncells);
    bnd.ncellstrings = bnd.nboundaries();
    bnd.cellstrings.assign(bnd.ncellstrings, CELLSTRING_TYPE{});
    // The running index n is shared by all the calls below, so the order of the kinds sets the
    // numbers of the cell strings: fluxes first, then tides, then single water levels, and so on.
    int n = 0;
    auto add = [&](auto& records, int kind) {
      for (auto& r : records) BOUND_CELLSTRING_ADD(n, kind, r.ncells, r.cells, r.faces);
    };
    add(bnd.bcflux, BND_FLUX);
    add(bnd.bctidal, BND_TIDAL);
    add(bnd.bcwse, BND_WSE);
    add(bnd.bcmultiwse, BND_MULTIWSE);
    add(bnd.bcmultiwsevel, BND_MULTIWSEVEL);
    add(bnd.bcxshore, BND_XSHORE);
    add(bnd.bcnestwse, BND_NESTWSE);
    add(bnd.bcnestwsevel, BND_NESTWSEVEL);
    add(bnd.bctdbwse, BND_TDBWSE);
    add(bnd.bctdbwsevel, BND_TDBWSEVEL);
  }
  std::string summary() {
    testing::internal::CaptureStdout();
    BOUND_SUMMARY();
    return testing::internal::GetCapturedStdout();
  }
  // A line must match as a whole, so leading and trailing blanks count. A search for part of the
  // text would let a shifted column pass.
  static bool has_line(const std::string& text, const std::string& line) {
    for (const auto& l : lines_of(text))
      if (l == line) return true;
    return false;
  }
};

#define EXPECT_LINE(text, line) EXPECT_TRUE(has_line(text, line)) << "missing line [" << (line) << "] in\n" << (text)

// The direction card is turned by the grid angle in force when it is read, 45 + 30 = 75 degrees,
// and the summary turns it back to the 45 the user wrote.
TEST_F(Summary, FluxBoundaryLinesUndoTheGridAngleOfTheirCards) {
  put("strings.bid", "1\n2\n25 19\n");
  // GRID_ANGLE comes before the boundary block, so that the angle is known when DIRECTION is read.
  cards("GRID_ANGLE 30\nBOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  FLUX_BEGIN\n"
        "    FLUX_CONSTANT 25.0 ft^3/s\n    DIRECTION 45\n  FLUX_END\nBOUNDARY_END\n");
  EXPECT_FLOAT_EQ(bnd.bcflux[0].angle, 75.0f);
  read_grid_6x5();  // the grid file's own angle comes after the cards
  initialise();
  const std::string out = summary();
  EXPECT_EQ(lines_of(out)[0], "  Boundaries");
  EXPECT_LINE(out, "    Flux Boundary:               1");
  EXPECT_LINE(out, "      Boundary Cells:            2");
  // The value is printed in the card's own unit, although the record by now holds m^3/s: 25 ft^3/s
  // is the 0.708 m^3/s of the total. A unit without a suffix counts for the whole boundary.
  EXPECT_LINE(out, "      Flux Value:                0.250E+02");
  EXPECT_LINE(out, "      Flux Input Units:          ft^3/s/boundary");
  EXPECT_LINE(out, "      Total Discharge:           0.708E+00 m^3/s");
  EXPECT_LINE(out, "      Direction:                  45.000 deg");
  EXPECT_LINE(out, "      Conveyance Coefficient:      0.667");
  // The screen copy comes first, then the same text in the diagnostic file.
  EXPECT_NE(diag_text().find(out), std::string::npos);
  // The grid file's angle differs from the one the direction was read with.
  BOUND_CARD_ANGLE_CHECK();
  EXPECT_NE(diag_text().find("WARNING: Boundary directions or gradients were read with another grid angle"),
            std::string::npos);
}

// Four cells make the value per cell and the total differ, so a summary that prints one for the
// other fails.
TEST_F(Summary, FlowsPerCellPrintAsGiven) {
  put("strings.bid", "1\n4\n25 19 13 7\n");
  // Both units print 2.5 as the value, while the totals differ: 2.5 * 4 = 10 m^3/s, and 0.283
  // m^3/s for the flow in cubic feet.
  for (const std::string units : {"m^3/s/cell", "ft^3/s/cell"}) {
    // Clears the boundary of the previous round, so that bcflux[0] is the one just read.
    BOUND_DEFAULTS();
    cards("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 2.5 " + units +
          "\n  FLUX_END\nBOUNDARY_END\n");
    read_grid_6x5();
    initialise();
    const std::string out = summary();
    EXPECT_LINE(out, "      Flux Value:                0.250E+01");
    EXPECT_LINE(out, "      Flux Input Units:          " + std::string(units == "m^3/s/cell" ? "m^3/s/cell" : "ft^3/s/cell"));
    // The river the boundary makes: the value per cell times its 4 cells.
    EXPECT_LINE(out, "      Total Discharge:           " +
                         std::string(units == "m^3/s/cell" ? "0.100E+02" : "0.283E+00") + " m^3/s");
  }
  // 2.5 ft^3/s per cell on 4 cells is 0.2832 m^3/s through the boundary.
  EXPECT_NEAR(bnd.bcflux[0].qconst, 2.5 * 4 * 0.028316848, 1e-6);
}

// The offset and gradients of the WSE block end up on the tidal boundary, since WSE_CONSTITUENTS
// TIDAL makes the two blocks describe one boundary. The harmonic cards add a second one, numbered
// on from the first.
TEST_F(Summary, TidalConstituentAndHarmonicTables) {
  put("strings.bid", "1\n2\n25 19\n");
  cards("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT M2 0.5 120\n"
        "    INCIDENT_DIRECTION 30\n  TIDAL_CONSTITUENTS_END\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n"
        "    WSE_OFFSET 0.1\n    WSE_GRADIENTS 1e-5 0\n  WSE_END\nBOUNDARY_END\n"
        "HARMONIC_CELLSTRING strings.bid 1\nHARMONIC_BEGIN\nS1 15.0 0.25 45.0\nHARMONIC_END\n");
  read_grid_6x5();
  initialise();
  // The year is set after the records exist and before the summary, which prints the nodal values.
  // The false flag stands for a run without a starting date and brings the warning checked next.
  BOUND_TIDAL_YEAR_SET(2000, false);
  EXPECT_NE(diag_text().find("WARNING: No starting date for the nodal factors of tidal constituents"),
            std::string::npos);
  const std::string out = summary();
  EXPECT_LINE(out, "    Tidal Boundary:             1");
  EXPECT_LINE(out, "      Boundary Cells:              2");
  EXPECT_LINE(out, "      Water Level Offset:       0.100 m");
  EXPECT_LINE(out, "      Water Level Gradients:    0.10E-04  0.00E+00");
  EXPECT_LINE(out, "      Incident Direction:        30.000 deg");
  EXPECT_LINE(out, "      Number of Constituents:        1");
  // After the speed in degrees per hour, the amplitude and the phase come the nodal factor and the
  // equilibrium argument of the year 2000.
  EXPECT_LINE(out, "       1  M2     28.98410    0.500    120.00     1.022      134.71");
  EXPECT_LINE(out, "      Water Level Gradients:    0.10E-04  0.00E+00");
  EXPECT_LINE(out, "      WSE Forcing Correction:   ON");
  EXPECT_LINE(out, "    Harmonic Boundary:          2");
  EXPECT_LINE(out, "      Number of Harmonics:        1");
  // A harmonic is given by its speed, so its row has no name and no nodal columns.
  EXPECT_LINE(out, "       1   15.00000    0.250     45.00");
}

// A nested boundary takes its levels from a parent simulation, so its summary has to show what the
// PARENT block gave: files, starting date and projection.
TEST_F(Summary, NestedBoundaryStartDateAndProjection) {
  put("strings.bid", "1\n2\n25 19\n");
  put("parent.vxcards", "");
  put("parent_grid.h5", "");
  cards("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  WSE_BEGIN\n    WSE_NEST\n    OUTPUT ON\n  WSE_END\n"
        "  PARENT_BEGIN\n    CONTROL_FILE parent.vxcards\n    SOL_FILE parent_sol.h5\n"
        "    STARTING_DATE_TIME 2015-03-04 05:06:07\n    HORIZONTAL_PROJECTION_BEGIN\n"
        "      DATUM NAD83\n      SYSTEM UTM\n      ZONE 17\n      UNITS METERS\n"
        "    HORIZONTAL_PROJECTION_END\n  PARENT_END\nBOUNDARY_END\n");
  read_grid_6x5();
  initialise();
  const std::string out = summary();
  EXPECT_LINE(out, "    Nested Water Level Boundary:  1");
  EXPECT_LINE(out, "      Parent Simulation:        1");
  EXPECT_LINE(out, "        Control File:           " + dir + "/parent.vxcards");
  EXPECT_LINE(out, "        WSE Input: ");
  EXPECT_LINE(out, "          File:                 " + dir + "/parent_sol.h5");
  EXPECT_LINE(out, "        WSE Output:             ON");
  // No card names an output file. The default name carries the number of the boundary and goes
  // into the test's directory.
  EXPECT_LINE(out, "          File:                 Nest_bnd_wse1.tsd");
  EXPECT_LINE(out, "          Path:                 " + dir + "/");
  EXPECT_LINE(out, "        Start Date and Time:    2015-03-04 05:06:07 UTC");
  EXPECT_LINE(out, "        Horizontal Projection");
  EXPECT_LINE(out, "          Coordinate System:    UTM");
  EXPECT_LINE(out, "          Datum:                NAD83");
  EXPECT_LINE(out, "          Zone:                   17");
  EXPECT_LINE(out, "          Units:                METERS");
  // A run starting one day after the parent puts the parent's time zero at -24 h.
  double run_start = 0.0;
  time_cal2dayfrac(2015, 3, 5, 5, 6, 7, run_start);
  // Both times are 05:06:07, on the 4th for the parent and on the 5th for the run, so the offset
  // is a whole day.
  BOUND_PARENT_START_SET(run_start);
  EXPECT_NEAR(bnd.bcparent[0].starthrs, -24.0f, 1e-3);
}

TEST_F(Summary, EmptySummaryDampingAndTidalDatabaseWithoutCells) {
  EXPECT_EQ(summary(), "  Boundaries\n");
  // A damping of 1e-6 is small enough to count as none and prints no line, while 5.0 does.
  bnd.veldamp = 1.0e-6f;
  EXPECT_EQ(summary(), "  Boundaries\n");
  bnd.veldamp = 5.0f;
  EXPECT_LINE(summary(), "    Open WSE Boundary Velocity Damping:  0.500E+01");
  // A record filled by hand, with no cells and no amplitudes. The summary must still print its
  // row, with zeros where there are no values to gather.
  BOUND_TDBWSE_ADD();
  BC_TDBWSE_TYPE& d = bnd.bctdbwse[0];
  d.ntc = 1;
  d.names.assign(1, "M2");
  // The speed is stored in radians per hour and printed in degrees, so 28.98410 comes back.
  d.speed.assign(1, 28.984104f * 0.017453292f);
  d.fnodal.assign(1, 1.0f);
  d.eqarg.assign(1, 0.0f);
  PROJ_DEFAULT(d.proj);
  const std::string out = summary();
  EXPECT_LINE(out, "       1  M2     28.98410  0.000 0.000 0.000    0.0   0.0   0.0  1.000    0.00");
  EXPECT_LINE(out, "      Tidal Database Horizontal Projection");
  EXPECT_LINE(out, "        Coordinate System:      LOCAL");
  // A local system has no datum, so that line is left out.
  EXPECT_FALSE(has_line(out, "        Datum:                  LOCAL"));
}

// Writes the strings of three boundaries and reads them back with the ordinary reader. Cells and
// faces must both return, although the file holds cell ids alone.
TEST_F(Summary, WrittenBidFileReadsBackToTheSameCellStrings) {
  std::filesystem::copy_file(data("bnd_strings.bid"), dir + "/strings.bid");
  cards("QDRIVER_CELLSTRING strings.bid 1\nHDRIVER_CELLSTRING strings.bid 2\n"
        "CROSS_SHORE_CELLSTRING strings.bid 3\n");
  read_grid_6x5();
  initialise();
  // This switch and the prefix make BOUND_SUMMARY write the copy, so they are set before the call
  // whose text is not used here.
  bound_output.ascii_input = true;
  bound_output.out_prefix = dir + "/copy";
  summary();
  const std::string text = read_file(dir + "/copy.bid");
  // The file holds the number of strings, then for each string its number of cells followed by one
  // id per line.
  EXPECT_EQ(lines_of(text)[0], " 3    !# of cellstrings");
  EXPECT_EQ(lines_of(text)[1], " 5    ");
  EXPECT_EQ(lines_of(text)[2], " 25     ");
  for (int s = 1; s <= 3; ++s) {
    int id = 0, n = 0;
    Array1<int> cells, faces;
    BOUND_CELLSTRING_GET(dir + "/copy.bid", std::to_string(s), 1, id, n, cells, faces);
    const CELLSTRING_TYPE& cs = rec(bnd.cellstrings, s);
    EXPECT_EQ(n, cs.ncells) << "string " << s;
    EXPECT_EQ(cells.vec(), cs.cells.vec()) << "string " << s;
    EXPECT_EQ(faces.vec(), cs.faces.vec()) << "string " << s;
  }
  // The corner cell listed twice in a row is written once.
  EXPECT_EQ(rec(bnd.cellstrings, 2).ncells, 8);
  EXPECT_EQ(lines_of(text)[7], " 7    ");
}

// Ids are written in narrow fields. One with nine digits must widen its field, or it would be cut
// or run into its neighbour.
TEST_F(Summary, BidWriterWidensFieldsThatOverflow) {
  bnd.ncellstrings = 1;
  bnd.cellstrings.assign(1, CELLSTRING_TYPE{});
  read_grid_6x5();
  // The file holds full ids, so the large number goes into the table that turns active cell 1 into
  // one. It is set after the grid is read, which would overwrite it.
  grid.CELL_ACT2FULL(1) = 123456789;
  // One cell with active id 1, and face 4.
  Array1<int> c(1, 1), f(1, 4);
  int n = 0;
  BOUND_CELLSTRING_ADD(n, BND_FLUX, 1, c, f);
  BOUND_BID_WRITE(dir + "/wide.bid");
  int count = 0;
  Array1<int> ids;
  BOUND_ID_READ_ASCII(dir + "/wide.bid", 1, count, ids);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids(1), 123456789);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// The records are filled by hand, without cards, grid or cells, so each block of the summary is
// checked from its fields alone and the values not set here show the defaults.
TEST_F(Summary, BlocksOfTheWaterLevelCrossShoreNestedAndDatabaseKinds) {
  BOUND_WSE_ADD();
  bnd.bcwse[0].wsefile = "tide.xys";
  bnd.bcwse[0].ntimes = 12;
  BOUND_WSE_ADD();
  // No file is named for this boundary, so the summary prints the constant level, where the first
  // one prints its file and number of points.
  bnd.bcwse[1].wseconst = -0.25f;
  BOUND_MULTIWSE_ADD();
  bnd.bcmultiwse[0].wsefile = "levels.h5";
  bnd.bcmultiwse[0].wsepath = "Boundary";
  bnd.bcmultiwse[0].nssw = 4;
  BOUND_MULTIWSEVEL_ADD();
  bnd.bcmultiwsevel[0].velfile = "vel.tsd";
  bnd.bcmultiwsevel[0].nveltimes = 7;
  BOUND_XSHORE_ADD();
  bnd.bcxshore[0].ncells = 5;
  BOUND_XSHORE_ADD();
  bnd.bcxshore[1].ncells = 8;
  BOUND_PARENT_ADD();
  bnd.bcparent[0].wsefile = bnd.bcparent[0].velfile = "fort.63";
  bnd.bcparent[0].velpath = "Vel";
  time_cal2dayfrac(2012, 11, 2, 3, 4, 0, bnd.bcparent[0].startday);
  BOUND_NESTWSEVEL_ADD();
  BC_NESTWSEVEL_TYPE& n = bnd.bcnestwsevel[0];
  // Parents are numbered from 1, so this points at the parent added just above, which must exist
  // before the summary looks it up.
  n.iparent = 1;
  n.velout = true;
  // A name without an extension is printed with its closing dot, "vel_out.".
  n.veloutfile = "vel_out";
  BOUND_TDBWSEVEL_ADD();
  const std::string out = summary();
  // These lines are compared whole, so any change to the wording or spacing of the summary has to
  // be made here too.
  for (const std::string line : {
           "    Single Water Level Boundary:  1", "      Water Level Data File:    tide.xys",
           "      Water Level Data Points:     12", "      Temporal Interp Order:     2",
           "    Single Water Level Boundary:  2", "      Water Level Value:       -0.250 m",
           "      WSE Forcing Correction:   ON", "    Multiple Water Level Boundary:  1",
           "        File:                   levels.h5", "        Path:                   Boundary",
           "        Temporal Smothing:", "          Width:                    4",
           "    Multiple Water Level and Velocity Boundary:  1", "      Velocity Data:",
           "        File:                   vel.tsd", "        Time Steps:                7",
           "    Cross-shore Boundary:        1", "      Boundary Cells:                5",
           "      Boundary Cells:                8", "    Nested Water Level and Velocity Boundary:  1",
           "        WSE Iput: ", "          File:                 fort.63",
           "          Path:                 Vel", "        WSE Output:             OFF",
           "        Velocity Output:        ON", "          File:                 vel_out.",
           "        Start Date and Time:    2012-11-02 03:04:00 UTC",
           "          Coordinate System:    LOCAL",
           "    Tidal Database Water Level and Velocity Boundary:  1",
           "      Summary of U-Velocity Constitients:", "        WSE Output:               OFF",
           "        Velocity Output:          OFF", "        Units:                  METERS"})
    EXPECT_LINE(out, line);
  // The first boundary has a file but no path, so the summary must leave the path line out and not
  // print it empty.
  EXPECT_FALSE(has_line(out, "      Water Level Data Path:    "));
  EXPECT_FALSE(has_line(out, "          Datum:                LOCAL"));
}

}  // namespace
}  // namespace vrx::test
