#!/usr/bin/env python3
"""Checks the layouts of lumbrevia-cli --optimise on random logs with geometry of its own.

    python3 check_optimised.py --cli PATH/lumbrevia-cli --dir PROGRAM_DIR [--logs N] [--seed S]
                               [--stats FILE] [--tolerance MM,DEG]

Each log is analysed by reference.py (not by the program), turned by the optimised Rotation, and
its allowance outline built from the envelope. Every optimised member must then lie inside that
outline (all corners inside, no edge meeting it), keep the saw's kerf from every other member,
and keep the pith margin from the pith of every section 0..LNum when its kind may not hold the
pith. Where the generator succeeds as well, the optimised
yield may not fall more than 0.5 points below the generator's, wherever the generator's own
layout passes the same geometric checks and holds one kind of flat beam. The generator pushes
its members until they meet the outline and may leave them up to a push step across it: a log
below the bar fails where the generator's layout lies inside the outline (touching it at most),
and is reported as BELOW, with how far the generator's members cross the outline, where it does
not (--strict-yield fails those too). The last line reads "N passed, M failed"; --stats writes the yields of every log as JSON for docs/optimiser.md.

With --tolerance MM,DEG the optimiser is asked for layouts that survive the sawyer's positioning
error, and every member must pass the outline and pith checks on the log shifted by MM in 16
directions and turned by -DEG, 0 and +DEG about its axis (each combination, and the log as
placed), the members staying where they are; the JSON must report the tolerance and the yield
given up. The yield bar against the generator does not apply then.

With --value P0,P1,P2 the optimiser seeks the layout of most value under that price list
(--prices P0,P1,P2 --objective value): the geometry is checked as above, the value the JSON
gives must be the members' own (each piece's finished section times its kind's price, over the
log's length, rounded once), and it may not fall below the value of the area optimum of the same
log and conditions, which lies in the same families and tiers. The yield bar does not apply.
"""

import argparse
import concurrent.futures
import copy
import json
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import compare  # noqa: E402  (the random logs)
import reference as ref  # noqa: E402
import sawing_check  # noqa: E402

PITH_MARGIN = 12.5
YIELD_SLACK = 0.5
EPS = 1e-6


# The section geometry the sawing check reads the layouts with.
inside = sawing_check.inside
box = sawing_check.box
allowance_outline = sawing_check.allowance_outline


# The generator pushes its members until they meet the outline, in steps of 0.025 mm:
# its members are judged shrunk by a little more than one step on every side.
GENERATOR_TOUCH = 0.03
# A generator layout that passes with its members shrunk by no more than this lies inside the
# outline (it may touch it): against such a layout the yield bar always holds.
INSIDE_TOUCH = 0.001
CROSSINGS = (0.005, 0.01, 0.02, GENERATOR_TOUCH)


def one_beam_kind(layout):
    """The optimiser's layouts hold one kind of flat beam; the generator may put a 24 cm beam
    beside a 27 cm one, a layout outside those families."""
    return not (layout["ZaishuNum"][1] > 0 and layout["ZaishuNum"][2] > 0)


def squares_lead(path, cond, tab, gen):
    """Whether, with a flat beam first and squares mixed in, the production asks for squares
    (counted with the generated pattern, which the work pattern still holds when the optimiser
    runs): then only layouts holding squares are the optimiser's, and a generated layout
    without any lies outside them."""
    if cond.yusen == 0 or cond.komi != 1 or gen.get("ZaishuNum", [0])[0] > 0:
        return False
    log = ref.Log()
    g = ref.Generation(log, tab, cond, cond.seisan, cond.marumi_edge)
    g.counts = list(gen.get("ZaishuNum", [0, 0, 0]))
    return g.squares_wanted()


def generator_sound(path, cond, tab, gen):
    """Whether the generator's own layout passes the geometric checks, up to its touch (its push
    can also leave a member across the outline; the yield bar holds against sound layouts only)."""
    return bool(gen.get("ok")) and gen.get("BuzaiNum", 0) > 0 and \
        not check_log(path, cond, tab, gen, None, GENERATOR_TOUCH)


def placement_faults(log, cond, tab, members, cx, cy, shrink, dx, dy, where):
    """The outline and pith faults of members (positions relative to (cx, cy)) against the log as
    turned, its outline and piths moved by (dx, dy)."""
    bad = []
    outline = allowance_outline(log, cond.marumi_alw)
    outline = [outline[0]] + [[x + dx, y + dy] for x, y in outline[1:]]
    for i, m in enumerate(members):
        z = tab.zaishu[m["Zaishu"]]
        x0, x1, y0, y1 = box(z, m["Muki"], cx + m["X"], cy + m["Y"])
        x0, x1, y0, y1 = x0 + shrink, x1 - shrink, y0 + shrink, y1 - shrink
        corners = [(x1, y0), (x1, y1), (x0, y1), (x0, y0)]
        if not all(inside(outline, px, py) for px, py in corners):
            bad.append("member %d has a corner outside the allowance outline%s" % (i, where))
        for g in range(4):
            a, b = corners[g], corners[(g + 1) % 4]
            if any(ref.segments_meet(a, b, outline[k], outline[k + 1]) is not None for k in range(1, 37)):
                bad.append("member %d meets the allowance outline%s" % (i, where))
                break
        may_hold = (cond.shin % 2 == 1) if m["Zaishu"] == 0 else (cond.shin >= 2)
        if not may_hold:
            for j in range(log.LNum + 1):
                px, py = log.Danmen[j][0]
                px, py = px + dx, py + dy
                # Positions come relative to the inscribed centre: a member exactly at the margin may
                # read a rounding step inside it.
                if x0 - PITH_MARGIN + EPS < px < x1 + PITH_MARGIN - EPS and \
                        y0 - PITH_MARGIN + EPS < py < y1 + PITH_MARGIN - EPS:
                    bad.append("member %d within the pith margin of section %d%s" % (i, j, where))
                    break
    return bad


def check_log(path, cond, tab, opt, gen, shrink=0.0, tolerance=None):
    """The violations found in one optimised layout (a list of texts); gen None: the geometry
    alone. tolerance (MM, DEG): the layout must also survive those errors of placement."""
    bad = []
    sound = gen is not None and generator_sound(path, cond, tab, gen) and one_beam_kind(gen) and \
        not squares_lead(path, cond, tab, gen)
    if not opt.get("ok"):
        if sound and tolerance is None:
            bad.append("YIELD: no optimum where the generator found a sound pattern")
        return bad
    log = ref.Log()
    log.Hanten = cond.hanten
    ref.read_measured_log(path, cond.correction, log)
    ref.analyse(log, cond)
    unturned = copy.deepcopy(log) if tolerance else None
    ref.rotate_log(log, opt["Rotation"], {})
    cx, cy = log.NaisetsuEn
    if abs(cx - opt["NaisetsuEn"][0]) > EPS or abs(cy - opt["NaisetsuEn"][1]) > EPS:
        bad.append("inscribed centre %s, expected %s" % (opt["NaisetsuEn"], log.NaisetsuEn))
    members = opt["Buzai"]
    bad += placement_faults(log, cond, tab, members, cx, cy, shrink, 0.0, 0.0, "")
    if tolerance:
        mm, deg = tolerance
        if opt.get("tolerance") != [mm, deg] or "yield_given_up" not in opt:
            bad.append("no tolerance or yield given up in the JSON: %s" % opt.get("tolerance"))
        for turn in (-deg, 0.0, deg):
            moved = copy.deepcopy(unturned)
            ref.rotate_log(moved, opt["Rotation"] + turn / 180 * math.pi, {})
            for k in range(16 if mm > 0 else 0):
                dx, dy = mm * math.cos(k * math.pi / 8), mm * math.sin(k * math.pi / 8)
                bad += placement_faults(moved, cond, tab, members, cx, cy, shrink, dx, dy,
                                        " (log moved by %.1f, %.1f mm, turned %+.1f deg)" % (dx, dy, turn))
            if turn != 0:
                bad += placement_faults(moved, cond, tab, members, cx, cy, shrink, 0.0, 0.0,
                                        " (log turned %+.1f deg)" % turn)
    boxes = []
    for m in members:
        z = tab.zaishu[m["Zaishu"]]
        x0, x1, y0, y1 = box(z, m["Muki"], cx + m["X"], cy + m["Y"])
        boxes.append((x0 + shrink, x1 - shrink, y0 + shrink, y1 - shrink))
    kerf = tab.zaishu[0].ts - tab.zaishu[0].t
    for i in range(len(boxes)):
        for j in range(i + 1, len(boxes)):
            a, b = boxes[i], boxes[j]
            kerf_here = kerf - 2 * shrink
            apart = (a[1] + kerf_here <= b[0] + EPS or b[1] + kerf_here <= a[0] + EPS or
                     a[3] + kerf_here <= b[2] + EPS or b[3] + kerf_here <= a[2] + EPS)
            if not apart:
                bad.append("members %d and %d closer than the kerf" % (i, j))
    if gen is None:
        return bad
    if opt["BuzaiNum"] != len(members) or sum(opt["ZaishuNum"]) != len(members):
        bad.append("member counts do not match the members")
    if sound and "Budomari" in opt and tolerance is None:
        if opt["Budomari"] < gen["Budomari"] - YIELD_SLACK:
            if not check_log(path, cond, tab, gen, None, INSIDE_TOUCH):
                bad.append("%.2f below the generator's %.2f, whose layout lies inside the outline" %
                           (opt["Budomari"], gen["Budomari"]))
            else:
                cross = next(c for c in CROSSINGS if not check_log(path, cond, tab, gen, None, c))
                bad.append("YIELD %.2f below the generator's %.2f, whose members cross the outline by up to %.3f mm" %
                           (opt["Budomari"], gen["Budomari"], cross))
    return bad


def generated_violations(path, cond, tab, gen):
    """What breaks the sawing rule in the generated layout (the generator leaves out every
    placement that would), and whether its sound key says so."""
    if not gen.get("ok") or gen.get("BuzaiNum", 0) == 0:
        return []
    log = ref.Log()
    log.Hanten = cond.hanten
    ref.read_measured_log(path, cond.correction, log)
    ref.analyse(log, cond)
    ref.rotate_log(log, gen["Rotation"], {})
    cx, cy = log.NaisetsuEn
    pieces = [(m["Zaishu"], m["Muki"], cx + m["X"], cy + m["Y"]) for m in gen["Buzai"]]
    bad = ["generated: " + b for b in sawing_check.violations(allowance_outline(log, cond.marumi_alw),
                                                              sawing_check.piths_of(log), tab, cond.shin, pieces)]
    if gen.get("sound") is not True:
        bad.append("generated: sound is %r" % gen.get("sound"))
    return bad


def value_faults(path, cond, tab, opt, by_area, prices_text):
    """The value of a layout optimised by value against its own members and the area optimum."""
    prices = ref.parse_prices(prices_text)
    log = ref.Log()
    ref.read_measured_log(path, cond.correction, log)
    p = tab.pattern[255]
    p.BuzaiNum = len(opt["Buzai"])
    p.Buzai = [ref.Buzai(b["Zaishu"], b["Muki"], b["X"], b["Y"]) for b in opt["Buzai"]]
    own = ref.value_of(log, tab, 255, prices)["Value"]
    bad = []
    if opt.get("objective") != "value":
        bad.append("objective %r, expected value" % opt.get("objective"))
    if opt["value"]["Value"] != own:
        bad.append("value %s, its members' %s" % (opt["value"]["Value"], own))
    # The weights' whole 1/4096 mm² may cost a thousandth of a yen, never a whole one.
    if by_area.get("ok") and opt["value"]["Value"] < by_area["value"]["Value"] - 1:
        bad.append("value %s below the area optimum's %s" % (opt["value"]["Value"], by_area["value"]["Value"]))
    return bad


def random_case(rng):
    shape = compare.random_log(rng)
    opts = {}
    opts["priority"], opts["mix"], opts["pith"] = rng.choice(compare.VALID_COMBOS)
    opts["rotating"] = rng.choice([0, 0, 1])
    opts["wane"] = rng.choice([0, 5, 5, 10, -5, 15])
    return shape, opts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--logs", type=int, default=200)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--stats")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tolerance", help="MM,DEG: ask for and check layouts that survive that error")
    ap.add_argument("--value", help="P0,P1,P2: ask for and check the layouts of most value")
    ap.add_argument("--strict-yield", action="store_true",
                    help="a yield below the generator's fails the log (otherwise reported as BELOW)")
    a = ap.parse_args()
    tolerance = tuple(float(v) for v in a.tolerance.split(",")) if a.tolerance else None
    settings = ref.load_settings(os.path.join(a.dir, "Lumbrevia.ini"))
    tab = ref.load_patterns(os.path.join(a.dir, "Lumbrevia.ptn"))
    rng = random.Random(a.seed)
    cases = [random_case(rng) for _ in range(a.logs)]
    tmp = tempfile.mkdtemp(prefix="lumbrevia-opt-")

    def one(i):
        shape, opts = cases[i]
        path = os.path.join(tmp, "log%03d.dat" % i)
        compare.write_file(path, compare.log_text(shape))
        args = [a.cli, "--dir", a.dir, "--turn", "0", "--generate", "--optimise"] + compare.cli_args(opts) + [path]
        if tolerance:
            args[1:1] = ["--tolerance", a.tolerance]
        by_area = None
        if a.value:
            by_area = json.loads(subprocess.run(args[:1] + ["--prices", a.value] + args[1:], capture_output=True,
                                                text=True, timeout=600).stdout.splitlines()[-1])
            args[1:1] = ["--prices", a.value, "--objective", "value"]
        p = subprocess.run(args, capture_output=True, text=True, timeout=600)
        j = json.loads(p.stdout.splitlines()[-1])
        cond = compare.conditions(settings, opts)
        if not j.get("ok"):
            return path, opts, j, [], False
        if not cond.combination_allowed():
            return path, opts, j, [], False
        gen = j.get("generated", {})
        opt = j["optimised"]
        extra = generated_violations(path, cond, tab, gen)
        if opt.get("ok") and opt.get("sound") is not True:
            extra.append("optimised: sound is %r" % opt.get("sound"))
        if a.value:
            # The geometry alone: the yield bar is the area's.
            if opt.get("ok"):
                extra += value_faults(path, cond, tab, opt, by_area.get("optimised", {}), a.value)
            return path, opts, j, extra + check_log(path, cond, tab, opt, None), False
        return path, opts, j, extra + check_log(path, cond, tab, opt, gen, tolerance=tolerance), \
            generator_sound(path, cond, tab, gen) and one_beam_kind(gen)

    passed = failed = below = 0
    stats = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for path, opts, j, bad, sound in pool.map(one, range(len(cases))):
            geometry = [b for b in bad if not b.startswith("YIELD")]
            if geometry or (bad and a.strict_yield):
                failed += 1
                print("FAIL %s %s: %s" % (os.path.basename(path), json.dumps(opts), "; ".join(bad[:4])))
            else:
                passed += 1
                if bad:
                    below += 1
                    print("BELOW %s %s: %s" % (os.path.basename(path), json.dumps(opts), "; ".join(bad[:4])))
            if j.get("ok"):
                g, o = j.get("generated", {}), j.get("optimised", {})
                stats.append({"file": os.path.basename(path), "options": opts,
                              "KeiVAlw": j["log"]["KeiVAlw"],
                              "default": j["selection"].get("Budomari") if j["selection"].get("Selected", -1) >= 0 else None,
                              "generated": g.get("Budomari") if g.get("ok") and g.get("BuzaiNum", 0) > 0 else None,
                              "generated_sound": bool(sound),
                              "optimised": o.get("Budomari") if o.get("ok") else None,
                              "Rotation": o.get("Rotation")})
    if a.stats:
        with open(a.stats, "w") as f:
            json.dump(stats, f, indent=1)
    print("%d below the generator's yield by more than %.1f points" % (below, YIELD_SLACK))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
