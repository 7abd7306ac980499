#!/usr/bin/env python3
"""Two tidal channels with structures, run for their first 6 hours.

1. The channel of docs/cards.md (20 x 4 cells of 20 m, 2 m deep) with its
   river (20 m^3/s), its tide (M2 0.3 m, S2 0.1 m), its weir (column 10) and
   its tide gate moved to column 15 (REGULAR, open 6 h in 12 from 0 h).
2. A 5 km x 200 m channel (100 x 4 cells of 50 m, 4 m deep) with a river of
   300 m^3/s, an M2 tide of 0.8 m, a weir at column 50, a culvert beside it
   and a tide gate at column 80 (open the first 6 h).

For each: the exit status, the steps taken and the shortest, and the
largest level step between neighbouring cells of one reach (neither a
structure cell) after the first hour. Exits non-zero when a step was cut or
a level step passes 0.05 m.

    tools/structure_channels.py build/release/src/program/vrx2d
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def cart(nx, ny, dx, depth):
    lines = ["GRID_TYPE REGULAR", "GRID_ANGLE 0.0 deg", "GRID_ORIGIN_X 0.0 m", "GRID_ORIGIN_Y 0.0 m",
             f"GRID_NUMBER_CELLS_X {nx}", f"GRID_NUMBER_CELLS_Y {ny}", f"GRID_RESOLUTION_X {dx} m",
             f"GRID_RESOLUTION_Y {dx} m", "GRID_DEPTHS_BEGIN"]
    lines += [f"  {depth}"] * (nx * ny)
    return "\n".join(lines + ["GRID_DEPTHS_END"]) + "\n"


def column(nx, ny, col):  # 1-based column, full ids south to north
    return [col + nx * j for j in range(ny)]


def weir(cells, crest):
    n = len(cells)
    return (f"WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS {n}\n  CELLS {' '.join(map(str, cells))}\n"
            f"  DISTRIBUTION_COEFFICIENT {' '.join(['1.0'] * n)}\n  ORIENTATION 2\n  TYPE 1\n"
            f"  FLOW_COEFFICIENT 0.544 0.544\n  CREST_ELEVATION {crest}\n  METH 1\nWEIR_END\n")


def gate(cells, sill, height):
    n = len(cells)
    return (f"TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE {n}\n  CELLS {' '.join(map(str, cells))}\n"
            f"  DISTRIBUTION_COEFFICIENT {' '.join(['1.0'] * n)}\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n"
            f"  OPEN_HEIGHT {height}\n  BOTTOM_ELEVATION {sill}\n  METH 1\n  SCHEDULE_BEGIN\n"
            "    OPERATION_TYPE REGULAR\n    NUM_CONTROL_ELEMENT 3\n    REG_START_TIME 0.0\n"
            "    REG_OPEN_FREQUENCY 12.0\n    REG_OPEN_DURATION 6.0\n  SCHEDULE_END\nTIDE_GATE_END\n")


def boundaries(q, constituents):
    tide = "".join(f"    CONSTITUENT {n} {a} {p}\n" for n, a, p in constituents)
    return ("BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n"
            f"    FLUX_VALUE {q} m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\n"
            "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"
            f"  TIDAL_CONSTITUENTS_BEGIN\n{tide}  TIDAL_CONSTITUENTS_END\nBOUNDARY_END\n")


def run(exe, name, nx, ny, dx, depth, dt, blocks, blocking):
    d = tempfile.mkdtemp(prefix="structure_channel_")
    try:
        with open(os.path.join(d, "chan.cart"), "w") as f:
            f.write(cart(nx, ny, dx, depth))
        with open(os.path.join(d, "chan.bid"), "w") as f:
            w, e = column(nx, ny, 1), column(nx, ny, nx)
            f.write(f"2\n{ny}\n{' '.join(map(str, w))}\n{ny}\n{' '.join(map(str, e))}\n")
        with open(os.path.join(d, "chan.vxcards"), "w") as f:
            f.write("VRX_VERSION 4.1\nGRID_FILE chan.cart\nSTARTING_DATE_TIME 2015-06-01 00:00:00\n"
                    f"HYDRO_TIMESTEP {dt} sec\nDURATION_RUN 6.0 hrs\nDURATION_RAMP 0.1 hrs\n"
                    "MANNINGS_N_CONSTANT 0.025\nNUM_THREADS 1\nTIME_LIST_1 1 1.0 6.0 0.25\n"
                    "WSE_OUT_TIMES_LIST 1\n" + blocks + "END_PARAMETERS\n")
        p = subprocess.run([exe, "chan.vxcards"], cwd=d, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        dts = [float(x) for x in re.findall(r"dt= *([0-9.]+),", p.stdout)]
        worst = float("nan")
        if p.returncode == 0:
            with h5py.File(os.path.join(d, "chan_wse.h5"), "r") as f:
                v = f["Simulation/Water_Elevation/Values"][:]
            worst = 0.0
            for t in range(v.shape[0]):
                eta = v[t].reshape(ny, nx)
                for j in range(ny):
                    for i in range(nx):
                        c = i + 1 + nx * j
                        for nb, (jj, ii) in ((c + 1, (j, i + 1)), (c + nx, (j + 1, i))):
                            if ii >= nx or jj >= ny or c in blocking or nb in blocking:
                                continue
                            worst = max(worst, abs(float(eta[j, i]) - float(eta[jj, ii])))
        cut = any(x < dt for x in dts)
        print(f"{name}: exit {p.returncode}, {len(dts)} steps, shortest {min(dts) if dts else float('nan'):.3f} s "
              f"(given {dt} s), largest level step within a reach after 1 h {worst:.4f} m")
        return p.returncode == 0 and not cut and worst <= 0.05
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(HERE, "..", "build", "release", "src", "program", "vrx2d"))
    ok = True
    nx, ny = 20, 4
    wc, gc = column(nx, ny, 10), column(nx, ny, 15)
    ok &= run(exe, "guide channel (weir column 10, gate column 15)", nx, ny, 20.0, 2.0, 30.0,
              boundaries(20.0, [("M2", 0.3, 0.0), ("S2", 0.1, 30.0)]) + weir(wc, -1.0) + gate(gc, -2.0, 1.0),
              set(wc + gc))
    nx, ny = 100, 4
    wc, gc = column(nx, ny, 50), column(nx, ny, 80)
    culvert = (f"CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS {49 + nx} {51 + nx}\n  TYPE RECTANGULAR\n"
               "  WIDTH 2.0\n  HEIGHT 1.5\n  LENGTH 60.0\n  INVERT_ELEVATIONS -3.5 -3.5\n  OUTFLOW_ANGLES 180 0\n"
               "CULVERT_END\n")
    ok &= run(exe, "5 km channel (weir column 50, culvert, gate column 80)", nx, ny, 50.0, 4.0, 30.0,
              boundaries(300.0, [("M2", 0.8, 0.0)]) + weir(wc, -2.0) + culvert + gate(gc, -4.0, 2.0),
              set(wc + gc))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
