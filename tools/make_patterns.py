#!/usr/bin/env python3
"""Make the default-pattern table data/Lumbrevia.ptn.

For every diameter class and condition combination in the plan below, a
greedy packer lays sawn members into the circle of the class: vertical
columns one t-pitch apart for ordinary sawing, and for rotating sawing one
column at the right followed by horizontal rows of turned members.  Each
column or row is filled with the best mix of the allowed kinds; the column
offset (and the row offset) is searched on a fine grid and the layout with the
largest sawn area wins, the priority kind counting a little more.

Every pattern is checked (fit in the circle, saw kerf between members, the
pith rule of its conditions, the sawing order) before it is written, and the
table is checked against the sample logs: each of them must find a pattern
under the program's default conditions.

Usage:  python3 tools/make_patterns.py [--out FILE] [--data DIR]
"""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_samples  # noqa: E402  (log shape model shared with the sample maker)

DEFAULT_DATA = os.path.join(os.path.dirname(HERE), "data")

# ---------------------------------------------------------------------------
# Lumber kinds: sawn t x b, finished t1 x b1, pitches ts, bs (sawn size + kerf).

KERF = 2.5
ZAISHU = {
    0: {"ts": 132.5, "bs": 132.5, "t": 130.0, "b": 130.0, "t1": 120.0, "b1": 120.0, "name": "正角"},
    1: {"ts": 132.5, "bs": 257.5, "t": 130.0, "b": 255.0, "t1": 120.0, "b1": 240.0, "name": "平角24cm"},
    2: {"ts": 132.5, "bs": 287.5, "t": 130.0, "b": 285.0, "t1": 120.0, "b1": 270.0, "name": "平角27cm"},
}
SHORT_NAME = {0: "正角", 1: "平角24", 2: "平角27"}
AREA = {k: z["t"] * z["b"] for k, z in ZAISHU.items()}
T = 130.0                 # every kind has the same t, so columns and rows share one pitch
PITCH = T + KERF

# Mills accept a little wane at the corners: a corner may stand this much
# outside the circle of the diameter class.
WANE = 1.03
# The priority kind is worth a little more than the same area of squares.
PRIORITY_WEIGHT = 1.10
# A member holding the pith keeps it this far from its edges; below this offset
# the program does not turn the log, so the pith may lie anywhere that close.
PITH_MARGIN = 8.0
# The log is turned so that its pith lies in the pattern's pith direction; the
# pith is then assumed up to this far from the centre.
PITH_REACH = 30.0
GRID = 0.25               # every position lies on this grid, exact in binary and in decimals

MIN_K, MAX_K = 24, 60
MIN_ROTATING_K = 43
MAX_PATTERNS = 255        # entry 255 belongs to automatic generation
MAX_MEMBERS = 20


def floor_grid(v):
    return math.floor(v / GRID + 1e-9) * GRID


# ---------------------------------------------------------------------------
# Condition combinations.  The settings panel allows: square priority only
# without mixed squares and with pith in squares or none; a flat-beam priority
# without squares only with pith in a flat beam or none; with squares every
# pith rule.

def combos():
    out = []
    for yusen in (0, 1, 2):
        for komi in ((0,) if yusen == 0 else (0, 1)):
            if yusen == 0:
                shins = (0, 1)
            elif komi == 0:
                shins = (0, 2)
            else:
                shins = (0, 1, 2)
            for shin in shins:
                out.append((yusen, komi, shin))
    return out


DEFAULT_COMBO = (1, 1, 0)


def allowed_kinds(yusen, komi):
    if yusen == 0:
        return None, True          # no beam kind; squares allowed
    return yusen, komi == 1


# ---------------------------------------------------------------------------
# Filling one slot: a straight run of members along a column or a row.

class Filler:
    """Best mix of beams (kind p) and squares for a run of a given length."""

    def __init__(self, beam, squares):
        self.beam = beam
        self.squares = squares
        self.cache = {}

    def fills(self, length):
        """{(has_square, has_beam): (score, beams, squares)} for the best fill of each kind."""
        key = round(length / GRID)
        hit = self.cache.get(key)
        if hit is not None:
            return hit
        table = {}
        amax = 0
        if self.beam is not None and length > 0:
            amax = max(0, int((length + KERF) / ZAISHU[self.beam]["bs"] + 1e-9))
        for a in range(amax + 1):
            rest = length + KERF - (a * ZAISHU[self.beam]["bs"] if a else 0.0)
            smax = max(0, int(rest / ZAISHU[0]["bs"] + 1e-9)) if self.squares else 0
            # Each state keeps its own best: with no squares, or with as many as fit.
            for s in {smax, 0}:
                # 1 mm² per member: of equal areas the fill with fewer members
                # (fewer saw cuts) wins.
                score = s * AREA[0] + (a * AREA[self.beam] * PRIORITY_WEIGHT if a else 0.0) - (a + s)
                state = (s > 0, a > 0)
                if state not in table or score > table[state][0]:
                    table[state] = (score, a, s)
        self.cache[key] = table
        return table


def merge(t1, t2):
    """Combine two state tables (choices are independent)."""
    out = {}
    for s1, v1 in t1.items():
        for s2, v2 in t2.items():
            state = (s1[0] or s2[0], s1[1] or s2[1])
            score = v1[0] + v2[0]
            if state not in out or score > out[state][0]:
                out[state] = (score, v1[1] + v2[1])
    return out


def as_table(slot_table, slot):
    return {st: (v[0], [(slot, v[1], v[2])]) for st, v in slot_table.items()}


EMPTY = {(False, False): (0.0, [])}


class Slot:
    """A run of members along one axis.

    mode 'centred': the run is centred on 0 (a column spans the circle
    symmetrically); 'from': the run starts at anchor and grows in direction
    sign.  axis 'y' for a column at x = fixed (members standing), 'x' for a row
    at y = fixed (members turned).  beam is the pattern's beam kind.
    """

    def __init__(self, axis, fixed, mode, length, beam, anchor=0.0, sign=1, group=None):
        self.axis, self.fixed, self.mode = axis, fixed, mode
        self.length, self.beam = length, beam
        self.anchor, self.sign, self.group = anchor, sign, group

    def kinds_in_order(self, a, s):
        # Larger members go next to the pith side or the middle, squares outwards.
        if self.mode == "centred":
            top = (s + 1) // 2
            return [0] * top + [self.beam] * a + [0] * (s - top)
        return [self.beam] * a + [0] * s

    def place(self, a, s):
        kinds = self.kinds_in_order(a, s)
        if not kinds:
            return []
        lengths = [ZAISHU[k]["b"] for k in kinds]
        run = sum(lengths) + KERF * (len(kinds) - 1)
        if self.mode == "centred":
            pos, sign = run / 2, -1       # start at the upper end, go down
        else:
            pos, sign = self.anchor, self.sign
        out = []
        for k, b in zip(kinds, lengths):
            centre = pos + sign * b / 2
            pos = centre + sign * (b / 2 + KERF)
            if self.axis == "y":
                out.append((k, 0, self.fixed, centre, self.group))
            else:
                out.append((k, 1, centre, self.fixed, self.group))
        return out


# ---------------------------------------------------------------------------
# One column (members standing, t across x) or one row (members turned).

def run_tables(axis, fixed, lo, hi, centre_free, shin, designated_kind, filler, group):
    """State table of one column or row whose usable run along its axis is [lo, hi].

    centre_free: the origin lies across this run (|fixed| small), so the pith
    rule applies to it.  designated_kind: for pith-holding patterns, the kind
    that must hold the origin, or None.
    """
    beam = filler.beam
    if hi - lo < T - 1e-9:
        return None
    # A column spans the circle symmetrically and is filled from its middle; a
    # row starts at the first column on its right and is filled leftwards.
    row = axis == "x"
    if not centre_free:
        if not row:
            slot = Slot(axis, fixed, "centred", floor_grid(hi - lo), beam, group=group)
        else:
            slot = Slot(axis, fixed, "from", floor_grid(hi - lo), beam, anchor=hi, sign=-1, group=group)
        return as_table(filler.fills(slot.length), slot)
    if shin == 0:
        # The pith lies in the kerf between the two halves of the run.
        half_hi = floor_grid(hi - KERF / 2)
        half_lo = floor_grid(-KERF / 2 - lo)
        if row:
            up = Slot(axis, fixed, "from", half_hi, beam, anchor=hi, sign=-1, group=group) if half_hi > 0 else None
        else:
            up = Slot(axis, fixed, "from", half_hi, beam, anchor=KERF / 2, sign=1, group=group) if half_hi > 0 else None
        down = Slot(axis, fixed, "from", half_lo, beam, anchor=-KERF / 2, sign=-1, group=group) if half_lo > 0 else None
        t_up = as_table(filler.fills(up.length), up) if up else EMPTY
        t_down = as_table(filler.fills(down.length), down) if down else EMPTY
        return merge(t_up, t_down)
    # A member of the designated kind holds the origin, PITH_MARGIN inside its edges.
    b = ZAISHU[designated_kind]["b"]
    reach = b / 2 - PITH_MARGIN
    best = {}
    # Centred first: of equally good places the one with the pith deepest inside wins.
    offsets = sorted({0.0, reach, -reach} | {s * i * 2.5 for i in range(1, int(reach / 2.5) + 1) for s in (1, -1)},
                     key=lambda c: (abs(c), c))
    for c in offsets:
        if c - b / 2 < lo - 1e-9 or c + b / 2 > hi + 1e-9:
            continue
        member_state = (designated_kind == 0, designated_kind != 0)
        member_score = AREA[designated_kind] * (PRIORITY_WEIGHT if designated_kind == beam else 1.0) - 1
        fixed_member = FixedMember(axis, fixed, designated_kind, c, group)
        t = {member_state: (member_score, [fixed_member])}
        above_start = c + b / 2 + KERF
        below_start = c - b / 2 - KERF
        up_len = floor_grid(hi - above_start)
        if row:
            up = Slot(axis, fixed, "from", up_len, beam, anchor=hi, sign=-1, group=group)
        else:
            up = Slot(axis, fixed, "from", up_len, beam, anchor=above_start, sign=1, group=group)
        down_len = floor_grid(below_start - lo)
        down = Slot(axis, fixed, "from", down_len, beam, anchor=below_start, sign=-1, group=group)
        if up_len > 0:
            t = merge(t, as_table(filler.fills(up_len), up))
        if down_len > 0:
            t = merge(t, as_table(filler.fills(down_len), down))
        for st, v in t.items():
            if st not in best or v[0] > best[st][0]:
                best[st] = v
    return best or None


class FixedMember:
    def __init__(self, axis, fixed, kind, centre, group):
        self.axis, self.fixed, self.kind, self.centre, self.group = axis, fixed, kind, centre, group

    def place(self, a=0, s=0):
        if self.axis == "y":
            return [(self.kind, 0, self.fixed, self.centre, self.group)]
        return [(self.kind, 1, self.centre, self.fixed, self.group)]


def flatten(choices):
    members = []
    for c in choices:
        if isinstance(c, FixedMember):
            members.extend(c.place())
        else:
            slot, a, s = c
            members.extend(slot.place(a, s))
    return members


def merge_all(tables):
    acc = EMPTY
    for t in tables:
        acc = merge(acc, t)
    return acc


# ---------------------------------------------------------------------------
# Layouts.

def column_span(xc, rw):
    xf = abs(xc) + T / 2
    if xf >= rw:
        return None
    return math.sqrt(rw * rw - xf * xf)


def ordinary_layouts(k, combo):
    """State tables of the ordinary layouts, one per column offset."""
    yusen, komi, shin = combo
    beam, squares = allowed_kinds(yusen, komi)
    filler = Filler(beam, squares)
    rw = 5.0 * k * WANE
    designated = None if shin == 0 else (0 if shin == 1 else yusen)
    results = []
    x0 = 0.0
    while x0 <= PITCH / 2 + 1e-9:
        tables = []
        holds_origin = False
        ok = True
        j = -int(rw / PITCH) - 2
        while True:
            xc = x0 + j * PITCH
            j += 1
            if xc - T / 2 > rw:
                break
            h = column_span(xc, rw)
            if h is None:
                continue
            near = abs(xc) < T / 2 + KERF / 2
            if shin != 0 and near:
                if abs(xc) > T / 2 - PITH_MARGIN:
                    ok = False
                    break
                holds_origin = True
            t = run_tables("y", xc, -h, h, near, shin, designated, filler, group=("col", xc))
            if t is None:
                if shin != 0 and near:
                    ok = False
                    break
                continue
            tables.append(t)
        if ok and (shin == 0 or holds_origin):
            results.append(merge_all(tables))
        x0 += GRID
    return results


def rotating_layouts(k, combo, step=2.5):
    """State tables of the rotating layouts, one per first column and row offset."""
    yusen, komi, shin = combo
    beam, squares = allowed_kinds(yusen, komi)
    filler = Filler(beam, squares)
    rw = 5.0 * k * WANE
    designated = None if shin == 0 else (0 if shin == 1 else yusen)
    results = []
    xr = 0.0
    while xr + T / 2 < rw:
        h = column_span(xr, rw)
        if h is None or 2 * h < T:
            xr += step
            continue
        # The first column is the right-most one: leave no room for a square
        # column to its right, which rotating sawing would never use.
        h_right = column_span(xr + PITCH, rw)
        if h_right is not None and 2 * h_right >= T:
            xr += step
            continue
        near_col = abs(xr) < T / 2 + KERF / 2
        if shin != 0 and near_col and abs(xr) > T / 2 - PITH_MARGIN:
            xr += step
            continue
        col = run_tables("y", xr, -h, h, near_col, shin, designated, filler, group=("first", xr))
        if col is not None:
            # The first column must hold at least one member.
            col = {st: v for st, v in col.items() if st != (False, False)} or None
        if col is None:
            xr += step
            continue
        right_end = xr - T / 2 - KERF      # rows stop one kerf short of the first column
        y0 = 0.0
        # Rows mirrored top to bottom score the same: half the offsets suffice.
        while y0 <= PITCH / 2 + 1e-9:
            tables = [col]
            holds_origin = shin != 0 and near_col
            ok = True
            j = -int(rw / PITCH) - 2
            while True:
                yc = y0 + j * PITCH
                j += 1
                if yc - T / 2 > rw:
                    break
                yf = abs(yc) + T / 2
                if yf >= rw:
                    continue
                w = math.sqrt(rw * rw - yf * yf)
                hi = floor_grid(min(right_end, w))
                lo = -w
                near = abs(yc) < T / 2 + KERF / 2 and lo < 0 < hi + KERF / 2
                if shin != 0 and near:
                    if holds_origin or abs(yc) > T / 2 - PITH_MARGIN or hi < PITH_MARGIN:
                        ok = False
                        break
                    holds_origin = True
                t = run_tables("x", yc, lo, hi, near, shin, designated, filler, group=("row", yc))
                if t is None:
                    if shin != 0 and near:
                        ok = False
                        break
                    continue
                tables.append(t)
            if ok and (shin == 0 or holds_origin):
                results.append(merge_all(tables))
            y0 += step
        xr += step
    return results


# ---------------------------------------------------------------------------
# Pattern records and their check.

def rect(m):
    kind, muki, x, y = m[:4]
    hx, hy = ZAISHU[kind]["t"] / 2, ZAISHU[kind]["b"] / 2
    if muki == 1:
        hx, hy = hy, hx
    return (x - hx, x + hx, y - hy, y + hy)


def point_rect_distance(px, py, r):
    dx = max(r[0] - px, 0.0, px - r[1])
    dy = max(r[2] - py, 0.0, py - r[3])
    return math.hypot(dx, dy)


def inside_margin(px, py, r):
    return min(px - r[0], r[1] - px, py - r[2], r[3] - py)


DIRECTIONS = (90, 270, 0, 180)   # order of preference among equally good directions


def pith_direction(members, shin):
    """The direction in which the pattern wants the pith, and how good it is (mm)."""
    rects = [rect(m) for m in members]
    best_dir, best_q = None, -1.0
    for deg in DIRECTIONS:
        ux, uy = math.cos(math.radians(deg)), math.sin(math.radians(deg))
        if shin == 0:
            # Free run along the direction: how far the pith may lie before it
            # would enter a member (the kerf counts as free).
            q, s = 0.0, 0.0
            while s <= 2 * PITH_REACH + 1e-9:
                px, py = s * ux, s * uy
                if any(point_rect_distance(px, py, r) < KERF / 2 - 1e-9 for r in rects):
                    break
                q = s
                s += GRID
        else:
            holder = [r for r in rects if inside_margin(0.0, 0.0, r) > 0]
            if len(holder) != 1:
                return None, -1.0
            r = holder[0]
            q = min(inside_margin(0.0, 0.0, r), inside_margin(PITH_REACH * ux, PITH_REACH * uy, r))
            q = min(q, 2 * PITH_REACH)
        if q > best_q + 1e-9:
            best_dir, best_q = deg, q
    return best_dir, best_q


def order_members(members, rotating):
    """Sawing order: columns right to left, top to bottom inside a column; for
    rotating sawing the first column, then rows top to bottom, right to left."""
    if not rotating:
        return sorted(members, key=lambda m: (-m[2], -m[3]))
    first = sorted([m for m in members if m[4][0] == "first"], key=lambda m: -m[3])
    rows = sorted([m for m in members if m[4][0] == "row"], key=lambda m: (-m[3], -m[2]))
    return first + rows


def check_pattern(p):
    """Raise ValueError when a pattern breaks a rule of the table."""
    k, shindir, (yusen, komi, shin), mawashi, members = p["K"], p["ShinDir"], p["combo"], p["Mawashi"], p["members"]
    name = "pattern K%d %s M%d" % (k, p["combo"], mawashi)

    def fail(msg):
        raise ValueError("%s: %s" % (name, msg))

    if not 1 <= len(members) <= MAX_MEMBERS:
        fail("member count %d" % len(members))
    rw = 5.0 * k * WANE
    kinds = [m[0] for m in members]
    for m in members:
        if m[0] not in (0, 1, 2) or m[1] not in (0, 1):
            fail("kind or orientation")
        for v in m[2:4]:
            if abs(v / GRID - round(v / GRID)) > 1e-9:
                fail("position off the grid")
        r = rect(m)
        far = math.hypot(max(abs(r[0]), abs(r[1])), max(abs(r[2]), abs(r[3])))
        if far > rw + 1e-6:
            fail("member outside the circle (%.1f > %.1f)" % (far, rw))
    rects = [rect(m) for m in members]
    for i in range(len(rects)):
        for j in range(i + 1, len(rects)):
            a, b = rects[i], rects[j]
            gap = max(b[0] - a[1], a[0] - b[1], b[2] - a[3], a[2] - b[3])
            if gap < KERF - 1e-9:
                fail("members %d and %d closer than the kerf" % (i, j))
    # Composition.
    if yusen == 0:
        if komi != 0 or any(kd != 0 for kd in kinds):
            fail("square priority with other kinds")
    else:
        if any(kd not in (0, yusen) for kd in kinds):
            fail("kind other than the priority beam and squares")
        if komi == 0 and 0 in kinds:
            fail("squares without 正角込み")
        if komi == 1 and 0 not in kinds:
            fail("正角込み without squares")
        if yusen == 2 and 2 not in kinds:
            fail("平角27 priority without a 平角27")
    # Pith rule.
    holders = [i for i, r in enumerate(rects) if point_rect_distance(0.0, 0.0, r) < KERF / 2 - 1e-9]
    if shin == 0:
        if holders:
            fail("a member at the centre of a 心去り pattern")
    else:
        inside = [i for i, r in enumerate(rects) if inside_margin(0.0, 0.0, r) >= PITH_MARGIN - 1e-9]
        if len(inside) != 1 or len(holders) != 1:
            fail("the centre is not held by exactly one member")
        want = (0,) if shin == 1 else (1, 2)
        if kinds[inside[0]] not in want:
            fail("the centre is held by the wrong kind")
    _, quality = pith_direction(members, shin)
    if shin == 0 and quality < PITH_REACH - 1e-9:
        fail("no free direction for the pith")
    if shin != 0 and quality < PITH_MARGIN - 1e-9:
        fail("pith direction leaves the holding member")
    if shindir not in DIRECTIONS:
        fail("pith direction")
    # Sawing order.
    if mawashi == 0:
        if any(m[1] != 0 for m in members):
            fail("turned member in ordinary sawing")
        columns = []
        for m in members:
            if not columns or columns[-1] != m[2]:
                if m[2] in columns:
                    fail("column visited twice")
                columns.append(m[2])
        if columns != sorted(columns, reverse=True):
            fail("columns not right to left")
        for a, b in zip(members, members[1:]):
            if a[2] == b[2] and not a[3] > b[3]:
                fail("column not top to bottom")
    else:
        if k < MIN_ROTATING_K:
            fail("rotating sawing below %d cm" % MIN_ROTATING_K)
        first_x = members[0][2]
        n_first = 0
        while n_first < len(members) and members[n_first][2] == first_x and members[n_first][1] == 0:
            n_first += 1
        first, rest = members[:n_first], members[n_first:]
        if not rest:
            fail("rotating sawing without rows")
        for a, b in zip(first, first[1:]):
            if not a[3] > b[3]:
                fail("first column not top to bottom")
        col_left = min(rect(m)[0] for m in first)
        rows = []
        for m in rest:
            if m[1] != 1:
                fail("member of a row not turned")
            if rect(m)[1] > col_left - KERF + 1e-9:
                fail("row reaches into the first column")
            if not rows or rows[-1] != m[3]:
                if m[3] in rows:
                    fail("row visited twice")
                rows.append(m[3])
        if rows != sorted(rows, reverse=True):
            fail("rows not top to bottom")
        for a, b in zip(rest, rest[1:]):
            if a[3] == b[3] and not a[2] > b[2]:
                fail("row not right to left")


def count_saw_cuts(members, mawashi):
    """Saw cuts and log turns the program shows for a pattern."""
    def ts(i):
        return ZAISHU[members[i][0]]["ts"]

    def bs(i):
        return ZAISHU[members[i][0]]["bs"]

    cuts, extra, turns = 4, 0, 3
    alt = False
    cx0, cy0 = members[0][2], members[0][3]
    same = lambda i: members[i][0] == members[i - 1][0]  # noqa: E731
    if mawashi == 0:
        for i in range(1, len(members)):
            x, y = members[i][2], members[i][3]
            if x == cx0:
                if abs(y - cy0) > (bs(i) + bs(i - 1)) / 2:
                    cuts += 2
                    if same(i):
                        extra += 1 if alt else 3
                        alt = not alt
                else:
                    cuts += 1
                    if same(i):
                        extra += 2 if alt else 4
                        alt = not alt
            else:
                turns += 3
                alt = False
                cuts += 4 if abs(x - cx0) > (ts(i) + ts(i - 1)) / 2 else 3
            cx0, cy0 = x, y
    else:
        phase_first, first = True, True
        x00 = members[0][2]
        for i in range(1, len(members)):
            x, y = members[i][2], members[i][3]
            if phase_first:
                if x == cx0:
                    if abs(y - cy0) > (bs(i) + bs(i - 1)) / 2:
                        cuts += 2
                        extra += 3 if same(i) else 0
                    else:
                        cuts += 1
                        extra += 4 if same(i) else 0
                else:
                    phase_first = False
            if not phase_first:
                if first:
                    alt = False
                    if abs(x - cx0) > (bs(i) + ts(0)) / 2:
                        cuts += 4
                        turns += 3
                    else:
                        cuts += 3
                        turns += 2
                    first = False
                elif y == cy0:
                    if abs(x - cx0) > (bs(i) + ts(i - 1)) / 2:
                        cuts += 2
                        if same(i):
                            extra += 1 if alt else 3
                            alt = not alt
                    else:
                        cuts += 1
                        if same(i):
                            extra += 2 if alt else 4
                            alt = not alt
                else:
                    alt = False
                    if abs(x - x00) > (bs(i) + ts(0)) / 2:
                        turns += 3
                        cuts += 4 if abs(y - members[i - 1][3]) > (bs(i) + bs(i - 1)) / 2 else 3
                    else:
                        turns += 2
                        cuts += 3 if abs(y - members[i - 1][3]) > (ts(i) + ts(i - 1)) / 2 else 2
            cx0, cy0 = x, y
    return cuts, extra, turns, (extra + 1) // 2 * 2


def class_yield(members, k):
    return sum(AREA[m[0]] for m in members) / (k * k * math.pi / 4 * 100) * 100


def check_the_check():
    """The checker must refuse patterns that break each rule; try it on spoilt copies."""
    members = [(1, 0, 66.25, 66.25), (0, 0, 66.25, -128.75), (1, 0, -66.25, 66.25), (0, 0, -66.25, -128.75)]
    good = {"K": 46, "combo": (1, 1, 0), "Mawashi": 0, "ShinDir": 90, "members": members}
    check_pattern(good)
    spoilt = [
        ("outside the circle", {"members": [(1, 0, 96.25, 66.25)] + members[1:]}),
        ("closer than the kerf", {"members": [(1, 0, 66.25, 64.25)] + members[1:]}),
        ("a member at the centre", {"combo": (1, 0, 0), "members": [(1, 0, 0.0, 0.0)]}),
        ("the centre is held by the wrong kind", {"combo": (1, 1, 1), "members": [(1, 0, 0.0, 0.0), (0, 0, 132.5, 0.0)]}),
        ("columns not right to left", {"members": members[2:] + members[:2]}),
        ("column not top to bottom", {"members": [members[1], members[0]] + members[2:]}),
        ("squares without", {"combo": (1, 0, 0)}),
        ("rotating sawing below", {"K": 40, "Mawashi": 1, "members": [(1, 0, 66.25, 0.0), (0, 1, -66.25, 0.0)]}),
        ("turned member in ordinary", {"members": members[:3] + [(0, 1, -66.25, -128.75)]}),
    ]
    for reason, change in spoilt:
        try:
            check_pattern(dict(good, **change))
        except ValueError as e:
            if reason in str(e):
                continue
            raise AssertionError("pattern check: expected '%s', got '%s'" % (reason, e))
        raise AssertionError("the pattern check let through: " + reason)


# ---------------------------------------------------------------------------
# Building one pattern.

def required_states(combo, allow_squares_only):
    """States a pattern may end in, best first."""
    yusen, komi, _ = combo
    if yusen == 0:
        return [(True, False)]
    if komi == 0:
        return [(False, True)]
    states = [(True, True)]
    if allow_squares_only:
        states.append((True, False))
    return states


def imbalance(members):
    area = sum(AREA[m[0]] for m in members)
    mx = sum(AREA[m[0]] * m[2] for m in members) / area
    my = sum(AREA[m[0]] * m[3] for m in members) / area
    return math.hypot(mx, my)


def build_pattern(k, combo, mawashi, allow_squares_only=False):
    layouts = rotating_layouts(k, combo) if mawashi else ordinary_layouts(k, combo)
    shin = combo[2]
    for state in required_states(combo, allow_squares_only):
        ranked = sorted((t[state] for t in layouts if state in t), key=lambda v: -v[0])
        best, best_score = None, None
        for score, choices in ranked:
            # Of layouts with the same sawn area the most balanced one wins, then
            # the one with the most room for the pith; a lower area never does.
            if best is not None and score < best_score - 1e-6:
                break
            members = flatten(choices)
            if not members or len(members) > MAX_MEMBERS:
                continue
            if mawashi and not any(m[1] == 1 for m in members):
                continue
            members = order_members(members, mawashi == 1)
            key = (-round(imbalance(members), 3),)
            if best is not None and key[0] < best[0][0]:
                continue
            shindir, quality = pith_direction(members, shin)
            if shindir is None or (shin == 0 and quality < PITH_REACH - 1e-9):
                continue
            key = key + (quality,)
            if best is None or key > best[0]:
                best, best_score = (key, members, shindir), score
        if best is not None:
            members = [m[:4] for m in best[1]]
            return {"K": k, "combo": combo, "Mawashi": mawashi, "ShinDir": best[2], "members": members}
    return None


# ---------------------------------------------------------------------------
# What goes into the table, in order of importance.  The budget of 255
# patterns does not allow every combination at every class.

def plan():
    items = []
    # 1. The program's default conditions (平角24cm first, 正角込み, no pith in
    #    any member, 回し挽き allowed) at every class; rotating sawing from 43 cm.
    for k in range(MIN_K, MAX_K + 1):
        items.append((k, DEFAULT_COMBO, 0, True))
        if k >= MIN_ROTATING_K:
            items.append((k, DEFAULT_COMBO, 1, True))
    # 2. Small logs where no member can stay off the pith: a square on the pith,
    #    so that relaxing the pith rule still finds a pattern at every class.
    for k in range(MIN_K, 29):
        items.append((k, (1, 1, 1), 0, True))
    # 3. Every other combination at every even class, ordinary sawing.
    for k in range(MIN_K, MAX_K + 1, 2):
        for combo in combos():
            if combo != DEFAULT_COMBO:
                items.append((k, combo, 0, combo[:2] == (1, 1)))
    # 4. Rotating sawing for the other combinations, every fourth class.
    for k in range(44, MAX_K + 1, 4):
        for combo in combos():
            if combo != DEFAULT_COMBO:
                items.append((k, combo, 1, combo[:2] == (1, 1)))
    # 5. Odd classes for the other pith-free conditions, ordinary sawing, so that
    #    those logs need no smaller class either; then rotating sawing for them at
    #    the remaining even classes, as far as the budget goes.
    free_combos = [c for c in combos() if c[2] == 0 and c != DEFAULT_COMBO]
    for combo in free_combos:
        for k in range(MIN_K + 1, MAX_K + 1, 2):
            items.append((k, combo, 0, False))
    for k in range(46, MAX_K + 1, 4):
        for combo in free_combos:
            items.append((k, combo, 1, False))
    return items


def build_table():
    patterns, built = [], {}
    skipped, dominated = [], []
    for k, combo, mawashi, squares_only in plan():
        key = (k, combo, mawashi)
        if key in built:
            continue
        p = build_pattern(k, combo, mawashi, squares_only)
        built[key] = p
        if p is None:
            skipped.append(key)
            continue
        check_pattern(p)
        if combo[2] != 0:
            # Wherever the pith may lie in a member, the pith-free pattern of the
            # same class and conditions is offered too: a pith-holding pattern
            # earns its place only by a higher yield.
            free_key = (k, combo[:2] + (0,), mawashi)
            if free_key not in built:
                built[free_key] = build_pattern(k, combo[:2] + (0,), mawashi, combo[:2] == (1, 1))
            free = built[free_key]
            if free is not None and class_yield(p["members"], k) <= class_yield(free["members"], k) + 1e-9:
                dominated.append(key)
                continue
        patterns.append(p)
    # Keep the most important ones when the plan asks for more than fits.
    dropped = patterns[MAX_PATTERNS:]
    patterns = patterns[:MAX_PATTERNS]
    # File order: by class, then conditions, so that a browser steps through sizes.
    patterns.sort(key=lambda p: (p["K"], p["combo"], p["Mawashi"]))
    return patterns, skipped, dominated, dropped


# ---------------------------------------------------------------------------
# Selection as the program does it, to prove that the table serves the logs.

KANWA_LABEL = [" 平角 ", " 回し ", " 心持 ", " 込み ", " 径級 "]


def select(patterns, k, joken, kanwa=((1, 0), (1, 1), (1, 2), (1, 3), (1, 4))):
    """Candidates (by index) and the relaxations applied, for selection diameter k."""
    yusen, komi, shin, maw = joken
    n = len(patterns)
    everything = set(range(n))
    kei = {i for i, p in enumerate(patterns) if p["K"] == k}
    sel_yusen = {i for i, p in enumerate(patterns) if p["combo"][0] == yusen}
    sel_komi = {i for i, p in enumerate(patterns) if p["combo"][1] == komi}
    sel_shin = {i for i, p in enumerate(patterns)
                if p["combo"][2] == shin or (shin == 3 and p["combo"][2] > 0) or p["combo"][2] == 0}
    sel_maw = {i for i, p in enumerate(patterns) if p["Mawashi"] == maw}
    cand = kei & sel_yusen & sel_komi & sel_shin & sel_maw
    applied = []
    for rank in range(5):
        for j in range(5):
            if kanwa[j][1] == rank and kanwa[j][0] == 1 and not cand:
                if j == 0:
                    if yusen == 0:
                        continue
                    sel_yusen |= {i for i, p in enumerate(patterns) if p["combo"][0] > 0}
                elif j == 1:
                    sel_maw = set(everything)
                elif j == 2:
                    sel_shin = set(everything)
                elif j == 3:
                    sel_komi = set(everything)
                else:
                    kei |= {i for i, p in enumerate(patterns) if p["K"] == k - 1}
                cand = kei & sel_yusen & sel_komi & sel_shin & sel_maw
                applied.append(KANWA_LABEL[j].strip())
    return sorted(cand), applied


def user_conditions():
    out = []
    for yusen in (0, 1, 2):
        for komi in ((0,) if yusen == 0 else (0, 1)):
            if yusen == 0:
                shins = (0, 1)
            elif komi == 0:
                shins = (0, 2)
            else:
                shins = (0, 1, 2, 3)
            for shin in shins:
                for maw in (0, 1):
                    out.append((yusen, komi, shin, maw))
    return out


DEFAULT_JOKEN = (1, 1, 0, 1)


# ---------------------------------------------------------------------------
# The file.

HEAD_LINES = [
    "Lumbrevia 既定の木取りパターン (カラマツ大径材, 径級 %d〜%dcm)" % (MIN_K, MAX_K),
    "tools/make_patterns.py が作成 (作り直すと上書きされます)",
    "1〜12行目と16〜29行目は説明で, 読み込み時には読み飛ばします.",
    "[ 材種の寸法 ] 13〜15行目, 1行に1材種, 数値はmm:",
    "  1列目  材種番号 (0:正角, 1:平角24cm, 2:平角27cm)",
    "  2列目  ts  x方向のピッチ (製材幅 t + 鋸幅 2.5)",
    "  3列目  bs  y方向のピッチ (製材長 b + 鋸幅 2.5)",
    "  4列目  t   製材寸法の幅 (向き0でx方向)",
    "  5列目  b   製材寸法の長さ (向き0でy方向)",
    "  6列目  t1  仕上げ寸法の幅",
    "  7列目  b1  仕上げ寸法の長さ    (8列目以降は注釈)",
    "材種  ts     bs     t      b      t1     b1",
]

MIDDLE_LINES = [
    "",
    "[ 既定の木取りパターン ] 30行目からファイルの終わりまで. 1パターンは見出し1行と部材の行:",
    "  見出し行: 径級  心方向  優先材種  正角込み  心持ち  回し挽き  部材数  (7個の数値のみ, 注釈不可)",
    "    径級     有効径(丸身許容を含む)のcm値と照合する径級 (cm)",
    "    心方向   原木の髄心を置きたい方向 (度, +xから反時計回り); 原木回転でこの向きへ回す",
    "    優先材種 0:正角, 1:平角24cm, 2:平角27cm      正角込み 0:なし, 1:正角を含む",
    "    心持ち   0:心去り, 1:正角心持ち, 2:平角心持ち  回し挽き 0:通常挽き, 1:回し挽き",
    "  部材の行: 材種  向き  X  Y  (部材数だけ, 1行に1部材, 5列目以降は注釈)",
    "    材種 0:正角, 1:平角24cm, 2:平角27cm;  向き 0:幅tがx方向, 1:90度回転",
    "    X, Y 部材中心の位置 (mm, 有効径の内接円中心から, xは右, yは上)",
    "  部材は鋸断の順に並べる: 通常挽きは右の列から左へ, 列の中は上から下へ;",
    "  回し挽きは最初(右端)の列の後, 上の行から下へ, 行の中は右から左へ.",
    "  パターンは最大255個 (256番目は自動生成用), 1パターンの部材は最大20個.",
    "径級 心方向 優先 込み 心持 回し 部材数",
]


def fmt_num(v):
    s = "%.2f" % v
    if s == "-0.00":
        s = "0.00"
    return s


def render(patterns):
    lines = list(HEAD_LINES)
    assert len(lines) == 12
    for kind in (0, 1, 2):
        z = ZAISHU[kind]
        lines.append("%d     %-6s %-6s %-6s %-6s %-6s %-6s %s" % (
            kind, z["ts"], z["bs"], z["t"], z["b"], z["t1"], z["b1"], z["name"]))
    assert len(MIDDLE_LINES) == 14
    lines += MIDDLE_LINES
    for no, p in enumerate(patterns):
        yusen, komi, shin = p["combo"]
        lines.append("%d %d %d %d %d %d %d" % (p["K"], p["ShinDir"], yusen, komi, shin, p["Mawashi"], len(p["members"])))
        for i, m in enumerate(p["members"]):
            note = SHORT_NAME[m[0]] + (" 回転" if m[1] else "")
            if i == 0:
                note += "   No.%d 径級%dcm %s優先 径級円比%.1f%%" % (
                    no, p["K"], SHORT_NAME[yusen], class_yield(p["members"], p["K"]))
            lines.append("  %d %d %8s %8s   %s" % (m[0], m[1], fmt_num(m[2]), fmt_num(m[3]), note))
    return ("\r\n".join(lines) + "\r\n").encode("cp932")


# ---------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=DEFAULT_DATA, help="folder with kara01.dat ... kara05.dat")
    parser.add_argument("--out", default=None, help="pattern file (default DATA/Lumbrevia.ptn)")
    args = parser.parse_args(argv)
    out = args.out or os.path.join(args.data, "Lumbrevia.ptn")

    check_the_check()
    patterns, skipped, dominated, dropped = build_table()
    if dropped:
        print("dropped for the budget: %d patterns, first %s" % (
            len(dropped), [(p["K"], p["combo"], p["Mawashi"]) for p in dropped[:5]]))
    for p in patterns:
        check_pattern(p)
    assert len(patterns) <= MAX_PATTERNS
    with open(out, "wb") as f:
        f.write(render(patterns))

    # Summary per condition combination.
    print("%d patterns written to %s" % (len(patterns), out))
    print("combination (優先,込み,心持,回し): count, classes")
    for combo in combos():
        for maw in (0, 1):
            ks = [p["K"] for p in patterns if p["combo"] == combo and p["Mawashi"] == maw]
            if ks:
                print("  %s M%d: %3d  %d..%d" % (combo, maw, len(ks), min(ks), max(ks)))
    if skipped:
        print("not possible (no layout meets the rules): %d, e.g. %s" % (len(skipped), skipped[:6]))
    if dominated:
        print("left out, no better than the pith-free pattern: %d, e.g. %s" % (len(dominated), dominated[:6]))

    # Coverage of the default conditions and of every allowed user setting.
    print("default conditions (平角24 first, 正角込み, 心持ち不可, 回し挽き, wane 5%):")
    line = []
    for k in range(MIN_K, MAX_K + 1):
        cand, applied = select(patterns, k, DEFAULT_JOKEN)
        if not cand:
            raise SystemExit("no pattern for K=%d under the default conditions" % k)
        line.append("%d:%d%s" % (k, len(cand), "" if not applied else "(" + ",".join(applied) + ")"))
    for i in range(0, len(line), 8):
        print("  " + "  ".join(line[i:i + 8]))
    worst = 0
    missing = []
    for joken in user_conditions():
        for k in range(MIN_K, MAX_K + 1):
            cand, _ = select(patterns, k, joken)
            worst = max(worst, len(cand))
            if not cand:
                missing.append((joken, k))
    if worst > 30:
        raise SystemExit("more than 30 candidates for some setting")
    print("every allowed setting, K %d..%d: at most %d candidates, %d settings without any" % (
        MIN_K, MAX_K, worst, len(missing)))

    # The sample logs.
    print("sample logs under the default conditions:")
    for n in range(1, 6):
        path = os.path.join(args.data, "kara%02d.dat" % n)
        shape = make_samples.analyse_log(make_samples.read_measured_log(path))
        cand, applied = select(patterns, shape["K"], DEFAULT_JOKEN)
        if not cand:
            raise SystemExit("%s finds no pattern" % path)
        # Ranked as the program ranks: yield against the log's own diameter class.
        best = max(cand, key=lambda i: (int(class_yield(patterns[i]["members"], shape["Keikyu"]) * 10), i))
        p = patterns[best]
        cuts = count_saw_cuts(p["members"], p["Mawashi"])
        print("  kara%02d: 径級 %d, KeiV %.1f mm, KeiVAlw %.1f mm, K %d: %d candidates, "
              "relaxed: %s; best No.%d %s M%d, %d members, yield %.1f%% of K, cuts %d+%d, turns %d+%d" % (
                  n, shape["Keikyu"], shape["KeiV"], shape["KeiVAlw"], shape["K"], len(cand),
                  ",".join(applied) or "なし", best, p["combo"], p["Mawashi"], len(p["members"]),
                  class_yield(p["members"], p["K"]), *cuts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
