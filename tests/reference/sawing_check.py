"""The sawing rule checked with geometry of its own, for every layout the program proposes: each
piece inside the allowance outline (its centre inside, no outline segment reaching into the
piece shrunk by the touch), one kerf from every other piece across x or across y, and, where
its kind may not hold the pith (心持ち許容), its rectangle enlarged by 12.5 mm on every side off
the pith of every section 0..LNum."""

import math

PITH_MARGIN = 12.5
# The generator's moves stop on the step that meets the outline: a piece may lie across it by
# less than one slide step.
TOUCH = 0.05
EPS = 1e-7
COMPOSITE_GAP = 2.5


def inside(poly, x, y):
    """Even-odd test against points 1..37 of a section."""
    c = False
    for k in range(1, 37):
        (ax, ay), (bx, by) = poly[k], poly[k + 1]
        if (ay > y) != (by > y):
            xi = ax + (y - ay) * (bx - ax) / (by - ay)
            if x < xi:
                c = not c
    return c


def box(z, muki, x, y):
    hx, hy = z.t / 2, z.b / 2
    if muki == 1:
        hx, hy = hy, hx
    return (x - hx, x + hx, y - hy, y + hy)


def allowance_outline(log, marumi_alw):
    env = log.Danmen[log.LNum + 1]
    out = [[0.0, 0.0]]
    for k in range(1, 38):
        x, y = env[k]
        r = math.hypot(x, y) * (1 + marumi_alw / 100)
        a = math.atan2(y, x)
        out.append([r * math.cos(a), r * math.sin(a)])
    return out


def segment_reaches_box(a, b, bx):
    """Whether the segment a→b has a point inside the closed box (x0, x1, y0, y1): the segment
    is cut where it crosses the box's four lines, and each piece tested at its middle and ends."""
    x0, x1, y0, y1 = bx
    if x0 > x1 or y0 > y1:
        return False
    ts = [0.0, 1.0]
    dx, dy = b[0] - a[0], b[1] - a[1]
    for v, d, o in ((x0, dx, a[0]), (x1, dx, a[0]), (y0, dy, a[1]), (y1, dy, a[1])):
        if d != 0:
            t = (v - o) / d
            if 0 <= t <= 1:
                ts.append(t)
    ts.sort()
    probes = list(ts) + [(ts[i] + ts[i + 1]) / 2 for i in range(len(ts) - 1)]
    for t in probes:
        px, py = a[0] + dx * t, a[1] + dy * t
        if x0 - EPS <= px <= x1 + EPS and y0 - EPS <= py <= y1 + EPS:
            return True
    return False


def may_hold(kind, shin):
    return (shin % 2 == 1) if kind == 0 else (shin >= 2)


def violations(outline, piths, tab, shin, pieces, touch=TOUCH):
    """Texts naming what breaks the rule; pieces: (kind, muki, x, y) in the log's coordinates."""
    bad = []
    boxes = []
    for i, (kind, muki, x, y) in enumerate(pieces):
        x0, x1, y0, y1 = box(tab.zaishu[kind], muki, x, y)
        boxes.append((x0, x1, y0, y1))
        inner = (x0 + touch, x1 - touch, y0 + touch, y1 - touch)
        if not inside(outline, x, y):
            bad.append("member %d lies outside the allowance outline" % i)
        elif any(segment_reaches_box(outline[k], outline[k + 1], inner) for k in range(1, 37)):
            bad.append("member %d crosses the allowance outline" % i)
        if not may_hold(kind, shin):
            for j, (px, py) in enumerate(piths):
                # Positions come relative to the inscribed centre: a piece exactly at the margin
                # may read a rounding step inside it.
                if x0 - PITH_MARGIN + EPS < px < x1 + PITH_MARGIN - EPS and \
                        y0 - PITH_MARGIN + EPS < py < y1 + PITH_MARGIN - EPS:
                    bad.append("member %d within the pith margin of section %d" % (i, j))
                    break
    # The generator's composites keep their pieces 2.5 mm apart whatever the sizes say.
    kerf = min(tab.zaishu[0].ts - tab.zaishu[0].t, COMPOSITE_GAP)
    for i in range(len(boxes)):
        for j in range(i + 1, len(boxes)):
            a, b = boxes[i], boxes[j]
            apart = (a[1] + kerf <= b[0] + EPS or b[1] + kerf <= a[0] + EPS or
                     a[3] + kerf <= b[2] + EPS or b[3] + kerf <= a[2] + EPS)
            if not apart:
                bad.append("members %d and %d closer than the kerf" % (i, j))
    return bad


def piths_of(log):
    return [tuple(log.Danmen[j][0]) for j in range(log.LNum + 1)]
