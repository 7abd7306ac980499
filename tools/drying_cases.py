#!/usr/bin/python3
"""Writes the drying cases of the flow cost benchmark into bench/cases.

    tools/drying_cases.py [CASES_DIR]
    tools/drying_cases.py --sill KIND DT HOURS DRAW DIR
    tools/drying_cases.py --cascade KIND DT HOURS [DRAW] DIR
    tools/drying_cases.py --closed KIND DT HOURS DRAW DIR
    tools/drying_cases.py --sweep EXE [REF_EXE...] [options] [--raise H]

Four cases whose wet/dry fronts move through the whole run, each in its own
folder with its control file (the cards that this program and builds of a
year back read alike):

  sill-cartesian, sill-telescoping  the 1,200 x 80 m channel (60 x 4 cells
      of 20 m; telescoping: columns 24-35 split in cells of 10 m). A flat
      west basin rising from 0.5 m below datum at x = 540 m to 0.1 m above
      it at the west wall, a sill 0.25 m below datum (x 560-640 m), an east
      basin 2 m deep. A tidal flux at the east end, 2 m^3/s amplitude and
      12.42 h period, ebbing first; a river of 0.2 m^3/s at the west end.
      The east basin falls half a metre below the sill's crest at low
      water, the flat drains and floods again twice a day. 300 s steps.
  bowl  a closed frictionless paraboloid bowl, 50 x 50 cells of 100 m, 4 m
      deep, meeting datum at 2,000 m from its centre, its water a disk
      shifted 400 m off centre under a plane surface (initial condition
      ic.h5, written with h5py): the water swings across it every 1,418 s,
      wetting one side as the other dries. 30 s steps.
  cascade-alternating  the same channel as a mesh of right triangles with
      alternating diagonals, its bed six steps of 200 m falling 1 m each
      from 2.5 m above datum to 2.5 m below, the level held at datum at the
      east end; a river at the west end rising from 0.5 to 20 m^3/s and
      falling back twice a day: its front runs down the dry top steps and
      leaves them again. 300 s steps.

With --sill or --cascade it writes one case of the front convergence
benchmark (bench/bench_front_convergence.cpp) into DIR instead, its control
file sill.vxcards or cascade.vxcards: the sill basins or the whole-day
cascade on a grid KIND at steps of DT seconds for HOURS hours. KIND is
cart (the Cartesian grid), tel (the telescoping grid, the sill only), alt
(right triangles with alternating diagonals), irr: the triangles' inner
nodes moved by up to 5 m each way and each square's diagonal drawn at
random, both from the seed DRAW (0, 1, 2, ...; the other kinds ignore it,
and the cascade's DRAW may be left out for them), or, for the sill, rough:
as irr with the nodes moved by up to 6.5 m (triangles with angles down to
a few degrees). The sill's control file
there carries no heading and single-spaced boundary cards, the cascade's
is that of cascade-alternating with its step, length and output list
changed (on cart it keeps the unused cascade.2dm beside its grid).
--closed writes the closed cascade (closed.vxcards): the cascade with its
east end a wall and a steady river of 1 m^3/s, the level at datum at the
start, on the same grid kinds. --steady writes the steady cascade
(steady.vxcards): the cascade under a steady river of 20 m^3/s.

--banks writes the banks channel (banks.vxcards): 1,200 x 120 m, its four
south rows 2 m deep, its two north rows banks rising from 0.3 to 1.5 m
above datum, closed, a river of 10 m^3/s at the west end, the level at
datum at the start; KIND cart, alt or irr (draw DRAW). --thin writes the
thin channel (thin.vxcards): a drying basin of 80 x 80 m (10 m squares, bed
+0.5 to -0.5 m) joined by a channel 400 m long and one square (two
triangles) wide, 1.5 m deep, to a sea basin 3 m deep under a level tide of
1.0 m amplitude and 12.42 h period; KIND alt, irr (inner nodes moved by up
to 2.5 m each way) or rough (by up to 3.3 m).

--sill, --cascade, --closed, --steady, --banks and --thin also take the
kinds drawn afresh from the seed DRAW (0, 1, 2, ...): third (the nodes
off the lattice's outer edges moved by up to a third of a side each way,
each square's diagonal at random), shear (a mesh of parallelograms: the
lattice sheared along x, the smallest angle drawn between 15 and 40
degrees, leaning east or west, the case's ends slanted alike) and mixed
(quadrilaterals and triangles: the nodes moved by up to a quarter of a
side, each square kept whole or split by a diagonal at random). A draw that
turns a cell inside out or flattens one to a sliver (an angle below 0.05
degrees) is refused.

--sweep EXE REF_EXE [REF_EXE...] runs every case of the sweep with the
program and each reference program (a program given as NAME=PATH is named
NAME in the table; else by the commit of the checkout it was built in).
The fixed cases (sweep_cases: the banks channel at 60-3600 s; the thin
channel at 300-3600 s, its rough draws 0-11 at 900-3600 s; the sill basins
at 300-3600 s, rough draws 10 and 11 at 1800 and 3600 s; the cascade at 300
and 1800 s; the closed cascade at 300 s and on the Cartesian grid at 60 s;
the steady cascade at 300 s; each on its grid kinds, irregular draw 0 of the
cascades), and draws made afresh at every sweep (FRESH_FAMILIES: the banks
channel at 60, 300, 900 and 3600 s; the thin channel at 300, 900, 1800 and
3600 s; the sill basins at 60, 300, 1800 and 3600 s; the cascade at 300,
1800 and 3600 s; the steady cascade at 300 and 1800 s; the closed cascade
at 300 s): --draws N meshes (default 10) of each of third, shear and mixed
for each of these cases, each mesh run at each of its step lengths. Their
seeds come from a master seed drawn at random (--seed S gives it: the same
--seed and --draws draw the same meshes again) and are printed above the
table and in the cases' names (.../seed:S/...); --seeds S,S,... runs those
draws instead, for every case drawn afresh (leaving out a draw that turns
one of its cells inside out or flattens one). Each run is at one thread in a
scratch folder with WATER_BALANCE ON, JOBS runs at a time (--jobs, default
3), and one table is printed: each case's mesh's smallest inner angle, and
for each program its exit (ok, divergent with the hour reached, exit
status, cut past --limit seconds of wall time, default 900), its water
(the cumulative water error in % / its steps warned of a balance not
closed), CPU (user + system s), the step attempts thrown away and taken
again, steps (at the iteration limit) and the outer iterations of all its
step attempts (the ms of CPU each), and the CPU of the program over each
reference's; then the runs not completed by each program, all together,
by mesh kind, by smallest angle and by both; the CPU of the cases both
complete; and the runs that the program does not complete where a
reference does, each with the command that writes it alone. --only TEXT
keeps the cases whose name holds every comma-separated part of TEXT
(repeatable: a case any of them keeps); --card adds a card to every
control file; --keep DIR keeps the run folders there. Progress goes to
standard error; an interrupt (SIGINT, ^C, or SIGTERM) stops the runs
under way and prints the table of the cases whose runs all ended.

--raise H (metres), after the arguments of any case above, writes the
case raised by H: every depth of its grid file less H, its level
boundaries (WSE_CONSTANT, WSE_CURVE's values) plus H, and its start from
ic.h5 (INITIAL_STARTUP_FILE), level H everywhere and no current, as a cold
start at the datum begins with level 0 below it; flux curves stay. With
--sweep, --raise H runs each case at the datum and raised by H with each
program (one program is enough), both from ic.h5 (levels 0 and H: a cold
start differs from its level-0 initial condition, so both runs start from
one), and prints per case and program each run's exit and water, the
largest differences between the two at the last output in water depth
(levels from the _wse.h5 file less the grid's beds, 0 where dry) and in
velocity, and the output points more than 1 mm deep in one and dry in the
other; then counts of the cases that run at the datum and not raised,
raised and not at the datum, both, and whose answers differ by more than
1 mm or 1 mm/s, all together, by family and by kind; and each case that
runs at the datum and not raised, or differs, with the command that
writes it alone.

  tools/drying_cases.py --sweep build/release/src/program/vrx2d /path/to/3069ef7/vrx2d
  tools/drying_cases.py --sweep vrx2d ref1/vrx2d ref2/vrx2d --jobs 6 --only thin/,dt:1800 --only sill/shear
  tools/drying_cases.py --sweep vrx2d --raise 1000 --draws 3 --jobs 3
  tools/drying_cases.py --closed alt 300 24 0 DIR --raise 1000
"""
import math
import os
import random
import sys
import threading

NX, NY, DX = 60, 4, 20.0


def sill_depth(x):
    """Depth (m below datum) of the sill channel at x."""
    if x < 540.0:
        return -0.1 + 0.6 * x / 540.0
    if x < 560.0:
        return 0.5
    if x <= 640.0:
        return 0.25
    return 2.0


def cascade_depth(x):
    return -(2.5 - min(5, int(x / 200.0)))


def cart_text(depth):
    lines = ["GRID_VERSION 1.0", "GRID_ANGLE 0 'deg'", "GRID_ORIGIN_X 0 'm'", "GRID_ORIGIN_Y 0 'm'",
             "GRID_NUMBER_CELLS_X %d" % NX, "GRID_NUMBER_CELLS_Y %d" % NY,
             "GRID_RESOLUTION_X %g m" % DX, "GRID_RESOLUTION_Y %g m" % DX, "GRID_DEPTHS_BEGIN"]
    for iy in range(NY):
        for ix in range(NX):
            lines.append("%.10g" % depth(DX * (ix + 0.5)))
    lines.append("GRID_DEPTHS_END")
    return "\n".join(lines) + "\n"


def bid_text(strings):
    out = ["%d" % len(strings)]
    for s in strings:
        out.append("%d" % len(s))
        out.append(" ".join(str(c) for c in s) + " ")
    return "\n".join(out) + "\n"


def tel_text(depth):
    """The telescoping channel: neighbours per side N, E, S, W, each side's
    pair clockwise around the cell; returns the text and the west and east
    cells."""
    cells, slot = [], {}
    west, east = [], []
    for iy in range(NY):
        for ix in range(NX):
            if 24 <= ix <= 35:
                for fy in range(2):
                    for fx in range(2):
                        cells.append((DX * ix + 5.0 + 10.0 * fx, DX * iy + 5.0 + 10.0 * fy, 10.0))
                        slot[(2 * ix + fx, 2 * iy + fy)] = len(cells)
            else:
                cells.append((DX * ix + 10.0, DX * iy + 10.0, 20.0))
                cid = len(cells)
                for fy in range(2):
                    for fx in range(2):
                        slot[(2 * ix + fx, 2 * iy + fy)] = cid
                if ix == 0:
                    west.append(cid)
                if ix == NX - 1:
                    east.append(cid)
    out = ["Telescoping channel", "0.0 0.0 0.0 %d" % len(cells)]
    for c, (x, y, d) in enumerate(cells):
        sx0, sy0, ns = int(round((x - d / 2) / 10.0)), int(round((y - d / 2) / 10.0)), int(round(d / 10.0))

        def side(slots):
            ids = []
            for sx, sy in slots:
                if sx < 0 or sy < 0 or sx >= 2 * NX or sy >= 2 * NY:
                    continue
                i = slot[(sx, sy)]
                if i not in ids:
                    ids.append(i)
            return (ids + [0, 0])[:2]

        n = [(sx0 + j, sy0 + ns) for j in range(ns)]
        e = [(sx0 + ns, sy0 + ns - 1 - j) for j in range(ns)]
        s = [(sx0 + ns - 1 - j, sy0 - 1) for j in range(ns)]
        w = [(sx0 - 1, sy0 + j) for j in range(ns)]
        ids = side(n) + side(e) + side(s) + side(w)
        out.append("%d %.10g %.10g %.10g %.10g %s %.10g" % (c + 1, x, y, d, d, " ".join(map(str, ids)), depth(x)))
    return "\n".join(out) + "\n", west, east


def mesh_text(depth):
    """Two right triangles to a square of 20 m, the diagonals alternating;
    the bed at the nodes. Node string 1 on the west side, 2 on the east."""
    def node(i, j):
        return 1 + i + (NX + 1) * j
    out = ["MESH2D"]
    for j in range(NY + 1):
        for i in range(NX + 1):
            out.append("ND %d %.10g %.10g %.10g" % (node(i, j), DX * i, DX * j, depth(DX * i)))
    return mesh_cells_and_strings(out, lambda ix, iy: (ix + iy) % 2 == 0)


def mesh_cells_and_strings(out, rising):
    """The lines of `out` (the nodes of the channel's (NX + 1) x (NY + 1)
    grid, numbered row by row from the south-west) followed by two triangles
    to each square, split along its rising diagonal where rising(ix, iy),
    else along the falling one, and the node strings of the west and east
    sides; the mesh file's text."""
    def node(i, j):
        return 1 + i + (NX + 1) * j
    e = 0
    for iy in range(NY):
        for ix in range(NX):
            a, b, c, d = node(ix, iy), node(ix + 1, iy), node(ix + 1, iy + 1), node(ix, iy + 1)
            tris = [(a, b, c), (a, c, d)] if rising(ix, iy) else [(a, b, d), (b, c, d)]
            for t in tris:
                e += 1
                out.append("E3T %d %d %d %d 1" % ((e,) + t))
    out.append("NS " + " ".join(str(node(0, j) if j < NY else -node(0, j)) for j in range(NY + 1)))
    out.append("NS " + " ".join(str(node(NX, j) if j < NY else -node(NX, j)) for j in range(NY + 1)))
    return "\n".join(out) + "\n"


def cards(head, grid_card, dt, hours, body, extra=""):
    return (head + "VRX_VERSION                    5.0\n" + grid_card +
            "HYDRO_TIMESTEP                 %g sec\n" % dt +
            "DURATION_RUN                   %g hrs\n" % hours +
            "DURATION_RAMP                  0 hrs\n" + extra +
            "TIME_LIST_1                    1  0.0 %g 1.0 hrs\n" % hours +
            "WSE_OUT_TIMES_LIST             1\nVEL_OUT_TIMES_LIST             1\n" + body + "END_PARAMETERS\n")


def flux_block(name, where, value):
    return ("BOUNDARY_BEGIN\n  NAME                         %s\n  %s\n  FLUX_BEGIN\n    %s\n  FLUX_END\n"
            "BOUNDARY_END\n" % (name, where, value))


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


def sill_cases(root):
    period, amp = 12.42, 2.0
    # The tide every 6 minutes over 26 h (m^3/s into the grid, ebbing first).
    pts = [(k * 0.1, -amp * math.sin(2.0 * math.pi * k * 0.1 / period)) for k in range(261)]
    tide = "XYS 1 %d tide\n" % len(pts) + "".join("%.4f %.6f\n" % p for p in pts)
    head = ("! Two basins parted by a sill, the west one a flat that floods and drains twice a day\n"
            "! (tools/drying_cases.py): tidal flux at the east end, a river at the west end.\n")
    body = (flux_block("river", "CELLSTRING                   sill.bid  1",
                       "FLUX_VALUE                 0.2 m^3/s/boundary") +
            flux_block("tide", "CELLSTRING                   sill.bid  2",
                       "FLUX_UNITS                 m^3/s/boundary\n    FLUX_CURVE                 tide.xys"))
    extra = "MANNINGS_N_CONSTANT            0.02\n"
    cart = cart_text(sill_depth)
    west = [1 + NX * iy for iy in range(NY)]
    east = [NX + NX * iy for iy in range(NY)]
    write(os.path.join(root, "sill-cartesian"), {
        "sill.cart": cart, "sill.bid": bid_text([west, east]), "tide.xys": tide,
        "sill.vxcards": cards(head, "GRID_FILE                      sill.cart\n", 300, 24, body, extra)})
    tel, west, east = tel_text(sill_depth)
    write(os.path.join(root, "sill-telescoping"), {
        "sill.tel": tel, "sill.bid": bid_text([west, east]), "tide.xys": tide,
        "sill.vxcards": cards(head, "TELESCOPING                    sill.tel\n", 300, 24, body, extra)})


def cascade_files():
    """The files of cascade-alternating by name."""
    # Twice a day: 0.5 m^3/s, rising over 2 h to 20, held 2 h, falling over
    # 4 h to 0.5, held 4 h.
    pts = []
    for day_half in range(3):
        t0 = 12.0 * day_half
        pts += [(t0, 0.5), (t0 + 2.0, 20.0), (t0 + 4.0, 20.0), (t0 + 8.0, 0.5)]
    river = "XYS 1 %d river\n" % len(pts) + "".join("%g %g\n" % p for p in pts)
    head = ("! A river over six dry bed steps of 1 m, rising and falling twice a day, the level held\n"
            "! at datum at the east end; a mesh of right triangles with alternating diagonals\n"
            "! (tools/drying_cases.py).\n")
    body = (flux_block("river", "NODESTRING                   cascade.2dm  1",
                       "FLUX_UNITS                 m^3/s/boundary\n    FLUX_CURVE                 river.xys") +
            "BOUNDARY_BEGIN\n  NAME                         sea\n  NODESTRING                   cascade.2dm  2\n"
            "  WSE_BEGIN\n    WSE_CONSTANT               0.0\n  WSE_END\nBOUNDARY_END\n")
    return {"cascade.2dm": mesh_text(cascade_depth), "river.xys": river,
            "cascade.vxcards": cards(head, "GRID_FILE                      cascade.2dm\n", 300, 24, body,
                                     "MANNINGS_N_CONSTANT            0.02\n")}


def cascade_case(root):
    write(os.path.join(root, "cascade-alternating"), cascade_files())


def bowl_case(root):
    import h5py
    import numpy as np
    a, d, shift, half, dx, n = 2000.0, 4.0, 400.0, 2500.0, 100.0, 50

    def bed(x, y):
        return -d * (1.0 - (x * x + y * y) / (a * a))
    lines = ["GRID_VERSION 1.0", "GRID_ANGLE 0 'deg'", "GRID_ORIGIN_X 0 'm'", "GRID_ORIGIN_Y 0 'm'",
             "GRID_NUMBER_CELLS_X %d" % n, "GRID_NUMBER_CELLS_Y %d" % n,
             "GRID_RESOLUTION_X %g m" % dx, "GRID_RESOLUTION_Y %g m" % dx, "GRID_DEPTHS_BEGIN"]
    eta = []
    for iy in range(n):
        for ix in range(n):
            x, y = -half + dx * (ix + 0.5), -half + dx * (iy + 0.5)
            lines.append("%.10g" % -bed(x, y))
            eta.append(d * (2.0 * shift * x - shift * shift) / (a * a))
    lines.append("GRID_DEPTHS_END")
    folder = os.path.join(root, "bowl")
    head = ("! A closed frictionless paraboloid bowl whose water swings across it every 1,418 s\n"
            "! (tools/drying_cases.py); the water starts from ic.h5.\n")
    write(folder, {"bowl.cart": "\n".join(lines) + "\n",
                   "bowl.vxcards": cards(head, "GRID_FILE                      bowl.cart\n", 30, 2, "",
                                         "MANNINGS_N_CONSTANT            0.0\n"
                                         "INITIAL_STARTUP_FILE           ic.h5\n")})

    def fixed(text):
        return np.array(text.encode() + b"\0", dtype="S%d" % (len(text) + 1))
    with h5py.File(os.path.join(folder, "ic.h5"), "w") as f:
        f.create_dataset("File Type", data=np.array([fixed("Xmdf")]))
        f.create_dataset("File Version", data=np.array([2.0], dtype=np.float32))
        for path, comp, values in (("Datasets/Water_Elevation", 1, np.array([eta], dtype=np.float32)),
                                   ("Datasets/Current_Velocity", 2, np.zeros((1, len(eta), 2), np.float32))):
            g = f.create_group(path)
            g.attrs.create("Grouptype", np.array([fixed("DATASET SCALAR" if comp == 1 else "DATASET VECTOR")]))
            g.attrs.create("TimeUnits", np.array([fixed("Hours")]))
            g.attrs.create("DatasetUnits", np.array([fixed("m")]))
            g.attrs.create("DatasetCompression", np.array([-1], dtype=np.int32))
            g.attrs.create("Data Type", np.array([0], dtype=np.int32))
            g.attrs.create("Reftime", np.array([2455211.75], dtype=np.float64))
            g.create_dataset("Times", data=np.array([0.0], dtype=np.float64))
            g.create_dataset("Values", data=values)


def scatter(i, j, a, b):
    """A number in [0, 1) that looks random, from node or square (i, j)."""
    s = math.sin(a * i + b * j) * 43758.5453
    return s - math.floor(s)


def jittered_mesh_text(depth, draw, jitter=5.0):
    """The channel of mesh_text with its inner nodes moved by up to `jitter`
    m in x and y and each square's diagonal drawn at random, both from `draw`;
    the bed at the nodes' places before the move. Node string 1 on the west
    side, 2 on the east."""
    def node(i, j):
        return 1 + i + (NX + 1) * j
    out = ["MESH2D"]
    for j in range(NY + 1):
        for i in range(NX + 1):
            x, y = DX * i, DX * j
            z = -depth(x)
            dx = jitter * (2.0 * scatter(i, j, 12.9898 + draw, 78.233) - 1.0)
            dy = jitter * (2.0 * scatter(i, j, 39.346 + draw, 11.135) - 1.0)
            if 0 < i < NX:
                x += dx
            if 0 < j < NY:
                y += dy
            out.append("ND %d %.10g %.10g %.10g" % (node(i, j), x, y, -z))
    return mesh_cells_and_strings(out, lambda ix, iy: scatter(ix, iy, 93.989 + draw, 67.345) < 0.5)


# The kinds of mesh drawn afresh from a seed (DRAW), on any case's lattice:
# third  the nodes off the lattice's outer edges moved by up to a third of a
#        side each way, each square's diagonal drawn at random;
# shear  parallelograms: the lattice sheared along x, its rows' slant at a
#        smallest angle drawn between 15 and 40 degrees, leaning east or
#        west (the case's ends slanted alike);
# mixed  the nodes moved by up to a quarter of a side each way, each square
#        kept a quadrilateral or split in two triangles by a diagonal, both
#        at random (a quadrilateral that the move left not convex is split).
FRESH_KINDS = ("third", "shear", "mixed")


def drawn_mesh_text(nx, ny, dx, bed, inside, kind, seed, strings):
    """The mesh of kind `kind` (one of FRESH_KINDS) drawn from `seed` over
    the squares (ix, iy) of an nx x ny lattice of dx m where inside(ix, iy);
    bed(x, y) the bed (m above datum) at a node's place on the lattice;
    `strings` lists node strings, each a list of lattice nodes (i, j). The
    draws come from Python's own generator, the same on every machine. The
    mesh file's text; ValueError if a cell is turned inside out or
    flattened to a sliver (an angle below 0.05 degrees)."""
    rng = random.Random(3 * seed + FRESH_KINDS.index(kind))
    used = set()
    for iy in range(ny):
        for ix in range(nx):
            if inside(ix, iy):
                used.update([(ix, iy), (ix + 1, iy), (ix + 1, iy + 1), (ix, iy + 1)])
    slant = 0.0
    if kind == "shear":
        slant = rng.choice((-1.0, 1.0)) / math.tan(math.radians(rng.uniform(15.0, 40.0)))
    jitter = {"third": 1.0 / 3.0, "shear": 0.0, "mixed": 0.25}[kind] * dx
    ids, xy = {}, {}
    out = ["MESH2D"]
    for j in range(ny + 1):
        for i in range(nx + 1):
            # Every lattice node draws its move, used or not, so that a
            # node's place depends on the seed and the lattice alone.
            mx, my = rng.uniform(-jitter, jitter), rng.uniform(-jitter, jitter)
            if (i, j) not in used:
                continue
            ids[(i, j)] = len(ids) + 1
            x, y = dx * i + slant * dx * j, dx * j
            if 0 < i < nx and 0 < j < ny:
                x, y = x + mx, y + my
            xy[(i, j)] = (x, y)
            out.append("ND %d %.10g %.10g %.10g" % (ids[(i, j)], x, y, -bed(dx * i, dx * j)))

    def convex(corners):
        pts = [xy[c] for c in corners]
        for k in range(4):
            (ax, ay), (bx, by), (cx, cy) = pts[k], pts[(k + 1) % 4], pts[(k + 2) % 4]
            if (bx - ax) * (cy - by) - (by - ay) * (cx - bx) <= 0.0:
                return False
        return True
    e = 0
    for iy in range(ny):
        for ix in range(nx):
            whole, rising = rng.random() < 0.5, rng.random() < 0.5
            if not inside(ix, iy):
                continue
            corners = [(ix, iy), (ix + 1, iy), (ix + 1, iy + 1), (ix, iy + 1)]
            a, b, c, d = [ids[n] for n in corners]
            if kind == "shear" or (kind == "mixed" and whole and convex(corners)):
                e += 1
                out.append("E4Q %d %d %d %d %d 1" % (e, a, b, c, d))
                continue
            for t in ([(a, b, c), (a, c, d)] if rising else [(a, b, d), (b, c, d)]):
                e += 1
                out.append("E3T %d %d %d %d 1" % ((e,) + t))
    for s in strings:
        nodes = [ids[n] for n in s]
        out.append("NS " + " ".join(str(n) for n in nodes[:-1]) + " %d" % -nodes[-1])
    text = "\n".join(out) + "\n"
    least, inverted = mesh_angles(text)
    if inverted:
        raise ValueError("draw %d of the %s mesh turns cell %d inside out" % (seed, kind, inverted))
    if least < 0.05:
        raise ValueError("draw %d of the %s mesh flattens a cell to a sliver (an angle of %.2g degrees)"
                         % (seed, kind, least))
    return text


def mesh_angles(text):
    """(the smallest inner angle in degrees of a mesh file's cells, the
    first cell whose corners do not turn anticlockwise or 0)."""
    nodes, least, inverted = {}, 180.0, 0
    for line in text.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "ND":
            nodes[int(f[1])] = (float(f[2]), float(f[3]))
        elif f[0] in ("E3T", "E4Q"):
            pts = [nodes[int(n)] for n in f[2:5 if f[0] == "E3T" else 6]]
            m = len(pts)
            for k in range(m):
                (ax, ay), (bx, by), (cx, cy) = pts[k - 1], pts[k], pts[(k + 1) % m]
                ux, uy, vx, vy = ax - bx, ay - by, cx - bx, cy - by
                if vx * uy - vy * ux <= 0.0 and not inverted:
                    inverted = int(f[1])
                least = min(least, math.degrees(math.atan2(abs(ux * vy - uy * vx), ux * vx + uy * vy)))
    return least, inverted


SILL_KINDS = ("cart", "tel", "alt", "irr", "rough") + FRESH_KINDS
CASCADE_KINDS = ("cart", "alt", "irr") + FRESH_KINDS


def channel_mesh_text(depth, kind, draw):
    """The channel of mesh_text as a mesh of kind `kind` (FRESH_KINDS) drawn
    from `draw`; node string 1 on the west side, 2 on the east."""
    return drawn_mesh_text(NX, NY, DX, lambda x, y: -depth(x), lambda ix, iy: True, kind, draw,
                           [[(0, j) for j in range(NY + 1)], [(NX, j) for j in range(NY + 1)]])


def sill_case(folder, kind, dt, hours, draw=0):
    """The sill basins on grid `kind` at steps of dt s for `hours` h."""
    period, amp = 12.42, 2.0
    pts = [(k * 0.1, -amp * math.sin(2.0 * math.pi * k * 0.1 / period)) for k in range(261)]
    tide = "XYS 1 %d tide\n" % len(pts) + "".join("%.4f %.6f\n" % p for p in pts)
    if kind in ("cart", "tel"):
        where1, where2 = "CELLSTRING sill.bid 1", "CELLSTRING sill.bid 2"
    else:
        where1, where2 = "NODESTRING sill.2dm 1", "NODESTRING sill.2dm 2"
    body = (flux_block("river", where1, "FLUX_VALUE 0.2 m^3/s/boundary") +
            flux_block("tide", where2, "FLUX_UNITS m^3/s/boundary\n    FLUX_CURVE tide.xys"))
    files = {"tide.xys": tide}
    if kind == "cart":
        files["sill.cart"] = cart_text(sill_depth)
        files["sill.bid"] = bid_text([[1 + NX * iy for iy in range(NY)], [NX + NX * iy for iy in range(NY)]])
        card = "GRID_FILE sill.cart\n"
    elif kind == "tel":
        tel, west, east = tel_text(sill_depth)
        files["sill.tel"] = tel
        files["sill.bid"] = bid_text([west, east])
        card = "TELESCOPING sill.tel\n"
    elif kind == "alt":
        files["sill.2dm"] = mesh_text(sill_depth)
        card = "GRID_FILE sill.2dm\n"
    elif kind in ("irr", "rough"):
        files["sill.2dm"] = jittered_mesh_text(sill_depth, draw, 6.5 if kind == "rough" else 5.0)
        card = "GRID_FILE sill.2dm\n"
    elif kind in FRESH_KINDS:
        files["sill.2dm"] = channel_mesh_text(sill_depth, kind, draw)
        card = "GRID_FILE sill.2dm\n"
    else:
        raise ValueError("sill grid kind %r is none of %s" % (kind, ", ".join(SILL_KINDS)))
    files["sill.vxcards"] = cards("", card, dt, hours, body, "MANNINGS_N_CONSTANT 0.02\n")
    write(folder, files)


def cascade_run_case(folder, kind, dt, hours, draw=0, variant="cascade"):
    """The cascade on grid `kind` (cart, alt or irr of draw `draw`) at
    steps of dt s for `hours` h; variant closed: the closed cascade, its
    east end a wall and its river a steady 1 m^3/s; steady: a steady river
    of 20 m^3/s, the level held at datum at the east end. The control file
    VARIANT.vxcards."""
    if kind not in CASCADE_KINDS:
        raise ValueError("cascade grid kind %r is none of %s" % (kind, ", ".join(CASCADE_KINDS)))
    files = cascade_files()
    t = files["cascade.vxcards"]
    t = t.replace("HYDRO_TIMESTEP                 300 sec", "HYDRO_TIMESTEP                 %g sec" % dt)
    t = t.replace("DURATION_RUN                   24 hrs", "DURATION_RUN                   %g hrs" % hours)
    t = t.replace("TIME_LIST_1                    1  0.0 24 1.0 hrs", "TIME_LIST_1                    1  0.0 %g 1.0 hrs" % hours)
    if kind == "cart":
        files["cascade.cart"] = cart_text(cascade_depth)
        files["cascade.bid"] = bid_text([[1 + NX * iy for iy in range(NY)], [NX + NX * iy for iy in range(NY)]])
        t = t.replace("GRID_FILE                      cascade.2dm", "GRID_FILE                      cascade.cart")
        t = t.replace("NODESTRING                   cascade.2dm  1", "CELLSTRING                   cascade.bid  1")
        t = t.replace("NODESTRING                   cascade.2dm  2", "CELLSTRING                   cascade.bid  2")
    elif kind == "irr":
        files["cascade.2dm"] = jittered_mesh_text(cascade_depth, draw)
    elif kind in FRESH_KINDS:
        files["cascade.2dm"] = channel_mesh_text(cascade_depth, kind, draw)
    if variant != "cascade":
        del files["river.xys"]
        del files["cascade.vxcards"]
        if variant == "closed":
            t = t[:t.index("BOUNDARY_BEGIN\n  NAME                         sea")] + "END_PARAMETERS\n"
            head, river = "the channel closed at its east end", 1.0
        else:
            head, river = "the level held at datum at the east end", 20.0
        t = t.replace("FLUX_UNITS                 m^3/s/boundary\n    FLUX_CURVE                 river.xys",
                      "FLUX_VALUE                 %.1f m^3/s/boundary" % river)
        t = t[t.index("VRX_VERSION"):]
        t = ("! A steady river of %g m^3/s over six dry bed steps of 1 m, %s\n"
             "! (tools/drying_cases.py).\n" % (river, head)) + t
    files[variant + ".vxcards"] = t
    write(folder, files)


def lattice_mesh_text(nx, ny, dx, bed, inside, draw, strings, jitter=0.25):
    """A mesh of two triangles to each square (ix, iy) of an nx x ny lattice
    of dx m where inside(ix, iy): the nodes off the lattice's outer edges
    moved by up to jitter * dx each way and each square's
    diagonal drawn at random, both from the seed `draw`, or left on the
    lattice with alternating diagonals where draw is None; bed(x, y) the
    bed (m above datum) at a node's place on the lattice. `strings` lists
    node strings, each a list of lattice nodes (i, j); the mesh file's
    text."""
    used = set()
    for iy in range(ny):
        for ix in range(nx):
            if inside(ix, iy):
                used.update([(ix, iy), (ix + 1, iy), (ix + 1, iy + 1), (ix, iy + 1)])
    ids = {}
    out = ["MESH2D"]
    for j in range(ny + 1):
        for i in range(nx + 1):
            if (i, j) not in used:
                continue
            ids[(i, j)] = len(ids) + 1
            x, y = dx * i, dx * j
            z = bed(x, y)
            inner = 0 < i < nx and 0 < j < ny
            if draw is not None and inner:
                x += jitter * dx * (2.0 * scatter(i, j, 12.9898 + draw, 78.233) - 1.0)
                y += jitter * dx * (2.0 * scatter(i, j, 39.346 + draw, 11.135) - 1.0)
            out.append("ND %d %.10g %.10g %.10g" % (ids[(i, j)], x, y, -z))
    e = 0
    for iy in range(ny):
        for ix in range(nx):
            if not inside(ix, iy):
                continue
            a, b, c, d = ids[(ix, iy)], ids[(ix + 1, iy)], ids[(ix + 1, iy + 1)], ids[(ix, iy + 1)]
            rising = scatter(ix, iy, 93.989 + draw, 67.345) < 0.5 if draw is not None else (ix + iy) % 2 == 0
            for t in ([(a, b, c), (a, c, d)] if rising else [(a, b, d), (b, c, d)]):
                e += 1
                out.append("E3T %d %d %d %d 1" % ((e,) + t))
    for s in strings:
        nodes = [ids[n] for n in s]
        out.append("NS " + " ".join(str(n) for n in nodes[:-1]) + " %d" % -nodes[-1])
    return "\n".join(out) + "\n"


# The banks channel: 1,200 x 120 m, 60 x 6 squares of 20 m; its bed 2 m
# below datum over the four south rows, its banks the two north rows rising
# from 0.3 m above datum at y = 80 m to 1.5 m at the north wall. Closed; a
# river of 10 m^3/s at the west end, the level at datum at the start: the
# water rises over the banks.
BANKS_NX, BANKS_NY = 60, 6
BANKS_KINDS = ("cart", "alt", "irr") + FRESH_KINDS


def banks_bed(x, y):
    """Bed (m above datum) of the banks channel at (x, y)."""
    return 0.3 + 1.2 * (y - 80.0) / 40.0 if y >= 80.0 else -2.0


def banks_case(folder, kind, dt, hours, draw=0):
    """The banks channel on grid `kind` at steps of dt s for `hours` h."""
    files = {}
    if kind == "cart":
        lines = ["GRID_VERSION 1.0", "GRID_ANGLE 0 'deg'", "GRID_ORIGIN_X 0 'm'", "GRID_ORIGIN_Y 0 'm'",
                 "GRID_NUMBER_CELLS_X %d" % BANKS_NX, "GRID_NUMBER_CELLS_Y %d" % BANKS_NY,
                 "GRID_RESOLUTION_X %g m" % DX, "GRID_RESOLUTION_Y %g m" % DX, "GRID_DEPTHS_BEGIN"]
        for iy in range(BANKS_NY):
            for ix in range(BANKS_NX):
                lines.append("%.10g" % -banks_bed(DX * (ix + 0.5), DX * (iy + 0.5)))
        lines.append("GRID_DEPTHS_END")
        files["banks.cart"] = "\n".join(lines) + "\n"
        files["banks.bid"] = bid_text([[1 + BANKS_NX * iy for iy in range(BANKS_NY)]])
        card, where = "GRID_FILE banks.cart\n", "CELLSTRING banks.bid 1"
    elif kind in ("alt", "irr"):
        west = [(0, j) for j in range(BANKS_NY + 1)]
        files["banks.2dm"] = lattice_mesh_text(BANKS_NX, BANKS_NY, DX, banks_bed, lambda ix, iy: True,
                                               draw if kind == "irr" else None, [west])
        card, where = "GRID_FILE banks.2dm\n", "NODESTRING banks.2dm 1"
    elif kind in FRESH_KINDS:
        west = [(0, j) for j in range(BANKS_NY + 1)]
        files["banks.2dm"] = drawn_mesh_text(BANKS_NX, BANKS_NY, DX, banks_bed, lambda ix, iy: True, kind, draw,
                                             [west])
        card, where = "GRID_FILE banks.2dm\n", "NODESTRING banks.2dm 1"
    else:
        raise ValueError("banks grid kind %r is none of %s" % (kind, ", ".join(BANKS_KINDS)))
    body = flux_block("river", where, "FLUX_VALUE 10.0 m^3/s/boundary")
    files["banks.vxcards"] = cards("", card, dt, hours, body, "MANNINGS_N_CONSTANT 0.025\n")
    write(folder, files)


# The thin channel: a drying basin of 8 x 8 squares of 10 m, its bed
# falling from 0.5 m above datum at its west wall to 0.5 m below at its
# east side, joined at its middle by a channel one square wide and 40 long,
# 1.5 m deep, to a sea basin of 8 x 8 squares 3 m deep under a level tide
# of 1.0 m amplitude and 12.42 h period at its east side, rising first.
# Its kinds: alt, irr (inner nodes moved by up to 2.5 m each way) and rough
# (by up to 3.3 m each way: triangles with angles down to a few degrees).
THIN_KINDS = ("alt", "irr", "rough") + FRESH_KINDS
THIN_NX, THIN_NY, THIN_DX = 56, 8, 10.0


def thin_inside(ix, iy):
    return ix < 8 or ix >= 48 or iy == 4


def thin_bed(x, y):
    if x <= 80.0:
        return 0.5 - x / 80.0
    if x < 480.0:
        return -1.5
    return -3.0


def thin_case(folder, kind, dt, hours, draw=0):
    """The thin channel on mesh `kind` at steps of dt s for `hours` h."""
    if kind not in THIN_KINDS:
        raise ValueError("thin channel grid kind %r is none of %s" % (kind, ", ".join(THIN_KINDS)))
    east = [(THIN_NX, j) for j in range(THIN_NY + 1)]
    if kind in FRESH_KINDS:
        mesh = drawn_mesh_text(THIN_NX, THIN_NY, THIN_DX, thin_bed, thin_inside, kind, draw, [east])
    else:
        mesh = lattice_mesh_text(THIN_NX, THIN_NY, THIN_DX, thin_bed, thin_inside,
                                 None if kind == "alt" else draw, [east], 0.33 if kind == "rough" else 0.25)
    period = 12.42
    pts = [(k * 0.1, math.sin(2.0 * math.pi * k * 0.1 / period)) for k in range(int(10 * hours) + 11)]
    tide = "XYS 1 %d tide\n" % len(pts) + "".join("%.4f %.6f\n" % p for p in pts)
    body = ("BOUNDARY_BEGIN\n  NAME                         sea\n  NODESTRING thin.2dm 1\n"
            "  WSE_BEGIN\n    WSE_CURVE tide.xys\n  WSE_END\nBOUNDARY_END\n")
    write(folder, {"thin.2dm": mesh, "tide.xys": tide,
                   "thin.vxcards": cards("", "GRID_FILE thin.2dm\n", dt, hours, body, "MANNINGS_N_CONSTANT 0.025\n")})


# The sweep: each case as (family, kind, dt, hours, draw). The fixed
# cases; then the families drawn afresh, each with its step lengths and
# hours, every draw of each of FRESH_KINDS run at each length.
FRESH_FAMILIES = (("banks", (60, 300, 900, 3600), 6), ("thin", (300, 900, 1800, 3600), 25),
                  ("sill", (60, 300, 1800, 3600), 24), ("cascade", (300, 1800, 3600), 24),
                  ("steady", (300, 1800), 24), ("closed", (300,), 24))


def sweep_cases():
    out = []
    for dt in (60, 300, 900, 3600):
        out += [("banks", k, dt, 6, 0) for k in ("cart", "alt")]
        out += [("banks", "irr", dt, 6, d) for d in range(4)]
    for dt in (300, 900, 1800, 3600):
        out += [("thin", "alt", dt, 25, 0)] + [("thin", "irr", dt, 25, d) for d in range(4)]
    for dt in (900, 1800, 3600):
        out += [("thin", "rough", dt, 25, d) for d in range(12)]
    for dt in (300, 1800, 3600):
        out += [("sill", k, dt, 24, 0) for k in ("cart", "tel", "alt")]
        out += [("sill", "irr", dt, 24, d) for d in range(3)]
    for dt in (1800, 3600):
        out += [("sill", "rough", dt, 24, d) for d in (10, 11)]
    kinds = ("cart", "alt", "irr")
    for dt in (300, 1800):
        out += [("cascade", k, dt, 24, 0) for k in kinds]
    out += [("closed", "cart", 60, 24, 0)] + [("closed", k, 300, 24, 0) for k in kinds]
    out += [("steady", k, 300, 24, 0) for k in kinds]
    return out


def drawable(family, kind, seed):
    """Whether draw `seed` of a `kind` mesh turns none of the family's cells
    inside out nor flattens one to a sliver."""
    try:
        if family == "banks":
            drawn_mesh_text(BANKS_NX, BANKS_NY, DX, banks_bed, lambda ix, iy: True, kind, seed, [])
        elif family == "thin":
            drawn_mesh_text(THIN_NX, THIN_NY, THIN_DX, thin_bed, thin_inside, kind, seed, [])
        else:
            channel_mesh_text(sill_depth, kind, seed)
    except ValueError:
        return False
    return True


def fresh_seeds(master, draws):
    """The seeds of `draws` meshes of each kind for each family of
    FRESH_FAMILIES, drawn from the master seed (a draw that turns a cell
    inside out or flattens one is drawn again); {(family, kind): [seed, ...]}. Each family
    and kind draws from a generator of its own, so that fewer draws are the
    first of more."""
    seeds = {}
    for family, _, _ in FRESH_FAMILIES:
        for kind in FRESH_KINDS:
            rng = random.Random("%d/%s/%s" % (master, family, kind))
            got = seeds[(family, kind)] = []
            while len(got) < draws:
                seed = rng.randrange(1, 1000000)
                if seed not in got and drawable(family, kind, seed):
                    got.append(seed)
    return seeds


def fresh_cases(seeds):
    out = []
    for family, dts, hours in FRESH_FAMILIES:
        for kind in FRESH_KINDS:
            for dt in dts:
                out += [(family, kind, dt, hours, seed) for seed in seeds[(family, kind)]]
    return out


def case_name(case):
    family, kind, dt, hours, draw = case
    if kind in FRESH_KINDS:
        return "%s/%s/seed:%d/dt:%g" % (family, kind, draw, dt)
    return "%s/%s%s/dt:%g" % (family, kind, "/draw:%d" % draw if kind in ("irr", "rough") else "", dt)


def case_command(case):
    """The command that writes `case` alone into a folder DIR."""
    family, kind, dt, hours, draw = case
    return "tools/drying_cases.py --%s %s %g %g %d DIR" % (family, kind, dt, hours, draw)


def least_angle(folder, control):
    """The smallest inner angle (degrees) of the cells of the case in
    folder: those of the mesh file its control file names, 90 on a grid of
    rectangles."""
    with open(os.path.join(folder, control)) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == "GRID_FILE" and words[1].endswith(".2dm"):
                with open(os.path.join(folder, words[1])) as m:
                    return mesh_angles(m.read())[0]
    return 90.0


def write_case(folder, case):
    """Writes `case` into folder; returns its control file's name."""
    family, kind, dt, hours, draw = case
    if family == "sill":
        sill_case(folder, kind, dt, hours, draw)
    elif family in ("cascade", "closed", "steady"):
        cascade_run_case(folder, kind, dt, hours, draw, family)
    elif family == "banks":
        banks_case(folder, kind, dt, hours, draw)
    else:
        thin_case(folder, kind, dt, hours, draw)
    return family + ".vxcards"


def outer_iterations(screen):
    """The outer iterations of every step attempt of a run's screen output:
    the last iteration line of each residual table."""
    import re
    total, last = 0, None
    for line in screen.splitlines():
        if line.startswith(" Flow: iter"):
            total += last or 0
            last = 0
        elif last is not None and line.strip():
            m = re.match(r"\s+(\d+)\s+[0-9.]+E[+-]\d+", line)
            if m:
                last = int(m.group(1))
            else:
                total += last
                last = None
    return total + (last or 0)


# Set when the sweep is interrupted: the runs under way are stopped.
STOP = threading.Event()


def run_case(exe, folder, control, cards_added, limit):
    """Runs exe on one case at one thread with the water balance reported;
    returns (exit, hours reached, water: the cumulative error % of the
    run's balance / its steps whose balance was not closed, cpu s, steps,
    steps at the iteration limit, outer iterations of all its attempts,
    attempts thrown away: the attempts taken again, whose step number comes
    back in the diagnostic file)."""
    import re
    import subprocess
    import time
    path = os.path.join(folder, control)
    with open(path) as f:
        text = f.read()
    text = text.replace("END_PARAMETERS\n", "WATER_BALANCE ON\n" + "".join(c + "\n" for c in cards_added) +
                        "END_PARAMETERS\n")
    with open(path, "w") as f:
        f.write(text)
    env = dict(os.environ, OMP_NUM_THREADS="1")
    with open(os.path.join(folder, "screen.txt"), "w") as screen:
        proc = subprocess.Popen([exe, control], cwd=folder, stdout=screen, stderr=subprocess.STDOUT, env=env)
        start = time.time()
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.time() - start > limit or STOP.is_set():
                proc.kill()
                pid, status, usage = os.wait4(proc.pid, 0)
                status = -2 if STOP.is_set() else -1
                break
            time.sleep(0.05)
    code = status if status < 0 else os.waitstatus_to_exitcode(status)
    with open(os.path.join(folder, "screen.txt"), errors="replace") as f:
        screen = f.read()
    diag_path = os.path.join(folder, "VRX_DIAG.txt")
    diag = open(diag_path, errors="replace").read() if os.path.exists(diag_path) else ""
    if "Model is divergent" in screen + diag:
        exit = "divergent"
    else:
        exit = "ok" if code == 0 else ("cut" if code == -1 else "stopped" if code == -2 else "exit %d" % code)
    times = re.findall(r"time=\s*([0-9.Ee+-]+)", diag)
    hours = float(times[-1]) / 3600.0 if times else 0.0
    errs = re.findall(r"Cumulative Water Percent Mass Error:\s*([0-9.Ee+-]+)", diag)
    water = float(errs[-1]) if errs else float("nan")
    m = re.search(r"Steps at the iteration limit:\s*(\d+) of (\d+)", screen + diag)
    steps, cap = (int(m.group(2)), int(m.group(1))) if m else (len(set(re.findall(r"ntime=\s*(\d+)", diag))), -1)
    water = "%.1e / %d" % (water, len(re.findall(r"Water balance of step \d+ not closed", diag)))
    attempts = re.findall(r"ntime=\s*(\d+)", diag)
    return (exit, hours, water, usage.ru_utime + usage.ru_stime, steps, cap, outer_iterations(screen),
            len(attempts) - len(set(attempts)))


def program_label(exe, taken):
    """A short name of the program at exe: the commit of the checkout it was
    built in, else its place in the command line."""
    import subprocess
    label = None
    try:
        out = subprocess.run(["git", "-C", os.path.dirname(exe), "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, timeout=10)
        if out.returncode == 0 and out.stdout.strip():
            label = out.stdout.strip()
    except (OSError, subprocess.SubprocessError):
        pass
    label = label or ("test" if not taken else "ref%d" % len(taken))
    while label in taken:
        label += "'"
    return label


ANGLE_BINS = ((0.0, 5.0), (5.0, 10.0), (10.0, 15.0), (15.0, 20.0), (20.0, 90.01))


def sweep(args):
    """--sweep EXE REF_EXE [REF_EXE...] [--jobs N] [--only TEXT] [--card CARD] [--keep DIR]
    [--limit S] [--draws N] [--seed S] [--seeds S,S,...]"""
    import concurrent.futures
    import tempfile
    exes = []
    while args and not args[0].startswith("--"):
        exes.append(args[0])
        args = args[1:]
    height = raise_option(args)
    if height is not None:
        args = args[:args.index("--raise")] + args[args.index("--raise") + 2:]
    if len(exes) < (1 if height is not None else 2):
        usage("--sweep takes the program and at least one reference program (with --raise, one program or more)")
    labels, paths = [], []
    for e in exes:
        label, path = e.split("=", 1) if "=" in e and not os.path.exists(e) else (None, e)
        path = os.path.abspath(path)
        if not os.access(path, os.X_OK):
            usage("--sweep: no program %s" % path)
        paths.append(path)
        labels.append(label or program_label(path, labels))
    jobs, only, added, keep, limit, draws, master, given = 3, [], [], None, 900.0, 10, None, None
    rest = args
    options = ("--jobs", "--only", "--card", "--keep", "--limit", "--draws", "--seed", "--seeds")
    while rest:
        if len(rest) < 2 or rest[0] not in options:
            usage("--sweep: unknown or incomplete option %s" % " ".join(rest))
        opt, val, rest = rest[0], rest[1], rest[2:]
        try:
            if opt == "--jobs":
                jobs = int(val)
            elif opt == "--only":
                only.append(val)
            elif opt == "--card":
                added.append(val)
            elif opt == "--limit":
                limit = float(val)
            elif opt == "--draws":
                draws = int(val)
            elif opt == "--seed":
                master = int(val)
            elif opt == "--seeds":
                given = [int(v) for v in val.split(",") if v.strip()]
            else:
                keep = val
        except ValueError:
            usage("--sweep: %s takes a number, not %r" % (opt, val))
    if jobs < 1 or draws < 0 or (given is not None and min(given + [0]) < 0):
        usage("--sweep: --jobs must be above 0, --draws and the seeds not below 0")
    if master is None:
        master = random.SystemRandom().randrange(1, 1000000)
    if given is not None:
        seeds = {(f, k): [d for d in given if drawable(f, k, d)] for f, _, _ in FRESH_FAMILIES for k in FRESH_KINDS}
    else:
        seeds = fresh_seeds(master, draws)

    def kept(case):
        # A case is kept where every comma-separated part of one --only
        # text is in its name.
        return not only or any(all(p in case_name(case) for p in o.split(",")) for o in only)
    cases = [c for c in sweep_cases() + fresh_cases(seeds) if kept(c)]
    root = keep or tempfile.mkdtemp(prefix="drying_sweep_")
    if height is not None:
        raise_sweep(cases, labels, paths, root, keep, added, limit, jobs, height, master, given, seeds, draws)
        return
    work, angles = [], {}
    for i, case in enumerate(cases):
        for which, exe in enumerate(paths):
            folder = os.path.join(root, "%04d-%s" % (i, labels[which]))
            work.append((i, which, exe, folder, write_case(folder, case)))
            angles.setdefault(i, least_angle(folder, work[-1][4]))
    results = {}
    sys.stderr.write("drying_cases.py --sweep: %d cases, %d runs in %s, master seed %d\n"
                     % (len(cases), len(work), root, master))
    def interrupt(signum, frame):
        raise KeyboardInterrupt
    import signal
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, interrupt)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    futures = {pool.submit(run_case, exe, folder, control, added, limit): (i, which)
               for i, which, exe, folder, control in work}
    try:
        for done, fut in enumerate(concurrent.futures.as_completed(futures)):
            i, which = futures[fut]
            r = results[(i, which)] = fut.result()
            sys.stderr.write("[%d/%d] %s %s: %s %.1f s\n" % (done + 1, len(work), case_name(cases[i]),
                                                             labels[which], r[0], r[3]))
    except KeyboardInterrupt:
        # The table of the cases whose runs all ended before the interrupt.
        STOP.set()
        pool.shutdown(wait=True, cancel_futures=True)
        for fut, (i, which) in futures.items():
            if fut.done() and not fut.cancelled() and fut.result()[0] != "stopped":
                results[(i, which)] = fut.result()
        whole = [i for i in range(len(cases)) if all((i, w) in results for w in range(len(paths)))]
        print("interrupted: the %d cases of %d whose runs all ended" % (len(whole), len(cases)))
        cases = [cases[i] for i in whole]
        results = {(k, w): results[(i, w)] for k, i in enumerate(whole) for w in range(len(paths))}
        angles = {k: angles[i] for k, i in enumerate(whole)}
    pool.shutdown()
    nb = len(paths)
    refs = range(1, nb)
    for which in range(nb):
        print("%-6s %s: %s" % ("test" if which == 0 else "ref", labels[which], paths[which]))
    print("cards added: %s" % ", ".join(["WATER_BALANCE ON"] + added))
    if given is not None:
        print("seeds of the fresh draws (--seeds): %s" % ",".join(str(d) for d in given))
    else:
        print("master seed %d, %d draws of each fresh kind: the same draws again with --seed %d --draws %d"
              % (master, draws, master, draws))
    for family, _, _ in FRESH_FAMILIES:
        for kind in FRESH_KINDS:
            if any(c[0] == family and c[1] == kind for c in cases):
                out = [d for d in (given or []) if d not in seeds[(family, kind)]]
                print("  %s/%s seeds: %s%s" % (family, kind, ",".join(str(d) for d in seeds[(family, kind)]),
                                              "; left out, a cell turned inside out or flattened: %s" %
                                              ",".join(str(d) for d in out) if out else ""))
    print("\nexit: ok, divergent / exit N / cut (past --limit) at the hour reached; water: the run's cumulative "
          "water error (%) / its steps warned of a balance not closed; CPU: user + system s at one thread; "
          "thrown: step attempts thrown away and taken again; angle: the mesh's smallest inner angle (deg)\n")
    head = ["case", "hours", "angle"]
    for label in labels:
        head += ["exit %s" % label, "water %s" % label, "CPU s %s" % label, "thrown %s" % label,
                 "steps (at limit) %s" % label, "outer iterations (ms each) %s" % label]
    head += ["CPU %s/%s" % (labels[0], labels[w]) for w in refs]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))

    def ex(x):
        return x[0] if x[0] == "ok" else "%s at %.2f h" % (x[0], x[1])
    for i, case in enumerate(cases):
        row = [case_name(case), "%g" % case[3], "%.1f" % angles[i]]
        for which in range(nb):
            x = results[(i, which)]
            row += [ex(x), x[2], "%.2f" % x[3], "%d" % x[7], "%d (%s)" % (x[4], x[5] if x[5] >= 0 else "?"),
                    "%d (%.3f)" % (x[6], 1000.0 * x[3] / max(x[6], 1))]
        row += ["%.2f" % (results[(i, 0)][3] / max(results[(i, w)][3], 1e-9)) for w in refs]
        print("| " + " | ".join(row) + " |")

    def failed(i, which):
        return results[(i, which)][0] != "ok"
    print("\nRuns not completed, of the runs:")
    print("| | " + " | ".join(labels) + " |\n|" + "---|" * (nb + 1))
    print("| all | " + " | ".join("%d of %d" % (sum(failed(i, w) for i in range(len(cases))), len(cases))
                                  for w in range(nb)) + " |")
    for kind in sorted(set(c[1] for c in cases), key=lambda k: (k in FRESH_KINDS, k)):
        idx = [i for i, c in enumerate(cases) if c[1] == kind]
        print("| kind %s | " % kind + " | ".join("%d of %d" % (sum(failed(i, w) for i in idx), len(idx))
                                                 for w in range(nb)) + " |")
    for kind in [None] + sorted(set(c[1] for c in cases), key=lambda k: (k in FRESH_KINDS, k)):
        for lo, hi in ANGLE_BINS:
            idx = [i for i in range(len(cases)) if lo <= angles[i] < hi and kind in (None, cases[i][1])]
            if idx:
                print("| %sangle %g-%g deg | " % ("" if kind is None else "kind %s, " % kind, lo, min(hi, 90)) +
                      " | ".join("%d of %d" % (sum(failed(i, w) for i in idx), len(idx)) for w in range(nb)) + " |")
    for w in refs:
        both = [i for i in range(len(cases)) if not failed(i, 0) and not failed(i, w)]
        t, r = sum(results[(i, 0)][3] for i in both), sum(results[(i, w)][3] for i in both)
        over = [i for i in both if results[(i, 0)][3] > 1.2 * results[(i, w)][3]]
        print("\nCPU of the %d cases %s and %s both complete: %.1f s against %.1f s, ratio %.2f; "
              "above 1.2x on %d%s" % (len(both), labels[0], labels[w], t, r, t / max(r, 1e-9), len(over),
                                      (": " + ", ".join("%s (%.2f)" % (case_name(cases[i]), results[(i, 0)][3] /
                                                                      max(results[(i, w)][3], 1e-9))
                                                        for i in over)) if over else ""))
    lost = [i for i in range(len(cases)) if failed(i, 0) and any(not failed(i, w) for w in refs)]
    print("\nRuns %s does not complete where a reference does: %d" % (labels[0], len(lost)))
    for i in lost:
        print("  %s (angle %.1f): %s %s; completed by %s; %s" % (
            case_name(cases[i]), angles[i], labels[0], ex(results[(i, 0)]),
            ", ".join(labels[w] for w in refs if not failed(i, w)), case_command(cases[i])))
    gained = [i for i in range(len(cases)) if not failed(i, 0) and any(failed(i, w) for w in refs)]
    print("Runs %s completes where a reference does not: %d%s" % (
        labels[0], len(gained), (": " + ", ".join(case_name(cases[i]) for i in gained)) if gained else ""))
    if not keep:
        import shutil
        shutil.rmtree(root, ignore_errors=True)


# Raised cases: the same case with every elevation its inputs give raised by
# H m. Grid files hold depths, positive down (H taken off each); a level
# boundary's constant or curve is a level (H added to it); flux curves are
# not elevations. A cold start begins with level 0 (the datum) in the cells
# below it, so a raised case begins from ic.h5, level H everywhere and no
# current, which gives the same start.
def raised_number(text, shift):
    return "%.15g" % (float(text) + shift)


def raise_grid(path, height):
    """Takes height m off every depth of the grid file at path (.cart,
    .tel or .2dm)."""
    with open(path) as f:
        lines = f.read().split("\n")
    if path.endswith(".cart"):
        inside = False
        for k, line in enumerate(lines):
            if line.strip() == "GRID_DEPTHS_END":
                inside = False
            elif inside and line.strip():
                lines[k] = raised_number(line, -height)
            elif line.strip() == "GRID_DEPTHS_BEGIN":
                inside = True
    elif path.endswith(".tel"):
        for k, line in enumerate(lines[2:], 2):
            w = line.split()
            if len(w) == 14:
                lines[k] = " ".join(w[:-1] + [raised_number(w[-1], -height)])
    else:
        for k, line in enumerate(lines):
            w = line.split()
            if w and w[0] == "ND":
                lines[k] = " ".join(w[:4] + [raised_number(w[4], -height)])
    with open(path, "w") as f:
        f.write("\n".join(lines))


def grid_points(folder, grid):
    """The number of values an initial condition holds for the grid file:
    one a cell of a Cartesian or telescoping grid, one a node of a mesh."""
    with open(os.path.join(folder, grid)) as f:
        text = f.read()
    if grid.endswith(".cart"):
        size = {w[0]: int(w[1]) for w in (l.split() for l in text.splitlines()) if len(w) > 1 and
                w[0] in ("GRID_NUMBER_CELLS_X", "GRID_NUMBER_CELLS_Y")}
        return size["GRID_NUMBER_CELLS_X"] * size["GRID_NUMBER_CELLS_Y"]
    if grid.endswith(".tel"):
        return int(text.splitlines()[1].split()[3])
    return sum(1 for l in text.splitlines() if l.startswith("ND "))


def level_file(path, level, count):
    """An initial condition of `count` values: the level `level` everywhere
    and no current."""
    import h5py
    import numpy as np

    def fixed(text):
        return np.array(text.encode() + b"\0", dtype="S%d" % (len(text) + 1))
    with h5py.File(path, "w") as f:
        f.create_dataset("File Type", data=np.array([fixed("Xmdf")]))
        f.create_dataset("File Version", data=np.array([2.0], dtype=np.float32))
        for name, comp, values in (("Water_Elevation", 1, np.full((1, count), level, np.float32)),
                                   ("Current_Velocity", 2, np.zeros((1, count, 2), np.float32))):
            g = f.create_group("Datasets/" + name)
            g.attrs.create("Grouptype", np.array([fixed("DATASET SCALAR" if comp == 1 else "DATASET VECTOR")]))
            g.attrs.create("TimeUnits", np.array([fixed("Hours")]))
            g.attrs.create("DatasetUnits", np.array([fixed("m")]))
            g.attrs.create("DatasetCompression", np.array([-1], dtype=np.int32))
            g.attrs.create("Data Type", np.array([0], dtype=np.int32))
            g.attrs.create("Reftime", np.array([2455211.75], dtype=np.float64))
            g.create_dataset("Times", data=np.array([0.0], dtype=np.float64))
            g.create_dataset("Values", data=values)


def raise_case(folder, control, height):
    """Raises the case written into folder (control file `control`) by
    height m: its grid's depths, its level boundaries (WSE_CONSTANT and
    WSE_CURVE) and its start, from ic.h5 holding level `height`."""
    path = os.path.join(folder, control)
    with open(path) as f:
        lines = f.read().split("\n")
    grid, curves = None, []
    for k, line in enumerate(lines):
        w = line.split()
        if len(w) >= 2 and w[0] in ("GRID_FILE", "TELESCOPING"):
            grid = w[1]
        elif len(w) >= 2 and w[0] == "WSE_CONSTANT":
            at = line.index(w[1], line.index(w[0]) + len(w[0]))
            lines[k] = line[:at] + raised_number(w[1], height) + line[at + len(w[1]):]
        elif len(w) >= 2 and w[0] == "WSE_CURVE":
            curves.append(w[1])
        elif w and w[0] == "END_PARAMETERS":
            lines[k:k] = ["INITIAL_STARTUP_FILE ic.h5"]
            break
    with open(path, "w") as f:
        f.write("\n".join(lines))
    raise_grid(os.path.join(folder, grid), height)
    for name in sorted(set(curves)):
        with open(os.path.join(folder, name)) as f:
            rows = f.read().split("\n")
        for k, row in enumerate(rows[1:], 1):
            w = row.split()
            if len(w) == 2:
                rows[k] = "%s %s" % (w[0], raised_number(w[1], height))
        with open(os.path.join(folder, name), "w") as f:
            f.write("\n".join(rows))
    level_file(os.path.join(folder, "ic.h5"), height, grid_points(folder, grid))


def grid_beds(folder, control):
    """The bed (m above datum) at each point of the case's output: each cell
    of a Cartesian or telescoping grid, each node of a mesh."""
    with open(os.path.join(folder, control)) as f:
        grid = [w[1] for w in (l.split() for l in f) if len(w) >= 2 and w[0] in ("GRID_FILE", "TELESCOPING")][0]
    with open(os.path.join(folder, grid)) as f:
        lines = f.read().splitlines()
    if grid.endswith(".cart"):
        k = lines.index("GRID_DEPTHS_BEGIN")
        return [-float(l) for l in lines[k + 1:lines.index("GRID_DEPTHS_END")]]
    if grid.endswith(".tel"):
        return [-float(l.split()[-1]) for l in lines[2:] if l.strip()]
    return [-float(l.split()[4]) for l in lines if l.startswith("ND ")]


def end_state(folder, control):
    """(time h, water depths, velocities (n x 2)) of the last output of the
    run in folder, the depths from its levels and its grid's beds (0 where
    dry, marked -999, and no current there); None where its output is
    missing."""
    import h5py
    import numpy as np
    stem = os.path.join(folder, control[:-len(".vxcards")])
    try:
        with h5py.File(stem + "_wse.h5", "r") as f:
            level = np.array(f["Simulation/Water_Elevation/Values"][-1], np.float64)
            t = float(f["Simulation/Water_Elevation/Times"][-1])
        with h5py.File(stem + "_vel.h5", "r") as f:
            vel = np.array(f["Simulation/Current_Velocity/Values"][-1], np.float64)
            if abs(float(f["Simulation/Current_Velocity/Times"][-1]) - t) > 1e-6:
                return None
        bed = np.array(grid_beds(folder, control), np.float64)
    except (OSError, KeyError, IndexError, ValueError):
        return None
    if bed.shape != level.shape:
        return None
    dry = level == -999.0
    depth = np.where(dry, 0.0, np.maximum(level - bed, 0.0))
    # A dry point's velocity is written as the mark (-999, -999): no current.
    if vel.shape == level.shape + (2,):
        vel[dry] = 0.0
    return t, depth, vel


def raise_compare(a, b):
    """(largest depth difference m, largest velocity difference m/s, points
    more than 1 mm deep in one run and dry in the other) between two end
    states; None where either is missing or they end at different times or
    on different points."""
    import numpy as np
    if a is None or b is None or abs(a[0] - b[0]) > 1e-6 or a[1].shape != b[1].shape or a[2].shape != b[2].shape:
        return None
    dd = float(np.max(np.abs(a[1] - b[1]))) if a[1].size else 0.0
    dv = float(np.max(np.hypot(*(a[2] - b[2]).T))) if a[2].size else 0.0
    one = ((a[1] > 1e-3) & (b[1] <= 0.0)) | ((b[1] > 1e-3) & (a[1] <= 0.0))
    return dd, dv, int(np.sum(one))


RAISE_DEPTH, RAISE_SPEED = 1e-3, 1e-3


def raise_option(args):
    """The height of --raise H in args (m), None without it."""
    if "--raise" not in args:
        return None
    k = args.index("--raise")
    try:
        height = float(args[k + 1])
    except (IndexError, ValueError):
        usage("--raise takes a height in metres")
    if not math.isfinite(height) or args.count("--raise") > 1:
        usage("--raise takes one finite height in metres")
    return height


def raise_sweep(cases, labels, paths, root, keep, added, limit, jobs, height, master, given, seeds, draws):
    """The sweep of --raise H: each case run at the datum and raised by H
    with each program, both from an initial condition (level 0 and level H
    everywhere); per case each run's exit and water and the largest
    differences of their end states."""
    import concurrent.futures
    import signal
    work, angles = [], {}
    for i, case in enumerate(cases):
        for which, exe in enumerate(paths):
            for up in (0, 1):
                folder = os.path.join(root, "%04d-%s-%s" % (i, labels[which], "raised" if up else "datum"))
                control = write_case(folder, case)
                # The datum run starts from ic.h5 too, level 0 everywhere:
                # the two runs then start alike.
                raise_case(folder, control, height if up else 0.0)
                work.append((i, which, up, exe, folder, control))
                angles.setdefault(i, least_angle(folder, control))
    sys.stderr.write("drying_cases.py --sweep --raise %g: %d cases, %d runs in %s, master seed %d\n"
                     % (height, len(cases), len(work), root, master))

    def one(exe, folder, control):
        r = run_case(exe, folder, control, added, limit)
        return r, end_state(folder, control)

    def interrupt(signum, frame):
        raise KeyboardInterrupt
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, interrupt)
    results = {}
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    futures = {pool.submit(one, exe, folder, control): (i, which, up) for i, which, up, exe, folder, control in work}
    try:
        for done, fut in enumerate(concurrent.futures.as_completed(futures)):
            i, which, up = futures[fut]
            r = results[(i, which, up)] = fut.result()
            sys.stderr.write("[%d/%d] %s %s %s: %s %.1f s\n" % (done + 1, len(work), case_name(cases[i]), labels[which],
                                                                "raised" if up else "datum", r[0][0], r[0][3]))
    except KeyboardInterrupt:
        STOP.set()
        pool.shutdown(wait=True, cancel_futures=True)
        for fut, key in futures.items():
            if fut.done() and not fut.cancelled() and fut.result()[0][0] != "stopped":
                results[key] = fut.result()
        print("interrupted: the cases whose runs all ended")
    pool.shutdown()
    ends = [i for i in range(len(cases)) if all((i, w, u) in results for w in range(len(paths)) for u in (0, 1))]
    for which in range(len(paths)):
        print("program %s: %s" % (labels[which], paths[which]))
    print("cards added: %s; raised by %g m" % (", ".join(["WATER_BALANCE ON"] + added), height))
    if given is not None:
        print("seeds of the fresh draws (--seeds): %s" % ",".join(str(d) for d in given))
    else:
        print("master seed %d, %d draws of each fresh kind: the same draws again with --seed %d --draws %d"
              % (master, draws, master, draws))
    for family, _, _ in FRESH_FAMILIES:
        for kind in FRESH_KINDS:
            if any(c[0] == family and c[1] == kind for c in cases):
                print("  %s/%s seeds: %s" % (family, kind, ",".join(str(d) for d in seeds[(family, kind)])))

    def ex(x):
        return x[0] if x[0] == "ok" else "%s at %.2f h" % (x[0], x[1])
    print("\nexit: ok, divergent / exit N / cut (past --limit) at the hour reached; water: the run's cumulative "
          "water error (%%) / its steps warned of a balance not closed; depth, speed: the largest difference "
          "at the end, raised against the datum (m, m/s); wet: output points wet in one run only\n")
    head = ["case", "hours", "angle"]
    for label in labels:
        head += ["exit 0 %s" % label, "exit %g %s" % (height, label), "water 0 %s" % label,
                 "water %g %s" % (height, label), "depth %s" % label, "speed %s" % label, "wet %s" % label]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    diff = {}
    for i in ends:
        row = [case_name(cases[i]), "%g" % cases[i][3], "%.1f" % angles[i]]
        for w in range(len(paths)):
            (a, ea), (b, eb) = results[(i, w, 0)], results[(i, w, 1)]
            d = diff[(i, w)] = raise_compare(ea, eb) if a[0] == "ok" and b[0] == "ok" else None
            row += [ex(a), ex(b), a[2], b[2]] + (["%.2e" % d[0], "%.2e" % d[1], "%d" % d[2]] if d else ["-"] * 3)
        print("| " + " | ".join(row) + " |")

    def lost(i, w):
        return results[(i, w, 0)][0][0] == "ok" and results[(i, w, 1)][0][0] != "ok"

    def gained(i, w):
        return results[(i, w, 0)][0][0] != "ok" and results[(i, w, 1)][0][0] == "ok"

    def both(i, w):
        return results[(i, w, 0)][0][0] == "ok" and results[(i, w, 1)][0][0] == "ok"

    def differs(i, w):
        d = diff[(i, w)]
        return both(i, w) and (d is None or d[0] > RAISE_DEPTH or d[1] > RAISE_SPEED)
    print("\nCounts of the cases (raised by %g m against the datum):" % height)
    print("| cases | " + " | ".join("%s: run at 0, not raised | raised, not at 0 | both run | differ > 1 mm or "
                                     "1 mm/s" % l for l in labels) + " |")
    print("|" + "---|" * (1 + 4 * len(labels)))
    groups = [("all", ends)] + [("family %s" % f, [i for i in ends if cases[i][0] == f])
                                for f in sorted(set(c[0] for c in cases))]
    groups += [("kind %s" % k, [i for i in ends if cases[i][1] == k]) for k in sorted(set(c[1] for c in cases))]
    for name, idx in groups:
        if idx:
            print("| %s (%d) | " % (name, len(idx)) + " | ".join(
                "%d | %d | %d | %d" % (sum(lost(i, w) for i in idx), sum(gained(i, w) for i in idx),
                                       sum(both(i, w) for i in idx), sum(differs(i, w) for i in idx))
                for w in range(len(paths))) + " |")
    for w, label in enumerate(labels):
        bad = [i for i in ends if lost(i, w) or differs(i, w)]
        print("\n%s: cases run at the datum and not raised, or whose answers differ: %d" % (label, len(bad)))
        for i in bad:
            d = diff[(i, w)]
            what = ("raised: %s" % ex(results[(i, w, 1)][0]) if lost(i, w) else
                    "depth %.2e m, speed %.2e m/s, %d points wet in one only" % d if d else "no end state to compare")
            print("  %s: %s; %s --raise %g (the datum: --raise 0)" % (case_name(cases[i]), what,
                                                                     case_command(cases[i]), height))
    if not keep:
        import shutil
        shutil.rmtree(root, ignore_errors=True)


def usage(message):
    sys.stderr.write("drying_cases.py: %s\n" % message)
    sys.stderr.write("usage: drying_cases.py [CASES_DIR]\n"
                     "       drying_cases.py --sill KIND DT HOURS DRAW DIR     (KIND: %s)\n"
                     "       drying_cases.py --cascade KIND DT HOURS [DRAW] DIR (KIND: %s)\n"
                     "       drying_cases.py --closed KIND DT HOURS DRAW DIR   (KIND: %s)\n"
                     "       drying_cases.py --steady KIND DT HOURS DRAW DIR   (KIND: %s)\n"
                     "       drying_cases.py --banks KIND DT HOURS DRAW DIR    (KIND: %s)\n"
                     "       drying_cases.py --thin KIND DT HOURS DRAW DIR     (KIND: %s)\n"
                     "       drying_cases.py --sweep EXE REF_EXE [REF_EXE]... [--jobs N] [--only TEXT]...\n"
                     "                       [--card CARD]... [--limit S] [--keep DIR] [--draws N]\n"
                     "                       [--seed S | --seeds S,S,...] [--raise H]\n"
                     "       any case above followed by --raise H: the case raised by H m\n"
                     % (" ".join(SILL_KINDS), " ".join(CASCADE_KINDS), " ".join(CASCADE_KINDS), " ".join(CASCADE_KINDS), " ".join(BANKS_KINDS), " ".join(THIN_KINDS)))
    sys.exit(2)


def one_case(args):
    """--sill/--banks/--thin/--closed/--steady KIND DT HOURS DRAW DIR or
    --cascade KIND DT HOURS [DRAW] DIR."""
    family = args[0][2:]
    height = raise_option(args)
    if height is not None:
        args = args[:args.index("--raise")] + args[args.index("--raise") + 2:]
    drawn = family != "cascade" or len(args) == 6
    if len(args) != 6 and (drawn or len(args) != 5):
        usage("%s takes %s arguments, not %d" % (args[0], "4 or 5" if family == "cascade" else "5", len(args) - 1))
    kind = args[1]
    kinds = {"sill": SILL_KINDS, "cascade": CASCADE_KINDS, "closed": CASCADE_KINDS, "steady": CASCADE_KINDS,
             "banks": BANKS_KINDS, "thin": THIN_KINDS}[family]
    if kind not in kinds:
        usage("grid kind %r is none of %s" % (kind, " ".join(kinds)))
    try:
        dt, hours = float(args[2]), float(args[3])
        draw = int(args[4]) if drawn else 0
    except ValueError:
        usage("DT and HOURS must be numbers and DRAW a whole number: %s" % " ".join(args[2:-1]))
    if not (dt > 0.0 and hours > 0.0) or draw < 0:
        usage("DT and HOURS must be above 0 and DRAW not below 0: %s" % " ".join(args[2:-1]))
    try:
        control = write_case(args[-1], (family, kind, dt, hours, draw))
    except ValueError as e:
        usage("%s; draw another" % e)
    if height is not None:
        raise_case(args[-1], control, height)


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("--sill", "--cascade", "--closed", "--steady", "--banks", "--thin"):
        one_case(sys.argv[1:])
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--sweep":
        sweep(sys.argv[2:])
        return
    if len(sys.argv) > 1 and sys.argv[1].startswith("-"):
        usage("unknown option %s" % sys.argv[1])
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "bench", "cases")
    sill_cases(root)
    cascade_case(root)
    bowl_case(root)


if __name__ == "__main__":
    main()
