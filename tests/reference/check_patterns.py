#!/usr/bin/env python3
"""Independent check of the shipped default-pattern table.

Reads the pattern file and the settings file with the reference implementation's readers and
checks, in exact rational arithmetic, the rules every pattern meets:

- every corner of every member lies inside the circle of the pattern's class (10·K mm across);
- no two members overlap, and neighbours keep the pitch (ts across, bs along, swapped when
  turned);
- the condition block tells the truth: the kinds (squares only under square priority, else the
  priority flat beam and, exactly when 正角込み, squares), the pith (心去り: no member's
  rectangle enlarged by 12.5 mm on every side reaches within 0.5 mm of the centre, along
  either axis; 心持ち: the kind it names, squares for 1 and the priority beam for 2, is free and
  holds the centre so with at least one member, the other kind keeps its enlarged rectangle
  0.5 mm off it), rotating sawing exactly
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

Then the yields, against an upper bound worked out here from the rules alone: for each
shipped pattern, the most sawn area any layout of its cell's family can hold. The family is
that of tools/README.md: for ordinary sawing, columns of standing members at any positions a
pitch (132.5 mm) or more apart, each holding runs of members a kerf apart; for rotating sawing,
one first column and rows of turned members left of it, a kerf clear of it, the rows a pitch or
more apart; with the cell's kinds, its pith rule (心去り: no member's rectangle enlarged
by 12.5 mm reaches within 0.5 mm of the centre, so a band over that margin is split 13 mm either side of it; 心持ち: exactly one member of the
cell's kind holds the centre 12.5 mm inside its edges, anywhere in its band), squares where
正角込み asks for them and the priority beam where the pattern has one (the rule puts a beam in
every layout of the cell once one fits). The bound:

- every band position is relaxed to its step of a 0.25 mm grid: a band anywhere in the step
  [i·g, (i+1)·g) is credited with the most it could hold anywhere in the closed step (its
  stretch where the circle is highest above the band, the pith cut where it is narrowest, a
  holder wherever the step lets one stand), the best runs of members for each part counted
  exactly;
- two bands a pitch apart lie in steps 530 or more apart (132.5 mm is 530 steps), so a dynamic
  programme over steps with that separation covers every layout of the family at any
  positions, on any finer grid too, with at least its area;
- rotating sawing: the first column's centre line in an interval [a, b] of the grid is credited
  with the most it holds anywhere in the interval plus the rows' programme with their members
  ending a kerf left of a column at b (the rows can only gain as the column moves right);
  the intervals are halved best first until the best is down to the pattern's own area or
  one step wide.

It leaves out two rules, which can only raise it: rows need not be packed from the first
column, and a rotating layout need not have a row. Where a pattern stays below it, it is
computed again on grids of a half and a quarter step and the lowest kept. It can still stay
above the optimum where bands a pitch apart would each need the far end of their steps: in
the rotating cell K 57 平角24 正角込み 正角心持ち (not shipped), rows two pitches apart, one
held within 52.5 mm of the pith by its holder, the other within 212.489 mm by the circle,
lack 0.011 mm, which only a grid of 1/128 mm resolves. A 心持ち pattern, whose named kind may stand across the centre, is held against the bound of
the layouts without a pith rule. Every pattern, ordinary or rotating, must
hold 95 % of its bound and the table 98 % on average; a pattern above its bound is a fault of
the pattern or of the bound. A simple independent search (columns one pitch apart at every
offset of a 0.5 mm grid, each filled with the most members that fit) finds real layouts of
ordinary cells: none may beat the bound, nor beat the shipped pattern by more than 5 %.

--self-test checks the bound itself: cells whose optimum is worked out by hand (in the code),
a grid twice as fine never giving more, every shipped layout moved off the grid (by a fraction
of a step, and as far as the pith rule lets it go) into the smallest circle that holds it
staying within that circle's bound, and the largest ordinary and rotating pattern with one
member taken away (still within the rules) reported by the yield check.

Usage: check_patterns.py [--dir DIR] [--self-test]
       (DIR holds Lumbrevia.ptn and Lumbrevia.ini; default data/)
Exit code 0 when nothing is found, 1 otherwise.
"""

import argparse
import bisect
import contextlib
import copy
import heapq
import io
import math
import os
import sys
import types
from fractions import Fraction as F

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import reference as ref  # noqa: E402

MARGIN = F(25, 2)
# A table member that may not hold the pith keeps its enlarged rectangle off the whole square of
# SPREAD either side of the centre (a measured log's pith lies a little off the centre the
# drawing lays the pattern on): along either axis, CUT from the centre.
SPREAD = F(1, 2)
CUT = MARGIN + SPREAD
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


def margin_holds(r, x, y):
    """The rectangle enlarged by the pith margin on every side holds the point strictly inside
    (the program's pith rule for a member whose kind may not hold the pith)."""
    return r[0] - MARGIN < x < r[1] + MARGIN and r[2] - MARGIN < y < r[3] + MARGIN


def spread_holds(r):
    """The rectangle enlarged by the pith margin holds a point of the square of SPREAD either
    side of the centre (for rectangles this large: one of its corners)."""
    return any(margin_holds(r, sx * SPREAD, sy * SPREAD) for sx in (-1, 1) for sy in (-1, 1))


def depth(r, x, y):
    return min(x - r[0], r[1] - x, y - r[2], r[3] - y)


def beam_fits(tab, kind, radius, keep):
    """Whether one flat beam fits in the circle clear of the pith margin (keep None) or beside
    the rectangle keep, a kerf apart, its rectangle enlarged by the margin still off the centre
    (moved along, away from the centre, where it lies across it)."""
    z = tab.zaishu[kind]
    r2 = radius * radius
    for turned in (False, True):
        w, h = exact(z.t), exact(z.b)
        if turned:
            w, h = h, w
        if keep is None:
            if (CUT + w) ** 2 + (h / 2) ** 2 <= r2 or (w / 2) ** 2 + (CUT + h) ** 2 <= r2:
                return True
            continue
        for side in range(4):
            across, along = (w, h) if side < 2 else (h, w)
            start = [keep[1] + KERF, -(keep[0] - KERF), keep[3] + KERF, -(keep[2] - KERF)][side]
            near = max(start, -across / 2)
            far = max(abs(near), abs(near + across))
            across_centre = near < CUT and near + across > -CUT
            reach = CUT + along if across_centre else along / 2
            if far * far + reach * reach <= r2:
                return True
    return False


def reach(tab, members, angle):
    rects = [rect(tab, m) for m in members]
    holder = [r for r in rects if depth(r, 0, 0) > 0]  # the member the pith lies in
    c, s = math.cos(angle), math.sin(angle)
    d = 0.0
    step = 0.5
    while d + step <= 150:
        x, y = F((d + step) * c), F((d + step) * s)
        if holder:
            ok = depth(holder[0], x, y) > 0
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
    # The program's pith rule: a member of a kind the pattern does not let hold the pith keeps
    # its rectangle, enlarged by 12.5 mm, off the centre; the kind it names (心持ち) is free, and
    # at least one of its members holds the centre so.
    want = None if shin == 0 else (0 if shin == 1 else yusen)
    holders = [n for n, r in enumerate(rects) if margin_holds(r, 0, 0) and kinds[n] == want]
    for n, r in enumerate(rects):
        if n not in holders and margin_holds(r, 0, 0):
            fault("member %d: its rectangle enlarged by 12.5 mm holds the centre" % n)
        elif kinds[n] != want and spread_holds(r):
            fault("member %d: its rectangle enlarged by 12.5 mm reaches within 0.5 mm of the centre" % n)
    if shin > 0 and not holders:
        fault("no member of kind %d holds the centre" % want)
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
    if along <= 0 and any(reach(tab, members, math.radians(d)) > 0 for d in range(0, 360, 45)):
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
                # On their class circle, where the table's own rule is checked: the matching alone.
                sel = ref.select_pattern(log, tab, cond, texts, info, fits=lambda i, s: True)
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
            if near < float(CUT):
                # A member's rectangle enlarged by the margin must keep off the centre's square.
                e = float(CUT)
                parts = [(e, h), (-h, -e)]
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


# ---------------------------------------------------------------------------------------------
# Upper bound of the sawn area of a cell's family (the module's docstring says what it is and
# why no layout of the family holds more).
#
# Flags of a set of members: SQ a square, BM the priority beam, HOLD the member holding the
# pith. A band's credit and the programme's states are {flags: most area}; a layout counts
# when it has every flag the cell asks for.

GRID = 0.25
EPS = 1e-9          # in favour of fitting, so float rounding can only raise the bound
SQ, BM, HOLD = 1, 2, 4


class Family:
    """The members a cell may use and what its layouts must contain."""

    def __init__(self, tab, K, yusen, komi, shin, maw, want_beam, radius=None, grid=GRID):
        self.R = float(5 * K) if radius is None else float(radius)
        self.grid = grid
        self.margin = float(MARGIN)   # how far inside its edges a holder holds the centre
        self.cut = float(CUT)         # how far from the centre the others keep
        self.extents = {}   # step: cell_extent
        self.credits = {}   # (step, the right end cutting a row's stretch, or None): credit
        z0 = tab.zaishu[0]
        self.t, self.P = z0.t, z0.ts
        steps = self.P / grid
        if abs(steps - round(steps)) > 1e-12:
            raise ValueError("the pitch is not a whole number of grid steps")
        self.sep = int(round(steps))
        for k in range(3):
            if tab.zaishu[k].t != self.t or tab.zaishu[k].ts != self.P:
                raise ValueError("the bound assumes one member width and one pitch across")
        kinds = []
        if yusen == 0 or komi == 1:
            kinds.append(0)
        if yusen:
            kinds.append(yusen)
        self.maw = maw
        self.hold = None
        if shin == 1:
            self.hold = 0
        elif shin == 2:
            self.hold = yusen
        self.need = (SQ if komi else 0) | (BM if want_beam else 0) | (HOLD if shin else 0)
        # Every run of members: (length it needs, flags, area), sorted by length.
        runs = []
        counts = [int((2 * self.R + KERF_F) / tab.zaishu[k].bs) for k in kinds]
        for a in range(counts[0] + 1):
            for c in range((counts[1] if len(kinds) > 1 else 0) + 1):
                n = [a, c][:len(kinds)]
                if sum(n) == 0:
                    continue
                need = sum(m * tab.zaishu[k].bs for m, k in zip(n, kinds)) - KERF_F
                flags = 0
                area = 0.0
                for m, k in zip(n, kinds):
                    if m:
                        flags |= SQ if k == 0 else BM
                        area += m * tab.zaishu[k].t * tab.zaishu[k].b
                runs.append((need, flags, area))
        runs.sort()
        self.runs = runs
        self.run_need = [r[0] for r in runs]
        # best[n]: {flags: area} over the first n runs.
        best = [{0: 0.0}]
        for need, flags, area in runs:
            d = dict(best[-1])
            if d.get(flags, -1.0) < area:
                d[flags] = area
            best.append(d)
        self.best = best
        if self.hold is not None:
            z = tab.zaishu[self.hold]
            self.hold_len, self.hold_area = z.b, z.t * z.b
            self.hold_flags = HOLD | (SQ if self.hold == 0 else BM)

    def run(self, length):
        """{flags: area}: the most one stretch of this length holds."""
        return self.best[bisect.bisect_right(self.run_need, length + EPS)]

    def stretch(self, lo, hi, e):
        """What the stretch [lo, hi] of a band holds when the pith margin cuts (-e, e) out of it
        (e 0: no cut)."""
        if e <= 0:
            return self.run(hi - lo)
        return merge(self.run(min(hi, -e) - lo), self.run(hi - max(lo, e)))

    def holding(self, lo, hi):
        """{flags: area} of the stretch [lo, hi] of a band over the centre, one of its members
        holding the centre 12.5 mm inside its edges (the band 12.5 mm clear of the centre
        across is the caller's test)."""
        L = self.hold_len
        c = L / 2 - self.margin
        cmin, cmax = max(-c, lo + L / 2), min(c, hi - L / 2)
        if cmin > cmax + EPS:
            return {}
        # The part above the holder is [y + L/2 + kerf, hi], the part below [lo, y - L/2 - kerf].
        total = hi - lo - L - 2 * KERF_F
        umin, umax = hi - cmax - L / 2 - KERF_F, hi - cmin - L / 2 - KERF_F
        out = {}
        options = [(-math.inf, 0, 0.0)] + self.runs
        for need, flags, area in options:
            u = max(need, umin)
            if u > umax + EPS:
                break
            for f, a in self.run(total - u).items():
                k = f | flags | self.hold_flags
                v = a + area + self.hold_area
                if out.get(k, -1.0) < v:
                    out[k] = v
        return out


KERF_F = float(KERF)
NOTHING = {0: 0.0}


def merge(a, b):
    """{flags: area} of two parts together (one holder at most)."""
    out = {}
    for ka, va in a.items():
        for kb, vb in b.items():
            if ka & kb & HOLD:
                continue
            k = ka | kb
            v = va + vb
            if out.get(k, -1.0) < v:
                out[k] = v
    return out


def upper(into, d):
    for k, v in d.items():
        if into.get(k, -1.0) < v:
            into[k] = v


def cell_extent(fam, a, b):
    """For a band of width t whose centre line lies in [a, b]: (stretch half-length at its
    longest, pith cut at its least, whether a holder can stand in it), or None."""
    half = fam.t / 2
    amin = 0.0 if a <= 0 <= b else min(abs(a), abs(b))
    amax = max(abs(a), abs(b))
    far = amin + half
    if far >= fam.R:
        return None
    h = math.sqrt(fam.R * fam.R - far * far)
    near = max(amax - half, 0.0)
    m = fam.margin
    e = fam.cut if near < fam.cut else 0.0  # the enlarged rectangle keeps off the centre's square
    can_hold = fam.hold is not None and amin <= half - m + EPS
    return h, e, can_hold


def band_credit(fam, a, b, right=math.inf):
    """The most one column (row) whose centre line lies in [a, b] can hold; a row's members end
    at right at most."""
    ext = cell_extent(fam, a, b)
    if ext is None:
        return {0: 0.0}
    h, e, can_hold = ext
    lo, hi = -h, min(h, right)
    out = {0: 0.0}
    if hi > lo:
        upper(out, fam.stretch(lo, hi, e))
        if can_hold:
            upper(out, fam.holding(lo, hi))
    return out


def step_credit(fam, i, right):
    """band_credit of grid step i, remembered: once for the step, and once for each right that
    cuts its stretch."""
    ext = fam.extents.get(i, False)
    if ext is False:
        ext = fam.extents[i] = cell_extent(fam, i * fam.grid, (i + 1) * fam.grid)
    if ext is None:
        return NOTHING
    key = (i, right if right < ext[0] else None)
    credit = fam.credits.get(key)
    if credit is None:
        credit = fam.credits[key] = band_credit(fam, i * fam.grid, (i + 1) * fam.grid, right)
    return credit


def band_dp(fam, right=math.inf):
    """{flags: area}: the most any set of bands a pitch or more apart holds, by the DP over
    grid cells."""
    g = fam.grid
    n = int(math.ceil((fam.R - fam.t / 2) / g)) + 1
    first = -n
    prefix = []          # prefix[j]: best over cells first..first+j
    cur = {0: 0.0}
    sep = fam.sep
    for i in range(first, n + 1):
        credit = step_credit(fam, i, right)
        j = i - first
        before = prefix[j - sep] if j - sep >= 0 else {0: 0.0}
        if len(credit) > 1 or credit.get(0, 0.0) > 0:
            here = merge(before, credit)
            cur = dict(cur)
            upper(cur, here)
        prefix.append(cur)
    return cur


def accept(fam, d):
    return max([v for k, v in d.items() if k & fam.need == fam.need] or [0.0])


def ordinary_bound(fam):
    return accept(fam, band_dp(fam))


def rotating_bound(fam, floor_area, coarse=32.0, max_evals=400):
    """The first column's centre line x in cells of the grid, refined best first: an interval
    [a, b] of x (at first coarse mm wide) is credited with the most the column holds anywhere in
    it plus the rows' DP with their members ending a kerf left of the column at x = b.
    Refinement stops when the best interval's credit is down to floor_area (a layout that
    exists) or the interval is one grid step, or after max_evals intervals (the best credit is
    a bound at every stage)."""
    rows = {}

    def rows_for(right):
        if right not in rows:
            rows[right] = band_dp(fam, right)
        return rows[right]

    def credit(i, j):
        a, b = i * fam.grid, j * fam.grid
        col = band_credit(fam, a, b)
        return accept(fam, merge(col, rows_for(b - fam.t / 2 - KERF_F)))

    n = int(math.ceil((fam.R - fam.t / 2) / fam.grid)) + 1
    width = max(1, int(coarse / fam.grid))
    heap = []
    i = -n
    while i < n:
        j = min(i + width, n)
        heapq.heappush(heap, (-credit(i, j), i, j))
        i = j
    evals = 0
    while True:
        v, i, j = heap[0]
        if -v <= floor_area + 1e-6 or j - i == 1 or evals >= max_evals:
            return -v
        heapq.heappop(heap)
        m = (i + j) // 2
        for (p, q) in ((i, m), (m, j)):
            heapq.heappush(heap, (-credit(p, q), p, q))
            evals += 1


def cell_bound(tab, K, yusen, komi, shin, maw, want_beam, floor_area=0.0, radius=None, grid=GRID,
               refine=True, no_pith_rule=False):
    """The bound of a cell's family on the grid; where it stays above floor_area (a layout that
    exists), also on grids of a half and a quarter of it (each a bound of its own: a finer
    grid relaxes less), keeping the lowest. no_pith_rule: the members anywhere, the pith
    nowhere in their way."""
    best = math.inf
    for g in ((grid, grid / 2, grid / 4) if refine else (grid,)):
        fam = Family(tab, K, yusen, komi, 0 if no_pith_rule else shin, maw, want_beam, radius, g)
        if no_pith_rule:
            fam.margin = 0.0
            fam.cut = 0.0
        bound = rotating_bound(fam, floor_area) if maw else ordinary_bound(fam)
        best = min(best, bound)
        if best <= floor_area + 1e-6:
            break
    return best


TARGET_CELL = 95.0    # % of the bound every shipped pattern holds at least
TARGET_MEAN = 98.0    # % of the bound the shipped patterns hold on average


def sawn_area(tab, p):
    return sum(tab.zaishu[m.Zaishu].t * tab.zaishu[m.Zaishu].b for m in p.Buzai[:p.BuzaiNum])


def pattern_name(i, p):
    return "pattern %d (K %d, %d%d%d%d)" % ((i, p.Keikyu) + tuple(p.Joken))


def check_yields(tab, faults, simple=True):
    """Every pattern against the bound of its cell; every ordinary one against the simple
    search too. Returns {rotating (0, 1): [(share %, pattern)]}."""
    shares = {0: [], 1: []}
    simple_shares = []
    for i in range(tab.num):
        p = tab.pattern[i]
        yusen, komi, shin, maw = p.Joken
        name = pattern_name(i, p)
        area = sawn_area(tab, p)
        # A beam in the pattern means a layout of the cell holds one, so by the rule every
        # layout of the cell does; without one the bound covers layouts with and without.
        beam = yusen > 0 and any(m.Zaishu == yusen for m in p.Buzai[:p.BuzaiNum])
        # A 心持ち pattern's named kind may stand anywhere across the centre, any number of its
        # members: its family is bounded by the layouts without a pith rule.
        bound = cell_bound(tab, p.Keikyu, yusen, komi, shin, maw, beam, floor_area=area,
                           no_pith_rule=shin > 0)
        if area > bound + 1e-6:
            faults.append("%s: holds %.0f mm², more than the bound %.0f mm² of its family" %
                          (name, area, bound))
        share = area / bound * 100 if bound > 0 else 100.0
        shares[maw].append((share, i))
        if share < TARGET_CELL:
            faults.append("%s: %.0f mm² is %.1f %% of the bound %.0f mm² (at least %.0f %%)" %
                          (name, area, share, bound, TARGET_CELL))
        if maw != 0 or not simple:
            continue
        found = simple_best(tab, p.Keikyu, yusen, komi, shin, beam)
        if found > bound + 1e-6:
            faults.append("%s: the simple search finds %.0f mm², more than the bound %.0f mm²" %
                          (name, found, bound))
        if found > 0:
            simple_shares.append(area / found * 100)
        if found > area / 0.95 + 1e-6:
            faults.append("%s: a simple search finds %.0f mm², the table %.0f mm²" %
                          (name, found, area))
    every = shares[0] + shares[1]
    if every:
        mean = sum(s for s, _ in every) / len(every)
        if mean < TARGET_MEAN:
            faults.append("the shipped patterns hold %.2f %% of their bounds on average "
                          "(at least %.0f %%)" % (mean, TARGET_MEAN))
        for maw, what in ((0, "ordinary"), (1, "rotating")):
            if shares[maw]:
                low = min(shares[maw])
                print("bound, %d %s patterns: lowest %.2f %% (pattern %d), mean %.2f %%" %
                      (len(shares[maw]), what, low[0], low[1],
                       sum(s for s, _ in shares[maw]) / len(shares[maw])))
        print("bound, all %d patterns: mean %.2f %%" % (len(every), mean))
    if simple_shares:
        print("simple search on %d ordinary patterns: the table holds %.1f %% of it at least, "
              "%.1f %% on average" % (len(simple_shares), min(simple_shares),
                                       sum(simple_shares) / len(simple_shares)))
    return shares


def pith_rule_holds(rects, holding):
    holders = [n for n, r in enumerate(rects) if depth(r, 0, 0) >= MARGIN]
    if holding and len(holders) != 1:
        return False
    return all(n in holders or not margin_holds(r, 0, 0) for n, r in enumerate(rects))


def pith_travel(rects, holding, c, s):
    """How far (exactly, to 2^-24 mm) the layout can move by (c, s)·d before the pith rule
    breaks, from d = 0 in steps of 1/2 mm and then by halving."""
    def ok(d):
        moved = [(r[0] + c * d, r[1] + c * d, r[2] + s * d, r[3] + s * d) for r in rects]
        return pith_rule_holds(moved, holding)
    lo = F(0)
    while lo < 150 and ok(lo + F(1, 2)):
        lo += F(1, 2)
    hi = lo + F(1, 2)
    while hi - lo > F(1, 2 ** 24):
        mid = (lo + hi) / 2
        if ok(mid):
            lo = mid
        else:
            hi = mid
    return lo


def self_test(tab):
    """The bound against optima worked out by hand, its grid refined, and layouts made poor on
    purpose, which the yield check must report. Returns the failures."""
    bad = []
    # (K, conditions, priority beam in the layouts, hand optimum in mm²). Circle radius 5K.
    # K 24 (R 120): two squares need 262.5 mm one way, more than the 240 mm across, so one
    #   square at most; one holds the pith (its corners 91.9 mm out); clear of the pith none
    #   fits (its far corner would lie 130 mm or more out in one direction).
    # K 32 (R 160): a column at x holds 130 + 2.5 + 130 with the holder's edge 12.5 mm past the
    #   centre only if its band's half-height sqrt(160² - (|x| + 65)²) is 145 or more, i.e.
    #   |x| <= 2.6; then any other column is 129.9 mm or more out, its band 194.9 mm, past the
    #   circle. Else the holder's column (|x| <= 52.5) holds the holder alone; of its two
    #   neighbours a pitch away one is 132.5 mm or more out, past the circle, the other 80 mm
    #   or more, half-height 67.6 at most: one square. So two squares.
    # K 29 (R 145): a 255 mm beam holds the pith only in a column at |x| <= 4.1 (half-height
    #   127.5 or more), which has no room for another member (2 · 129.6 - 255 - 2.5 < 130);
    #   any other column is 128.4 mm or more out, past the circle. So one beam; with a square
    #   required, no layout.
    # K 24: a 285 mm beam is longer than the 240 mm across.
    cases = [
        (24, (0, 0, 1, 0), False, 16900.0),
        (24, (0, 0, 1, 1), False, 16900.0),
        (24, (0, 0, 0, 0), False, 0.0),
        (24, (0, 0, 0, 1), False, 0.0),
        (32, (0, 0, 1, 0), False, 33800.0),
        (29, (1, 0, 2, 0), True, 33150.0),
        (29, (1, 1, 2, 0), True, 0.0),
        (24, (2, 0, 2, 0), True, 0.0),
    ]
    for K, cond, beam, want in cases:
        got = cell_bound(tab, K, *cond, beam)
        if abs(got - want) > 1e-6:
            bad.append("K %d, %s: bound %.0f mm², by hand %.0f mm²" % (K, cond, got, want))
    # A finer grid relaxes less, so it can never give more; with the credit taken at one
    # point of each step instead of the most of the step, it could.
    for K, cond, beam in [(43, (0, 0, 0, 0), False), (47, (1, 1, 1, 0), True),
                          (52, (2, 0, 2, 0), True), (60, (0, 0, 1, 0), False),
                          (45, (1, 1, 1, 1), True), (57, (2, 0, 0, 1), True)]:
        coarse = cell_bound(tab, K, *cond, beam, refine=False)
        fine = cell_bound(tab, K, *cond, beam, grid=GRID / 2, refine=False)
        if fine > coarse + 1e-6:
            bad.append("K %d, %s: the bound on a grid of %.3f mm, %.0f mm², beats %.0f mm² on "
                       "%.2f mm" % (K, cond, GRID / 2, fine, coarse, GRID))
    # Any positions: every shipped layout moved off the grid and put into the smallest circle
    # about the centre that holds it, so that its outer members touch the circle where no grid
    # position lies; it must stay within the bound of that circle. Once by a fraction of a
    # step, once as far as the pith rule lets it go in one of the eight directions (taken in
    # turn), so that the pith margin is tight too; the second time on the grid of half a step,
    # the first the bound refines to.
    compass = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
    for sweep in ("step", "pith"):
        tried = 0
        for i in range(tab.num):
            p = tab.pattern[i]
            members = p.Buzai[:p.BuzaiNum]
            rects = [rect(tab, m) for m in members]
            holding = p.Joken[2] > 0
            moves = []
            if sweep == "step":
                # A tenth and 7/100 of a mm, in the first way the pith rule allows.
                moves = [(c * F(1, 10), s * F(7, 100)) for c, s in compass if c and s]
            else:
                c, s = compass[i % 8]
                d = pith_travel(rects, holding, c, s)
                if d > 0:
                    moves = [(c * d, s * d)]
            for dx, dy in moves:
                moved = [(r[0] + dx, r[1] + dx, r[2] + dy, r[3] + dy) for r in rects]
                if pith_rule_holds(moved, holding):
                    break
            else:
                continue
            tried += 1
            r2 = max(x * x + y * y for r in moved for x in r[:2] for y in r[2:])
            radius = math.sqrt(r2)
            while radius * radius < r2:
                radius = math.nextafter(radius, math.inf)
            yusen = p.Joken[0]
            beam = yusen > 0 and any(m.Zaishu == yusen for m in members)
            area = sawn_area(tab, p)
            got = cell_bound(tab, p.Keikyu, *p.Joken, beam, floor_area=area, radius=radius,
                             grid=GRID if sweep == "step" else GRID / 2, refine=False)
            if got < area - 1e-6:
                bad.append("%s moved by (%.4f, %.4f) into a circle of %.4f mm: bound %.0f mm² "
                           "below its %.0f mm²" % (pattern_name(i, p), dx, dy, radius, got, area))
        print("moved off the grid (%s): %d layouts, each within the bound of its smallest circle"
              % (sweep, tried))
        if tried < tab.num // 2:
            bad.append("only %d of %d layouts could be moved (%s)" % (tried, tab.num, sweep))
    # The largest ordinary and the largest rotating pattern, each with one member taken away
    # (a layout the rules still allow): the rule check passes, the yield check must not.
    for maw in (0, 1):
        i = max((n for n in range(tab.num) if tab.pattern[n].Joken[3] == maw),
                key=lambda n: (tab.pattern[n].BuzaiNum, -n))
        p = tab.pattern[i]
        for drop in range(p.BuzaiNum - 1, -1, -1):
            q = copy.copy(p)
            q.Buzai = p.Buzai[:drop] + p.Buzai[drop + 1:p.BuzaiNum]
            q.BuzaiNum = p.BuzaiNum - 1
            q.ZaishuNum = [sum(1 for m in q.Buzai if m.Zaishu == k) for k in range(3)]
            poor = types.SimpleNamespace(num=1, pattern=[q], zaishu=tab.zaishu)
            rules = []
            check_pattern(poor, 0, rules)
            if not rules:
                break
        else:
            bad.append("%s: no member can go without breaking a rule" % pattern_name(i, p))
            continue
        share = (1 - tab.zaishu[p.Buzai[drop].Zaishu].t * tab.zaishu[p.Buzai[drop].Zaishu].b /
                 sawn_area(tab, p)) * 100
        found = []
        with contextlib.redirect_stdout(io.StringIO()):
            check_yields(poor, found, simple=False)
        if share < TARGET_CELL and not any("of the bound" in f for f in found):
            bad.append("%s without member %d (%.1f %%): not reported" %
                       (pattern_name(i, p), drop, share))
        if share < TARGET_MEAN and not any("on average" in f for f in found):
            bad.append("%s without member %d (%.1f %%): the mean not reported" %
                       (pattern_name(i, p), drop, share))
        if share >= TARGET_CELL:
            bad.append("%s without member %d still holds %.1f %%: no test" %
                       (pattern_name(i, p), drop, share))
    return bad


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "data"))
    ap.add_argument("--self-test", action="store_true",
                    help="check the bound itself on hand-worked cells and on poor layouts")
    args = ap.parse_args(argv)
    tab = ref.load_patterns(os.path.join(args.dir, "Lumbrevia.ptn"))
    if args.self_test:
        bad = self_test(tab)
        for b in bad:
            print(b)
        print("self-test of the bound: %d failures" % len(bad))
        return 1 if bad else 0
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
