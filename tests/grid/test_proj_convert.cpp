// Conversion of point sets between projection records: NAD83 between
// geographic, UTM and State Plane coordinates, units, faults, thread
// independence, and NAD27 through GCTP.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "grid/grid_test_util.h"
#include "grid/grid_data.h"
#include "grid/projection.h"
#include "grid/state_plane.h"
#include "grid/utm.h"
#include "base/diag.h"

using namespace vrx;

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

PROJECTION_TYPE rec(int datum, int system, int zone, int units) {
  PROJECTION_TYPE p;
  p.datum = datum;
  p.system = system;
  p.zone = zone;
  p.units = units;
  return p;
}
const PROJECTION_TYPE kGeo83 = rec(PROJ_NAD83, PROJ_GEOGRAPHIC, 0, PROJ_DEGREES);
const PROJECTION_TYPE kUtm18 = rec(PROJ_NAD83, PROJ_UTM, 18, PROJ_METERS);
const PROJECTION_TYPE kUtm17 = rec(PROJ_NAD83, PROJ_UTM, 17, PROJ_METERS);
const PROJECTION_TYPE kNyl = rec(PROJ_NAD83, PROJ_STATE_PLANE, 3104, PROJ_METERS);

class projconvert : public test::DiagTest {
 protected:
  void SetUp() override {
    DiagTest::SetUp();
    grid_settings = GRID_SETTINGS{};
    grid_settings.avg_latitude = 40.0f;
  }
  // Converts one point and returns it.
  static std::pair<double, double> one(const PROJECTION_TYPE& a, const PROJECTION_TYPE& b,
                                       double x, double y) {
    PROJ_CONVERT(a, b, 1, &x, &y);
    return {x, y};
  }
};

}  // namespace

TEST_F(projconvert, GeographicToUtmAndBack) {
  auto [e, n] = one(kGeo83, kUtm18, -75.0, 40.0);
  EXPECT_NEAR(e, 500000.0, 0.01);
  EXPECT_NEAR(n, 4427757.22, 0.01);
  auto [lon, lat] = one(kUtm18, kGeo83, e, n);
  EXPECT_NEAR(lon, -75.0, 1e-9);
  EXPECT_NEAR(lat, 40.0, 1e-9);

  // 4-byte arrays: carried in double, stored back rounded.
  float xf[2] = {-75.0f, -74.5f}, yf[2] = {40.0f, 40.5f};
  PROJ_CONVERT(kGeo83, kUtm18, 2, xf, yf);
  EXPECT_NEAR(xf[0], 500000.0, 0.05);
  EXPECT_NEAR(yf[0], 4427757.22, 0.5);
}

// Two UTM zones, or UTM and State Plane, convert through geographic
// coordinates instead of leaving the points as they were.
TEST_F(projconvert, DifferentZonesAndSystemsConvertThroughGeographic) {
  // On the border of zones 17 and 18.
  auto u17 = one(kGeo83, kUtm17, -78.0, 40.8);
  auto u18 = one(kGeo83, kUtm18, -78.0, 40.8);
  auto a = one(kUtm17, kUtm18, u17.first, u17.second);
  EXPECT_GT(std::fabs(u17.first - u18.first), 4e5);
  EXPECT_NEAR(a.first, u18.first, 1e-3);
  EXPECT_NEAR(a.second, u18.second, 1e-3);

  const double lon = -73.5, lat = 40.8;
  auto sp = one(kGeo83, kNyl, lon, lat);
  EXPECT_NEAR(sp.second, 70449.676, 1e-3);  // northing
  EXPECT_NEAR(sp.first, 342194.068, 1e-3);  // easting
  auto u = one(kGeo83, kUtm18, lon, lat);
  auto b = one(kUtm18, kNyl, u.first, u.second);
  EXPECT_NEAR(b.first, sp.first, 1e-3);
  EXPECT_NEAR(b.second, sp.second, 1e-3);
  auto c = one(kNyl, kGeo83, sp.first, sp.second);
  EXPECT_NEAR(c.first, lon, 1e-9);  // west longitude comes back negative
  EXPECT_NEAR(c.second, lat, 1e-9);
  // Same zone and units: nothing to do.
  auto d = one(kUtm18, kUtm18, 1.0, 2.0);
  EXPECT_EQ(d.first, 1.0);
  EXPECT_EQ(d.second, 2.0);
}

TEST_F(projconvert, UnitsAppliedInEveryBranch) {
  const double usft = 1200.0 / 3937.0;
  auto m = one(kGeo83, kUtm18, -74.0, 40.5);
  auto ft = one(kGeo83, rec(PROJ_NAD83, PROJ_UTM, 18, PROJ_US_FEET), -74.0, 40.5);
  EXPECT_NEAR(ft.first * usft, m.first, 1e-6);
  EXPECT_NEAR(ft.second * usft, m.second, 1e-6);
  auto spm = one(kGeo83, kNyl, -73.5, 40.8);
  auto spft = one(rec(PROJ_NAD83, PROJ_GEOGRAPHIC, 0, PROJ_RADIANS),
                  rec(PROJ_NAD83, PROJ_STATE_PLANE, 3104, PROJ_INTL_FEET), -73.5 * kDeg,
                  40.8 * kDeg);
  EXPECT_NEAR(spft.first * 0.3048, spm.first, 1e-6);
  EXPECT_NEAR(spft.second * 0.3048, spm.second, 1e-6);
  // Same system, other units: a change of units only.
  auto deg = one(rec(PROJ_NAD83, PROJ_GEOGRAPHIC, 0, PROJ_SECONDS), kGeo83, 3600.0, -7200.0);
  EXPECT_DOUBLE_EQ(deg.first, 1.0);
  EXPECT_DOUBLE_EQ(deg.second, -2.0);
  auto loc = one(rec(PROJ_LOCAL_DATUM, PROJ_LOCAL_SYSTEM, 0, PROJ_METERS),
                 rec(PROJ_LOCAL_DATUM, PROJ_LOCAL_SYSTEM, 0, PROJ_INTL_FEET), 3.048, 0.3048);
  EXPECT_NEAR(loc.first, 10.0, 1e-12);
  EXPECT_NEAR(loc.second, 1.0, 1e-12);
}

// East longitudes: a zone east of Greenwich, and the Aleutian zone whose
// area crosses the antimeridian.
TEST_F(projconvert, EastLongitudes) {
  grid_settings.avg_latitude = 45.0f;
  const auto utm33 = rec(PROJ_NAD83, PROJ_UTM, 33, PROJ_METERS);
  auto u = one(kGeo83, utm33, 16.0, 45.0);
  EXPECT_GT(u.first, 500000.0);
  auto g = one(utm33, kGeo83, u.first, u.second);
  EXPECT_NEAR(g.first, 16.0, 1e-8);
  EXPECT_NEAR(g.second, 45.0, 1e-8);

  const auto ak10 = rec(PROJ_NAD83, PROJ_STATE_PLANE, 5010, PROJ_METERS);
  for (double lon : {179.5, -178.0}) {
    auto s = one(kGeo83, ak10, lon, 52.0);
    auto back = one(ak10, kGeo83, s.first, s.second);
    EXPECT_NEAR(back.first, lon, 1e-9);
    EXPECT_NEAR(back.second, 52.0, 1e-9);
  }
  // 179.5 E lies west of the zone's meridian (176 W): easting below E0.
  EXPECT_LT(one(kGeo83, ak10, 179.5, 52.0).first, 1000000.0);
}

// The hemisphere of UTM coordinates follows the sign of the average
// latitude, also just south of the equator.
TEST_F(projconvert, SouthernHemisphereFromAverageLatitude) {
  for (float avg : {-2.0f, -33.0f}) {
    grid_settings.avg_latitude = avg;
    auto u = one(kGeo83, kUtm18, -77.0, -1.5);
    EXPECT_GT(u.second, 9e6);
    auto g = one(kUtm18, kGeo83, u.first, u.second);
    EXPECT_NEAR(g.first, -77.0, 1e-9);
    EXPECT_NEAR(g.second, -1.5, 1e-9);
  }
  grid_settings.avg_latitude = 0.0f;
  testing::internal::CaptureStdout();
  one(kUtm18, kGeo83, 500000.0, 4427757.22);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Average latitude of the grid not given"), std::string::npos) << out;
}

// The grid's projection record decides the hemisphere for every point, in
// both directions: a point set that straddles the equator keeps one
// northing frame (monotonic in latitude) and comes back where it was.
TEST_F(projconvert, PointsEitherSideOfTheEquatorComeBackWhicheverHemisphereTheGridIsIn) {
  for (float avg : {-1.0f, 1.0f}) {
    grid_settings.avg_latitude = avg;
    std::vector<double> x = {-75.3, -75.3, -74.6, -75.0}, y = {-2.0, -0.5, 0.5, 2.0};
    const std::vector<double> x0 = x, y0 = y;
    PROJ_CONVERT(kGeo83, kUtm18, 4, x.data(), y.data());
    for (int i = 1; i < 4; ++i) EXPECT_GT(y[i], y[i - 1]) << "avg " << avg;
    if (avg < 0) EXPECT_GT(y[3], 1e7);  // southern frame: false northing for all
    else EXPECT_LT(y[0], 0.0);          // northern frame: southern points negative
    PROJ_CONVERT(kUtm18, kGeo83, 4, x.data(), y.data());
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(x[i], x0[i], 1e-8) << "avg " << avg << " point " << i;
      EXPECT_NEAR(y[i], y0[i], 1e-8) << "avg " << avg << " point " << i;
    }
  }
}

// Transverse Mercator or polar stereographic is chosen once for the point
// set by the same rule in both directions, so points near the edges of the
// polar areas come back where they were.
TEST_F(projconvert, PolarOrTransverseMercatorIsOneChoiceForThePointSetInBothDirections) {
  for (float avg : {-84.5f, -84.0f, -82.0f, -80.5f, -80.0f, 83.9f, 84.0f, 84.5f}) {
    grid_settings.avg_latitude = avg;
    std::vector<double> x = {-75.0, -73.6, -76.2}, y = {avg - 1.5, avg, avg + 1.5};
    const std::vector<double> x0 = x, y0 = y;
    PROJ_CONVERT(kGeo83, kUtm18, 3, x.data(), y.data());
    PROJ_CONVERT(kUtm18, kGeo83, 3, x.data(), y.data());
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(x[i], x0[i], 1e-7) << "avg " << avg << " point " << i;
      EXPECT_NEAR(y[i], y0[i], 1e-7) << "avg " << avg << " point " << i;
    }
  }
  // Beyond 84 north the grid is polar: a point at 85 gets the polar
  // stereographic coordinates of the reference point (central meridian 0).
  grid_settings.avg_latitude = 85.0f;
  auto p = one(kGeo83, kUtm18, -75.0, 85.0);
  EXPECT_NEAR(p.first, 1463469.36, 0.01);
  EXPECT_NEAR(p.second, 1856237.05, 0.01);
}

TEST_F(projconvert, Faults) {
  struct Case {
    PROJECTION_TYPE src, dst;
    int n;
    std::string message;
  } cases[] = {
      {kGeo83, rec(PROJ_NAD27, PROJ_GEOGRAPHIC, 0, PROJ_DEGREES), 0,
       "Cannot convert between different Horizontal Projections"},
      {rec(PROJ_LOCAL_DATUM, PROJ_LOCAL_SYSTEM, 0, PROJ_METERS), kUtm18, 1,
       "Cannot convert between different Horizontal Projections"},
      {rec(PROJ_NAD83, 3, 0, PROJ_METERS), kGeo83, 1,
       "Cannot convert from\nALBERS_CONICAL_EQUAL-AREA\n to\nGEOGRAPHIC"},
      {rec(PROJ_NAD83, PROJ_LOCAL_SYSTEM, 0, PROJ_METERS), kUtm18, 1,
       "Cannot convert from\nLOCAL\n to\nUTM"},
      {rec(PROJ_LOCAL_DATUM, PROJ_GEOGRAPHIC, 0, PROJ_DEGREES),
       rec(PROJ_LOCAL_DATUM, PROJ_LOCAL_SYSTEM, 0, PROJ_METERS), 1, "Cannot convert from"},
      {rec(PROJ_NAD83, PROJ_GEOGRAPHIC, 0, PROJ_METERS), kUtm18, 1,
       "Invalid horizontal units for the coordinate system:\n  GEOGRAPHIC in METERS"},
      {kGeo83, rec(PROJ_NAD83, PROJ_STATE_PLANE, 9999, PROJ_METERS), 1,
       "IMPROPER STATE ZONE CODE-9999"},
      {kGeo83, rec(PROJ_NAD83, PROJ_STATE_PLANE, 5300, PROJ_METERS), 1,
       "THE ZONE CONSTANTS ARE NOT YET AVAILABLE FOR -5300"},
      {kGeo83, rec(PROJ_NAD83, PROJ_UTM, 0, PROJ_METERS), 1, "Invalid UTM zone: 0"},
      {kGeo83, rec(PROJ_NAD27, PROJ_UTM, 18, PROJ_METERS), 1,
       "Cannot convert between different Horizontal Projections"},
  };
  for (const Case& c : cases) {
    double x = -75.0, y = 40.0;
    EXPECT_FATAL(PROJ_CONVERT(c.src, c.dst, c.n, &x, &y), c.message)
        << c.message;
  }
}

// Results do not depend on the number of threads.
TEST_F(projconvert, SameResultsOnOneAndSeveralThreads) {
  const int n = 4000;
  std::vector<double> x0(n), y0(n);
  for (int i = 0; i < n; ++i) {
    x0[i] = -74.5 + 1.5 * (i % 63) / 62.0;
    y0[i] = 40.5 + 0.6 * (i / 63) / 63.0;
  }
  std::vector<std::vector<double>> results;
  const int saved = omp_get_max_threads();
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    std::vector<double> x = x0, y = y0;
    PROJ_CONVERT(kGeo83, kNyl, n, x.data(), y.data());
    PROJ_CONVERT(kNyl, kUtm18, n, x.data(), y.data());
    x.insert(x.end(), y.begin(), y.end());
    results.push_back(x);
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(results[0], results[1]);
}

// NAD27 goes through GCTP on the Clarke 1866 spheroid: it agrees with the
// model's own UTM on that ellipsoid.
TEST_F(projconvert, Nad27UtmThroughGctpAgreesWithClarke1866Utm) {
  const auto geo27 = rec(PROJ_NAD27, PROJ_GEOGRAPHIC, 0, PROJ_DEGREES);
  const auto utm27 = rec(PROJ_NAD27, PROJ_UTM, 18, PROJ_METERS);
  for (double lon : {-75.0, -77.5, -72.2}) {
    for (double lat : {25.0, 40.0, 62.0}) {
      auto g = one(geo27, utm27, lon, lat);
      double e = 0, n = 0;
      UTM_FORWARD(lon, lat, e, n, {18, 15}, -75.0 * kDeg, 1);
      EXPECT_NEAR(g.first, e, 0.01) << lon << " " << lat;
      EXPECT_NEAR(g.second, n, 0.01) << lon << " " << lat;
      auto back = one(utm27, geo27, g.first, g.second);
      EXPECT_NEAR(back.first, lon, 1e-8);
      EXPECT_NEAR(back.second, lat, 1e-8);
    }
  }
  auto a = one(geo27, utm27, -75.0, 40.0);
  EXPECT_NEAR(a.second, 4427547.18, 0.01);
  // Units other than GCTP's own are converted around the call.
  auto ft = one(geo27, rec(PROJ_NAD27, PROJ_UTM, 18, PROJ_US_FEET), -75.0, 40.0);
  EXPECT_NEAR(ft.second * 1200.0 / 3937.0, 4427547.18, 0.01);
  // Southern grid: false northing as in the model's own UTM.
  grid_settings.avg_latitude = -33.0f;
  auto s = one(geo27, utm27, -77.0, -33.0);
  double e = 0, n = 0;
  UTM_FORWARD(-77.0, -33.0, e, n, {18, 6}, -75.0 * kDeg, 1);
  EXPECT_NEAR(s.second, n, 0.01);
}

TEST_F(projconvert, Nad27FaultsAreFatal) {
  const auto geo27 = rec(PROJ_NAD27, PROJ_GEOGRAPHIC, 0, PROJ_DEGREES);
  double x = -73.5, y = 40.8;
  EXPECT_FATAL(PROJ_CONVERT(geo27, rec(PROJ_NAD27, 9, 0, PROJ_METERS), 1, &x, &y), "Cannot convert from\nGEOGRAPHIC\n to\nTRANSVERSE_MERCATOR");
  // Points that do not convert are fatal, never a silent copy: an easting
  // far outside the zone (GCTP returns a latitude beyond the pole without
  // raising its flag) and a latitude beyond the pole.
  double e = 1e8, n = 4e6;
  EXPECT_FATAL(PROJ_CONVERT(rec(PROJ_NAD27, PROJ_UTM, 18, PROJ_METERS), geo27, 1, &e, &n),
               "GCTP could not convert point 1 \\(1.*\n  from UTM zone 18 to GEOGRAPHIC zone 0");
  double xs[2] = {-75.0, -75.0}, ys[2] = {40.0, 95.0};
  EXPECT_FATAL(PROJ_CONVERT(kGeo83, kUtm18, 2, xs, ys), "Could not convert point 2");
}
