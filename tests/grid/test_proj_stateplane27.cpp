// NAD27 State Plane coordinates: every zone of 1927 converts from and to
// geographic coordinates as an independent converter (PROJ's cs2cs, from
// the zones' EPSG definitions; for Guam's polyconic zone, the projection's
// formulas with the meridian arc integrated numerically) does, to 1 mm, in metres and in US survey
// feet, and through geographic coordinates to UTM and between zones.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/diag.h"
#include "grid/grid_data.h"
#include "grid/grid_test_util.h"
#include "grid/projection.h"
#include "grid/state_plane27.h"

using namespace vrx;

namespace {

constexpr double kUsFoot = 1200.0 / 3937.0;

PROJECTION_TYPE rec27(int system, int zone, int units) {
  PROJECTION_TYPE p;
  p.datum = PROJ_NAD27;
  p.system = system;
  p.zone = zone;
  p.units = units;
  return p;
}
const PROJECTION_TYPE kGeo27 = rec27(PROJ_GEOGRAPHIC, 0, PROJ_DEGREES);

struct Point {
  int zone;
  double lon, lat, e, n;  // degrees; metres
};

std::vector<Point> fixture() {
  std::ifstream f(std::string(VRX_TEST_DATA) + "/nad27_state_plane.txt");
  std::vector<Point> pts;
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Point p{};
    s >> p.zone >> p.lon >> p.lat >> p.e >> p.n;
    pts.push_back(p);
  }
  return pts;
}

// Metres on the ground between two geographic points close together.
double ground(double lon1, double lat1, double lon2, double lat2) {
  const double k = 3.141592653589793 / 180.0 * 6378206.4;
  return std::hypot((lon2 - lon1) * k * std::cos(lat1 * k / 6378206.4), (lat2 - lat1) * k);
}

class stateplane27 : public test::DiagTest {
 protected:
  void SetUp() override {
    DiagTest::SetUp();
    grid_settings = GRID_SETTINGS{};
    grid_settings.avg_latitude = 40.0f;
  }
};

}  // namespace

TEST_F(stateplane27, EveryZoneAgreesWithAnIndependentConverterToOneMillimetre) {
  const auto pts = fixture();
  ASSERT_EQ(pts.size(), 5u * STPLANE27_ZONE_TABLE.size());
  std::set<int> zones;
  for (const Point& p : pts) {
    zones.insert(p.zone);
    SCOPED_TRACE("zone " + std::to_string(p.zone));
    const auto sp_m = rec27(PROJ_STATE_PLANE, p.zone, PROJ_METERS);
    const auto sp_ft = rec27(PROJ_STATE_PLANE, p.zone, PROJ_US_FEET);
    double x = p.lon, y = p.lat;
    PROJ_CONVERT(kGeo27, sp_m, 1, &x, &y);
    EXPECT_LT(std::hypot(x - p.e, y - p.n), 1e-3) << x - p.e << " " << y - p.n;
    x = p.lon, y = p.lat;
    PROJ_CONVERT(kGeo27, sp_ft, 1, &x, &y);
    EXPECT_LT(std::hypot(x * kUsFoot - p.e, y * kUsFoot - p.n), 1e-3);
    // And back, from the converter's coordinates in feet.
    x = p.e / kUsFoot, y = p.n / kUsFoot;
    PROJ_CONVERT(sp_ft, kGeo27, 1, &x, &y);
    EXPECT_LT(ground(x, y, p.lon, p.lat), 1e-3) << x - p.lon << " " << y - p.lat;
  }
  EXPECT_EQ(zones.size(), STPLANE27_ZONE_TABLE.size());
}

// Between two zones and to UTM the points pass through geographic
// coordinates: the result is the one of the two steps.
TEST_F(stateplane27, ZoneToZoneAndToUtmGoThroughGeographic) {
  // A point of Texas between its South Central (4204) and Central (4203)
  // zones.
  const double lon = -97.75, lat = 30.25;
  const auto central = rec27(PROJ_STATE_PLANE, 4203, PROJ_US_FEET);
  const auto south = rec27(PROJ_STATE_PLANE, 4204, PROJ_US_FEET);
  const auto utm14 = rec27(PROJ_UTM, 14, PROJ_METERS);
  double xs = lon, ys = lat, xc = lon, yc = lat, xu = lon, yu = lat;
  PROJ_CONVERT(kGeo27, south, 1, &xs, &ys);
  PROJ_CONVERT(kGeo27, central, 1, &xc, &yc);
  PROJ_CONVERT(kGeo27, utm14, 1, &xu, &yu);
  double x = xs, y = ys;
  PROJ_CONVERT(south, central, 1, &x, &y);
  EXPECT_NEAR(x, xc, 1e-5);
  EXPECT_NEAR(y, yc, 1e-5);
  x = xs, y = ys;
  PROJ_CONVERT(south, utm14, 1, &x, &y);
  EXPECT_NEAR(x, xu, 1e-5);
  EXPECT_NEAR(y, yu, 1e-5);
  PROJ_CONVERT(utm14, south, 1, &x, &y);
  EXPECT_NEAR(x, xs, 1e-5);
  EXPECT_NEAR(y, ys, 1e-5);
}

TEST_F(stateplane27, UnknownZonesAndPointsOutsideAZoneStopTheRun) {
  double x = -73.5, y = 40.8;
  // Zone 3104 is New York Long Island in both systems; 3105 exists in neither.
  EXPECT_FATAL(PROJ_CONVERT(kGeo27, rec27(PROJ_STATE_PLANE, 3105, PROJ_US_FEET), 1, &x, &y),
               "Unknown NAD27 State Plane zone: 3105\n  The zones of 1927 are numbered");
  // A latitude beyond the pole, and a point half a world from a transverse
  // Mercator zone.
  double xs[2] = {-73.5, -73.5}, ys[2] = {40.8, 95.0};
  EXPECT_FATAL(PROJ_CONVERT(kGeo27, rec27(PROJ_STATE_PLANE, 3104, PROJ_US_FEET), 2, xs, ys),
               "onvert point 2 \\(-73.5,95(\\.0)?\\)\n  from GEOGRAPHIC zone 0 to STATE_PLANE zone 3104\n"
               "  the point lies outside the zone's projection");
  double e = 1e8, n = 1e8;
  EXPECT_FATAL(PROJ_CONVERT(rec27(PROJ_STATE_PLANE, 3101, PROJ_METERS), kGeo27, 1, &e, &n),
               "onvert point 1 .*\n  from STATE_PLANE zone 3101 to GEOGRAPHIC zone 0");
}
