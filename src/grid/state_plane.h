// State Plane Coordinate System of 1983 on the GRS 80 ellipsoid.
//
// Each zone is projected by a Lambert conformal conic with two standard
// parallels ("L"), a transverse Mercator ("T"), or, for Alaska zone 1 alone,
// an oblique Mercator ("O"); "N" marks a zone without constants.
// Inside this module longitudes are positive WEST, as in the zone
// definitions; angles are radians unless a name says degrees; northings and
// eastings are metres.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace vrx {

// One zone: its four-digit code (0 where it cannot be selected), projection
// kind, abbreviation and defining constants c[0..5]:
//  T: central meridian (deg W), false easting, latitude of origin (deg),
//     scale denominator s (k0 = 1 - 1/s; 1.0 means k0 = 1), false northing, 0
//  L: central meridian (deg W), false easting, northing of the latitude of
//     origin, southern and northern standard parallels (deg), latitude of
//     origin (deg)
//  O: longitude of the centre (deg W), false easting, false northing,
//     azimuth of the central line (rad), latitude of the centre (deg), s
struct STPLANE_ZONE {
  int code;
  char kind;
  std::string_view abbrev;
  double c[6];
};
extern const std::array<STPLANE_ZONE, 135> STPLANE_ZONE_TABLE;

// Zone names (upper case) and their codes, for the lookup by name.
struct STPLANE_ZONE_NAME {
  std::string_view name;
  std::string_view code;
};
extern const std::array<STPLANE_ZONE_NAME, 127> STPLANE_ZONE_NAMES;

// Projection constants of the three kinds.
struct STPLANE_LAMBERT {
  double lam0, E0, Nb;   // central meridian (rad W), false easting, northing of origin
  double sinphi0, K, Rb; // sine of the central parallel, mapping radius constant, radius at origin
};
struct STPLANE_TM {
  double lam0, E0, N0, k0;
  double r;                  // rectifying radius
  double U[4];               // meridian-arc coefficients of sin 2phi .. sin 8phi
  double V[4];               // footpoint coefficients of sin 2w .. sin 8w
  double omega0;             // rectifying latitude of the latitude of origin
};
struct STPLANE_OBLMERC {
  double lam0, E0, N0;
  double B, Ap, Hc;          // B, A' = k0 A / B, Hc
  double sing0, cosg0;       // skew angle gamma0 of the central line
  double sinal, cosal;       // azimuth of the central line
  double k0A_a;              // k0 A / a
  double G[4];               // conformal-to-geodetic latitude coefficients
};

// A zone ready to convert.
struct STPLANE_PROJ {
  char kind = 'N';
  STPLANE_LAMBERT lcc{};
  STPLANE_TM tm{};
  STPLANE_OBLMERC om{};
};

// The table entry of a zone code, or nullptr.
const STPLANE_ZONE* STPLANE_ZONE_ENTRY(int code);
// The zone's conversion constants. Returns false, with the message line in
// fault ("IMPROPER STATE ZONE CODE-9999" or "THE ZONE CONSTANTS ARE NOT YET
// AVAILABLE FOR -5300"), when the zone cannot convert.
bool STPLANE_ZONE_SETUP(int code, STPLANE_PROJ& proj, std::string& fault);

void STPLANE_LAMBERT_CONST(const STPLANE_ZONE& zone, STPLANE_LAMBERT& c);
void STPLANE_TM_CONST(const STPLANE_ZONE& zone, STPLANE_TM& c);
void STPLANE_OBLMERC_CONST(const STPLANE_ZONE& zone, STPLANE_OBLMERC& c);

// Single projections: latitude and west longitude (rad) to northing and
// easting and back; each also gives the meridian convergence gamma (rad) and
// the grid scale factor k at the point.
void STPLANE_LAMBERT_FWD(const STPLANE_LAMBERT& c, double lat, double lonw, double& northing,
                         double& easting, double& gamma, double& k);
void STPLANE_LAMBERT_INV(const STPLANE_LAMBERT& c, double northing, double easting,
                         double& lat, double& lonw, double& gamma, double& k);
void STPLANE_TM_FWD(const STPLANE_TM& c, double lat, double lonw, double& northing,
                    double& easting, double& gamma, double& k);
void STPLANE_TM_INV(const STPLANE_TM& c, double northing, double easting, double& lat,
                    double& lonw, double& gamma, double& k);
void STPLANE_OBLMERC_FWD(const STPLANE_OBLMERC& c, double lat, double lonw, double& northing,
                         double& easting, double& gamma, double& k);
void STPLANE_OBLMERC_INV(const STPLANE_OBLMERC& c, double northing, double easting,
                         double& lat, double& lonw, double& gamma, double& k);

// Any zone that has constants, either direction.
void STPLANE_PROJ_FWD(const STPLANE_PROJ& p, double lat, double lonw, double& northing,
                      double& easting);
void STPLANE_PROJ_INV(const STPLANE_PROJ& p, double northing, double easting, double& lat,
                      double& lonw);

// Geographic to State Plane for a list of up to three zone codes (a 0 ends
// the list): lon in degrees west, or east when bit 0 of east is set; lat in
// degrees. A code that cannot convert is reported on the screen and skipped;
// a later valid code overwrites an earlier result. Returns false, leaving
// the outputs unchanged, when no code converted.
bool STPLANE_FROM_GEO(double lon, double lat, const std::array<int, 3>& zones, int east,
                      double& northing, double& easting);
// The inverse: lat and west longitude in radians.
bool STPLANE_TO_GEO(double northing, double easting, const std::array<int, 3>& zones,
                    double& lat, double& lon);
// status 0, or -1 when a code of the list cannot convert (reported on the
// screen).
void STPLANE_ZONE_CHECK(const std::array<int, 3>& zones, int& status);

}  // namespace vrx
