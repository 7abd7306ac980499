// UTM and UPS: zones, reference points on two ellipsoids, both hemispheres
// and both poles, round trips over a zone, and the fatal faults.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "grid/grid_test_util.h"
#include "grid/utm.h"
#include "base/diag.h"

using namespace vrx;

namespace {

constexpr double kUtmDeg = 3.141592653589793 / 180.0;

using utm = test::DiagTest;

}  // namespace

TEST_F(utm, ZoneBandAndCentralMeridian) {
  struct Case {
    double lon, lat;
    int zone, band;
    double cm_deg;
  } cases[] = {
      {-75, 40, 18, 15, -75},   // ordinary zone
      {10, 60, 32, 18, 9},      // Norway, inside zone 32
      {5, 60, 32, 18, 9},       // Norway: 32V reaches west to 3 E
      {2, 60, 31, 18, 3},       // west of the extension
      {5, 75, 31, 19, 3},       // Svalbard 31X
      {10, 75, 33, 19, 15},     // Svalbard 33X takes zone 32's place
      {35, 75, 37, 19, 39},     // Svalbard 37X
      {-75, 85, 18, 21, 0},     // north polar: meridian 0
      {-75, -85, 18, -1, 0},    // south polar
      {180, 0, 60, 10, 177},    // the antimeridian closes zone 60
      {-180, 0, 1, 10, -177},
      {-77, -3, 18, 10, -75},   // nearest band of -3 is 10
      {-77, -5, 18, 9, -75},
  };
  for (const Case& c : cases) {
    UTM_ZONE z;
    double cm = -1;
    UTM_ZONE_GET(c.lon, c.lat, z, cm);
    EXPECT_EQ(z.number, c.zone) << c.lon << " " << c.lat;
    EXPECT_EQ(z.band, c.band) << c.lon << " " << c.lat;
    EXPECT_NEAR(cm / kUtmDeg, c.cm_deg, 1e-12) << c.lon << " " << c.lat;
    // The meridian of the zone record is the same as the position's.
    double cm2 = -1;
    int status = 1;
    UTM_ZONE_MERIDIAN(z, cm2, status);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(cm2, cm);
  }
  double cm = 0;
  int status = 0;
  UTM_ZONE_MERIDIAN({61, 15}, cm, status);
  EXPECT_EQ(status, -1);
  UTM_ZONE_MERIDIAN({0, 15}, cm, status);
  EXPECT_EQ(status, -1);
}

// The area of a point set follows the latitude with the thresholds of the
// point-wise forward conversion (polar beyond 84 north and 80 south, south
// below the equator), and the zone-record forward conversion uses it for
// every point: a point at 83 in a polar set gets polar coordinates, a point
// just north of the equator in a southern set the false northing.
TEST_F(utm, AreaOfAPointSetAndItsForwardConversion) {
  const struct {
    double lat;
    int band;
  } cases[] = {{85, 21}, {84, 20}, {40, 15}, {0, 10}, {-0.5, 9}, {-3, 9},
               {-80, 0}, {-80.5, -1}, {-84, -1}};
  for (const auto& c : cases) EXPECT_EQ(UTM_ZONE_OF_AREA(18, c.lat).band, c.band) << c.lat;
  UTM_ZONE north_polar = UTM_ZONE_OF_AREA(18, 85), south = UTM_ZONE_OF_AREA(18, -1);
  double e = 0, n = 0, e1 = 0, n1 = 0;
  UTM_FORWARD_ZONE(-75, 85, e, n, north_polar, 0.0, 3);
  EXPECT_NEAR(e, 1463469.36, 0.01);
  EXPECT_NEAR(n, 1856237.05, 0.01);
  UTM_FORWARD_ZONE(-75, 83, e, n, north_polar, 0.0, 3);
  EXPECT_LT(std::hypot(e - 2e6, n - 2e6), 8e5);  // 7 degrees from the pole
  UTM_FORWARD_ZONE(-75, 0.5, e, n, south, -75 * kUtmDeg, 3);
  UTM_FORWARD(-75, 0.5, e1, n1, south, -75 * kUtmDeg, 3);
  EXPECT_NEAR(n, 1e7 + n1, 1e-6);
  EXPECT_NEAR(e, e1, 1e-9);
}

TEST_F(utm, ReferencePoints) {
  struct Case {
    double lon, lat, cm_deg;
    int code;
    double e, n;
    UTM_ZONE back;  // zone record of the inverse
  } cases[] = {
      {-75, 40, -75, 3, 500000.0, 4427757.22, {18, 15}},
      {-75, 40, -75, 1, 500000.0, 4427547.18, {18, 15}},    // Clarke 1866
      {-77, -33, -75, 3, 313152.78, 6346936.50, {18, 6}},   // southern: + 10 000 000
      {-75, 85, 0, 3, 1463469.36, 1856237.05, {18, 21}},    // UPS north
      {-75, -85, 0, 3, 1463469.36, 2143762.95, {18, -1}},   // UPS south
  };
  for (const Case& c : cases) {
    double e = 0, n = 0;
    UTM_FORWARD(c.lon, c.lat, e, n, c.back, c.cm_deg * kUtmDeg, c.code);
    EXPECT_NEAR(e, c.e, 0.01) << c.lon << " " << c.lat << " code " << c.code;
    EXPECT_NEAR(n, c.n, 0.01) << c.lon << " " << c.lat << " code " << c.code;
    double lon = 0, lat = 0;
    UTM_INVERSE(e, n, lon, lat, c.back, c.code);
    EXPECT_NEAR(lon, c.lon, 1e-7);
    EXPECT_NEAR(lat, c.lat, 1e-7);
  }
}

// Forward then inverse over a 30 x 30 lattice of zone 18 (3 degrees either
// side of the meridian) in both hemispheres and on both ellipsoids: the
// point comes back within 1 mm.
TEST_F(utm, LatticeRoundTripWithinOneMillimetre) {
  for (int code : {1, 3}) {
    for (int hemi : {1, -1}) {
      double worst = 0;
      for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
          const double lon = -78.0 + 6.0 * i / 29.0;
          const double lat = hemi * (0.5 + 79.0 * j / 29.0);
          UTM_ZONE z;
          double cm = 0;
          UTM_ZONE_GET(-75.0, lat, z, cm);
          if (lat < 0.0 && z.band > 9) z.band = 9;  // the inverse's hemisphere
          double e = 0, n = 0, lon2 = 0, lat2 = 0;
          UTM_FORWARD(lon, lat, e, n, z, cm, code);
          UTM_INVERSE(e, n, lon2, lat2, z, code);
          const double dy = (lat2 - lat) * 111320.0;
          const double dx = (lon2 - lon) * 111320.0 * std::cos(lat * kUtmDeg);
          worst = std::max(worst, std::hypot(dx, dy));
        }
      }
      EXPECT_LT(worst, 1e-3) << "code " << code << " hemisphere " << hemi;
    }
  }
}

TEST_F(utm, UnknownEllipsoidAndZoneAreFatal) {
  double e = 0, n = 0;
  EXPECT_FATAL(UTM_FORWARD(-75, 40, e, n, {18, 15}, -75 * kUtmDeg, 7), "Unknown datum: 7");
  EXPECT_FATAL(UTM_INVERSE(5e5, 4e6, e, n, {18, 15}, 0), "Unknown datum: 0");
  for (int zone : {0, 62}) {
    EXPECT_FATAL(UTM_INVERSE(5e5, 4e6, e, n, {zone, 15}, 3), "Invalid grid zone format: " + std::to_string(zone) +
                    " 15(.|\n)*Unable to translate UTM to LL");
  }
}
