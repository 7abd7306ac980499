#!/usr/bin/env python3
"""Fetch-limited wind growth of the wave model, run as a user runs it.

Writes a wave-alone case (.sim, .opt, .dep, .eng) for a steady wind along
the grid over water of constant depth from a calm boundary, runs
"vrx2d case.sim" on it for each frequency list, reads the wave field file
back and prints Hs and Tp along the fetch beside the shallow-water
fetch-limited relations of the Shore Protection Manual (1984, with the
wind-stress factor U_A = 0.71 U^1.23 and without it, U_A = U).

    tools/wave_fetch_table.py build/release/src/program/vrx2d            # the README table
    tools/wave_fetch_table.py build/release/src/program/vrx2d --lists    # every list, Hs at 0..6 km
    tools/wave_fetch_table.py build/release/src/program/vrx2d --across   # wind 60 degrees across the grid
    tools/wave_fetch_table.py build/release/src/program/vrx2d --long     # first fall of Hs within 20 km,
                                                                         # and at 20 m/s by cell size
    tools/wave_fetch_table.py build/release/src/program/vrx2d --shallow  # 0.5-10 m deep, 15-30 m/s, four
                                                                         # lists, cells of 25, 100, 400 m

Each run takes a second or two (--shallow makes 216 runs).
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

G = 9.806


def spm_shallow(u, fetch, depth, stress=True):
    """Hs (m) and Tp (s) of the SPM 1984 shallow-water fetch-limited forms."""
    ua = 0.71 * u ** 1.23 if stress else u
    d = G * depth / ua ** 2
    x = G * fetch / ua ** 2
    t1 = math.tanh(0.530 * d ** 0.75)
    h = 0.283 * t1 * math.tanh(0.00565 * x ** 0.5 / t1)
    t2 = math.tanh(0.833 * d ** 0.375)
    t = 7.54 * t2 * math.tanh(0.0379 * x ** (1.0 / 3.0) / t2)
    return h * ua ** 2 / G, t * ua / G


def freq_list(lo, hi, n=None, step=None, log=False):
    if log:
        return [lo * (hi / lo) ** (k / (n - 1)) for k in range(n)]
    if step is not None:
        n = int(round((hi - lo) / step)) + 1
        return [lo + step * k for k in range(n)]
    return [lo + (hi - lo) * k / (n - 1) for k in range(n)]


def boundary_table(freqs, nd, hs0, fp0):
    """A sea of height hs0 (m) peaked at fp0 (Hz), cos^2 about the grid's x axis."""
    dth = math.pi / (nd + 1)
    shape = [[math.exp(-((f - fp0) / (0.15 * fp0)) ** 2) * max(0.0, math.cos(k * dth - math.pi / 2)) ** 2
              for k in range(1, nd + 1)] for f in freqs]
    widths = [(freqs[min(i + 1, len(freqs) - 1)] - freqs[max(i - 1, 0)]) / (2 if 0 < i < len(freqs) - 1 else 1)
              for i in range(len(freqs))]
    m0 = sum(shape[i][k] * widths[i] * dth for i in range(len(freqs)) for k in range(nd))
    sc = (hs0 / 4.0) ** 2 / m0
    return [[v * sc for v in row] for row in shape]


def run_case(exe, freqs, wind, depth, dx=100.0, length=10000.0, wind_dir=0.0, nj=5, dy=None, hs0=0.0,
             fp0=0.2):
    """Runs one case; returns Hs and Tp of the middle row by column (and the removed folder)."""
    ni = int(round(length / dx)) + 1
    nd = 35
    d = tempfile.mkdtemp(prefix="vrx_fetch_")
    with open(os.path.join(d, "case.sim"), "w") as f:
        f.write("VRX       0.0 0.0 0.0\nOPTS  case.opt\nDEP   case.dep\nSPECTR case.eng\nWAVE  wavfld\n")
    with open(os.path.join(d, "case.opt"), "w") as f:
        f.write("0 0 0 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 0 0 0 0 0 0 0 0 1 0 0\n")
    with open(os.path.join(d, "case.dep"), "w") as f:
        if dy is None:
            f.write("%d %d %.1f\n" % (ni, nj, dx))
        else:
            f.write("%d %d %.1f %.1f\n" % (ni, nj, dx, dy))
        for _ in range(nj):
            f.write(" ".join("%.2f" % depth for _ in range(ni)) + "\n")
    with open(os.path.join(d, "case.eng"), "w") as f:
        f.write("%d %d\n" % (len(freqs), nd))
        f.write(" ".join("%.5f" % x for x in freqs) + "\n")
        f.write("1 %.2f %.2f %.4f 0.0\n" % (wind, wind_dir, freqs[len(freqs) // 2]))
        table = boundary_table(freqs, nd, hs0, fp0) if hs0 > 0 else [[0.0] * nd for _ in freqs]
        for row in table:
            f.write(" ".join("%.6g" % v for v in row) + "\n")
    r = subprocess.run([exe, "case.sim"], cwd=d, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        raise RuntimeError("run failed in %s:\n%s" % (d, r.stdout[-2000:] + r.stderr[-2000:]))
    lines = open(os.path.join(d, "wavfld")).read().splitlines()
    n1, n2 = (int(v) for v in lines[0].split()[:2])
    ln = 2

    def block(width):
        nonlocal ln
        v = [[0.0] * (n1 + 1) for _ in range(n2 + 1)]
        for j in range(n2, 0, -1):
            i = 1
            while i <= n1:
                s = lines[ln]
                ln += 1
                p = 0
                while p + width <= len(s) and i <= n1:
                    v[j][i] = float(s[p:p + width])
                    p += width
                    i += 1
        return v

    h = block(7)
    t = block(5 if depth >= 1.0 else 7)
    shutil.rmtree(d, ignore_errors=True)
    jm = (n2 + 1) // 2
    return [h[jm][i] for i in range(1, n1 + 1)], [t[jm][i] for i in range(1, n1 + 1)], d


def at(vals, dx, x):
    c = x / dx
    i = int(c)
    if i >= len(vals) - 1:
        return vals[-1]
    t = c - i
    return (1 - t) * vals[i] + t * vals[i + 1]


LISTS = [("0.05-0.34 by 0.01", dict(lo=0.05, hi=0.34, step=0.01)),
         ("0.04-0.50 by 0.02", dict(lo=0.04, hi=0.50, step=0.02)),
         ("0.04-1.00 by 0.02", dict(lo=0.04, hi=1.00, step=0.02))]


def readme_table(exe):
    fetches = [1000.0, 2500.0, 5000.0, 10000.0]
    print("Hs (m) and Tp (s) at 1, 2.5, 5, 10 km; 100 m cells, calm boundary, wind along the grid")
    for wind in (10.0, 15.0, 20.0):
        for depth in (10.0, 30.0):
            print("\n%2.0f m/s, %2.0f m deep" % (wind, depth))
            hs_all = []
            for name, bins in LISTS:
                hs, tp, _ = run_case(exe, freq_list(**bins), wind, depth)
                row = [at(hs, 100.0, x) for x in fetches]
                hs_all.append(row)
                print("  %-18s Hs %s   Tp %s" % (name, " ".join("%6.3f" % v for v in row),
                                                " ".join("%5.2f" % at(tp, 100.0, x) for x in fetches)))
            spread = [max(r[q] for r in hs_all) / min(r[q] for r in hs_all) - 1 for q in range(4)]
            print("  %-18s    %s" % ("spread of lists", " ".join("%5.1f%%" % (100 * s) for s in spread)))
            for stress in (True, False):
                ref = [spm_shallow(wind, x, depth, stress) for x in fetches]
                print("  %-18s Hs %s   Tp %s" % ("SPM, U_A" if stress else "SPM, U10",
                                                " ".join("%6.3f" % r[0] for r in ref),
                                                " ".join("%5.2f" % r[1] for r in ref)))


def all_lists(exe, wind=15.0, depth=10.0):
    """Every list of the growth test: Hs at 0..6 km, largest fall between columns."""
    cases = []
    for top in (0.30, 0.40, 0.46, 0.52, 0.60, 0.70, 0.82, 0.90, 0.98, 1.00):
        cases.append(("0.04-%.2f by 0.02" % top, freq_list(0.04, top, step=0.02)))
    for n in (15, 25, 41, 50):
        cases.append(("%d log 0.04-1.0" % n, freq_list(0.04, 1.0, n=n, log=True)))
    cases.append(("0.10-0.82 by 0.06", freq_list(0.10, 0.82, step=0.06)))
    print("%2.0f m/s, %2.0f m deep, 100 m cells: Hs (m) at 0..6 km, Tp at 5 km, largest fall" % (wind, depth))
    for name, fr in cases:
        hs, tp, _ = run_case(exe, fr, wind, depth, length=6000.0)
        fall = max([0.0] + [(hs[i] - hs[i + 1]) / hs[i] for i in range(len(hs) - 1) if hs[i] > 0])
        print("  %-20s %s   Tp %4.1f s  fall %5.2f%%" % (
            name, " ".join("%6.3f" % at(hs, 100.0, x) for x in range(0, 6001, 1000)),
            at(tp, 100.0, 5000.0), 100 * fall))


def across(exe):
    print("15 m/s at 60 degrees across the grid, 10 m deep, list 0.04-0.50 by 0.02: Hs (m) of the middle row")
    for nj, dy in ((5, 100.0), (12, 400.0), (48, 250.0)):
        hs, _, _ = run_case(exe, freq_list(0.04, 0.5, step=0.02), 15.0, 10.0, wind_dir=60.0, nj=nj,
                            dy=dy, length=5000.0)
        print("  %2d rows of %3.0f m: %s at 0, 1, 2.5, 5 km" % (
            nj, dy, " ".join("%6.3f" % at(hs, 100.0, x) for x in (0.0, 1000.0, 2500.0, 5000.0))))
    print("The march starts from the upwind side edge: the middle row lies 250 m, 2.4 km and 6 km from it;")
    print("SPM shallow-water with U_A there: %s m" % " ".join(
        "%6.3f" % spm_shallow(15.0, x, 10.0)[0] for x in (250.0, 2400.0, 6000.0)))

def long_fetch(exe):
    """The first column, within 20 km of 100 m cells, where Hs falls by more than 1 %; at 20 m/s in
    10 m of water the largest fall and the height at 20 km with cells of 25 to 400 m."""
    lists = LISTS + [("25 log 0.04-1.0", dict(lo=0.04, hi=1.0, n=25, log=True))]
    print("Calm boundary, wind along the grid, 100 m cells: first fall of Hs by more than 1 % within 20 km")
    for depth in (10.0, 30.0):
        for wind in (10.0, 15.0, 20.0):
            for name, bins in lists:
                hs, tp, _ = run_case(exe, freq_list(**bins), wind, depth, length=20000.0, nj=3)
                first = next((i for i in range(1, len(hs)) if hs[i] < 0.99 * hs[i - 1]), None)
                if first is None:
                    print("  %2.0f m deep, %2.0f m/s, %-18s no fall; Hs %.2f m at 20 km" % (depth, wind, name, hs[-1]))
                else:
                    print("  %2.0f m deep, %2.0f m/s, %-18s at %4.1f km: Hs %.2f then %.2f m, Tp %.2f s" % (
                        depth, wind, name, first / 10.0, hs[first - 1], hs[first], tp[first - 1]))
    print("\n20 m/s, 10 m deep, by cell size: largest fall of Hs between neighbouring columns, Hs at 20 km")
    for name, bins in lists[2:]:
        for dx in (25.0, 50.0, 100.0, 200.0, 400.0):
            hs, tp, _ = run_case(exe, freq_list(**bins), 20.0, 10.0, dx=dx, length=20000.0, nj=3)
            fall, at_i = max([(0.0, 0)] + [((hs[i - 1] - hs[i]) / hs[i - 1], i)
                                           for i in range(1, len(hs)) if hs[i - 1] > 0])
            print("  %-18s %3.0f m cells: largest fall %5.2f%%%s, Hs %.2f m, Tp %.2f s at 20 km" % (
                name, dx, 100 * fall, " at %4.1f km" % (at_i * dx / 1000) if fall > 0 else "", hs[-1], tp[-1]))


def wave_length(t, depth):
    """Wave length (m) of period t (s) in water depth (m) deep."""
    om = 2 * math.pi / t
    lo, hi = 1e-8, 1e3
    for _ in range(200):
        k = 0.5 * (lo + hi)
        if G * k * math.tanh(k * depth) > om * om:
            hi = k
        else:
            lo = k
    return 2 * math.pi / (0.5 * (lo + hi))


def shallow(exe):
    """Depths 0.5-10 m, winds 15-30 m/s, four lists, cells of 25, 100 and 400 m, over 5 km (20 km at 5
    and 10 m): the largest fall below the running maximum, Hs/h, Hs/Lp from 1 km on (Lp from Tp at the
    depth), the spread of the cell sizes from 2.5 km on, and the first column's Hs."""
    lists = [("0.04-0.40 by 0.02", dict(lo=0.04, hi=0.40, step=0.02)),
             ("0.04-1.00 by 0.02", dict(lo=0.04, hi=1.00, step=0.02)),
             ("25 log 0.04-1.0", dict(lo=0.04, hi=1.0, n=25, log=True)),
             ("35 log 0.04-0.5", dict(lo=0.04, hi=0.5, n=35, log=True))]
    print("Calm boundary, wind along the grid: largest fall below the running maximum, largest Hs/h and Hs/Lp")
    print("(from 1 km), spread of 25/100/400 m cells from 2.5 km on, Hs at the end and in the first column")
    for depth in (0.5, 1.0, 2.0, 3.0, 5.0, 10.0):
        length = 20000.0 if depth >= 5.0 else 5000.0
        for wind in (15.0, 20.0, 30.0):
            for name, bins in lists:
                fall = hh = st = 0.0
                along, ends = [], []
                first = 0.0
                for dx in (25.0, 100.0, 400.0):
                    hs, tp, _ = run_case(exe, freq_list(**bins), wind, depth, dx=dx, length=length, nj=3)
                    top = 0.0
                    for i, h in enumerate(hs):
                        top = max(top, h)
                        fall = max(fall, 1 - h / top if top > 0 else 0.0)
                        hh = max(hh, h / depth)
                        if i * dx >= 1000.0 and tp[i] > 0:
                            st = max(st, h / wave_length(tp[i], depth))
                    along.append([at(hs, dx, x) for x in range(2500, int((len(hs) - 1) * dx) + 1, 500)])
                    ends.append(hs[-1])
                    if dx == 100.0:
                        first = hs[0]
                n = min(len(v) for v in along)
                spread = max(max(v[q] for v in along) / min(v[q] for v in along) - 1 for q in range(n))
                print("  %4.1f m %2.0f m/s %-18s fall %5.2f%%  Hs/h %.2f  Hs/Lp %.3f  cells %4.1f%%  Hs %s m, "
                      "first %.3f m" % (depth, wind, name, 100 * fall, hh, st, 100 * spread,
                                        "/".join("%.2f" % e for e in ends), first))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    exe = os.path.abspath(sys.argv[1])
    if "--lists" in sys.argv:
        all_lists(exe)
    elif "--across" in sys.argv:
        across(exe)
    elif "--long" in sys.argv:
        long_fetch(exe)
    elif "--shallow" in sys.argv:
        shallow(exe)
    else:
        readme_table(exe)
