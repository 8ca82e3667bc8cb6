#!/usr/bin/env python3
"""Compares lumbrevia-cli --optimise with an exhaustive search of its own on random logs.

    python3 check_search.py --cli PATH/lumbrevia-cli --search PATH/lumbrevia-layout-search
                            --dir PROGRAM_DIR [--logs N] [--first I] [--step DEG] [--grid MM]
                            [--fine MM] [--refine N] [--jobs J] [--out FILE] [--pick I,J,...]

The logs are bench/make_logs.py's (seeded, diameter classes 24 to 60), each under one of the
settings panel's condition sets in turn, rotating sawing allowed. lumbrevia-layout-search
(tests/reference/layout_search.cpp) searches the optimiser's families at every angle of a
--step degree grid with positions on --grid mm, and the --refine best angles and the program's
own angle again on --fine mm. A log fails where the search finds a layout of an earlier tier
than the program's, or of its tier more than 0.5 points of yield above it, or where its own
layout breaks the sawing rule, or where at the program's own angle and grid it finds less than
the program (its search would then not cover the program's family). With --finer, a log also
fails where the 5 degree angles alone give as much as the search. The last line reads
"N passed, M failed"; --out writes every log's figures as JSON.
"""

import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import make_logs  # noqa: E402

SLACK = 0.5
# 優先材種, 正角込み, 心持ち許容 as the settings panel allows them together, in the benchmark's order.
COMBOS = [(0, 0, 0), (0, 0, 1)] + [(y, 0, s) for y in (1, 2) for s in (0, 2)] + \
    [(y, 1, s) for y in (1, 2) for s in (0, 1, 2, 3)]


def program_tier(yusen, komi, counts, squares_wanted):
    """The tier of the program's layout by the kinds it holds, as the search ranks them."""
    squares, b24, b27 = counts
    if yusen == 0:
        return 0
    if komi == 1 and squares_wanted:
        return 0 if squares else 1
    beam = b27 if yusen == 2 else b24
    if beam:
        return 0
    if yusen == 2 and b24:
        return 1
    return 2


def one(a, path, index):
    yusen, komi, shin = COMBOS[index % len(COMBOS)]
    cond = ["--priority", str(yusen), "--mix", str(komi), "--pith", str(shin), "--rotating", "1"]
    generate = ["--generate"] if a.generate else []
    p = subprocess.run([a.cli, "--dir", a.dir, "-j", "1", "--turn", "0"] + generate + ["--optimise"] + cond + [path],
                       capture_output=True, text=True, timeout=3600)
    j = json.loads(p.stdout.splitlines()[-1])
    opt = j.get("optimised", {}) if j.get("ok") else {}
    args = [a.search, "--dir", a.dir, "--step", str(a.step), "--grid", str(a.grid), "--fine", str(a.fine),
            "--refine", str(a.refine)] + cond
    if a.generate and j.get("ok"):
        # The generated pattern is still the work pattern when the optimiser runs: the production
        # counts it in whether squares are wanted.
        counts = j.get("generated", {}).get("ZaishuNum", [0, 0, 0]) if j.get("generated", {}).get("ok") else [0, 0, 0]
        seisan = a.seisan + [sum(a.seisan)]
        wanted = komi == 1 and yusen > 0 and counts[0] * seisan[3] < sum(counts) * seisan[0]
        args += ["--squares-wanted", "1" if wanted else "0"]
    if opt.get("ok"):
        args += ["--also", repr(opt["Rotation"])]
    s = subprocess.run(args + [path], capture_output=True, text=True, timeout=3600)
    if s.returncode != 0:
        return {"file": os.path.basename(path), "conditions": [yusen, komi, shin],
                "faults": ["search failed: " + s.stderr.strip()]}
    r = json.loads(s.stdout)
    best = r["best"]
    rec = {"file": os.path.basename(path), "conditions": [yusen, komi, shin], "KeiVAlw": r["KeiVAlw"],
           "rotating": r["rotating"], "search": best, "program": None, "faults": []}
    faults = rec["faults"]
    if opt.get("ok"):
        tier = program_tier(yusen, komi, opt["ZaishuNum"], r["squares_wanted"])
        rows = any(m["Muki"] == 1 for m in opt["Buzai"])
        rec["program"] = {"tier": tier, "yield": opt["Budomari"], "angle_deg": math.degrees(opt["Rotation"]),
                          "ZaishuNum": opt["ZaishuNum"], "rows": rows, "members": len(opt["Buzai"]),
                          "Buzai": [[m["Zaishu"], m["Muki"], m["X"] + opt["NaisetsuEn"][0],
                                     m["Y"] + opt["NaisetsuEn"][1]] for m in opt["Buzai"]]}
        at = r["also"][0]
        # At the program's own angle, on the program's grid, the search covers its layout.
        if at["tier"] < 0 or at["tier"] > tier or (at["tier"] == tier and at["yield"] < opt["Budomari"] - 1e-6):
            faults.append("at the program's angle %.4f deg the search finds tier %d %.2f %% against the program's "
                          "tier %d %.2f %%" % (math.degrees(opt["Rotation"]), at["tier"], at["yield"], tier,
                                               opt["Budomari"]))
    grid5 = r["grid5"]
    if a.finer and best["found"] and grid5["found"] and not (
            grid5["tier"] > best["tier"] or grid5["yield"] < best["yield"] - 1e-6):
        faults.append("the 5 degree angles alone give as much as the search (tier %d %.2f %%): the log does not "
                      "check the angles between them" % (grid5["tier"], grid5["yield"]))
    if best["found"]:
        if not best["sound"] or best["clearance"] <= 0:
            faults.append("the search's own layout is not sound (clearance %.4f)" % best["clearance"])
        if best["members"] > 20:
            faults.append("the search's layout holds %d members" % best["members"])
        if not opt.get("ok"):
            faults.append("no optimum where the search finds tier %d %.2f %%" % (best["tier"], best["yield"]))
        else:
            prog = rec["program"]
            rec["gain"] = best["yield"] - prog["yield"] if best["tier"] == prog["tier"] else None
            if best["tier"] < prog["tier"]:
                faults.append("the search finds tier %d (%.2f %%) where the program gives tier %d (%.2f %%)" %
                              (best["tier"], best["yield"], prog["tier"], prog["yield"]))
            elif best["tier"] == prog["tier"] and best["yield"] > prog["yield"] + SLACK:
                faults.append("the search finds %.2f %% at %.2f deg, the program %.2f %% at %.2f deg" %
                              (best["yield"], best["angle_deg"], prog["yield"], prog["angle_deg"]))
    return rec


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--search", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--logs", type=int, default=200)
    ap.add_argument("--first", type=int, default=0, help="skip the logs before this one")
    ap.add_argument("--pick", help="I,J,...: these logs of the sequence alone (in place of --logs and --first)")
    ap.add_argument("--step", type=float, default=0.1)
    ap.add_argument("--grid", type=float, default=0.25)
    ap.add_argument("--fine", type=float, default=0.05)
    ap.add_argument("--refine", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--out")
    ap.add_argument("--generate", action="store_true",
                    help="the command line generates first (as the window does): the generated pattern then "
                         "counts in whether the production asks for squares")
    ap.add_argument("--finer", action="store_true",
                    help="every log must be one where the 5 degree angles alone fall short of the search's best "
                         "(so that the run checks the angles between them)")
    a = ap.parse_args()
    sys.path.insert(0, HERE)
    import reference  # noqa: E402  (the production targets of the settings file)
    a.seisan = list(reference.load_settings(os.path.join(a.dir, "Lumbrevia.ini")).seisan)[:3]
    tmp = tempfile.mkdtemp(prefix="lumbrevia-search-")
    indices = [int(v) for v in a.pick.split(",")] if a.pick else list(range(a.first, a.first + a.logs))
    make_logs.write_logs(max(indices) + 1, tmp, whole_range=True)
    paths = [os.path.join(tmp, "log%05d.dat" % i) for i in indices]
    passed = failed = 0
    better = 0
    records = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for rec in pool.map(lambda ip: one(a, ip[1], ip[0]), zip(indices, paths)):
            records.append(rec)
            if rec.get("gain") is not None and rec["gain"] > 1e-6:
                better += 1
            if rec["faults"]:
                failed += 1
                print("FAIL %s %s: %s" % (rec["file"], rec["conditions"], "; ".join(rec["faults"])), flush=True)
            else:
                passed += 1
    if a.out:
        with open(a.out, "w") as f:
            json.dump(records, f, indent=1)
    print("%d logs where the search finds more yield than the program in its tier (by any amount)" % better)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
