#!/usr/bin/env python3
"""Pairs of benchmark cases at 1 and 8 threads, and their times (see bench_threads.sh).

  pairs                      names on stdin -> "name1 name8" lines
  filter                     names on stdin -> a benchmark filter matching exactly them
  over LIMIT PAIRS JSON...   names of the pairs whose ratio is above LIMIT
  table LIMIT PAIRS JSON...  the table; exit status 1 if a ratio is above LIMIT
"""
import json
import re
import sys

THREADS = ("1", "8")


def token_value(tok):
    return tok.split(":", 1)[1] if ":" in tok else tok


def pairs(names):
    """Within a family of cases (the same name before the first '/'), the
    thread argument is the position whose values are all thread counts
    (1, 2, 4, 8) with both 1 and 8 among them: a case at 1 pairs with the
    case that differs from it only there, at 8."""
    names = [n.strip() for n in names if n.strip()]
    known = set(names)
    families = {}
    for n in names:
        families.setdefault(n.split("/")[0], []).append(n.split("/"))
    counts = {"1", "2", "4", "8"}
    out = []
    for fam in families.values():
        width = max(len(t) for t in fam)
        for i in range(1, width):
            vals = {token_value(t[i]) for t in fam if len(t) > i}
            keys = {t[i].rsplit(":", 1)[0] for t in fam if len(t) > i and ":" in t[i]}
            if not (vals <= counts and set(THREADS) <= vals) or len(keys) > 1:
                continue
            for t in fam:
                if len(t) <= i or token_value(t[i]) != THREADS[0]:
                    continue
                key = t[i].rsplit(":", 1)[0] + ":" if ":" in t[i] else ""
                other = "/".join(t[:i] + [key + THREADS[1]] + t[i + 1:])
                if other in known:
                    out.append(("/".join(t), other))
            break
    return out


def to_ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def times(json_files):
    """Least wall and CPU time of each case over the runs and repetitions,
    and the team of its last run."""
    best, cpu, team = {}, {}, {}
    for f in json_files:
        try:
            with open(f) as fh:
                data = json.load(fh)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                continue
            n = b["name"]
            t = to_ms(b)
            best[n] = min(best.get(n, t), t)
            # A whole run's CPU time is its child's: the run's own counter.
            if "manual_time" in n:
                c = b.get("cpu_per_day")
            else:
                c = to_ms(dict(b, real_time=b.get("cpu_time", b["real_time"])))
            if c is not None:
                cpu[n] = min(cpu.get(n, c), c)
            if "team" in b:
                team[n] = b["team"]
    return best, cpu, team


def read_pairs(path):
    with open(path) as fh:
        return [tuple(line.split()) for line in fh if len(line.split()) == 2]


def main():
    mode = sys.argv[1]
    if mode == "pairs":
        for a, b in pairs(sys.stdin.readlines()):
            print(a, b)
        return 0
    if mode == "filter":
        names = [n.strip() for n in sys.stdin if n.strip()]
        # Only the characters special to the benchmark library's regular
        # expressions are escaped: an escaped '-' or '/' is an error there.
        special = set("\\^$.|?*+()[]{}")
        esc = ["".join("\\" + c if c in special else c for c in n) for n in names]
        print("^(" + "|".join(esc) + ")$")
        return 0
    limit = float(sys.argv[2])
    ps = read_pairs(sys.argv[3])
    best, cpu, team = times(sys.argv[4:])
    status = 0
    for a, b in ps:
        if a not in best or b not in best:
            if mode == "table":
                print(f"{a:<62s} {'failed or skipped':>30s}")
            continue
        t1, t8 = best[a], best[b]
        ratio = t8 / t1 if t1 > 0 else float("inf")
        if mode == "over":
            if ratio > limit:
                print(a)
                print(b)
        else:
            flag = "  OVER" if ratio > limit else ""
            tm = team.get(b)
            tms = f"{tm:5.0f}" if tm is not None else "    -"
            c1, c8 = cpu.get(a), cpu.get(b)
            cr = f"{c8 / c1:7.2f}" if c1 and c8 is not None else "      -"
            if flag and c1 and c8 is not None and c8 / c1 <= limit:
                flag += " (CPU within: waits for a core)"
            print(f"{a:<62s} {t1:10.3f} {t8:10.3f} {ratio:7.2f} {cr} {tms}{flag}")
            if ratio > limit:
                status = 1
    sys.stdout.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
