// State Plane Coordinate System of 1927 on the Clarke 1866 ellipsoid.
//
// Each zone is a transverse Mercator ("T"), a Lambert conformal conic ("L"),
// for Alaska zone 1 a Hotine oblique Mercator with the skew grid rectified
// by the azimuth of its initial line ("O"), or, for Guam, a polyconic ("P"). The zones are
// projected through GCTP's own projection routines. Longitudes are degrees
// east-positive; eastings and northings are metres.
#pragma once
#include <array>

namespace vrx {

// One zone: its four-digit USGS code, projection kind, the factor that
// scales the ellipsoid's axes (Michigan's Lambert zones project from an
// ellipsoid raised to the state's mean height) and its constants:
//   c[0], c[1]  latitude and longitude of the origin (deg)
//   c[2], c[3]  standard parallels of a Lambert zone (deg)
//   c[4]        scale factor on the central meridian or initial line
//   c[5]        azimuth of the initial line of an oblique zone (deg)
//   c[6], c[7]  false easting and false northing (m)
struct STPLANE27_ZONE {
  int code;
  char kind;
  double axis_scale;
  double c[8];
};
extern const std::array<STPLANE27_ZONE, 134> STPLANE27_ZONE_TABLE;

// The table entry of a zone code, or nullptr.
const STPLANE27_ZONE* STPLANE27_ZONE_ENTRY(int code);

// Longitude and latitude (degrees) to easting and northing (metres) of a
// zone and back; false when the projection has no value for the point.
// Not reentrant: GCTP keeps each projection's constants between calls.
bool STPLANE27_FORWARD(const STPLANE27_ZONE& zone, double lon, double lat, double& easting,
                       double& northing);
bool STPLANE27_INVERSE(const STPLANE27_ZONE& zone, double easting, double northing, double& lon,
                       double& lat);

}  // namespace vrx
