// NAD83 State Plane: reference points of the three projection kinds, round
// trips over every zone, convergence and scale, zone lists and zone names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "grid/grid_test_util.h"
#include "grid/projection.h"
#include "grid/state_plane.h"
#include "base/diag.h"

using namespace vrx;

namespace {

constexpr double kRad = 57.29577951308232;

using stateplane = test::DiagTest;

}  // namespace

TEST_F(stateplane, ReferencePointsForwardAndBack) {
  struct Case {
    int zone;
    double lonw, lat, n, e;
  } cases[] = {
      {3104, 73.5, 40.8, 70449.676, 342194.068},     // NY Long Island, Lambert
      {101, 86.0, 31.5, 110877.075, 184166.903},     // Alabama East, transverse Mercator
      {5001, 134.0, 57.5, 630823.123, 798693.364},   // Alaska 1, oblique Mercator
      {5105, 160.2, 21.9, 25836.758, 496555.520},    // Hawaii 5, scale factor 1
  };
  for (const Case& c : cases) {
    double n = 0, e = 0;
    ASSERT_TRUE(STPLANE_FROM_GEO(c.lonw, c.lat, {c.zone, 0, 0}, 0, n, e));
    EXPECT_NEAR(n, c.n, 1e-3) << c.zone;
    EXPECT_NEAR(e, c.e, 1e-3) << c.zone;
    double lat = 0, lonw = 0;
    ASSERT_TRUE(STPLANE_TO_GEO(n, e, {c.zone, 0, 0}, lat, lonw));
    EXPECT_NEAR(lat, c.lat / kRad, 1e-9) << c.zone;
    EXPECT_NEAR(lonw, c.lonw / kRad, 1e-9) << c.zone;
  }
  // The east-longitude flag: 360 - lon is the west longitude.
  double n1 = 0, e1 = 0, n2 = 0, e2 = 0;
  STPLANE_FROM_GEO(73.5, 40.8, {3104, 0, 0}, 0, n1, e1);
  STPLANE_FROM_GEO(360.0 - 73.5, 40.8, {3104, 0, 0}, 1, n2, e2);
  EXPECT_NEAR(n1, n2, 1e-6);
  EXPECT_NEAR(e1, e2, 1e-6);
}

TEST_F(stateplane, CentralMeridianGivesFalseEasting) {
  double n = 0, e = 0;
  STPLANE_FROM_GEO(122.0, 38.5, {402, 0, 0}, 0, n, e);  // California 2
  EXPECT_NEAR(e, 2000000.0, 1e-6);
}

// Every zone that can be selected converts a point of its own area there
// and back; on its central meridian the convergence is zero, and the scale
// is the zone's central scale (transverse Mercator) or 1 on a standard
// parallel (Lambert).
TEST_F(stateplane, EveryZoneRoundTripsWithConvergenceAndScale) {
  int zones = 0;
  for (const STPLANE_ZONE& z : STPLANE_ZONE_TABLE) {
    if (z.code == 0 || z.kind == 'N') continue;
    ++zones;
    STPLANE_PROJ p;
    std::string fault;
    ASSERT_TRUE(STPLANE_ZONE_SETUP(z.code, p, fault)) << z.code;
    double lat = 0, lonw = 0;
    if (z.kind == 'T') {
      lat = (z.c[2] + 1.0) / kRad;
      lonw = (z.c[0] + 0.7) / kRad;
    } else if (z.kind == 'L') {
      lat = 0.5 * (z.c[3] + z.c[4]) / kRad;
      lonw = (z.c[0] - 0.7) / kRad;
    } else {
      lat = 57.2 / kRad;
      lonw = 134.5 / kRad;
    }
    double n = 0, e = 0, lat2 = 0, lonw2 = 0;
    STPLANE_PROJ_FWD(p, lat, lonw, n, e);
    STPLANE_PROJ_INV(p, n, e, lat2, lonw2);
    EXPECT_NEAR(lat2, lat, 1e-9) << z.code;
    EXPECT_NEAR(lonw2, lonw, 1e-9) << z.code;

    double g = 1, k = 0;
    if (z.kind == 'T') {
      const double k0 = z.c[3] > 1.0 ? 1.0 - 1.0 / z.c[3] : 1.0;
      STPLANE_TM_FWD(p.tm, lat, z.c[0] / kRad, n, e, g, k);
      EXPECT_NEAR(e, z.c[1], 1e-6) << z.code;
      EXPECT_NEAR(g, 0.0, 1e-15) << z.code;
      EXPECT_NEAR(k, k0, 1e-15) << z.code;
      double g2 = 1, k2 = 0;
      STPLANE_TM_INV(p.tm, n, e, lat2, lonw2, g2, k2);
      EXPECT_NEAR(k2, k0, 1e-12) << z.code;
    } else if (z.kind == 'L') {
      STPLANE_LAMBERT_FWD(p.lcc, z.c[3] / kRad, z.c[0] / kRad, n, e, g, k);
      EXPECT_NEAR(e, z.c[1], 1e-6) << z.code;
      EXPECT_NEAR(g, 0.0, 1e-15) << z.code;
      EXPECT_NEAR(k, 1.0, 1e-12) << z.code;
      STPLANE_LAMBERT_FWD(p.lcc, z.c[4] / kRad, z.c[0] / kRad, n, e, g, k);
      EXPECT_NEAR(k, 1.0, 1e-12) << z.code;
      // The latitude of origin lies at the zone's northing of origin.
      STPLANE_LAMBERT_FWD(p.lcc, z.c[5] / kRad, z.c[0] / kRad, n, e, g, k);
      EXPECT_NEAR(n, z.c[2], 1e-6) << z.code;
    }
  }
  EXPECT_EQ(zones, 124);
}

TEST_F(stateplane, ZoneListsAndFaults) {
  double n = 0, e = 0, n101 = 0, e101 = 0;
  STPLANE_FROM_GEO(86.0, 31.5, {101, 0, 0}, 0, n101, e101);
  // Both codes convert; the later one holds the result.
  ASSERT_TRUE(STPLANE_FROM_GEO(86.0, 31.5, {3104, 101, 0}, 0, n, e));
  EXPECT_DOUBLE_EQ(n, n101);
  EXPECT_DOUBLE_EQ(e, e101);

  struct Case {
    int code;
    std::string line;
  } faults[] = {{9999, "IMPROPER STATE ZONE CODE-9999"},
                {407, "IMPROPER STATE ZONE CODE-0407"},  // named, but not in the zone table
                {5300, "THE ZONE CONSTANTS ARE NOT YET AVAILABLE FOR -5300"}};
  for (const Case& c : faults) {
    n = -1;
    e = -2;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(STPLANE_FROM_GEO(86.0, 31.5, {c.code, 0, 0}, 0, n, e));
    double lat = -3, lon = -4;
    EXPECT_FALSE(STPLANE_TO_GEO(1e5, 1e5, {c.code, 0, 0}, lat, lon));
    int status = 0;
    STPLANE_ZONE_CHECK({101, c.code, 0}, status);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(n, -1);  // outputs untouched
    EXPECT_EQ(e, -2);
    EXPECT_EQ(lat, -3);
    EXPECT_EQ(status, -1);
  }
  int status = -1;
  STPLANE_ZONE_CHECK({3104, 101, 0}, status);
  EXPECT_EQ(status, 0);
}

TEST_F(stateplane, ZoneCodeByName) {
  std::string code = "unchanged";
  EXPECT_TRUE(STPLANE_ZONE_FIND("new_york_long_island_zone", code));
  EXPECT_EQ(code, "3104");
  EXPECT_TRUE(STPLANE_ZONE_FIND("Alabama East Zone  ", code));
  EXPECT_EQ(code, "0101");
  EXPECT_TRUE(STPLANE_ZONE_FIND("SOUTH_CAROLINA_NORTH_ZONE_(NAD27)", code));
  EXPECT_EQ(code, "3901");
  code = "unchanged";
  EXPECT_FALSE(STPLANE_ZONE_FIND("NEW YORK LONG ISLAND", code));
  EXPECT_EQ(code, "unchanged");
}
