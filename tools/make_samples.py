#!/usr/bin/env python3
"""Make the five sample larch logs data/kara01.dat ... kara05.dat.

Each log is drawn from a fixed seed, so running this script again gives the
same bytes.  The outline of an end section is an ellipse roughened by a few
smooth low-order harmonics and a little measuring noise; the radii are then
measured from an off-centre pith, as a log scanner at the mill measures them.

The module also holds a small model of the log shape (centred end sections,
bowed intermediate sections, envelope, inscribed circle) that follows the
program's own arithmetic, so that it can print which diameter class each
sample selects.

Usage:  python3 tools/make_samples.py [--out DIR]
"""

import argparse
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(os.path.dirname(HERE), "data")

# name, seed, length (mm), mean top-end diameter (mm), butt/top ratio,
# ovality (minor/major), direction of the major axis (deg),
# pith offset at the top end (mm, deg), at the butt end (mm, deg),
# bow height (mm), bow position from the top end (mm)
SAMPLES = [
    ("kara01", 1101, 3650, 362.0, 1.14, 0.94, 20.0, (14.0, 200.0), (22.0, 230.0), 30, 1700),
    ("kara02", 1102, 4000, 315.0, 1.21, 0.96, 115.0, (8.0, 75.0), (13.0, 60.0), 15, 2200),
    ("kara03", 1103, 3650, 412.0, 1.12, 0.92, 60.0, (24.0, 310.0), (29.0, 290.0), 45, 1500),
    ("kara04", 1104, 4000, 458.0, 1.18, 0.95, 150.0, (18.0, 20.0), (11.0, 45.0), 20, 2300),
    ("kara05", 1105, 3650, 507.0, 1.24, 0.93, 95.0, (28.0, 140.0), (21.0, 165.0), 38, 1900),
]

NOISE_SD = 0.6      # mm, measuring noise on each radius
NOISE_CLIP = 1.5    # mm, a scanner reading further off than this would be re-measured


class Outline:
    """A closed, star-shaped section outline around its own centre."""

    def __init__(self, rng, mean_radius, ovality, major_deg):
        self.a = mean_radius / math.sqrt(ovality)   # semi-major axis
        self.b = mean_radius * math.sqrt(ovality)   # semi-minor axis
        self.alpha = math.radians(major_deg)
        # Orders 3 to 5 give the lumpy, slightly angular look of larch; their
        # amplitudes fall with the order so that the outline stays smooth.
        self.harmonics = []
        for order, amp in ((2, 0.010), (3, 0.012), (4, 0.007), (5, 0.004)):
            self.harmonics.append((order, rng.uniform(0.4, 1.0) * amp, rng.uniform(0.0, 2 * math.pi)))

    def radius(self, phi):
        c = math.cos(phi - self.alpha)
        s = math.sin(phi - self.alpha)
        rho = self.a * self.b / math.sqrt((self.b * c) ** 2 + (self.a * s) ** 2)
        factor = 1.0
        for order, amp, phase in self.harmonics:
            factor += amp * math.cos(order * phi - phase)
        return rho * factor

    def ray_from(self, px, py, theta):
        """Distance from the inner point (px, py) to the outline along theta."""
        ux, uy = math.cos(theta), math.sin(theta)

        def outside(t):
            x, y = px + t * ux, py + t * uy
            return math.hypot(x, y) - self.radius(math.atan2(y, x))

        lo, hi = 0.0, 3.0 * self.a
        for _ in range(80):
            mid = 0.5 * (lo + hi)
            if outside(mid) < 0.0:
                lo = mid
            else:
                hi = mid
        return 0.5 * (lo + hi)


def measure_end(rng, mean_radius, ovality, major_deg, pith):
    """36 radii from the pith, every 10 degrees counter-clockwise from +x."""
    outline = Outline(rng, mean_radius, ovality, major_deg)
    dist, direction = pith
    px = dist * math.cos(math.radians(direction))
    py = dist * math.sin(math.radians(direction))
    radii = []
    for i in range(36):
        r = outline.ray_from(px, py, math.radians(10.0 * i))
        noise = max(-NOISE_CLIP, min(NOISE_CLIP, rng.gauss(0.0, NOISE_SD)))
        radii.append(round(r + noise, 1))
    return radii


def mean_diameter(radii):
    """Mean of the 18 diameters through the pith, in mm."""
    return sum(radii[i] + radii[i + 18] for i in range(18)) / 18.0


def make_sample(params):
    name, seed, length, top_d, butt_ratio, ovality, major_deg, pith_top, pith_butt, bow_r, bow_z = params
    rng = random.Random(seed)
    top = measure_end(rng, top_d / 2.0, ovality, major_deg, pith_top)
    # The butt end of the same stem is a little rounder and its axes wander a little.
    butt_ovality = min(0.99, ovality + rng.uniform(0.0, 0.02))
    butt_major = major_deg + rng.uniform(-15.0, 15.0)
    butt = measure_end(rng, top_d * butt_ratio / 2.0, butt_ovality, butt_major, pith_butt)
    return {
        "name": name, "length": length, "bow_r": bow_r, "bow_z": bow_z,
        "top": top, "butt": butt,
    }


def radii_lines(radii):
    return ["".join("%7.1f" % r for r in radii[row * 6:row * 6 + 6]) for row in range(6)]


def render(sample):
    top_d = mean_diameter(sample["top"]) / 10.0
    butt_d = mean_diameter(sample["butt"]) / 10.0
    lines = [
        "カラマツ 計測データ %s" % sample["name"],
        "材長 %dmm  末口径 %.1fcm  元口径 %.1fcm  曲がり矢高 %dmm (末口から %dmm)"
        % (sample["length"], top_d, butt_d, sample["bow_r"], sample["bow_z"]),
        "%d %d %d      曲がり矢高(mm)  曲がり位置(mm, 末口から)  材長(mm)"
        % (sample["bow_r"], sample["bow_z"], sample["length"]),
        "末口 半径(mm): 髄心から 0度, 10度, 20度 ... 350度 (反時計回り)",
    ]
    lines += radii_lines(sample["top"])
    lines.append("元口 半径(mm): 髄心から 0度, 10度, 20度 ... 350度 (反時計回り)")
    lines += radii_lines(sample["butt"])
    return ("\r\n".join(lines) + "\r\n").encode("cp932")


# ---------------------------------------------------------------------------
# Log shape, in the program's own order of operations.

PITH_ABSENT = 800.0


def read_measured_log(path):
    """Top and butt sections (38 points each, pith first), length, bow."""
    with open(path, "rb") as f:
        lines = f.read().decode("cp932").splitlines()
    head = lines[2].split()
    bow_r, bow_z, length = float(head[0]), float(head[1]), float(head[2])

    def take36(start):
        values, row = [], start
        while len(values) < 36:
            for token in lines[row].split():
                if len(values) < 36:
                    values.append(float(token))
            row += 1
        return values, row

    top, row = take36(4)
    butt, _ = take36(row + 1)
    lnum = int((length + 100.0) / 100.0)

    def section(radii):
        sec = [(0.0, 0.0)]
        for i in range(36):
            theta = 10.0 * i * math.pi / 180.0
            sec.append((radii[i] * math.cos(theta), radii[i] * math.sin(theta)))
        sec.append(sec[1])
        return sec

    return {"Zaicho": length, "MagariR": bow_r, "MagariZ": bow_z, "LNum": lnum,
            "Sue": section(top), "Moto": section(butt)}


def fit_circle(section, inscribed):
    big = 1e20 if inscribed else -1e20
    cx = cy = 0.0
    best = big
    passes = 0
    k = 0
    while True:
        prev = best
        best = big
        for i in range(36):
            px, py = section[i + 1]
            dx, dy = px - cx, py - cy
            d = dx * dx + dy * dy
            if (inscribed and d < best) or (not inscribed and d > best):
                best, k = d, i
        qx, qy = section[k + 1]
        if inscribed:
            cx = cx - (qx - cx) / 500
            cy = cy - (qy - cy) / 500
        else:
            cx = cx + (qx - cx) / 500
            cy = cy + (qy - cy) / 500
        passes += 1
        if abs(1 - best / prev) < 0.0001 or passes > 1000:
            break
    return cx, cy, math.sqrt(prev)


def centre_section(section):
    cx, cy, r = fit_circle(section, True)
    moved = [(x - cx, y - cy) for (x, y) in section[:37]]
    moved.append(section[37])
    return moved, (cx, cy), r


def bow_offset(h, span, x):
    if h == 0:
        return 0.0
    big_r = (span * span + h * h) / 2 / h
    return math.sqrt(big_r * big_r - x * x) - (big_r - h)


def analyse_log(log, wane_percent=5.0):
    """Diameter class, effective diameter and selection diameter of a log."""
    lnum, length = log["LNum"], log["Zaicho"]
    bow_r, bow_z = log["MagariR"], log["MagariZ"]
    sue, sue_centre, sue_r = centre_section(log["Sue"])
    keikyu = 2 * int(sue_r / 10 * 1.005)
    moto, moto_centre, moto_r = centre_section(log["Moto"])
    sections = [sue]
    for i in range(1, lnum):
        z = length / lnum * i
        if z < bow_z:
            off = bow_offset(bow_r, bow_z, bow_z - z)
        else:
            off = bow_offset(bow_r, length - bow_z, z - bow_z)
        sec = []
        for k in range(37):
            x0, y0 = sue[k]
            xl, yl = moto[k]
            sec.append((x0 + (xl - x0) * z / length, y0 + (yl - y0) * z / length + off))
        sections.append(sec)
    sections.append(moto)
    for sec in sections:
        if len(sec) < 38:
            sec.append(sec[1])
        else:
            sec[37] = sec[1]
    envelope = [(1e10, 1e10)] * 37
    for k in range(37):
        for sec in sections:
            ex, ey = envelope[k]
            sx, sy = sec[k]
            if ex * ex + ey * ey > sx * sx + sy * sy:
                envelope[k] = sec[k]
    envelope.append(envelope[1])
    envelope[0] = (PITH_ABSENT, envelope[0][1])
    ncx, ncy, nr = fit_circle(envelope, True)
    kei_v = 2 * nr
    kei_v_alw = (wane_percent / 100 + 1) * kei_v
    selection_k = int(kei_v_alw / 10 + 0.05)
    return {
        "SueKeiR": sue_r, "MotoKeiR": moto_r, "Keikyu": keikyu,
        "NaisetsuEn": (ncx, ncy), "KeiV": kei_v, "KeiVAlw": kei_v_alw, "K": selection_k,
        # How far the selection diameter lies from the next class boundary, in cm;
        # a sample close to a boundary could fall into the neighbouring class.
        "Margin": min((kei_v_alw / 10 + 0.05) - selection_k, selection_k + 1 - (kei_v_alw / 10 + 0.05)),
        "SueShinzure": math.hypot(*sue[0]), "MotoShinzure": math.hypot(*moto[0]),
    }


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="folder for kara01.dat ... kara05.dat")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    print("%-8s %5s %6s %6s %4s %5s %6s %6s %5s %6s %3s" % (
        "log", "L", "top", "butt", "bow", "at", "pith0", "pith1", "Kkyu", "KeiV", "K"))
    for params in SAMPLES:
        sample = make_sample(params)
        path = os.path.join(args.out, sample["name"] + ".dat")
        with open(path, "wb") as f:
            f.write(render(sample))
        shape = analyse_log(read_measured_log(path))
        if shape["Margin"] < 0.05:
            raise SystemExit("%s: selection diameter too close to a class boundary" % sample["name"])
        print("%-8s %5d %6.1f %6.1f %4d %5d %6.1f %6.1f %5d %6.1f %3d" % (
            sample["name"], sample["length"], mean_diameter(sample["top"]) / 10,
            mean_diameter(sample["butt"]) / 10, sample["bow_r"], sample["bow_z"],
            shape["SueShinzure"], shape["MotoShinzure"], shape["Keikyu"],
            shape["KeiV"] / 10, shape["K"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
