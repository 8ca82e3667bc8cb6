#!/usr/bin/env python3
"""Independent check of the shipped default-pattern table.

Reads the pattern file and the settings file with the reference implementation's readers and
checks, in exact rational arithmetic, the rules every pattern meets:

- every corner of every member lies inside the circle of the pattern's class (10·K mm across);
- no two members overlap, and neighbours keep the pitch (ts across, bs along, swapped when
  turned);
- the condition block tells the truth: the kinds (squares only under square priority, else the
  priority flat beam and, exactly when 正角込み, squares), the pith (心去り: no member within
  12.5 mm of the centre; 心持ち: one member, a square for 1 and the priority beam for 2, holds
  the centre 12.5 mm inside its edges, the others keep 12.5 mm away), rotating sawing exactly
  when members are turned, and the priority beam present wherever one fits beside the rest of
  the pith rule;
- the members stand in the order the saw-cut count reads: columns from the right, top down;
  for rotating sawing the first column, then the rows from the top, each from the right;
- ShinDir points where the pith can travel furthest (into the gap, or inside the holder);
- the counts per kind match the members.

Then the coverage: for every class of 24 to 60 cm and every combination of conditions the
settings panel allows, with and without rotating sawing, the reference selection on an ideal
round log of that class (the shipped wane allowance, relaxation order and ranking) finds a
pattern; from 39 cm on without giving up the pith rule, the mixed squares or the class.

Then the yields: for every ordinary pattern, a simple independent search (columns one pitch
apart at every offset of a 0.5 mm grid, each filled with the most members that fit) must not
beat the shipped pattern by more than 5 %.

Usage: check_patterns.py [--dir DIR]   (DIR holds Lumbrevia.ptn and Lumbrevia.ini; default data/)
Exit code 0 when nothing is found, 1 otherwise.
"""

import argparse
import math
import os
import sys
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import reference as ref  # noqa: E402

MARGIN = F(25, 2)
KERF = F(5, 2)


def exact(v):
    return F(v)


def rect(tab, m):
    z = tab.zaishu[m.Zaishu]
    w, h = exact(z.t), exact(z.b)
    if m.Muki == 1:
        w, h = h, w
    x, y = exact(m.X), exact(m.Y)
    return (x - w / 2, x + w / 2, y - h / 2, y + h / 2)


def pitch(tab, m):
    z = tab.zaishu[m.Zaishu]
    px, py = exact(z.ts), exact(z.bs)
    return (py, px) if m.Muki == 1 else (px, py)


def dist2(r, x, y):
    dx = max(r[0] - x, 0, x - r[1])
    dy = max(r[2] - y, 0, y - r[3])
    return dx * dx + dy * dy


def depth(r, x, y):
    return min(x - r[0], r[1] - x, y - r[2], r[3] - y)


def beam_fits(tab, kind, radius, keep):
    """Whether one flat beam fits in the circle clear of the pith margin (keep None) or beside
    the rectangle keep, a kerf apart."""
    z = tab.zaishu[kind]
    r2 = radius * radius
    for turned in (False, True):
        w, h = exact(z.t), exact(z.b)
        if turned:
            w, h = h, w
        if keep is None:
            if (MARGIN + w) ** 2 + (h / 2) ** 2 <= r2 or (w / 2) ** 2 + (MARGIN + h) ** 2 <= r2:
                return True
            continue
        for side in range(4):
            across, along = (w, h) if side < 2 else (h, w)
            start = [keep[1] + KERF, -(keep[0] - KERF), keep[3] + KERF, -(keep[2] - KERF)][side]
            near = max(start, -across / 2)
            far = max(abs(near), abs(near + across))
            if far * far + along * along / 4 <= r2:
                return True
    return False


def reach(tab, members, angle):
    rects = [rect(tab, m) for m in members]
    holder = [r for r in rects if depth(r, 0, 0) >= MARGIN]
    c, s = math.cos(angle), math.sin(angle)
    d = 0.0
    step = 0.5
    while d + step <= 150:
        x, y = F((d + step) * c), F((d + step) * s)
        if holder:
            ok = depth(holder[0], x, y) >= MARGIN
        else:
            ok = all(dist2(r, x, y) >= MARGIN * MARGIN for r in rects)
        if not ok:
            break
        d += step
    return d


def check_pattern(tab, i, faults):
    p = tab.pattern[i]
    members = p.Buzai[:p.BuzaiNum]
    yusen, komi, shin, maw = p.Joken
    name = "pattern %d (K %d, %d%d%d%d)" % (i, p.Keikyu, yusen, komi, shin, maw)

    def fault(msg):
        faults.append(name + ": " + msg)

    if not 24 <= p.Keikyu <= 60:
        fault("class outside 24..60")
    if not 1 <= p.BuzaiNum <= 20:
        fault("member count %d" % p.BuzaiNum)
        return
    radius = F(5 * p.Keikyu)
    rects = [rect(tab, m) for m in members]
    for n, r in enumerate(rects):
        for x in (r[0], r[1]):
            for y in (r[2], r[3]):
                if x * x + y * y > radius * radius:
                    fault("member %d: corner (%s, %s) outside the circle" % (n, float(x), float(y)))
    for a in range(len(members)):
        for b in range(a):
            pa, pb = pitch(tab, members[a]), pitch(tab, members[b])
            dx = abs(exact(members[a].X) - exact(members[b].X))
            dy = abs(exact(members[a].Y) - exact(members[b].Y))
            if dx < (pa[0] + pb[0]) / 2 and dy < (pa[1] + pb[1]) / 2:
                fault("members %d and %d closer than the pitch" % (b, a))
    kinds = [m.Zaishu for m in members]
    if yusen == 0 and (komi != 0 or any(k != 0 for k in kinds)):
        fault("square priority with other kinds or 正角込み")
    if yusen > 0:
        if any(k not in (0, yusen) for k in kinds):
            fault("a kind other than the priority beam and squares")
        if komi != (1 if 0 in kinds else 0):
            fault("正角込み does not match the squares")
    if maw != (1 if any(m.Muki == 1 for m in members) else 0):
        fault("回し挽き does not match the turned members")
    holders = [n for n, r in enumerate(rects) if depth(r, 0, 0) >= MARGIN]
    for n, r in enumerate(rects):
        if n not in holders and dist2(r, 0, 0) < MARGIN * MARGIN:
            fault("member %d within 12.5 mm of the centre" % n)
    if shin == 0 and holders:
        fault("a 心去り pattern holds the centre")
    if shin > 0:
        want = 0 if shin == 1 else yusen
        if len(holders) != 1 or kinds[holders[0]] != want:
            fault("the centre is not held by one member of kind %d" % want)
    if yusen > 0 and yusen not in kinds:
        keep = rects[holders[0]] if holders else None
        if beam_fits(tab, yusen, radius, keep):
            fault("the priority beam fits but is missing")
    # Sawing order.
    if maw == 0:
        for n in range(1, len(members)):
            a, b = members[n - 1], members[n]
            if b.X == a.X:
                if not b.Y < a.Y:
                    fault("column not from the top down at member %d" % n)
            elif not b.X < a.X:
                fault("columns not from the right at member %d" % n)
    else:
        n = 1
        while n < len(members) and members[n].X == members[0].X:
            if not members[n].Y < members[n - 1].Y:
                fault("first column not from the top down")
            n += 1
        if n == len(members):
            fault("rotating sawing without rows")
        left = exact(members[0].X) - exact(tab.zaishu[members[0].Zaishu].t) / 2
        for k in range(n, len(members)):
            if members[k].Muki != 1 or rects[k][1] + KERF > left:
                fault("row member %d not turned left of the first column" % k)
            if k > n:
                a, b = members[k - 1], members[k]
                if b.Y == a.Y and not b.X < a.X:
                    fault("row not from the right at member %d" % k)
                if b.Y != a.Y and not b.Y < a.Y:
                    fault("rows not from the top at member %d" % k)
    # Pith direction.
    along = reach(tab, members, p.ShinDir)
    if along <= 0:
        fault("the pith cannot move towards ShinDir")
    for d in range(0, 360, 45):
        if reach(tab, members, math.radians(d)) > along + 0.5:
            fault("the pith travels further towards %d degrees than towards ShinDir" % d)
    counts = [kinds.count(k) for k in range(3)]
    if counts != list(p.ZaishuNum):
        fault("ZaishuNum %s, members %s" % (p.ZaishuNum, counts))


def ideal_log(K):
    log = ref.Log()
    log.LNum = 1
    r = 5.0 * K
    for s in (0, 1):
        for i in range(1, 37):
            a = (i - 1) * 10 / 180 * ref.PI
            log.Danmen[s][i] = [r * math.cos(a), r * math.sin(a)]
        log.Danmen[s][37] = list(log.Danmen[s][1])
    log.KeiVAlw = 10.0 * K + 2
    log.Keikyu = K
    return log


ALLOWED = [(0, 0, 0), (0, 0, 1)] + [(y, 0, s) for y in (1, 2) for s in (0, 2)] + \
          [(y, 1, s) for y in (1, 2) for s in range(4)]


def check_coverage(tab, settings, faults):
    for K in range(24, 61):
        log = ideal_log(K)
        for (yusen, komi, shin) in ALLOWED:
            for maw in (0, 1):
                cond = ref.Conditions(settings, priority=yusen, mix=komi, pith=shin, rotating=maw)
                texts, info = {}, {}
                sel = ref.select_pattern(log, tab, cond, texts, info)
                name = "K %d, conditions %d%d%d%d" % (K, yusen, komi, shin, maw)
                if sel < 0:
                    faults.append(name + ": no pattern")
                elif K >= 39 and any(s in texts["KanwaEdt"] for s in ("心持", "込み", "径級")):
                    faults.append(name + ": " + texts["KanwaEdt"])


def simple_best(tab, K, yusen, komi, shin, want_beam):
    """Columns one pitch apart, at every offset of a 0.5 mm grid, each filled with the best run
    of members the rule allows; a pith-holding member at the centre of its column where the
    pattern needs one. Returns the best sawn area with squares where 正角込み asks for them and
    the priority beam where want_beam, or 0."""
    R = 5.0 * K
    z0 = tab.zaishu[0]
    t, ts = z0.t, z0.ts
    kinds = []
    if yusen == 0 or komi == 1:
        kinds.append(0)
    if yusen:
        kinds.append(yusen)

    def run(length):
        """{(squares?, beam?): best area} of one run of length at most length."""
        out = {(False, False): 0.0}
        counts = [int((length + 2.5) / tab.zaishu[k].bs) for k in kinds]
        for a in range(counts[0] + 1):
            for b in range((counts[1] if len(kinds) > 1 else 0) + 1):
                n = [a, b][:len(kinds)]
                if sum(n) == 0:
                    continue
                need = sum(c * tab.zaishu[k].bs for c, k in zip(n, kinds)) - 2.5
                if need > length + 1e-9:
                    continue
                area = sum(c * tab.zaishu[k].t * tab.zaishu[k].b for c, k in zip(n, kinds))
                key = (any(c and k == 0 for c, k in zip(n, kinds)), any(c and k > 0 for c, k in zip(n, kinds)))
                out[key] = max(out.get(key, 0.0), area)
        return out

    def merge(a, b):
        out = {}
        for ka, va in a.items():
            for kb, vb in b.items():
                k = (ka[0] or kb[0], ka[1] or kb[1])
                out[k] = max(out.get(k, -1.0), va + vb)
        return out

    best_total = 0.0
    off = 0.0
    while off < ts:
        states = {(False, False): 0.0}
        has_holder = False
        j = -int(R / ts) - 2
        while True:
            x = off + j * ts
            j += 1
            if x - t / 2 > R:
                break
            far = abs(x) + t / 2
            if far >= R:
                continue
            h = math.sqrt(R * R - far * far)
            near = max(abs(x) - t / 2, 0.0)
            parts = [(-h, h)]
            column = {(False, False): 0.0}
            if near < 12.5:
                e = math.sqrt(12.5 * 12.5 - near * near)
                parts = [(e + (2.5 if e < 1.25 else 0), h), (-h, -e)]
                hold = 0 if shin == 1 else (yusen if shin == 2 else None)
                if hold is not None and abs(x) <= t / 2 - 12.5 and not has_holder:
                    hb = tab.zaishu[hold].b
                    if hb / 2 <= h:
                        column = {(hold == 0, hold > 0): tab.zaishu[hold].t * hb}
                        has_holder = True
                        parts = [(hb / 2 + 2.5, h), (-h, -hb / 2 - 2.5)]
            for lo, hi in parts:
                column = merge(column, run(math.floor(hi * 4) / 4 - math.ceil(lo * 4) / 4))
            states = merge(states, column)
        if shin == 0 or has_holder:
            for (sq, bm), v in states.items():
                if (komi == 1 and not sq) or (want_beam and not bm):
                    continue
                best_total = max(best_total, v)
        off += 0.5
    return best_total


def check_yields(tab, faults):
    shares = []
    for i in range(tab.num):
        p = tab.pattern[i]
        if p.Joken[3] != 0:
            continue
        area = sum(tab.zaishu[m.Zaishu].t * tab.zaishu[m.Zaishu].b for m in p.Buzai[:p.BuzaiNum])
        beam = p.Joken[0] > 0 and p.ZaishuNum[p.Joken[0]] > 0
        simple = simple_best(tab, p.Keikyu, p.Joken[0], p.Joken[1], p.Joken[2], beam)
        if simple > 0:
            shares.append(area / simple * 100)
        if simple > area / 0.95 + 1e-6:
            faults.append("pattern %d (K %d): a simple search finds %.0f mm², the table %.0f mm²" %
                          (i, p.Keikyu, simple, area))
    if shares:
        print("simple search on %d ordinary patterns: the table holds %.1f %% of it at least, %.1f %% on average"
              % (len(shares), min(shares), sum(shares) / len(shares)))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "data"))
    args = ap.parse_args(argv)
    tab = ref.load_patterns(os.path.join(args.dir, "Lumbrevia.ptn"))
    settings = ref.load_settings(os.path.join(args.dir, "Lumbrevia.ini"))
    faults = []
    if not 1 <= tab.num <= 255:
        faults.append("%d patterns (at most 255: entry 255 is the generator's)" % tab.num)
    for i in range(tab.num):
        check_pattern(tab, i, faults)
    check_coverage(tab, settings, faults)
    check_yields(tab, faults)
    for f in faults:
        print(f)
    print("%d patterns checked, %d faults" % (tab.num, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
