#!/usr/bin/env python3
"""Records what lumbrevia-cli --optimise prints on the samples and on random logs under many
conditions, and checks a later build against the record: a change made for the optimiser's
speed must leave every JSON line and CSV row (layouts, yields, texts) and every exit code as
they were.

    python3 same_optimised.py --cli PATH/lumbrevia-cli --record FOLDER [--logs N] [-j J]
    python3 same_optimised.py --cli PATH/lumbrevia-cli --check FOLDER [-j J] [--or-better]

The record holds the random logs themselves (written from the seed), the calls and their
outputs; --check reruns the same calls. The last line reads "N calls the same, M different".
With --or-better, a change meant to find better layouts is checked: a call whose lines differ
only where the optimised layout now yields more, or as much with fewer saw cuts or log turns
(or now exists), or holds the priority kind where it did not, counts as better; the last line
then reads "N calls the same, B better, M worse".
"""

import argparse
import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
import compare  # noqa: E402

SAMPLES = ["kara01.dat", "kara02.dat", "kara03.dat", "kara04.dat", "kara05.dat"]
# 優先材種, 正角込み, 心持ち許容 as the settings panel allows them together.
COMBOS = compare.VALID_COMBOS


def calls_for(folder, n_logs, seed, sample_dir):
    """The calls of the record: (name, arguments)."""
    rng = random.Random(seed)
    logs_dir = os.path.join(folder, "logs")
    os.makedirs(logs_dir, exist_ok=True)
    logs = []
    for i in range(n_logs):
        name = os.path.join(logs_dir, "log%04d.dat" % i)
        compare.write_file(name, compare.log_text(compare.random_log(rng)))
        logs.append(name)
    samples = [os.path.join(sample_dir, s) for s in SAMPLES]
    calls = []
    # The samples under every condition, one call per condition.
    for (p, m, s) in COMBOS:
        for rot in (0, 1):
            cond = ["--priority", str(p), "--mix", str(m), "--pith", str(s), "--rotating", str(rot)]
            calls.append(("samples p%d m%d s%d r%d" % (p, m, s, rot), cond + samples))
    # Each random log under three conditions drawn for it, grouped by condition.
    groups = {}
    for name in logs:
        for _ in range(3):
            p, m, s = rng.choice(COMBOS)
            key = (p, m, s, rng.randint(0, 1), rng.choice([5, 5, 0, 10, -5, 15]))
            groups.setdefault(key, []).append(name)
    for key in sorted(groups):
        p, m, s, rot, wane = key
        cond = ["--priority", str(p), "--mix", str(m), "--pith", str(s), "--rotating", str(rot),
                "--wane", str(wane)]
        calls.append(("random p%d m%d s%d r%d w%d" % key, cond + groups[key]))
    out = []
    for name, args in calls:
        out.append((name + " json", ["--optimise"] + args))
        out.append((name + " csv", ["--optimise", "--csv"] + args))
    return out


def run(cli, args, jobs):
    p = subprocess.run([cli, "-j", str(jobs)] + args, capture_output=True, timeout=3600,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return {"rc": p.returncode, "out": p.stdout.decode("utf-8", "replace")}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", required=True)
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--record")
    group.add_argument("--check")
    ap.add_argument("--logs", type=int, default=300)
    ap.add_argument("--seed", type=int, default=compare.SEED + 17)
    ap.add_argument("--samples", default=os.path.join(HERE, "..", "data"))
    ap.add_argument("-j", type=int, default=4)
    ap.add_argument("--or-better", action="store_true")
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    if args.record:
        folder = os.path.abspath(args.record)
        os.makedirs(folder, exist_ok=True)
        calls = calls_for(folder, args.logs, args.seed, os.path.abspath(args.samples))
        record = []
        for name, call in calls:
            r = run(cli, call, args.j)
            record.append({"name": name, "args": call, "rc": r["rc"], "out": r["out"]})
            print("recorded %s (%d lines)" % (name, r["out"].count("\n")), flush=True)
        with open(os.path.join(folder, "record.json"), "w") as f:
            json.dump(record, f)
        print("%d calls recorded" % len(record))
        return 0
    folder = os.path.abspath(args.check)
    with open(os.path.join(folder, "record.json")) as f:
        record = json.load(f)
    same = different = better = 0
    for r in record:
        now = run(cli, r["args"], args.j)
        if now["rc"] == r["rc"] and now["out"] == r["out"]:
            same += 1
            continue
        if args.or_better and now["rc"] == r["rc"] and all_better(r["out"], now["out"]):
            better += 1
            continue
        different += 1
        old, new = r["out"].splitlines(), now["out"].splitlines()
        first = next((i for i in range(max(len(old), len(new)))
                      if i >= len(old) or i >= len(new) or old[i] != new[i]), None)
        print("DIFFERENT %s: exit %d vs %d, first differing line %s" % (r["name"], r["rc"], now["rc"], first))
        if first is not None:
            print("  was: %s" % (old[first][:400] if first < len(old) else "(none)"))
            print("  now: %s" % (new[first][:400] if first < len(new) else "(none)"))
    if args.or_better:
        print("%d calls the same, %d better, %d worse" % (same, better, different))
    else:
        print("%d calls the same, %d different" % (same, different))
    return 1 if different else 0


def counts(text):
    """The sum of the numbers of a text such as " 鋸断数: 15回+10回"."""
    import re
    return sum(int(n) for n in re.findall(r"(\d+)回", text or ""))


def standing(line):
    """(exists, holds a flat beam, yield, -cuts, -turns) of a JSON line's optimised layout, or,
    for a CSV row, (exists, yield); None for a line that is neither."""
    if line.startswith("{"):
        o = json.loads(line).get("optimised")
        if not o or not o.get("ok") or not o.get("BuzaiNum"):
            return (0,)
        t = o.get("texts") or {}
        z = o.get("ZaishuNum", [0, 0, 0])
        return (1, 1 if (z[1] or z[2]) else 0, round(o.get("Budomari", 0.0), 9),
                -counts(t.get("KyodanEdt")), -counts(t.get("KimawashiEdt")))
    cells = line.split(",")
    if len(cells) < 3 or cells[-3] not in ("true", "false"):
        return None
    return (1 if cells[-3] == "true" and cells[-2] not in ("", "0") else 0, round(float(cells[-1] or 0), 9))


def all_better(old_out, new_out):
    """Whether every line that differs gives an optimised layout at least as good, one better."""
    old, new = old_out.splitlines(), new_out.splitlines()
    if len(old) != len(new):
        return False
    for a, b in zip(old, new):
        if a == b:
            continue
        sa, sb = standing(a), standing(b)
        if sa is None or sb is None or sb <= sa:
            # A beam found where there was none outranks yield (the kinds' tiers); else the order.
            if not (sa and sb and len(sa) == 5 and len(sb) == 5 and sb[1] > sa[1]):
                return False
    return True


if __name__ == "__main__":
    sys.exit(main())
