// Universal Transverse Mercator (UTM) and, beyond 84 degrees north and 80
// degrees south, Universal Polar Stereographic (UPS) conversion.
//
// Longitudes and latitudes are degrees, longitudes east positive; eastings
// and northings are metres; central meridians are radians. Southern
// transverse Mercator northings carry the false northing 10 000 000 m, polar
// stereographic coordinates the false origin (2 000 000, 2 000 000).
//
// Ellipsoid codes: 1 Clarke 1866 (a 6378206.4, b 6356583.8),
//                  2 (a 6378137, b 6356752.3),
//                  3 GRS 80 / WGS 84 (a 6378137, b 6356752.31425).
// A code other than 1 to 3 or a zone number outside 1 to 60 stops the run.
#pragma once

namespace vrx {

// Zone number 1..60 and latitude band index: band b has the reference
// latitude 8 b - 80 degrees; a reference latitude below 0 is the southern
// hemisphere, above 84 the north polar and below -80 the south polar area.
struct UTM_ZONE {
  int number = 0;
  int band = 0;
};

// Band index of a latitude (nearest integer to (lat + 80) / 8).
int UTM_BAND(double lat);
// The standard zone of a position, with the Norway (32V) and Svalbard (31X,
// 33X, 35X, 37X) exceptions, its band and its central meridian (0 in the
// polar areas).
void UTM_ZONE_GET(double lon, double lat, UTM_ZONE& zone, double& cm);
// Central meridian of a zone record; status 0, or -1 for a zone number
// outside 1 to 60 (then cm is not set).
void UTM_ZONE_MERIDIAN(const UTM_ZONE& zone, double& cm, int& status);
// Geographic to UTM/UPS with the central meridian cm; the projection (TM or
// polar) follows the point's latitude. zone is not consulted.
void UTM_FORWARD(double lon, double lat, double& easting, double& northing,
                 const UTM_ZONE& zone, double cm, int code);
// Geographic to UTM/UPS by the same rule as UTM_INVERSE: the zone record,
// not the point, decides the projection (polar when the band's reference
// latitude is above 84 or below -80) and the hemisphere (false northing
// when it is below 0), so that every point of a set converts back.
void UTM_FORWARD_ZONE(double lon, double lat, double& easting, double& northing,
                      const UTM_ZONE& zone, double cm, int code);
// The zone record for a set of points in zone number `number` whose area is
// told by the latitude `lat` (the grid's average latitude): north polar above
// 84, south polar below -80, southern hemisphere below 0, with the band of
// the latitude otherwise.
UTM_ZONE UTM_ZONE_OF_AREA(int number, double lat);
// UTM/UPS to geographic; the zone record selects the central meridian, the
// hemisphere and the polar case.
void UTM_INVERSE(double easting, double northing, double& lon, double& lat,
                 const UTM_ZONE& zone, int code);

}  // namespace vrx
