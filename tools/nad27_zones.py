#!/usr/bin/env python3
"""The State Plane zones of 1927 (Clarke 1866) from the EPSG definitions.

Reads the EPSG tables of PROJ's database (proj.db of the Debian package
proj-data; `projinfo --searchpaths` names its folder) and writes

  src/grid/state_plane27_tables.cpp   the zone table the program converts with
  tests/data/nad27_state_plane.txt    expected coordinates of points in every
                                      zone, from cs2cs (proj-bin)

Run once from the repository's top folder when the definitions change:

  python3 tools/nad27_zones.py [path/to/proj.db]

Guam's zone (5400) has no EPSG definition on the Clarke 1866 ellipsoid: the
1927 zone tables define it as a polyconic projection with its origin at
13 28 20.87887 N, 144 44 55.50254 E and false easting and northing of
50,000 m. Its row is written from those constants, and its expected
coordinates by the polyconic formulas below, with the meridian arc
integrated numerically (no series), independent of the program's routine.

A zone is the projected CRS of a State Plane conversion of 1927 on the Clarke
1866 ellipsoid. Its zone code is the four-digit USGS code of the zone: the
EPSG code of the zone's first conversion of that name, less 10000 (the EPSG
conversions of the SPCS27 zones are numbered 10000 + zone code; later
re-definitions took other numbers).
"""
import math
import os
import sqlite3
import subprocess
import sys
from decimal import Decimal

DB = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/proj/proj.db"
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLARKE_1866 = 7008
KINDS = {9807: "T", 9802: "L", 1051: "L", 9801: "L", 9812: "O"}
NAMES = ("%CS27%", "Arizona Coordinate System %", "Michigan State Plane %", "American Samoa Lambert")

db = None  # opened by main()

# Guam (zone 5400): polyconic on Clarke 1866.
CLARKE_A, CLARKE_B = 6378206.4, 6356583.8
GUAM_LAT0 = 13 + 28 / 60 + 20.87887 / 3600
GUAM_LON0 = 144 + 44 / 60 + 55.50254 / 3600
GUAM_FE = GUAM_FN = 50000.0
GUAM_EXTENT = (13.18, 13.72, 144.58, 145.02)  # south, north, west, east (deg)


def meridian_arc(phi):
    """Distance (m) along the Clarke 1866 meridian from the equator to
    latitude phi (radians): the integral of the meridian's radius of
    curvature, by composite Simpson's rule on 2000 intervals."""
    a, b = CLARKE_A, CLARKE_B
    e2 = 1.0 - b * b / (a * a)
    rho = lambda t: a * (1.0 - e2) / (1.0 - e2 * math.sin(t) ** 2) ** 1.5
    n = 2000
    h = phi / n
    s = rho(0.0) + rho(phi)
    for k in range(1, n):
        s += (4 if k % 2 else 2) * rho(k * h)
    return s * h / 3.0


def polyconic(lon, lat):
    """Guam's easting and northing (m) of a point (degrees): each parallel
    is the circle of its cone touching the ellipsoid, unrolled true to scale
    along the parallel and along the central meridian."""
    a, b = CLARKE_A, CLARKE_B
    e2 = 1.0 - b * b / (a * a)
    phi, dlam = math.radians(lat), math.radians(lon - GUAM_LON0)
    m0 = meridian_arc(math.radians(GUAM_LAT0))
    if abs(phi) < 1e-12:
        return GUAM_FE + a * dlam, GUAM_FN - m0
    nu = a / math.sqrt(1.0 - e2 * math.sin(phi) ** 2)
    big_e = dlam * math.sin(phi)
    cot = 1.0 / math.tan(phi)
    x = nu * cot * math.sin(big_e)
    y = meridian_arc(phi) - m0 + nu * cot * (1.0 - math.cos(big_e))
    return GUAM_FE + x, GUAM_FN + y


def guam_row():
    c = [GUAM_LAT0, GUAM_LON0, 0.0, 0.0, 1.0, 0.0, GUAM_FE, GUAM_FN]
    vals = ", ".join(repr(float(v)) for v in c)
    return f"    {{5400, 'P', 1.0, {{{vals}}}}},  // Guam (1927 zone tables: polyconic, Clarke 1866)"


def guam_fixture():
    s, n, w, e = GUAM_EXTENT
    out = []
    for fx, fy in ((0.5, 0.5), (0.15, 0.15), (0.85, 0.15), (0.15, 0.85), (0.85, 0.85)):
        lon, lat = w + fx * (e - w), s + fy * (n - s)
        east, north = polyconic(lon, lat)
        out.append(f"5400 {lon:.9f} {lat:.9f} {east:.4f} {north:.4f}")
    return out


def uom(code):
    return db.execute("select type, conv_factor from unit_of_measure where auth_name='EPSG' and code=?",
                      (code,)).fetchone()


def value(v, unit):
    """A parameter in degrees (angles), metres (lengths) or as given (scales)."""
    if unit == 9110:  # sexagesimal DMS: DDD.MMSSsss
        s = f"{Decimal(repr(abs(v))):.12f}"
        d, frac = s.split(".")
        deg = int(d) + int(frac[0:2]) / 60.0 + float(frac[2:4] + "." + frac[4:]) / 3600.0
        return math.copysign(deg, v)
    kind, f = uom(unit)
    if kind == "angle":
        return v * f * 180.0 / math.pi
    if kind == "length":
        return v * f
    return v * f if f else v


def zones():
    rows = []
    for pattern in NAMES:
        q = """select ct.name, ct.code, ct.method_code, p.code, p.name, p.geodetic_crs_code, p.coordinate_system_code
               from conversion_table ct join projected_crs p
                 on p.conversion_auth_name = ct.auth_name and p.conversion_code = ct.code
               where ct.auth_name = 'EPSG' and ct.name like ? and ct.deprecated = 0 and p.deprecated = 0"""
        rows += db.execute(q, (pattern,)).fetchall()
    out = {}
    for cname, ccode, method, pcode, pname, gcode, cs in rows:
        ell = db.execute("""select e.code, e.semi_major_axis, e.semi_minor_axis, e.inv_flattening
                            from geodetic_crs g join geodetic_datum d on d.code = g.datum_code
                            join ellipsoid e on e.code = d.ellipsoid_code where g.code = ?""", (gcode,)).fetchone()
        if ell[0] != CLARKE_1866 or method not in KINDS:
            continue
        codes = [c for (c,) in db.execute("select code from conversion_table where name = ?", (cname,))
                 if 10000 < c < 16000]
        zone = min(codes) - 10000
        p = db.execute("select * from conversion_table where code = ?", (ccode,)).fetchone()
        params = {}
        for k in range(7):
            base = 6 + 5 * k  # auth, code, value, unit auth, unit code
            if p[base] is None:
                continue
            params[p[base + 1]] = value(p[base + 2], p[base + 4])
        ext = db.execute("""select e.south_lat, e.north_lat, e.west_lon, e.east_lon from usage u
                            join extent e on e.auth_name = u.extent_auth_name and e.code = u.extent_code
                            where u.object_table_name = 'projected_crs' and u.object_code = ?""", (pcode,)).fetchone()
        axes = db.execute("""select orientation, uom_code from axis where coordinate_system_code = ?
                             order by coordinate_system_order""", (cs,)).fetchall()
        prev = out.get(zone)
        if prev is None or (prev["gcode"] != 4267 and gcode == 4267) or (prev["gcode"] == gcode and pcode < prev["pcode"]):
            out[zone] = dict(zone=zone, name=pname, pcode=pcode, gcode=gcode, method=method,
                             kind=KINDS[method], p=params, ext=ext, axes=axes)
    return [out[z] for z in sorted(out)]


def row(z):
    p = z["p"]
    k = "T" if z["method"] == 9807 else ("O" if z["method"] == 9812 else "L")
    scale_axes = 1.0
    if z["method"] == 9807:      # lat0, lon0, k0, FE, FN
        c = [p[8801], p[8802], 0.0, 0.0, p[8805], 0.0, p[8806], p[8807]]
    elif z["method"] in (9802, 1051):  # latitude of the false origin, its longitude, parallels, E, N
        c = [p[8821], p[8822], p[8823], p[8824], 1.0, 0.0, p[8826], p[8827]]
        if z["method"] == 1051:
            scale_axes = p[1038]
    elif z["method"] == 9801:    # one standard parallel: the cone touches at the origin, scaled by k0
        c = [p[8801], p[8802], p[8801], p[8801], 1.0, 0.0, p[8806], p[8807]]
        scale_axes = p[8805]
    else:                        # centre, its longitude, azimuth of the initial line, k0, E, N
        assert abs(p[8813] - p[8814]) < 1e-12, z["name"]
        c = [p[8811], p[8812], 0.0, 0.0, p[8815], p[8813], p[8806], p[8807]]
    vals = ", ".join(repr(float(v)) for v in c)
    return f'    {{{z["zone"]}, \'{k}\', {repr(scale_axes)}, {{{vals}}}}},  // EPSG:{z["pcode"]} {z["name"]}'


def write_table(zs):
    lines = [
        "// The State Plane zones of 1927 on the Clarke 1866 ellipsoid, written by",
        "// tools/nad27_zones.py from the EPSG definitions of PROJ's database (Guam",
        "// from the 1927 zone tables' constants); do not edit by hand.",
        '#include "grid/state_plane27.h"',
        "",
        "namespace vrx {",
        "",
        f"const std::array<STPLANE27_ZONE, {len(zs) + 1}> STPLANE27_ZONE_TABLE = {{{{",
    ]
    lines += [row(z) for z in zs] + [guam_row()]
    lines += ["}};", "", "}  // namespace vrx", ""]
    path = os.path.join(TOP, "src/grid/state_plane27_tables.cpp")
    with open(path, "w") as f:
        f.write("\n".join(lines))
    print(f"{path}: {len(zs) + 1} zones")


def points(z):
    s, n, w, e = z["ext"]
    if e < w:
        e += 360.0
    pts = []
    for fx, fy in ((0.5, 0.5), (0.15, 0.15), (0.85, 0.15), (0.15, 0.85), (0.85, 0.85)):
        lon = w + fx * (e - w)
        if lon > 180.0:
            lon -= 360.0
        pts.append((lon, s + fy * (n - s)))
    return pts


def write_fixture(zs):
    out = ["# zone lon lat easting northing: geographic degrees on the zone's Clarke 1866 datum",
           "# and State Plane metres, from cs2cs (PROJ) by tools/nad27_zones.py (Guam, 5400: from",
           "# the polyconic formulas of that script)"]
    for z in zs:
        pts = points(z)
        text = "".join(f"{lat!r} {lon!r}\n" for lon, lat in pts)
        r = subprocess.run(["cs2cs", "-f", "%.6f", f"EPSG:{z['gcode']}", f"EPSG:{z['pcode']}"],
                           input=text, capture_output=True, text=True, check=True)
        (o1, u1), (o2, u2) = z["axes"]
        f1, f2 = uom(u1)[1], uom(u2)[1]
        for (lon, lat), line in zip(pts, r.stdout.splitlines()):
            a, b = (float(v) for v in line.split()[:2])
            a, b = a * f1, b * f2
            east, north = (a, b) if o1 == "east" else (b, a)
            out.append(f"{z['zone']} {lon:.9f} {lat:.9f} {east:.4f} {north:.4f}")
    out += guam_fixture()
    path = os.path.join(TOP, "tests/data/nad27_state_plane.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{path}: {len(out) - 2} points")


def main():
    global db
    db = sqlite3.connect(DB)
    zs = zones()
    write_table(zs)
    write_fixture(zs)


if __name__ == "__main__":
    main()
