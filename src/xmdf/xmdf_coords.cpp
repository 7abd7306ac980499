// Where a dataset's values lie, the "Coordinates" group of a file, the
// reference time of any object, and the calendar <-> Julian day conversion.
#include "xmdf/xmdf_private.h"

#include <cmath>

namespace vrx {

namespace {
// These accessors turn named quantities into single attributes on whatever HDF5 object the caller
// passes in, and two further routines convert calendar dates without touching a file. The
// one-value wrappers here carry the integer and double accessors below, so the status of the
// underlying attribute call comes back unchanged, negative meaning failure. A location of two or
// three indices goes through one attribute per index and stops at the first error. The calendar
// routines undo one another to the nearest second and share two rules: there is no year 0, and the
// Gregorian calendar starts on 15 October 1582.
int read_int(hid_t g, const char* name, int& v) { return xfpAttrReadInt(g, name, 1, &v); }
int write_int(hid_t g, const char* name, int v) { return xfpAttrWriteInt(g, name, 1, &v); }
int read_double(hid_t g, const char* name, double& v) { return xfpAttrReadDouble(g, name, 1, &v); }
int write_double(hid_t g, const char* name, double v) { return xfpAttrWriteDouble(g, name, 1, &v); }
// An integer flag attribute: true when it holds 1; a missing one is a failure.
int read_flag(hid_t g, const char* name, bool& flag) {
  int v = 0;
  bool exists = false;
  xfpAttrExists(g, name, exists);
  int st = exists ? read_int(g, name, v) : XMDF_ERR_GENERIC;
  // A failed read leaves the flag false, and a stored value other than 1 reads as false with a
  // success status.
  flag = st >= 0 && v == 1;
  return st;
}
}  // namespace

int xfaDsetLocationWrite(hid_t g, int code) { return write_int(g, "DatasetLocation", code); }
int xfaDsetLocationIJWrite(hid_t g, int i, int j) {
  int st = write_int(g, "DatasetLocationI", i);
  return st < 0 ? st : write_int(g, "DatasetLocationJ", j);
}
int xfaDsetLocationIJKWrite(hid_t g, int i, int j, int k) {
  int st = xfaDsetLocationIJWrite(g, i, j);
  return st < 0 ? st : write_int(g, "DatasetLocationK", k);
}
int xfaDsetLocationRead(hid_t g, int& code) { return read_int(g, "DatasetLocation", code); }
int xfaDsetLocationIJRead(hid_t g, int& i, int& j) {
  int st = read_int(g, "DatasetLocationI", i);
  return st < 0 ? st : read_int(g, "DatasetLocationJ", j);
}
int xfaDsetLocationIJKRead(hid_t g, int& i, int& j, int& k) {
  int st = xfaDsetLocationIJRead(g, i, j);
  return st < 0 ? st : read_int(g, "DatasetLocationK", k);
}
int xfaLocalCoordsWrite(hid_t g) { return write_int(g, "LocalCoords", 1); }
int xfaLocalCoordsRead(hid_t g, bool& local) { return read_flag(g, "LocalCoords", local); }

int xfaCoordVersionRead(hid_t g, int& version) {
  bool exists = false;
  xfpAttrExists(g, "Version", exists);
  // The status tells where the version came from: 1 when it was read, 0 when it is the default. A
  // read error also ends in the default, so callers get no negative status here.
  if (!exists || read_int(g, "Version", version) < 0) {
    version = 1;  // groups written before the attribute existed
    return 0;
  }
  return 1;
}
int xfaCoordLocalRead(hid_t g, bool& local) { return read_flag(g, "Local", local); }
int xfaCoordLocalWrite(hid_t g, bool local) { return write_int(g, "Local", local ? 1 : 0); }
int xfaWktWrite(hid_t g, std::string_view wkt) { return xfpAttrWriteStr(g, "WKT", wkt); }
int xfaWktLength(hid_t g, int& length) {
  std::string text;
  int st = xfpAttrReadStr(g, "WKT", text);
  // Counts bytes without a terminator; on failure the caller's length keeps its old value.
  if (st >= 0) length = static_cast<int>(text.size());
  return st;
}
int xfaWktRead(hid_t g, std::string& wkt) {
  std::string text;
  int st = xfpAttrReadStr(g, "WKT", text);
  if (st >= 0) wkt = std::move(text);
  return st;
}

// One use defines a reader and a writer on the same attribute name, so the two cannot drift apart.
#define XMDF_INT_ATTR(Read, Write, name)                           \
  int Read(hid_t g, int& v) { return read_int(g, name, v); }      \
  int Write(hid_t g, int v) { return write_int(g, name, v); }
XMDF_INT_ATTR(xfaHorizDatumRead, xfaHorizDatumWrite, "HorizontalDatum")
XMDF_INT_ATTR(xfaHorizUnitsRead, xfaHorizUnitsWrite, "HorizontalUnits")
XMDF_INT_ATTR(xfaVertDatumRead, xfaVertDatumWrite, "VerticalDatum")
XMDF_INT_ATTR(xfaVertUnitsRead, xfaVertUnitsWrite, "VerticalUnits")
XMDF_INT_ATTR(xfaLatitudeCodeRead, xfaLatitudeCodeWrite, "Latitude")
XMDF_INT_ATTR(xfaLongitudeCodeRead, xfaLongitudeCodeWrite, "Longitude")
XMDF_INT_ATTR(xfaUtmZoneRead, xfaUtmZoneWrite, "UtmZone")
XMDF_INT_ATTR(xfaSpcZoneRead, xfaSpcZoneWrite, "SpcZone")
XMDF_INT_ATTR(xfaHpgnAreaRead, xfaHpgnAreaWrite, "HpgnArea")
XMDF_INT_ATTR(xfaEllipseRead, xfaEllipseWrite, "Ellipse")
#undef XMDF_INT_ATTR

#define XMDF_DOUBLE_ATTR(Read, Write, name)                           \
  int Read(hid_t g, double& v) { return read_double(g, name, v); }   \
  int Write(hid_t g, double v) { return write_double(g, name, v); }
XMDF_DOUBLE_ATTR(xfaLatitudeRead, xfaLatitudeWrite, "Latitude")
XMDF_DOUBLE_ATTR(xfaLongitudeRead, xfaLongitudeWrite, "Longitude")
XMDF_DOUBLE_ATTR(xfaMajorRRead, xfaMajorRWrite, "MajorR")
XMDF_DOUBLE_ATTR(xfaMinorRRead, xfaMinorRWrite, "MinorR")
#undef XMDF_DOUBLE_ATTR

int xfaCoordReftimeWrite(hid_t object, double julian) { return xfaReftimeWrite(object, julian); }
int xfaCoordReftimeExists(hid_t object, bool& exists) { return xfaReftimeExists(object, exists); }
int xfaCoordReftimeRead(hid_t object, double& julian) { return xfaReftimeRead(object, julian); }

// ---- Calendar ------------------------------------------------------------------------
int xfaJulianFromCal(bool era_ad, int year, int month, int day, int hour, int minute, int second,
                     double& julian) {
  // Year 0 and the ten dates dropped by the calendar reform are refused; month, day and time are
  // taken as valid without a check.
  if (year == 0) return XMDF_ERR_GENERIC;
  if (era_ad && year == 1582 && month == 10 && day >= 5 && day <= 14) return XMDF_ERR_GENERIC;
  double y = era_ad ? year : 1 - year;  // astronomical numbering: 1 BC is year 0
  double jy, jm;
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the counted year.
  if (month <= 2) {
    jy = y - 1;
    jm = month + 13;
  } else {
    jy = y;
    jm = month + 1;
  }
  // For noon on 1 January 2000, jy is 1999 and jm is 14, giving 730134 + 428 + 1 + 1720995 =
  // 2451558. The century correction below takes off 13, leaving 2451545.
  double j = std::floor(365.25 * jy) + std::floor(30.6001 * jm) + day + 1720995.0;
  // The limit is the same expression for the first Gregorian day: 15 + 31 * (10 + 12 * 1582) =
  // 588829.
  if (day + 31.0 * (month + 12.0 * y) >= 588829.0) {  // Gregorian from 15 October 1582
    double a = std::floor(0.01 * jy);
    j += 2.0 - a + std::floor(0.25 * a);
  }
  // Julian days begin at noon, so a morning hour belongs to the day number before: midnight gives
  // f = -0.5, which becomes 0.5 with j one lower.
  double f = hour / 24.0 - 0.5;
  if (f < 0) {
    j -= 1.0;
    f += 1.0;
  }
  julian = j + f + (minute + second / 60.0) / 60.0 / 24.0;
  return 1;
}

int xfaCalFromJulian(bool& era_ad, int& year, int& month, int& day, int& hour, int& minute, int& second,
                     double julian) {
  // Round to the nearest second first, so that a carry from the seconds
  // runs through the minutes, hours, days, months and years.
  double total = std::round((julian + 0.5) * 86400.0);
  // The half day added above makes z change at midnight. For 2451545.0, z is 2451545 and 43200
  // seconds remain, which is 12:00:00.
  double z = std::floor(total / 86400.0);
  long long secs = static_cast<long long>(total - z * 86400.0);
  double a = z;
  // From 15 October 1582 on, the dropped century leap days are put back, so that one
  // Julian-calendar formula serves both eras: 2451545 becomes 2451558.
  if (z >= 2299161.0) {
    double alpha = std::floor((z - 1867216.25) / 36524.25);
    a = z + 1.0 + alpha - std::floor(0.25 * alpha);
  }
  double b = a + 1524.0;
  double w = std::floor(6680.0 + (b - 2439870.0 - 122.1) / 365.25);
  double d = std::floor(365.25 * w);
  double e = std::floor((b - d) / 30.6001);
  day = static_cast<int>(b - d - std::floor(30.6001 * e));
  // January and February come out as 13 and 14 and are folded back; the later months then need one
  // year less.
  month = static_cast<int>(e) - 1;
  if (month > 12) month -= 12;
  year = static_cast<int>(w) - 4715;
  if (month > 2) year -= 1;
  if (year < 1) year -= 1;  // no year 0: astronomical 0 is 1 BC
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>((secs % 3600) / 60);
  second = static_cast<int>(secs % 60);
  // The sign carries the era until here, so it must be read before the year is made positive.
  era_ad = year >= 0;
  if (year < 0) year = -year;
  return 1;
}

}  // namespace vrx
