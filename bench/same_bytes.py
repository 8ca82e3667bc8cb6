#!/usr/bin/env python3
"""Runs two builds of lumbrevia-cli on the random scenario of the reference comparison and
demands the same bytes from both: every JSON line (with and without generation), CSV row and
readable summary, every exit code, and every JWC file. A change made for speed must leave all of them as they were.

    python3 same_bytes.py --base OLD/lumbrevia-cli --new NEW/lumbrevia-cli [--dir PROGRAM_DIR]

--new-args passes extra options to the new build only (for instance "-j 8").
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
import compare  # noqa: E402


def run(cli, args, cwd):
    p = subprocess.run([cli] + args, capture_output=True, cwd=cwd, timeout=600,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return p.returncode, p.stdout, p.stderr


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--base", required=True)
    ap.add_argument("--new", required=True)
    ap.add_argument("--new-args", default="")
    ap.add_argument("--dir", help="program folder with the shipped files")
    ap.add_argument("--seed", type=int, default=compare.SEED)
    ap.add_argument("--scale", type=float, default=2.0)
    ap.add_argument("--jwc-cases", type=int, default=60)
    args = ap.parse_args()
    extra = args.new_args.split()
    args.base, args.new = os.path.abspath(args.base), os.path.abspath(args.new)

    root = tempfile.mkdtemp(prefix="lumbrevia-same-")
    failed = passed = 0
    try:
        scenario = compare.Scenario(root, args.seed, args.scale)
        if args.dir:
            compare.add_shipped_groups(scenario, args.dir)
        calls = []
        for group in scenario.groups:
            cmd = compare.group_command("", group)[1:]
            calls += [cmd, ["--csv"] + cmd, ["--summary"] + cmd, ["--generate"] + cmd]
        # Every log of the scenario in one call, and each table over all of them.
        for table in scenario.patterns:
            calls.append(["--settings", scenario.settings[0], "--patterns", table]
                         + scenario.log_names)
        rng = random.Random(args.seed + 2)
        for c in range(args.jwc_cases):
            group = scenario.groups[rng.randrange(len(scenario.groups))]
            name = rng.choice(scenario.log_names)
            calls.append(["--settings", group["settings"], "--patterns", group["patterns"]]
                         + compare.cli_args(group["opts"]) + ["--jwc", "@JWC@", name])
        for n, call in enumerate(calls):
            results = []
            for cli, more in ((args.base, []), (args.new, extra)):
                jwc = os.path.join(root, "out%d.jwc" % len(results))
                if os.path.exists(jwc):
                    os.remove(jwc)
                rc, out, err = run(cli, more + [jwc if a == "@JWC@" else a for a in call], root)
                data = None
                if os.path.exists(jwc):
                    with open(jwc, "rb") as f:
                        data = f.read()
                results.append((rc, out, err, data))
            (rc0, out0, err0, jwc0), (rc1, out1, err1, jwc1) = results
            what = []
            if rc0 != rc1:
                what.append("exit %d vs %d" % (rc0, rc1))
            if out0 != out1:
                what.append("stdout differs")
            if err0 != err1:
                what.append("stderr differs")
            if jwc0 != jwc1:
                what.append("JWC file differs")
            if what:
                failed += 1
                print("DIFFERENT call %d (%s): %s" % (n, ", ".join(what), " ".join(
                    os.path.basename(a) if a.startswith(root) else a for a in call)[:300]))
            else:
                passed += 1
    finally:
        if failed:
            print("inputs kept in %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("%d calls the same, %d different" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
