// Conversion of point sets between projection records: NAD83 through the
// model's own UTM/UPS and State Plane code, NAD27 through GCTP (its single
// entry for geographic and UTM coordinates, its projection routines for the
// State Plane zones of 1927).
#include <cmath>
#include <string>
#include <vector>

#include "grid/grid_data.h"
#include "grid/projection.h"
#include "grid/state_plane.h"
#include "grid/state_plane27.h"
#include "grid/utm.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "base/threads.h"

// GCTP's single conversion entry, as declared in <gctp/proj.h> of GCTP 2.0
// (that header also declares helpers such as sincos() that clash with the C
// library, so the one prototype needed is repeated here).
extern "C" void gctp(double* incoor, long* insys, long* inzone, double* inparm, long* inunit,
                     long* inspheroid, long* ipr, char* efile, long* jpr, char* pfile,
                     double* outcoor, long* outsys, long* outzone, double* outparm,
                     long* outunit, long* outspheroid, char fn27[], char fn83[], long* iflg);

namespace vrx {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr int kGrs80Code = 3;  // UTM ellipsoid code of NAD83

// GCTP codes used for the calls.
constexpr long kGctpMeter = 2;
constexpr long kGctpDegree = 4;
constexpr long kGctpClarke1866 = 0;

bool is_projected(int system) { return system == PROJ_UTM || system == PROJ_STATE_PLANE; }

// A fatal error of a conversion, with what was being converted (the input
// and the card or file that gave it) when the caller named it.
template <class... L>
[[noreturn]] void proj_fatal(std::string_view subject, const L&... l) {
  if (subject.empty()) DIAG_ERROR(l...);
  DIAG_ERROR(l..., "  Converting: " + std::string(subject));
}
bool converts(int system) { return system == PROJ_GEOGRAPHIC || is_projected(system); }

// Factor from the record's units to degrees (angular units) or metres
// (lengths); 0 when the units are not of that kind.
double to_degrees(int units) {
  switch (units) {
    case PROJ_DEGREES: return 1.0;
    case PROJ_RADIANS: return 180.0 / kPi;
    case PROJ_SECONDS: return 1.0 / 3600.0;
    default: return 0.0;
  }
}
double to_metres(int units) {
  switch (units) {
    case PROJ_METERS: return 1.0;
    case PROJ_FEET:
    case PROJ_US_FEET: return 1200.0 / 3937.0;
    case PROJ_INTL_FEET: return 0.3048;
    default: return 0.0;
  }
}

// Factor from the record's units to the canonical units of its system
// (degrees for geographic coordinates, metres otherwise); stops the run
// when the units do not fit the system.
double unit_factor(const PROJECTION_TYPE& p, std::string_view subject) {
  const double f = p.system == PROJ_GEOGRAPHIC ? to_degrees(p.units) : to_metres(p.units);
  if (f == 0.0)
    proj_fatal(subject, "Invalid horizontal units for the coordinate system:",
               "  " + PROJ_NAME(PROJ_SYSTEM_NAMES, p.system) + " in " +
                   PROJ_NAME(PROJ_UNIT_NAMES, p.units));
  return f;
}

bool same_frame(const PROJECTION_TYPE& a, const PROJECTION_TYPE& b) {
  return a.system == b.system && (!is_projected(a.system) || a.zone == b.zone);
}

[[noreturn]] void cannot_convert(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, std::string_view subject) {
  proj_fatal(subject, "Cannot convert from", PROJ_NAME(PROJ_SYSTEM_NAMES, src.system), " to",
             PROJ_NAME(PROJ_SYSTEM_NAMES, dst.system),
             "  Geographic, UTM and State Plane coordinates convert into one another; LOCAL coordinates only",
             "  change their units.");
}

void check_utm_zone(const PROJECTION_TYPE& p, std::string_view subject) {
  if (p.system == PROJ_UTM && (p.zone < 1 || p.zone > 60))
    proj_fatal(subject, "Invalid UTM zone: " + std::to_string(p.zone), "  UTM zones are 1 to 60");
}

// Scales the points by a factor (unit change within one frame).
template <class T>
void scale_points(int n, T* x, T* y, double f) {
  if (f == 1.0) return;
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<T>(x[i] * f);
    y[i] = static_cast<T>(y[i] * f);
  }
}

// The UTM zone record of a projection: its zone number and the area of the
// grid's average latitude (north or south transverse Mercator, or polar
// stereographic beyond 84 north and 80 south). The record decides the
// projection and the hemisphere of every point, in both directions, as the
// GCTP path's zone sign does.
UTM_ZONE utm_zone_of(const PROJECTION_TYPE& p, double avg_lat) {
  return UTM_ZONE_OF_AREA(p.zone, avg_lat);
}

// One side of a NAD83 conversion, prepared once for all points.
struct Side {
  int system = PROJ_GEOGRAPHIC;
  double factor = 1.0;  // record units to degrees or metres
  UTM_ZONE utm;
  double cm = 0.0;      // UTM central meridian (rad)
  STPLANE_PROJ sp;
};

Side prepare_side(const PROJECTION_TYPE& p, double avg_lat, std::string_view subject) {
  Side s;
  s.system = p.system;
  s.factor = unit_factor(p, subject);
  if (p.system == PROJ_UTM) {
    check_utm_zone(p, subject);
    s.utm = utm_zone_of(p, avg_lat);
    int status = 0;
    UTM_ZONE_MERIDIAN(s.utm, s.cm, status);
  } else if (p.system == PROJ_STATE_PLANE) {
    std::string fault;
    if (!STPLANE_ZONE_SETUP(p.zone, s.sp, fault))
      proj_fatal(subject, fault, "  State Plane zone of a NAD83 projection");
  }
  return s;
}

// Point of a side to longitude and latitude (degrees, east positive).
void side_to_geo(const Side& s, double x, double y, double& lon, double& lat) {
  switch (s.system) {
    case PROJ_GEOGRAPHIC:
      lon = x * s.factor;
      lat = y * s.factor;
      break;
    case PROJ_UTM:
      UTM_INVERSE(x * s.factor, y * s.factor, lon, lat, s.utm, kGrs80Code);
      break;
    default: {
      double latr = 0.0, lonw = 0.0;
      STPLANE_PROJ_INV(s.sp, y * s.factor, x * s.factor, latr, lonw);
      lat = latr / kDeg;
      lon = std::remainder(-lonw / kDeg, 360.0);  // west-positive to east, (-180, 180]
      if (lon == -180.0) lon = 180.0;
      break;
    }
  }
}

void side_from_geo(const Side& s, double lon, double lat, double& x, double& y) {
  switch (s.system) {
    case PROJ_GEOGRAPHIC:
      x = lon / s.factor;
      y = lat / s.factor;
      break;
    case PROJ_UTM: {
      double e = 0.0, n = 0.0;
      UTM_FORWARD_ZONE(lon, lat, e, n, s.utm, s.cm, kGrs80Code);
      x = e / s.factor;
      y = n / s.factor;
      break;
    }
    default: {
      double n = 0.0, e = 0.0;
      STPLANE_PROJ_FWD(s.sp, lat * kDeg, -lon * kDeg, n, e);
      x = e / s.factor;
      y = n / s.factor;
      break;
    }
  }
}

// A point without a converted value stops the run.
[[noreturn]] void point_fault(int i, double x, double y, const PROJECTION_TYPE& src,
                              const PROJECTION_TYPE& dst, const std::string& detail, std::string_view subject) {
  const bool gctp_call = !detail.empty();
  proj_fatal(subject, std::string(gctp_call ? "GCTP could not convert point " : "Could not convert point ") +
                 std::to_string(i + 1) + " (" + free_double(x) + "," + free_double(y) + ")",
             "  from " + PROJ_NAME(PROJ_SYSTEM_NAMES, src.system) + " zone " +
                 std::to_string(src.zone) + " to " + PROJ_NAME(PROJ_SYSTEM_NAMES, dst.system) +
                 " zone " + std::to_string(dst.zone),
             gctp_call ? detail : std::string("  the point lies outside the projection's area"));
}

// Without the grid's average latitude UTM coordinates are taken in the
// northern hemisphere: a geographic point south of the equator would land
// 10 000 km from its place (its northing below 0 instead of above
// 5 000 000 m), so it stops the run.
void south_without_latitude(int i, double lon, double lat, const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst,
                            std::string_view subject) {
  if (!(dst.system == PROJ_UTM && grid_settings.avg_latitude == 0.0 && lat < 0.0)) return;
  proj_fatal(subject,
             "Point " + std::to_string(i + 1) + " (longitude " + free_double(lon) + ", latitude " + free_double(lat) +
                 ") lies south of the equator",
             "  from " + PROJ_NAME(PROJ_SYSTEM_NAMES, src.system) + " to UTM zone " + std::to_string(dst.zone),
             "  The grid's average latitude is not given (AVERAGE_LATITUDE), so its UTM coordinates are taken",
             "  in the northern hemisphere: give AVERAGE_LATITUDE (negative south of the equator).");
}

// The zone of a NAD27 State Plane record, or nullptr for other systems.
const STPLANE27_ZONE* zone27(const PROJECTION_TYPE& p, std::string_view subject) {
  if (p.system != PROJ_STATE_PLANE) return nullptr;
  const STPLANE27_ZONE* z = STPLANE27_ZONE_ENTRY(p.zone);
  if (!z)
    proj_fatal(subject, "Unknown NAD27 State Plane zone: " + std::to_string(p.zone),
               "  The zones of 1927 are numbered by their four-digit USGS codes (for example 3104,",
               "  New York Long Island; 4204, Texas South Central)");
  return z;
}

// GCTP zone of a record: UTM zones are negative in the southern hemisphere
// (false northing 10 000 000 m), which follows the grid's average latitude.
long gctp_zone(const PROJECTION_TYPE& p, double avg_lat) {
  if (p.system == PROJ_UTM && avg_lat < 0.0) return -static_cast<long>(p.zone);
  return p.zone;
}

}  // namespace

void PROJ_CONVERT_NAD83(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n,
                        double* x, double* y, std::string_view subject) {
  if (!converts(src.system) || !converts(dst.system)) cannot_convert(src, dst, subject);
  const double avg_lat = grid_settings.avg_latitude;
  if (n > 0 && src.system == PROJ_UTM && avg_lat == 0.0)
    DIAG_WARNING("Average latitude of the grid not given (AVERAGE_LATITUDE):",
                 "  UTM coordinates are taken to lie in the northern hemisphere");
  const Side from = prepare_side(src, avg_lat, subject);
  const Side to = prepare_side(dst, avg_lat, subject);
  if (same_frame(src, dst)) {
    scale_points(n, x, y, from.factor / to.factor);
    return;
  }
#pragma omp parallel for schedule(static) if (n >= kParallelMinHeavyCells)
  for (int i = 0; i < n; ++i) {
    double lon = 0.0, lat = 0.0, xo = 0.0, yo = 0.0;
    side_to_geo(from, x[i], y[i], lon, lat);
    if (!(std::fabs(lat) <= 90.0)) point_fault(i, x[i], y[i], src, dst, "", subject);
    south_without_latitude(i, lon, lat, src, dst, subject);
    side_from_geo(to, lon, lat, xo, yo);
    if (!std::isfinite(xo) || !std::isfinite(yo)) point_fault(i, x[i], y[i], src, dst, "", subject);
    x[i] = xo;
    y[i] = yo;
  }
}

void PROJ_CONVERT_GCTP(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n,
                       double* x, double* y, std::string_view subject) {
  if (n < 1) return;
  if (!converts(src.system) || !converts(dst.system)) cannot_convert(src, dst, subject);
  const STPLANE27_ZONE* zin = zone27(src, subject);
  const STPLANE27_ZONE* zout = zone27(dst, subject);
  check_utm_zone(src, subject);
  check_utm_zone(dst, subject);
  const double fin = unit_factor(src, subject), fout = unit_factor(dst, subject);
  const double avg_lat = grid_settings.avg_latitude;
  // A State Plane side converts through geographic degrees with the zone's
  // projection; what remains goes through GCTP's entry.
  long insys = zin ? PROJ_GEOGRAPHIC : src.system, inzone = zin ? 0 : gctp_zone(src, avg_lat);
  long inunit = insys == PROJ_GEOGRAPHIC ? kGctpDegree : kGctpMeter;
  long outsys = zout ? PROJ_GEOGRAPHIC : dst.system, outzone = zout ? 0 : gctp_zone(dst, avg_lat);
  long outunit = outsys == PROJ_GEOGRAPHIC ? kGctpDegree : kGctpMeter;
  long insph = kGctpClarke1866, outsph = kGctpClarke1866;
  long ipr = -1, jpr = -1;  // no error or parameter reports from GCTP
  double inparm[15] = {}, outparm[15] = {};
  char efile[1] = "", pfile[1] = "", fn27[1] = "", fn83[1] = "";
  // GCTP keeps its state between calls: the points run one after another.
  for (int i = 0; i < n; ++i) {
    double in[2] = {x[i] * fin, y[i] * fin}, out[2] = {0.0, 0.0};
    if (zin && !STPLANE27_INVERSE(*zin, in[0], in[1], in[0], in[1]))
      point_fault(i, x[i], y[i], src, dst, "  the point lies outside the zone's projection", subject);
    if (insys == PROJ_GEOGRAPHIC) south_without_latitude(i, in[0], in[1], src, dst, subject);
    long iflg = 0;
    const bool direct = insys == outsys && inzone == outzone;
    if (direct) {
      out[0] = in[0];
      out[1] = in[1];
    } else {
      gctp(in, &insys, &inzone, inparm, &inunit, &insph, &ipr, efile, &jpr, pfile, out, &outsys,
           &outzone, outparm, &outunit, &outsph, fn27, fn83, &iflg);
    }
    // GCTP flags few faults itself: a latitude beyond the poles on either
    // side also means the point did not convert.
    const bool lat_ok = (insys != PROJ_GEOGRAPHIC || std::fabs(in[1]) <= 90.0) &&
                        (outsys != PROJ_GEOGRAPHIC || std::fabs(out[1]) <= 90.0);
    if (iflg != 0 || !lat_ok || !std::isfinite(out[0]) || !std::isfinite(out[1]))
      point_fault(i, x[i], y[i], src, dst,
                  direct ? "  the point lies outside the zone's projection" : "  GCTP error code " + std::to_string(iflg),
                  subject);
    if (zout && !STPLANE27_FORWARD(*zout, out[0], out[1], out[0], out[1]))
      point_fault(i, x[i], y[i], src, dst, "  the point lies outside the zone's projection", subject);
    x[i] = out[0] / fout;
    y[i] = out[1] / fout;
  }
}

void PROJ_CONVERT(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n, double* x,
                  double* y, std::string_view subject) {
  if (src.datum != dst.datum)
    proj_fatal(subject, "Cannot convert between different Horizontal Projections",
               "  from datum " + PROJ_NAME(PROJ_DATUM_NAMES, src.datum) + " to datum " +
                   PROJ_NAME(PROJ_DATUM_NAMES, dst.datum));
  if (same_frame(src, dst) && src.units == dst.units) return;
  switch (src.datum) {
    case PROJ_NAD83:
      PROJ_CONVERT_NAD83(src, dst, n, x, y, subject);
      return;
    case PROJ_NAD27:
      if (same_frame(src, dst)) {
        scale_points(n, x, y, unit_factor(src, subject) / unit_factor(dst, subject));
        return;
      }
      PROJ_CONVERT_GCTP(src, dst, n, x, y, subject);
      return;
    default:
      // Local coordinates: only a change of units within one frame.
      if (!same_frame(src, dst)) cannot_convert(src, dst, subject);
      scale_points(n, x, y, unit_factor(src, subject) / unit_factor(dst, subject));
      return;
  }
}

void PROJ_CONVERT(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n, float* x,
                  float* y, std::string_view subject) {
  if (src.datum == dst.datum && same_frame(src, dst) && src.units == dst.units) return;
  if (n < 0) n = 0;
  // Points are carried through the conversion in double precision.
  std::vector<double> xd(x, x + n), yd(y, y + n);
  PROJ_CONVERT(src, dst, n, xd.data(), yd.data(), subject);
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<float>(xd[i]);
    y[i] = static_cast<float>(yd[i]);
  }
}

bool STPLANE_ZONE_FIND(std::string_view name, std::string& code) {
  std::string key = str_upper(name);
  STR_UNDERSCORE_TO_BLANK(key);
  const std::string_view k = rtrim(key);
  for (const auto& z : STPLANE_ZONE_NAMES) {
    if (z.name == k) {
      code = std::string(z.code);
      return true;
    }
  }
  return false;
}

}  // namespace vrx
