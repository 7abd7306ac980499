// Tidal databases written in miniature: a 4-node fort.14-layout mesh with its
// ".tdb", and 30 x 3 global grid files; their readers and the set-up of the
// tidal-database boundaries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "boundary/boundary_test_util.h"
#include "boundary/tidal_constituents.h"
#include "boundary/tidal_database.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "readers/readers.h"

namespace vrx::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

float table_speed(const std::string& name) {
  const int k = tidal_constituent_index(name);
  return k > 0 ? TIDAL_CONSTITUENT_TABLE[k - 1].speed : 15.0f;
}

// One constituent of a ".tdb": name, speed (deg/h) and per node the
// (amplitude, phase) of level, u and v.
struct TdbCon {
  std::string name;
  float speed;
  std::vector<std::array<float, 6>> node;  // wse amp, pha, u amp, pha, v amp, pha
};

std::string tdb_text(const std::vector<TdbCon>& cons, int nnodes,
                     const std::string& after_node = "") {
  std::string s = std::to_string(cons.size()) + "\n";
  char buf[128];
  for (const auto& c : cons) {
    std::snprintf(buf, sizeof buf, "%.10e 1.0 0.0 %s\n", c.speed / 206264.8, c.name.c_str());
    s += buf;
  }
  s += std::to_string(nnodes) + "\n";
  for (int n = 1; n <= nnodes; ++n) {
    for (int part = 0; part < 3; ++part) {
      if (part == 0) s += std::to_string(n);
      for (const auto& c : cons) {
        std::snprintf(buf, sizeof buf, " %.6f %.6f", c.node[n - 1][2 * part], c.node[n - 1][2 * part + 1]);
        s += buf;
      }
      s += "\n";
    }
    if (n == 2) s += after_node;
  }
  return s;
}

class TidalDatabase : public BoundaryTest {
 public:
  void SetUp() override {
    BoundaryTest::SetUp();
    flow_clock = FLOW_CLOCK{};
    flow_clock.START_YEAR = 2015;
    grid_settings.GRID_PROJ = PROJECTION_TYPE{};
    grid_settings.GRID_PROJ.datum = PROJ_NAD83;
    grid_settings.GRID_PROJ.system = PROJ_GEOGRAPHIC;
    grid_settings.GRID_PROJ.units = PROJ_DEGREES;
    db = dir + "/db/";
    std::filesystem::create_directories(db);
  }
  // The square (-70, 40)-(-69, 41) in two elements (1, 2, 3) and (1, 3, 4).
  void write_mesh(const std::string& base) {
    Array1<double> x(4), y(4);
    Array1<float> z(4, 10.0f);
    const double cx[4] = {-70, -69, -69, -70}, cy[4] = {40, 40, 41, 41};
    for (int k = 1; k <= 4; ++k) { x(k) = cx[k - 1]; y(k) = cy[k - 1]; }
    Array2<int> conn(3, 2);
    conn(1, 1) = 1; conn(2, 1) = 2; conn(3, 1) = 3;
    conn(1, 2) = 1; conn(2, 2) = 3; conn(3, 2) = 4;
    ADCIRC_GRID_WRITE(db + base + ".grd", "miniature tidal database", 2, 4, x, y, z, conn);
  }
  // M2 (amplitude 0.5, phases 350, 20, 40, 10; currents 0.1 at 0 and 0.05 at
  // 90 degrees) and K1 (0.2 at 100 degrees everywhere, currents 0.01).
  std::vector<TdbCon> two_constituents() const {
    TdbCon m2{"M2", table_speed("M2"), {}}, k1{"K1", table_speed("K1"), {}};
    const float pm2[4] = {350, 20, 40, 10};
    for (int n = 0; n < 4; ++n) {
      m2.node.push_back({0.5f, pm2[n], 0.1f, 0.0f, 0.05f, 90.0f});
      k1.node.push_back({0.2f, 100.0f, 0.01f, 0.0f, 0.01f, 0.0f});
    }
    return {m2, k1};
  }
  void write_ec2001(const std::vector<TdbCon>& cons, const std::string& after_node = "") {
    write_mesh("ec2001");
    write_file(db + "ec2001.tdb", tdb_text(cons, 4, after_node));
  }
  // A global grid file: 30 longitudes from lon0 by dlon, latitudes 40, 41,
  // 42; amplitude amp (cm) and phase pha everywhere but the undefined point
  // (iu, ju) when iu > 0.
  void write_global(const std::string& file, double lon0, double dlon, int nlon, float amp,
                    float pha, int iu = 0, int ju = 0, bool fes2004 = false) {
    std::string s;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%g %g\n40 42\n%g 1\n%d 3\n9999 9999\n", lon0,
                  lon0 + (nlon - 1) * dlon, dlon, nlon);
    s += buf;
    for (int j = 1; j <= 3; ++j) {
      for (int i0 = 1; i0 <= nlon - 1; i0 += 30) {
        for (int pass = 0; pass < 2; ++pass) {
          for (int i = i0; i < i0 + 30; ++i) {
            const bool undef = i == iu && j == ju;
            std::snprintf(buf, sizeof buf, "%g%s", undef ? 9999.0f : (pass == 0 ? amp : pha),
                          (i - i0) % 10 == 9 ? "\n" : " ");
            s += buf;
          }
        }
      }
      if (fes2004) s += "extra line one\nextra line two\n";
    }
    write_file(db + file, s);
  }
  std::string db;
};

std::complex<double> phasor(double a, double deg) { return std::polar(a, deg * kPi / 180.0); }

double phase_deg(std::complex<double> z) {
  double p = std::arg(z) * 180.0 / kPi;
  return p < 0 ? p + 360.0 : p;
}

Array1<double> arr(std::initializer_list<double> v) {
  Array1<double> a(v.size());
  std::size_t k = 1;
  for (double d : v) a(k++) = d;
  return a;
}

const Array1<std::string> kNoNames;

// ---- unstructured databases ------------------------------------------------------------

TEST_F(TidalDatabase, PhasesAcrossZeroAverageAsComplexValues) {
  write_ec2001(two_constituents());
  // Halfway between nodes 1 (350 deg) and 2 (20 deg); inside element 1.
  const Array1<double> x = arr({-69.5, -69.5}), y = arr({40.0, 40.2});
  TDB_CONSTITUENTS c;
  TIDAL_DB_UNSTRUCT_READ("EC2001", db, 2, x, y, 0, kNoNames, true, c);
  ASSERT_EQ(c.ncons, 2);
  EXPECT_EQ(c.con_name(1), "M2");
  EXPECT_EQ(c.con_name(2), "K1");
  EXPECT_NEAR(c.con_speed(1), table_speed("M2"), 1.0e-4);
  EXPECT_NEAR(c.con_phase(1, 1), 5.0f, 1.0e-3f);
  EXPECT_NEAR(c.con_amp(1, 1), 0.5 * std::cos(15.0 * kPi / 180.0), 1.0e-5);  // 0.966 A
  // (-69.5, 40.2): weights 0.5, 0.3, 0.2 on nodes 1, 2, 3.
  const auto z = 0.5 * phasor(0.5, 350) + 0.3 * phasor(0.5, 20) + 0.2 * phasor(0.5, 40);
  EXPECT_NEAR(c.con_amp(2, 1), std::abs(z), 1.0e-5);
  EXPECT_NEAR(c.con_phase(2, 1), phase_deg(z), 1.0e-3);
  EXPECT_NEAR(c.con_amp(2, 2), 0.2f, 1.0e-6f);
  EXPECT_NEAR(c.con_phase(2, 2), 100.0f, 1.0e-3f);
  EXPECT_NEAR(c.con_u_amp(1, 1), 0.1f, 1.0e-6f);
  EXPECT_NEAR(c.con_v_phase(1, 1), 90.0f, 1.0e-3f);
}

TEST_F(TidalDatabase, ABoundaryAlongAMeridianGetsItsTide) {
  // Every point at longitude -69.5: the points' own box holds no mesh node,
  // so the window must widen to the elements around them.
  write_ec2001(two_constituents());
  const Array1<double> x = arr({-69.5, -69.5, -69.5}), y = arr({40.2, 40.5, 40.8});
  TDB_CONSTITUENTS c;
  TIDAL_DB_UNSTRUCT_READ("EC2001", db, 3, x, y, 0, kNoNames, false, c);
  ASSERT_EQ(c.ncons, 2);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_NEAR(c.con_amp(p, 2), 0.2f, 1.0e-6f) << "point " << p;
    EXPECT_GT(c.con_amp(p, 1), 0.4f) << "point " << p;
  }
  const auto z = 0.5 * phasor(0.5, 350) + 0.3 * phasor(0.5, 20) + 0.2 * phasor(0.5, 40);
  EXPECT_NEAR(c.con_amp(1, 1), std::abs(z), 1.0e-5);
  EXPECT_TRUE(c.con_u_amp.empty());
}

TEST_F(TidalDatabase, TheScanParsesOnlyWantedNodesAndStopsAfterTheLast) {
  // Nodes 2 and 3 wanted: the scan ends after node 3, before the junk line
  // at the end of the file.
  write_file(db + "ec2001.tdb", tdb_text(two_constituents(), 4) + "this line is not a node block\n");
  TDB_CONSTITUENTS c;
  Array1<int> map(2);
  map(1) = 2; map(2) = 3;
  TIDAL_DB_TDB_READ(db + "ec2001.tdb", 2, map, 0, kNoNames, false, c);
  ASSERT_EQ(c.ncons, 2);
  EXPECT_FLOAT_EQ(c.con_phase(1, 1), 20.0f);   // node 2
  EXPECT_FLOAT_EQ(c.con_phase(2, 1), 40.0f);   // node 3
  // Node 1's velocity lines and node 4's block are garbage: never parsed.
  const auto cons = two_constituents();
  std::string g = "2\n";
  char buf[96];
  for (const auto& k : cons) {
    std::snprintf(buf, sizeof buf, "%.10e 1 0 %s\n", k.speed / 206264.8, k.name.c_str());
    g += buf;
  }
  g += "4\n1 x y z\nnot numbers\nnot numbers\n2 0.5 20 0.2 100\n1 2 3 4\n5 6 7 8\n"
       "3 0.5 40 0.2 100\nq\nq\ngarbage\n";
  write_file(db + "junk.tdb", g);
  TIDAL_DB_TDB_READ(db + "junk.tdb", 2, map, 0, kNoNames, false, c);
  EXPECT_FLOAT_EQ(c.con_phase(2, 1), 40.0f);
  // With velocities the wanted node's lines are read.
  TIDAL_DB_TDB_READ(db + "junk.tdb", 1, map, 0, kNoNames, true, c);
  EXPECT_FLOAT_EQ(c.con_u_amp(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(c.con_v_phase(1, 2), 8.0f);
}

TEST_F(TidalDatabase, RequestedConstituentsSelectFromTheFile) {
  write_ec2001(two_constituents());
  Array1<std::string> want(2);
  want(1) = "K1";
  want(2) = "S2";
  const Array1<double> x = arr({-69.5}), y = arr({40.0});
  TDB_CONSTITUENTS c;
  TIDAL_DB_UNSTRUCT_READ("EC2001", db, 1, x, y, 2, want, false, c);
  ASSERT_EQ(c.ncons, 1);
  EXPECT_EQ(c.con_name(1), "K1");
  EXPECT_NEAR(c.con_amp(1, 1), 0.2f, 1.0e-6f);
  const std::string d = diag_text();
  EXPECT_NE(d.find("WARNING: Constituent S2 missing"), std::string::npos);
  EXPECT_NE(d.find("  Skipping constinutent"), std::string::npos);
}

TEST_F(TidalDatabase, ConstituentFilesThatCannotBeUsedAreFatal) {
  // 38 constituents are read; 39 are not.
  std::vector<TdbCon> many;
  for (int k = 0; k < 39; ++k)
    many.push_back({"C" + std::to_string(k), 10.0f + k, {{1, 0, 0, 0, 0, 0}}});
  write_file(db + "c39.tdb", tdb_text(many, 1));
  many.pop_back();
  write_file(db + "c38.tdb", tdb_text(many, 1));
  Array1<int> map(1, 1);
  TDB_CONSTITUENTS c;
  TIDAL_DB_TDB_READ(db + "c38.tdb", 1, map, 0, kNoNames, false, c);
  EXPECT_EQ(c.ncons, 38);
  EXPECT_FATAL(TIDAL_DB_TDB_READ(db + "c39.tdb", 1, map, 0, kNoNames, false, c),
               "Maximum number of constituents exceeded in\nTidal Database File: .*c39.tdb");
  // A missing file, and a wanted node the file does not hold.
  EXPECT_FATAL(TIDAL_DB_TDB_READ(db + "none.tdb", 1, map, 0, kNoNames, false, c),
               "Could not find tidal database file: .*none.tdb");
  Array1<int> map5(2);
  map5(1) = 1; map5(2) = 5;
  EXPECT_FATAL(TIDAL_DB_TDB_READ(db + "c38.tdb", 2, map5, 0, kNoNames, false, c),
               "Node missing from tidal database file: .*c38.tdb\n  Node: 5");
  // A wanted node whose line lacks values.
  write_file(db + "short.tdb", "1\n1e-4 1 0 M2\n1\n1 0.5\n0 0\n0 0\n");
  EXPECT_FATAL(TIDAL_DB_TDB_READ(db + "short.tdb", 1, map, 0, kNoNames, false, c),
               "Problem reading tidal database file: .*short.tdb\n  Line: 4");
}

// ---- global databases ---------------------------------------------------------------------

TEST_F(TidalDatabase, LeprovostGridGivesMetresAndDegreesAtAnyLongitude) {
  // A global grid of 30 longitudes every 12 degrees from 0: 50 cm at 30
  // degrees, one undefined point (column 25, row 2) next to the first point.
  write_global("M2.legi", 0.0, 12.0, 30, 50.0f, 30.0f, 25, 2);
  Array1<std::string> names(1, "M2");
  // -75 wraps to 285 (between columns 24 and 25), 352 lies in the last
  // column and takes its east corners from column 1, 100 is plain.
  const Array1<double> x = arr({-75.0, 352.0, 100.0, 108.0}), y = arr({41.5, 40.25, 40.2, 42.0});
  TDB_CONSTITUENTS c;
  TIDAL_DB_READ("LEPROVOST", db, 4, x, y, 1, names, c);
  ASSERT_EQ(c.ncons, 1);
  EXPECT_FLOAT_EQ(c.con_speed(1), -1.0f);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_NEAR(c.con_amp(p, 1), 0.5f, 1.0e-6f) << "point " << p;
    EXPECT_NEAR(c.con_phase(p, 1), 30.0f, 1.0e-3f) << "point " << p;
  }
}

TEST_F(TidalDatabase, GlobalGridsInterpolateTheComplexValue) {
  // Phases 350 in the western half of a cell, 20 in the eastern: the middle
  // takes 5 degrees and cos(15) of the amplitude.
  std::string s = "0 348\n40 42\n12 1\n30 3\n9999 9999\n";
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 30; ++i) s += "100 ";
    s += "\n";
    for (int i = 0; i < 30; ++i) s += (i % 2 == 0 ? "350 " : "20 ");
    s += "\n";
  }
  write_file(db + "K1.legi", s);
  Array1<std::string> names(1, "K1");
  const Array1<double> x = arr({6.0}), y = arr({41.0});
  TDB_CONSTITUENTS c;
  TIDAL_DB_READ("LEPROVOST", db, 1, x, y, 1, names, c);
  EXPECT_NEAR(c.con_phase(1, 1), 5.0f, 1.0e-3f);
  EXPECT_NEAR(c.con_amp(1, 1), std::cos(15.0 * kPi / 180.0), 1.0e-5);
}

TEST_F(TidalDatabase, Fes2004StartsAtMinus360AndSkipsTwoLinesPerRow) {
  write_global("M2_fes2004.asc", 0.0, 12.0, 30, 20.0f, 45.0f, 0, 0, true);
  write_global("M2.fes95.2", 0.0, 12.0, 30, 30.0f, 60.0f);
  Array1<std::string> names(1, "M2");
  const Array1<double> x = arr({-75.0, 200.0}), y = arr({41.0, 41.9});
  TDB_CONSTITUENTS c;
  TIDAL_DB_READ("FES2004", db, 2, x, y, 1, names, c);
  EXPECT_NEAR(c.con_amp(1, 1), 0.2f, 1.0e-6f);
  EXPECT_NEAR(c.con_phase(2, 1), 45.0f, 1.0e-3f);
  TIDAL_DB_READ("FES95.2", db, 2, x, y, 1, names, c);
  EXPECT_NEAR(c.con_amp(2, 1), 0.3f, 1.0e-6f);
  EXPECT_NEAR(c.con_phase(1, 1), 60.0f, 1.0e-3f);
}

TEST_F(TidalDatabase, PointsWithoutDefinedNeighboursHaveNoData) {
  // Every corner of the cell around (18, 40.5) is undefined but one, which
  // then carries the whole weight; a point on an undefined grid point alone
  // has no data.
  std::string s = "0 348\n40 42\n12 1\n30 3\n9999 9999\n";
  for (int j = 1; j <= 3; ++j) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 1; i <= 30; ++i) {
        const bool undef = (i == 2 || i == 3) && j <= 2 && !(i == 3 && j == 2);
        s += undef ? "9999 " : (pass == 0 ? "40 " : "10 ");
      }
      s += "\n";
    }
  }
  write_file(db + "O1.legi", s);
  Array1<std::string> names(1, "O1");
  const Array1<double> x = arr({18.0, 12.0}), y = arr({40.5, 40.0});
  TDB_CONSTITUENTS c;
  TIDAL_DB_READ("LEPROVOST", db, 2, x, y, 1, names, c);
  EXPECT_NEAR(c.con_amp(1, 1), 0.4f, 1.0e-6f);
  EXPECT_NEAR(c.con_phase(1, 1), 10.0f, 1.0e-3f);
  EXPECT_EQ(c.con_amp(2, 1), -999.0f);
}

TEST_F(TidalDatabase, DebugModeWritesTheGridAroundTheBoundary) {
  write_global("M2.legi", 0.0, 12.0, 30, 50.0f, 30.0f, 25, 2);
  Array1<std::string> names(1, "M2");
  const Array1<double> x = arr({100.0}), y = arr({41.0});
  TDB_CONSTITUENTS c;
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  diag_settings.debug_mode = true;
  TIDAL_DB_READ("LEPROVOST", db, 1, x, y, 1, names, c);
  diag_settings.debug_mode = false;
  std::filesystem::current_path(here);
  // The window reaches 100 columns and rows beyond the points: the whole
  // 30 x 3 grid but its undefined point.
  const auto amp = lines_of(read_file(dir + "/LEPROVOST_M2_Amp.xyz"));
  const auto pha = lines_of(read_file(dir + "/LEPROVOST_M2_Pha.xyz"));
  EXPECT_EQ(amp.size(), 89u);
  EXPECT_EQ(pha.size(), 89u);
  EXPECT_EQ(amp[0], "    0.000   40.000   50.000");
  EXPECT_EQ(pha[30], "    0.000   41.000   30.000");
}

TEST_F(TidalDatabase, GlobalFilesThatCannotBeUsedAreFatal) {
  Array1<std::string> names(1, "M2");
  const Array1<double> x = arr({10.0}), y = arr({41.0});
  TDB_CONSTITUENTS c;
  EXPECT_FATAL(TIDAL_DB_READ("LEPROVOST", db, 1, x, y, 1, names, c),
               "Could not find tidal database file: .*db/M2.legi");
  EXPECT_FATAL(TIDAL_DB_READ("FESXX", db, 1, x, y, 0, kNoNames, c), "Invalid Tidal Database Name");
  write_global("M2.legi", 0.0, 12.0, 31, 50.0f, 30.0f);
  EXPECT_FATAL(TIDAL_DB_READ("LEPROVOST", db, 1, x, y, 1, names, c),
               "Number of longitudes is not a multiple of 30.*M2.legi");
  write_global("M2.legi", 0.0, 12.0, 30, 50.0f, 30.0f);
  const Array1<double> yn = arr({39.5});
  EXPECT_FATAL(TIDAL_DB_READ("LEPROVOST", db, 1, x, yn, 1, names, c),
               "Latitude of a boundary point outside the tidal database grid\n  Point: 1");
  // A regional grid (30 columns of 1 degree) does not wrap.
  write_global("M2.legi", 0.0, 1.0, 30, 50.0f, 30.0f);
  const Array1<double> xw = arr({-5.0});
  EXPECT_FATAL(TIDAL_DB_READ("LEPROVOST", db, 1, xw, y, 1, names, c),
               "Longitude of a boundary point outside the tidal database grid");
  // A long directory keeps its full name.
  const std::string deep = db + std::string(60, 'd') + "/";
  std::filesystem::create_directories(deep);
  db = deep;
  write_global("M2.legi", 0.0, 12.0, 30, 50.0f, 30.0f);
  TIDAL_DB_READ("LEPROVOST", deep, 1, x, y, 1, names, c);
  EXPECT_NEAR(c.con_amp(1, 1), 0.5f, 1.0e-6f);
}

// ---- boundary set-up ----------------------------------------------------------------------

TEST_F(TidalDatabase, SetUpCompletesConstituentsFromTheTableOfTheStartYear) {
  write_global("M2.legi", 0.0, 12.0, 30, 50.0f, 30.0f);
  write_global("K1.legi", 0.0, 12.0, 30, 10.0f, 200.0f);
  PROJECTION_TYPE proj;  // not given: geographic NAD83 degrees
  Array1<std::string> names(2);
  names(1) = "M2";
  names(2) = "K1";
  const Array1<double> x = arr({-75.0, -74.5, -74.0}), y = arr({41.0, 41.0, 41.0});
  int width = 4;
  TDB_SETUP_RESULT s;
  BOUND_TIDAL_SETUP("LEPROVOST", db, proj, 3, x, y, 0, width, 2, names, false, "  Boundary ID: 1", s);
  EXPECT_EQ(proj.datum, PROJ_NAD83);
  EXPECT_EQ(proj.system, PROJ_GEOGRAPHIC);
  EXPECT_EQ(proj.units, PROJ_DEGREES);
  EXPECT_NE(diag_text().find("WARNING: Tidal Database Horizontal Projection not specified\n"
                             " Assuming Projection: Geographic, NAD83, degrees"),
            std::string::npos);
  TIDAL_SET table;
  TIDAL_CONSTITUENTS_SET(2015, table);
  const int m2 = tidal_constituent_index("M2") - 1;
  ASSERT_EQ(s.ntc, 2);
  EXPECT_FLOAT_EQ(s.speed(1), table.speed[m2] * 0.017453292f);
  EXPECT_FLOAT_EQ(s.fnodal(1), table.fnodal[m2]);
  EXPECT_FLOAT_EQ(s.eqarg(1), table.eqarg[m2] * 0.017453292f);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_NEAR(s.amp(p, 1), 0.5f, 1.0e-6f);
    EXPECT_NEAR(s.phase(p, 1), 30.0f * 0.017453292f, 1.0e-5f);
    EXPECT_NEAR(s.amp(p, 2), 0.1f, 1.0e-6f);
  }
  EXPECT_EQ(width, 4);  // no smoothing without passes
  // Smoothing along the string: an even width is raised by one; a uniform
  // tide stays as it is.
  BOUND_TIDAL_SETUP("LEPROVOST", db, proj, 3, x, y, 2, width, 2, names, false, "", s);
  EXPECT_EQ(width, 5);
  EXPECT_NEAR(s.amp(2, 1), 0.5f, 1.0e-5f);
}

TEST_F(TidalDatabase, PointsOutsideTheDatabaseTakeTheNearestPointsTide) {
  write_ec2001(two_constituents());
  PROJECTION_TYPE proj = grid_settings.GRID_PROJ;
  // Point 1 lies west of the mesh; points 2 and 3 inside.
  const Array1<double> x = arr({-70.5, -69.5, -69.5}), y = arr({40.2, 40.2, 40.0});
  int width = 0;
  TDB_SETUP_RESULT s;
  BOUND_TIDAL_SETUP("EC2001", db, proj, 3, x, y, 0, width, 0, kNoNames, true, "  Boundary ID: 7", s);
  ASSERT_EQ(s.ntc, 2);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(s.amp(1, k), s.amp(2, k));
    EXPECT_EQ(s.phase(1, k), s.phase(2, k));
    EXPECT_EQ(s.ampu(1, k), s.ampu(2, k));
  }
  const std::string d = diag_text();
  EXPECT_NE(d.find("WARNING: No tidal database data at boundary points\n  Boundary ID: 7"),
            std::string::npos);
  EXPECT_NE(d.find("data: 1 from 2;"), std::string::npos) << d;
  // No point with data at all.
  const Array1<double> xo = arr({-71.0, -71.5}), yo = arr({40.0, 40.0});
  EXPECT_FATAL(BOUND_TIDAL_SETUP("EC2001", db, proj, 2, xo, yo, 0, width, 0, kNoNames, false,
                                 "  Boundary ID: 7", s),
               "No tidal database data at any point of the boundary\n  Boundary ID: 7");
}

TEST_F(TidalDatabase, DatabasesTheSetUpCannotUseAreFatal) {
  PROJECTION_TYPE proj = grid_settings.GRID_PROJ;
  const Array1<double> x = arr({-69.5}), y = arr({40.5});
  int width = 0;
  TDB_SETUP_RESULT s;
  EXPECT_FATAL(BOUND_TIDAL_SETUP("TPXO7.2", db, proj, 1, x, y, 0, width, 0, kNoNames, false,
                                 "  Boundary ID: 2", s),
               "TPXO tidal database not supported\n  Boundary ID: 2");
  EXPECT_FATAL(BOUND_TIDAL_SETUP("enpac2003", db, proj, 1, x, y, 0, width, 0, kNoNames, false,
                                 "  Boundary ID: 2", s),
               "Unknown tidal database name: enpac2003");
  // A global-database constituent the table does not know has no speed.
  write_global("XX1.legi", 0.0, 12.0, 30, 50.0f, 30.0f);
  Array1<std::string> xx(1, "XX1");
  EXPECT_FATAL(BOUND_TIDAL_SETUP("LEPROVOST", db, proj, 1, x, y, 0, width, 1, xx, false,
                                 "  Boundary ID: 2", s),
               "Tidal constituent not found\n  Name: XX1");
  // A database speed that is not the table's.
  auto cons = two_constituents();
  cons[0].speed += 0.01f;
  write_ec2001(cons);
  EXPECT_FATAL(BOUND_TIDAL_SETUP("EC2001", db, proj, 1, x, y, 0, width, 0, kNoNames, false,
                                 "  Boundary ID: 2", s),
               "Invalid tidal constituent speed found in tidal database\n  Name: M2");
  // A constituent the table does not know keeps the database's speed.
  cons = two_constituents();
  cons[1].name = "ZZ9";
  write_ec2001(cons);
  BOUND_TIDAL_SETUP("EC2001", db, proj, 1, x, y, 0, width, 0, kNoNames, false, "", s);
  EXPECT_FLOAT_EQ(s.fnodal(2), 1.0f);
  EXPECT_FLOAT_EQ(s.eqarg(2), 0.0f);
  EXPECT_NEAR(s.speed(2), table_speed("K1") * 0.017453292f, 1.0e-6f);
  EXPECT_NE(diag_text().find("WARNING: Tidal constituent not found\n  Name: ZZ9"), std::string::npos);
}

TEST_F(TidalDatabase, VelocityBoundariesTakeCellsAndTheGridAngle) {
  write_ec2001(two_constituents());
  // Boundary cells at known global positions (geographic grid).
  grid.xglob.assign(5);
  grid.yglob.assign(5);
  for (int c = 1; c <= 5; ++c) {
    grid.xglob(c) = -69.9 + 0.2 * c;
    grid.yglob(c) = 40.5;
  }
  grid_settings.GRID_ROTATION = 90.0f;
  BOUND_TDBWSEVEL_ADD();
  BC_TDBWSEVEL_TYPE& r = bnd.bctdbwsevel.back();
  r.ncells = 4;
  r.cells.assign(4);
  r.cells(1) = 2; r.cells(2) = 3; r.cells(3) = 4; r.cells(4) = 5;  // cell 5 east of the mesh
  r.dbname = "EC2001";
  r.dbpath = db;
  r.proj = grid_settings.GRID_PROJ;
  BOUND_TDBWSEVEL_INIT(r);
  EXPECT_DOUBLE_EQ(r.xbnd(2), grid.xglob(3));
  EXPECT_EQ(r.ntc, 2);
  EXPECT_EQ(r.amp.n1(), 4u);
  EXPECT_EQ(r.amp(4, 1), r.amp(3, 1));
  EXPECT_NE(diag_text().find("data: 4 (cell 5) from 3;"), std::string::npos) << diag_text();
  EXPECT_NEAR(r.ampu(1, 1), 0.1f, 1.0e-6f);
  EXPECT_NEAR(r.phasev(3, 1), 90.0f * 0.017453292f, 1.0e-5f);
  EXPECT_FLOAT_EQ(r.rotangle, 90.0f * 0.017453292f);
  EXPECT_EQ(r.ubnd.size(), 4u);
  EXPECT_EQ(r.wsebndc.size(), 4u);
  // A water-level database cannot drive velocities.
  r.dbname = "LEPROVOST";
  EXPECT_FATAL(BOUND_TDBWSEVEL_INIT(r), "Invalid Boundary Specified\n  Cannot use the LEPROVOST");
}

}  // namespace
}  // namespace vrx::test
