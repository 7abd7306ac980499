#!/usr/bin/python3
"""Compares the water levels and currents of two runs of the same case.

    compare_runs.py RUN_DIR REFERENCE_DIR [CASE]

Each directory holds the run's <case>_wse.h5 and <case>_vel.h5 (CASE defaults
to the name of the one *_wse.h5 file in RUN_DIR). At every output time it
prints the largest difference of the level (mm) over the nodes wet in both
runs, the largest difference of a current component (cm/s) and where each
sits, the count of nodes wet in one run only, and at the end the largest of
all output times (and the largest difference of the current speed). Exit status 0 when both maxima are within the limits given
by --level-mm (default 1) and --current-cms (default 1), else 1.

With --min-depth D the comparison keeps the nodes whose water is deeper than
D metres in both runs (the bed from the run's .2dm mesh, node values being
depths below datum), to tell a moving shoreline from the water behind it;
with --max-depth D those whose water is at most D metres deep in both (the
two together: a band of depths).

With --agree REF2 (a second reference, e.g. the same strict run with a
higher iteration cap) the comparison keeps, at each output time, the nodes
wet in all three runs whose currents in REFERENCE and REF2 differ by at most
--agree-cms (default 1) and whose levels differ by at most --agree-mm
(default 1): where the reference itself is reproducible. Each line then also
gives the largest difference of the two references over the nodes compared
before that selection.
"""
import argparse
import glob
import os
import sys

import h5py
import numpy as np


def read(run_dir, case):
    with h5py.File(os.path.join(run_dir, case + "_wse.h5"), "r") as f:
        g = f["Simulation/Water_Elevation"]
        times = g["Times"][:]
        wse = g["Values"][:]
        null_w = g["PROPERTIES/nullvalue"][0]
    with h5py.File(os.path.join(run_dir, case + "_vel.h5"), "r") as f:
        g = f["Simulation/Current_Velocity"]
        vel = g["Values"][:]
        null_v = g["PROPERTIES/nullvalue"][0]
    return times, wse, null_w, vel, null_v


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("run")
    ap.add_argument("ref")
    ap.add_argument("case", nargs="?")
    ap.add_argument("--level-mm", type=float, default=1.0)
    ap.add_argument("--current-cms", type=float, default=1.0)
    ap.add_argument("--min-depth", type=float, default=None)
    ap.add_argument("--max-depth", type=float, default=None)
    ap.add_argument("--agree", default=None)
    ap.add_argument("--agree-cms", type=float, default=1.0)
    ap.add_argument("--agree-mm", type=float, default=1.0)
    a = ap.parse_args()
    case = a.case
    if case is None:
        found = glob.glob(os.path.join(a.run, "*_wse.h5"))
        if len(found) != 1:
            sys.exit("give the case name: %d *_wse.h5 files in %s" % (len(found), a.run))
        case = os.path.basename(found[0])[: -len("_wse.h5")]
    t1, w1, nw1, v1, nv1 = read(a.run, case)
    t2, w2, nw2, v2, nv2 = read(a.ref, case)
    if w1.shape != w2.shape or not np.allclose(t1, t2):
        sys.exit("the runs' output times or nodes differ")
    depth_below = None
    ref2 = None
    if a.agree is not None:
        ref2 = read(a.agree, case)
        if ref2[1].shape != w2.shape or not np.allclose(ref2[0], t2):
            sys.exit("the references' output times or nodes differ")
    if a.min_depth is not None or a.max_depth is not None:
        meshes = glob.glob(os.path.join(a.run, "*.2dm"))
        if len(meshes) != 1:
            sys.exit("--min-depth and --max-depth need the one .2dm mesh of the run in %s" % a.run)
        nodes = {}
        with open(meshes[0]) as f:
            for line in f:
                p = line.split()
                if p and p[0] == "ND":
                    nodes[int(p[1])] = float(p[4])
        depth_below = np.array([nodes[i + 1] for i in range(len(nodes))])
        if depth_below.size != w1.shape[1]:
            sys.exit("the mesh's node count differs from the output's")
    worst_w = worst_v = worst_s = 0.0
    head = "  time_h  dlevel_mm  at_node  dcurrent_cms  at_node  wet_in_one_only"
    print(head + ("  refs_dlevel_mm  refs_dcurrent_cms  nodes_kept" if ref2 is not None else ""))
    for k in range(len(t1)):
        wet1 = w1[k] != nw1
        wet2 = w2[k] != nw2
        both = wet1 & wet2
        if depth_below is not None:
            if a.min_depth is not None:
                both &= (w1[k] + depth_below > a.min_depth) & (w2[k] + depth_below > a.min_depth)
            if a.max_depth is not None:
                both &= (w1[k] + depth_below <= a.max_depth) & (w2[k] + depth_below <= a.max_depth)
        extra = ""
        if ref2 is not None:
            _, w3, nw3, v3, nv3 = ref2
            sel = both & (w3[k] != nw3) & np.all(v2[k] != nv2, axis=1) & np.all(v3[k] != nv3, axis=1)
            rw = np.where(sel, np.abs(w2[k].astype(np.float64) - w3[k]), 0.0)
            rv = np.where(sel, np.max(np.abs(v2[k].astype(np.float64) - v3[k]), axis=1), 0.0)
            both = sel & (rw * 1000.0 <= a.agree_mm) & (rv * 100.0 <= a.agree_cms)
            extra = " %15.4f %18.4f %11d" % (rw.max() * 1000.0, rv.max() * 100.0, int(np.sum(both)))
        dw = np.where(both, np.abs(w1[k].astype(np.float64) - w2[k]), 0.0)
        ok1 = np.all(v1[k] != nv1, axis=1)
        ok2 = np.all(v2[k] != nv2, axis=1)
        vb = both & ok1 & ok2
        dv = np.where(vb, np.max(np.abs(v1[k].astype(np.float64) - v2[k]), axis=1), 0.0)
        ds = np.where(vb, np.abs(np.hypot(v1[k][:, 0].astype(np.float64), v1[k][:, 1]) -
                                 np.hypot(v2[k][:, 0].astype(np.float64), v2[k][:, 1])), 0.0)
        iw, iv = int(np.argmax(dw)), int(np.argmax(dv))
        worst_w = max(worst_w, dw[iw] * 1000.0)
        worst_v = max(worst_v, dv[iv] * 100.0)
        worst_s = max(worst_s, float(ds.max()) * 100.0)
        print("%8.2f %10.4f %8d %13.4f %8d %16d%s" % (t1[k], dw[iw] * 1000.0, iw + 1, dv[iv] * 100.0,
                                                     iv + 1, int(np.sum(wet1 != wet2)), extra))
    print("largest over all output times: level %.4f mm, current %.4f cm/s, speed %.4f cm/s"
          % (worst_w, worst_v, worst_s))
    return 0 if worst_w <= a.level_mm and worst_v <= a.current_cms else 1


if __name__ == "__main__":
    sys.exit(main())
