"""Kills a run at chosen write calls and continues it from its last hot start.

usage: kill_continue.py EXE CASE_DIR CONTROL SAMPLES FOCUS [PARALLEL [CALLS [SECOND [WINDOW]]]]

CASE_DIR holds a run's input files, its control file CONTROL (a run from
the start that writes hot-start files) and CONTROL + ".cont" (the same run
continued from "Hot_Start.h5"). The script runs the case whole, under strace
to list its write calls (write and pwrite64, each with the file written);
then, for SAMPLES kill points taken from the calls of its last two hot-start
intervals (the last hot start's own writes too; every file whose name matches the regular expression
FOCUS is hit at its first, middle and last call there, the rest evenly), it runs the case again, killed (SIGKILL) by strace at that
call, continues the killed run from its last hot start (or runs it again
from the start when it wrote none) and compares every output file of the
result with the whole run's: each dataset of each HDF5 file, each line of
each text file. It prints "DIFF ..." for each difference, "KILL ..." for
each trial and "DONE n" at the end.

CALLS (default "write,pwrite64") lists the system calls killed at: with
"ftruncate", "rename" or "unlink" among them, the first, middle and last
call of each of those kinds in the window are taken too (a file cut, the
hot-start file put in place, a journal removed); with "rename" the window
runs on to the run's end (its closing lines, after its last hot start). With SECOND = k > 0 every
k-th trial's continuation is itself killed while it restores its files
(before its first step): at a call (a journal's bytes put back, a file cut
by ftruncate or truncate, a journal removed) taken from a trace of that
continuation, and then continued again; "SECOND killed of tried" is printed.

WINDOW "start" takes the kill points from the run's start instead: every
call up to its first hot start put in place (the files begun and their
first records, at the start of a run that continues another run's hot
start in a folder of its own); a trial without a hot-start file of its own
is run again as it was.
"""
import multiprocessing
import os
import re
import shutil
import subprocess
import sys

import h5py
import numpy as np

EXE, CASE, CONTROL, SAMPLES, FOCUS = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
PARALLEL = int(sys.argv[6]) if len(sys.argv) > 6 else 2
CALLS = sys.argv[7].split(",") if len(sys.argv) > 7 else ["write", "pwrite64"]
SECOND = int(sys.argv[8]) if len(sys.argv) > 8 else 0
WINDOW = sys.argv[9] if len(sys.argv) > 9 else "end"
# Calls of the file system that name their file by path.
PATH_CALLS = ("rename", "unlink", "truncate")
RESTORE_CALLS = ("pwrite64", "write", "ftruncate", "truncate", "unlink")
WORK = CASE + "_kill"
SKIP = ("Hot_Start", "VRX_DIAG", "VRX_RUN.lock", "run.out", "trace.txt")


def run(folder, strace=None):
    cmd = [EXE, CONTROL]
    if strace:
        cmd = ["strace", "-f", "-qq", "-o", os.devnull] + strace + cmd
    with open(os.path.join(folder, "run.out"), "w") as out:
        return subprocess.run(cmd, cwd=folder, stdout=out, stderr=subprocess.STDOUT).returncode


def fresh(name):
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(CASE, folder)
    return folder


def outputs(folder):
    inputs = set(os.listdir(CASE))
    return sorted(n for n in os.listdir(folder) if n not in inputs and not n.startswith(SKIP))


def h5_items(path):
    out = {}

    def take(k, v):
        if isinstance(v, h5py.Dataset):
            out[k] = v[()]

    with h5py.File(path, "r") as f:
        f.visititems(take)
    return out


def text_lines(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    # The save-point files' header says when the file was begun.
    return [l for l in lines if not l.startswith("CREATION_DATE")]


def compare(whole, other, tag):
    diffs = []
    a, b = outputs(whole), outputs(other)
    if a != b:
        diffs.append("DIFF %s files %s" % (tag, sorted(set(a) ^ set(b))))
    for name in a:
        if name not in b:
            continue
        p, q = os.path.join(whole, name), os.path.join(other, name)
        if name.endswith(".h5"):
            try:
                x, y = h5_items(p), h5_items(q)
            except Exception as e:  # an unreadable file is a difference
                diffs.append("DIFF %s %s unreadable: %s" % (tag, name, e))
                continue
            if sorted(x) != sorted(y):
                diffs.append("DIFF %s %s datasets %s" % (tag, name, sorted(set(x) ^ set(y))))
            for k in x:
                if k not in y:
                    continue
                u, v = np.asarray(x[k]), np.asarray(y[k])
                if u.shape != v.shape or not np.array_equal(u, v, equal_nan=u.dtype.kind == "f"):
                    diffs.append("DIFF %s %s %s %s %s" % (tag, name, k, u.shape, v.shape))
        else:
            x, y = text_lines(p), text_lines(q)
            if x != y:
                n = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
                diffs.append("DIFF %s %s line %d of %d/%d" % (tag, name, n + 1, len(x), len(y)))
    return diffs


def calls_of(trace, kinds):
    """(syscall, n-th of its kind, file name) of each call of the trace."""
    count = dict((k, 0) for k in kinds)
    calls = []
    pat = re.compile(r'^\d+\s+(\w+)\((?:(\d+)<([^>]*)>|"([^"]*)")?')
    for line in open(trace):
        m = pat.match(line)
        if not m or m.group(1) not in count:
            continue
        count[m.group(1)] += 1
        name = m.group(3) if m.group(3) is not None else (m.group(4) or "")
        calls.append((m.group(1), count[m.group(1)], os.path.basename(name), line))
    return calls


def restore_point(folder, index):
    """A call of the continuation of `folder` (run in a copy) made while it
    restores its files, before its first step: the index-th of them, taken
    round the list."""
    probe = folder + "_probe"
    shutil.rmtree(probe, ignore_errors=True)
    shutil.copytree(folder, probe)
    trace = os.path.join(probe, "trace.txt")
    run(probe, ["-o", trace, "-y", "-s", "40", "-e", "trace=" + ",".join(RESTORE_CALLS)])
    calls = calls_of(trace, RESTORE_CALLS)
    shutil.rmtree(probe, ignore_errors=True)
    chosen = []
    for c in calls:
        if "START OF SIMULATION" in c[3]:
            break
        if c[2] in ("run.out", "VRX_DIAG.txt", "VRX_RUN.lock") or c[2].startswith("/dev"):
            continue
        # The writes of the restore are those to journals and the cuts.
        if c[0] == "write" and not c[2].endswith(".undo"):
            continue
        chosen.append((c[0], c[1]))
    # The kinds of call in turn, so that each is reached.
    by_kind = {}
    for c in chosen:
        by_kind.setdefault(c[0], []).append(c)
    kinds = sorted(by_kind)
    if not kinds:
        return None
    cs = by_kind[kinds[index % len(kinds)]]
    return cs[(index // len(kinds)) % len(cs)]


def trial(args):
    call, n, whole, index = args
    tag = "%s:%d" % (call, n)
    folder = fresh("k_%s_%d" % (call, n))
    rc = run(folder, ["-e", "trace=" + call, "-e", "inject=%s:signal=KILL:when=%d" % (call, n)])
    killed = rc != 0
    if os.path.exists(os.path.join(folder, "Hot_Start.h5")):
        shutil.copy(os.path.join(CASE, CONTROL + ".cont"), os.path.join(folder, CONTROL))
    second = None
    if SECOND > 0 and index % SECOND == 0:
        point = restore_point(folder, index // SECOND)
        if point:
            rc2 = run(folder, ["-e", "trace=" + point[0], "-e", "inject=%s:signal=KILL:when=%d" % point])
            second = (rc2 != 0, "%s:%d" % point)
            tag += " then %s:%d" % point
            if os.path.exists(os.path.join(folder, "Hot_Start.h5")):
                shutil.copy(os.path.join(CASE, CONTROL + ".cont"), os.path.join(folder, CONTROL))
        else:
            second = (False, "none")
    rc2 = run(folder)
    if rc2 != 0:
        with open(os.path.join(folder, "run.out")) as f:
            return ["DIFF %s continuation failed (%d): %s" % (tag, rc2, f.read()[-2000:])], killed, second
    left = [x for x in os.listdir(folder) if x.endswith(".undo") or ".undo." in x]
    diffs = compare(whole, folder, tag)
    if left:
        diffs.append("DIFF %s journals left %s" % (tag, left))
    if not diffs:
        shutil.rmtree(folder, ignore_errors=True)
    return diffs, killed, second


def kill_points(trace):
    """Calls (syscall, n-th of its kind) of the last two hot-start intervals:
    the first, middle and last call to each file matching FOCUS and of each
    kind of file-system call other than a write, and an even sample of the
    others."""
    kinds = sorted(set(CALLS) | {"rename"})
    calls, renames = [], []
    for c in calls_of(trace, kinds):
        if c[0] == "rename" and "Hot_Start" in c[3]:
            renames.append(len(calls))
        if c[0] in CALLS:
            calls.append(c[:3])
    # When renames are killed at, the window runs to the run's end: the last
    # hot start's rename and what follows it (the files' closing lines, a
    # kill after the last hot start when that is the run's end).
    lo, hi = (renames[-3], len(calls) if "rename" in CALLS else renames[-1]) if len(renames) >= 3 else (0, len(calls))
    if WINDOW == "start":
        lo, hi = 0, renames[0] if renames else len(calls)
    window = [c for c in calls[lo:hi] if c[2] != "run.out" and (c[0] in ("write", "pwrite64") or c[2] != "VRX_RUN.lock")]
    chosen = {}
    focus = re.compile(FOCUS)
    by_file = {}
    for c in window:
        if focus.search(c[2]):
            by_file.setdefault(c[2], []).append(c)
        elif c[0] not in ("write", "pwrite64"):
            by_file.setdefault(c[0], []).append(c)
    for name, cs in by_file.items():  # first, middle and last call to each file
        for k, c in enumerate((cs[0], cs[len(cs) // 2], cs[-1])):
            chosen[(name, k)] = c
    points = {(c[0], c[1]) for c in chosen.values()}
    if SAMPLES > len(points):
        step = max(1, len(window) // (SAMPLES - len(points)))
        points |= {(c[0], c[1]) for c in window[step // 2::step]}
    return sorted(points), sorted({c[2] for c in window})


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    whole = fresh("whole")
    trace = os.path.join(WORK, "trace.txt")
    rc = run(whole, ["-o", trace, "-y", "-s", "40", "-e", "trace=" + ",".join(sorted(set(CALLS) | {"rename"}))])
    # The option list above names the trace file after the null one: strace
    # takes the last.
    if rc != 0:
        print("DIFF whole run failed")
        return
    points, files = kill_points(trace)
    print("FILES", " ".join(files))
    print("POINTS", " ".join("%s:%d" % p for p in points))
    diffs, killed, second, tried, at = [], 0, 0, 0, []
    with multiprocessing.Pool(PARALLEL) as pool:
        jobs = [(c, n, whole, i) for i, (c, n) in enumerate(points)]
        for d, k, s in pool.imap_unordered(trial, jobs):
            diffs += d
            killed += k
            if s is not None:
                tried += 1
                second += s[0]
                at.append(s[1])
    for d in diffs:
        print(d)
    print("KILLED %d of %d" % (killed, len(points)))
    if SECOND > 0:
        print("SECOND %d of %d" % (second, tried))
        print("SECOND AT", " ".join(sorted(at)))
    print("DONE", len(points))


if __name__ == "__main__":
    main()
