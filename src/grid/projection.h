// Projection records and their conversion.
//
// Every set of coordinates the model reads (the flow grid, a parent grid, a
// tidal database, met stations, wind files, boundary records) carries a
// PROJECTION_TYPE record: the horizontal datum, coordinate system, zone and
// units of its x and y, and the vertical datum, units and offset of its
// elevations. The codes index the name tables below.
//
// A control file states a projection in two blocks:
//   HORIZONTAL_PROJECTION_BEGIN ... HORIZONTAL_PROJECTION_END
//   VERTICAL_PROJECTION_BEGIN   ... VERTICAL_PROJECTION_END
// A card reader that meets the opening card (it is the current card line)
// calls PROJ_HORIZ_BLOCK / PROJ_VERT_BLOCK, which read the following lines
// with control_next_line() up to and including the closing card. A missing
// closing card, a nested block, or a name that is not in its table is fatal.
//
// PROJ_CONVERT converts a point set in place from one record to another:
// NAD83 through the model's own UTM/UPS and State Plane conversions (any pair
// of GEOGRAPHIC, UTM, STATE_PLANE, through geographic coordinates), NAD27
// through GCTP (Clarke 1866). Geographic x is the longitude and y the
// latitude, east positive; projected x is the easting and y the northing.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vrx {

// Horizontal datums.
inline constexpr int PROJ_NAD27 = 0;
inline constexpr int PROJ_NAD83 = 1;
inline constexpr int PROJ_LOCAL_DATUM = 2;
// Coordinate systems (0..21 are GCTP's system codes, 22 local coordinates).
inline constexpr int PROJ_GEOGRAPHIC = 0;
inline constexpr int PROJ_UTM = 1;
inline constexpr int PROJ_STATE_PLANE = 2;
inline constexpr int PROJ_LOCAL_SYSTEM = 22;
// Horizontal units. FEET is the U.S. survey foot, as GCTP's unit code 1.
inline constexpr int PROJ_RADIANS = 0;
inline constexpr int PROJ_FEET = 1;
inline constexpr int PROJ_METERS = 2;
inline constexpr int PROJ_SECONDS = 3;
inline constexpr int PROJ_DEGREES = 4;
inline constexpr int PROJ_US_FEET = 5;
inline constexpr int PROJ_INTL_FEET = 6;
// Vertical units (counted from 1).
inline constexpr int PROJ_V_FEET = 1;
inline constexpr int PROJ_V_METERS = 2;
inline constexpr int PROJ_V_US_FEET = 3;
inline constexpr int PROJ_V_INTL_FEET = 4;

struct PROJECTION_TYPE {
  int datum = PROJ_LOCAL_DATUM;    // horizontal datum, PROJ_DATUM_NAMES
  int system = PROJ_LOCAL_SYSTEM;  // coordinate system, PROJ_SYSTEM_NAMES
  int zone = 0;                    // UTM zone or State Plane zone code; 0 = none
  int units = PROJ_METERS;         // horizontal units, PROJ_UNIT_NAMES
  int vdatum = 9;                  // vertical datum, PROJ_VDATUM_NAMES (LOCAL)
  int vunits = PROJ_V_METERS;      // vertical units, PROJ_VUNIT_NAMES (from 1)
  float voffset = 0.0f;            // offset of the vertical datum, vertical units
};

inline constexpr std::array<std::string_view, 3> PROJ_DATUM_NAMES = {"NAD27", "NAD83",
                                                                    "LOCAL"};
inline constexpr std::array<std::string_view, 23> PROJ_SYSTEM_NAMES = {
    "GEOGRAPHIC",
    "UTM",
    "STATE_PLANE",
    "ALBERS_CONICAL_EQUAL-AREA",
    "LAMBERT_CONFORMAL_CONIC",
    "MERCATOR",
    "POLAR_STEREOGRAPHIC",
    "POLYCONIC",
    "EQUIDISTANT_CONIC",
    "TRANSVERSE_MERCATOR",
    "STEREOGRAPHIC",
    "LAMBERT_AZIMUTHAL_EQUAL-AREA",
    "AZIMUTHAL_EQUIDISTANT",
    "GNOMONIC",
    "ORTHOGRAPHIC",
    "GENERAL_VERTICAL_NEAR-SIDE_PERSPECTIVE",
    "SINUSOIDAL",
    "EQUIRECTANGULAR",
    "MILLER_CYLINDRICAL",
    "VAN_DER_GRINTEN_I",
    "OBLIQUE_MERCATOR",
    "SPACE_OBLIQUE_MERCATOR",
    "LOCAL"};
inline constexpr std::array<std::string_view, 7> PROJ_UNIT_NAMES = {
    "RADIANS", "FEET", "METERS", "SECONDS", "DEGREES", "US_FEET", "INTL_FEET"};
inline constexpr std::array<std::string_view, 10> PROJ_VDATUM_NAMES = {
    "SWL", "MSL", "MTL", "MLLW", "MLW", "MHHW", "MHW", "NAVD88", "NGVD29", "LOCAL"};
// Indexed from 1; entry 0 is unused.
inline constexpr std::array<std::string_view, 5> PROJ_VUNIT_NAMES = {"", "FEET", "METERS",
                                                                     "US_FEET", "INTL_FEET"};

// The name of a code in one of the tables above; a code outside the table
// is shown as its number.
template <std::size_t N>
std::string PROJ_NAME(const std::array<std::string_view, N>& table, int code) {
  return code >= 0 && code < static_cast<int>(N) ? std::string(table[code]) : std::to_string(code);
}

// Sets proj to the default projection (LOCAL datum and system, METERS,
// vertical LOCAL in METERS, offset 0); the zone is not changed.
void PROJ_DEFAULT(PROJECTION_TYPE& proj);
// Sets every code to value and the offset to value as a real; the zone is
// not changed.
void PROJ_SET_ALL(int value, PROJECTION_TYPE& proj);

// Block readers: called with the opening card as the current card line;
// read up to and including the closing card. Fields not named keep their
// values.
void PROJ_HORIZ_BLOCK(PROJECTION_TYPE& proj);
void PROJ_VERT_BLOCK(PROJECTION_TYPE& proj);

// Converts n points in place from the horizontal projection src to dst.
// Stops the run when the datums differ, when the pair of systems has no
// conversion, or when a point does not convert; `subject`, when given, names
// what is converted and the card or file that gave it, as the last line of
// such a stop. The UTM hemisphere and the polar (UPS) case follow the grid's
// average latitude; without one (AVERAGE_LATITUDE not given) UTM is taken in
// the northern hemisphere, and a geographic point south of the equator
// converted to UTM stops the run.
void PROJ_CONVERT(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n, float* x,
                  float* y, std::string_view subject = {});
void PROJ_CONVERT(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n, double* x,
                  double* y, std::string_view subject = {});
// The NAD83 branch of PROJ_CONVERT (same arguments).
void PROJ_CONVERT_NAD83(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n,
                        double* x, double* y, std::string_view subject = {});
// Converts n points through GCTP (Clarke 1866 spheroid) without the datum
// test of PROJ_CONVERT; n < 1 does nothing.
void PROJ_CONVERT_GCTP(const PROJECTION_TYPE& src, const PROJECTION_TYPE& dst, int n,
                       double* x, double* y, std::string_view subject = {});

// Finds the four-digit State Plane zone code ("3104") of a zone name such as
// "new_york_long_island_zone" (underscores read as blanks, any case). Leaves
// code unchanged and returns false when the name is not known.
bool STPLANE_ZONE_FIND(std::string_view name, std::string& code);

}  // namespace vrx
