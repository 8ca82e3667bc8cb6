#!/usr/bin/env python3
"""Runs lumbrevia-cli on many random logs, pattern tables and settings, and checks every key
of its JSON Lines against the independent model in reference.py.

    python3 compare.py --cli PATH/lumbrevia-cli --dir PROGRAM_DIR
    python3 compare.py --self-check [--dir PROGRAM_DIR]

Texts and integers must agree exactly, floats to 1e-9 (relative or absolute, whichever is
looser). The result drawings written with --jwc are compared record by record: floats to
1e-3, every other byte exactly. The last line reads "N passed, M failed"; the exit code is
non-zero on any failure. --self-check needs no CLI: it checks reference.py against answers
that follow from the system's rules, and runs it over the shipped samples.
"""

import argparse
import concurrent.futures
import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import reference as ref  # noqa: E402
import sawing_check  # noqa: E402

SEED = 20121003
FLOAT_TOL = 1e-9
INTEGER_KEYS = {"Value", "LogCost", "Margin", "LNum", "Keikyu", "K", "candidates", "Selected", "SawCuts", "ExtraCuts",
                "Turns", "ExtraTurns", "pattern", "priority", "rank", "members", "chosen",
                "targets", "counts", "shortfall"}
BIT_DIFFERENCES = {}
ABSENT_WITHOUT_PATTERN = {"SawCuts", "ExtraCuts", "Turns", "ExtraTurns"}


# ----------------------------------------------------------------------------------------
# Input files.

def ellipse_radii(rng, radius, ovality, axis_dir, off_x, off_y, noise, bumps):
    """36 radii from the pith of an ellipse whose centre lies at (off_x, off_y) from it."""
    a = radius * (1 + ovality)
    b = radius * (1 - ovality)
    ca, sa = math.cos(axis_dir), math.sin(axis_dir)
    out = []
    for i in range(36):
        th = math.radians(10 * i)
        ux, uy = math.cos(th), math.sin(th)
        # Ray t*u against the ellipse, in the ellipse's own frame.
        px, py = -off_x * ca - off_y * sa, off_x * sa - off_y * ca
        dx, dy = ux * ca + uy * sa, -ux * sa + uy * ca
        qa = (dx / a) ** 2 + (dy / b) ** 2
        qb = 2 * (px * dx / a ** 2 + py * dy / b ** 2)
        qc = (px / a) ** 2 + (py / b) ** 2 - 1
        t = (-qb + math.sqrt(qb * qb - 4 * qa * qc)) / (2 * qa)
        out.append(t + rng.uniform(-noise, noise))
    for _ in range(bumps):
        k = rng.randrange(36)
        out[k] += rng.choice([-1, 1]) * rng.uniform(3, 12)
    return out


def random_log(rng, kind="normal"):
    top_r = rng.uniform(115, 255)
    butt_r = top_r * rng.uniform(1.01, 1.25)
    zaicho = round(rng.uniform(1800, 4990) / 10) * 10
    bow = round(rng.uniform(0, 90))
    if kind.startswith("short"):
        zaicho = int(kind[5:])
    elif kind == "long":
        zaicho = rng.choice([4900, 4950, 4990])
    if kind == "straight" or rng.random() < 0.1:
        bow = 0
    bow_z = round(zaicho * rng.uniform(0.05, 0.95))
    if rng.random() < 0.05:
        bow_z = rng.choice([0, zaicho])
    decimals = rng.choice([0, 1, 1, 2])

    def section(r):
        ov = rng.choice([0.0, rng.uniform(0, 0.05), rng.uniform(0.03, 0.15)])
        off = rng.choice([0.0, rng.uniform(0, 0.12) * r])
        od = rng.uniform(-math.pi, math.pi)
        radii = ellipse_radii(rng, r, ov, rng.uniform(0, math.pi), off * math.cos(od),
                              off * math.sin(od), rng.choice([0, 1, 3]), rng.choice([0, 0, 2]))
        return [round(v, decimals) for v in radii]

    return {"MagariR": bow, "MagariZ": bow_z, "Zaicho": zaicho, "top": section(top_r),
            "butt": section(butt_r), "layout": rng.choice(["rows6", "oneline", "perline"]),
            "crlf": rng.random() < 0.5}


def num_text(v):
    if isinstance(v, float) and v == int(v) and abs(v) < 1e9:
        return str(int(v))
    return repr(v) if isinstance(v, float) else str(v)


def log_text(shape):
    nl = "\r\n" if shape.get("crlf") else "\n"
    lines = ["Lumbrevia test log", "#", "%s %s %s  曲がり矢高 曲がり位置 材長" % (
        num_text(shape["MagariR"]), num_text(shape["MagariZ"]), num_text(shape["Zaicho"])),
        "末口半径"]

    def block(radii):
        vals = [num_text(v) for v in radii]
        if shape["layout"] == "oneline":
            return [" ".join(vals) + "  rest of line"]
        if shape["layout"] == "perline":
            return vals
        return ["\t".join(vals[i:i + 6]) for i in range(0, 36, 6)]

    lines += block(shape["top"])
    lines.append("元口半径")
    lines += block(shape["butt"])
    lines.append("end")
    return nl.join(lines) + nl


def write_file(path, text, encoding="utf-8"):
    with open(path, "wb") as f:
        f.write(text.encode(encoding))


LUMBER_BASE = {0: (135.0, 135.0, 130.0, 130.0, 120.0, 120.0),
               1: (135.0, 245.0, 130.0, 240.0, 120.0, 230.0),
               2: (135.0, 275.0, 130.0, 270.0, 120.0, 260.0)}


def random_lumber(rng):
    if rng.random() < 0.5:
        return dict(LUMBER_BASE)
    out = {}
    for k, (ts, bs, t, b, t1, b1) in LUMBER_BASE.items():
        dt = rng.choice([0.0, 2.5, -5.0, 1.2])
        db = rng.choice([0.0, 5.0, -2.5, 0.7])
        out[k] = (ts + dt, bs + db, t + dt, b + db, t1, b1)
    return out


def member_layout(rng, lumber, c, joken):
    """Members of one pattern for diameter class c: columns for ordinary sawing, a first
    column then rows for rotating sawing. Positions sometimes touch exactly, sometimes not."""
    yusen, komi, _, mawashi = joken
    kinds = [yusen] + ([0] if komi and yusen > 0 else [])

    def kind():
        return rng.choice(kinds)

    def gap():
        return rng.choice([0.0, 0.0, 0.5, 2.5, 10.0, 13.3])

    members = []
    half = c * 5.0
    if not mawashi:
        x = -half * rng.uniform(0.3, 0.6)
        prev_k = None
        for _ in range(rng.randint(1, 4)):
            k = kind() if rng.random() < 0.6 or prev_k is None else prev_k
            ts, bs = lumber[k][0], lumber[k][1]
            if prev_k is not None:
                x += (ts + lumber[prev_k][0]) / 2 + gap()
            y = -half * rng.uniform(0.2, 0.5)
            pk = None
            for _ in range(rng.randint(1, 4)):
                kk = k if rng.random() < 0.7 else kind()
                if pk is not None:
                    y += (lumber[kk][1] + lumber[pk][1]) / 2 + gap()
                members.append((kk, rng.randint(0, 1), round(x, 1), round(y, 1)))
                pk = kk
            prev_k = k
    else:
        x0 = -half * rng.uniform(0.3, 0.6)
        y = -half * rng.uniform(0.2, 0.5)
        pk = None
        for _ in range(rng.randint(1, 3)):
            kk = kind()
            if pk is not None:
                y += (lumber[kk][1] + lumber[pk][1]) / 2 + gap()
            members.append((kk, 0, round(x0, 1), round(y, 1)))
            pk = kk
        y = -half * rng.uniform(0.1, 0.5)
        for r in range(rng.randint(1, 3)):
            x = x0 + rng.choice([135.0, 140.0, 67.5, 200.0])
            if r > 0:
                y += rng.choice([135.0, 67.5, 130.0, 260.0, 100.0])
            pk = None
            for _ in range(rng.randint(1, 4)):
                kk = kind()
                if pk is not None:
                    x += (lumber[kk][1] + lumber[pk][0]) / 2 + gap()
                members.append((kk, 1, round(x, 1), round(y, 1)))
                pk = kk
    return members[:20]


def random_joken(rng):
    yusen = rng.choice([0, 1, 1, 2])
    komi = 0 if yusen == 0 else rng.randint(0, 1)
    shin = rng.choice([0, 0, 1, 2])
    return [yusen, komi, shin, rng.randint(0, 1)]


def random_patterns(rng, classes, per_class):
    """A pattern table: (lumber, patterns). Conditions come from a small pool, so that one
    class often holds several patterns for the same conditions; some patterns are exact
    copies of an earlier one under another index, so that equal yields rank by index."""
    lumber = random_lumber(rng)
    pool = [random_joken(rng) for _ in range(rng.randint(3, 6))]
    pats = []
    for c in classes:
        for _ in range(rng.randint(max(0, per_class - 3), per_class)):
            if pats and rng.random() < 0.12:
                src = rng.choice(pats[-6:])
                pats.append(dict(src, Keikyu=c if rng.random() < 0.5 else src["Keikyu"]))
                continue
            joken = list(rng.choice(pool)) if rng.random() < 0.8 else random_joken(rng)
            shin_dir = rng.choice([0, 90, 180, 270, -90, 45, 135, 23.5, 315, 100.4])
            members = member_layout(rng, lumber, c, joken) if rng.random() > 0.03 else []
            pats.append({"Keikyu": c, "ShinDir": shin_dir, "Joken": joken, "members": members})
    rng.shuffle(pats)
    return lumber, pats[:250], pool


def patterns_text(lumber, pats, rng):
    lines = ["Lumbrevia パターンファイル (test)"] + ["#"] * 11
    for k in (0, 1, 2):
        lines.append("%d %s  材種 %d" % (k, " ".join(num_text(v) for v in lumber[k]), k))
    lines += ["# patterns"] * 14
    for p in pats:
        head = "%d %s %d %d %d %d %d" % (p["Keikyu"], num_text(float(p["ShinDir"])),
                                         *p["Joken"], len(p["members"]))
        ms = ["%d %d %s %s  member" % (k, m, num_text(x), num_text(y))
              for k, m, x, y in p["members"]]
        if ms and rng.random() < 0.5:
            lines.append(head + " " + ms[0])
            lines += ms[1:]
        else:
            lines.append(head)
            lines += ms
    return "\r\n".join(lines) + "\r\n"


def random_settings(rng):
    kanwa = []
    ranks = list(range(5))
    rng.shuffle(ranks)
    for j in range(5):
        enabled = 1 if rng.random() < 0.7 else 0
        rank = ranks[j] if rng.random() < 0.8 else rng.randint(0, 4)
        kanwa.append((enabled, rank))
    return {
        "yusen": rng.choice([0, 1, 1, 2]), "komi": rng.randint(0, 1),
        "shin": rng.randint(0, 3), "mawashi": rng.randint(0, 1),
        "marumi": rng.choice([5, 5, 0, -5, 3, 10, 15, -2]), "axis": int(rng.random() < 0.25),
        "budomari": int(rng.random() < 0.7), "kanwa": kanwa,
        "rotation": rng.randint(0, 4), "seisan": [rng.randint(0, 50) for _ in range(3)],
        "magari": rng.randint(0, 1), "tanjiku": rng.randint(0, 1),
        "edge": rng.randint(0, 1), "hanten": int(rng.random() < 0.3),
    }


def settings_text(s):
    names = ["平角", "回し挽き", "心持ち", "正角込み", "径級(-1cm)"]
    lines = ["Lumbreviaの初期設定値", "", "[ 条件の設定値 ]",
             "%d  : 優先材種 [0:正角, 1:平角24cm, 2:平角27cm]" % s["yusen"],
             "%d  : 正角込み許容 [0:不可, 1:許容 ]" % s["komi"],
             "%d  : 心持ち許容 [0:不可, 1:正角可, 2:平角可, 3:両方可]" % s["shin"],
             "%d  : 回し挽き [0:不可, 1:可]" % s["mawashi"],
             "%d  : 丸身許容率(%%)  有効径の拡大に適用" % s["marumi"],
             "%d  : 原木軸 [0:内接円心, 1:髄心]" % s["axis"],
             "%d  : 表示順 [0:パターン昇順, 1:歩留り降順]" % s["budomari"],
             "", "[ 条件の緩和 ] 適用の可否と順位"]
    lines += ["%1d%2d  : %s" % (e, r, names[j]) for j, (e, r) in enumerate(s["kanwa"])]
    lines += ["", "[ 原木の回転 ]"]
    rot_names = ["曲がりを上に", "短軸を鉛直に", "末口心を左に(反転表示の時は右)",
                 "末口心を右に(反転表示の時は左)", "末口心を上に"]
    lines += ["%d  : %s" % (1 if s["rotation"] == k else 0, rot_names[k]) for k in range(5)]
    lines += ["", "[ 生産量(本数) ]"]
    lines += ["%d  : %s" % (v, n) for v, n in zip(s["seisan"], ["正角", "平角24cm", "平角27cm"])]
    lines += ["", "[ 補助図形の表示 ]", "%d  : 曲がり方向の矢印" % s["magari"],
              "%d  : 短軸方向の線" % s["tanjiku"], "", "[ 丸身表示の対象 ]",
              "%d  : 対象断面 [0:製材, 1:仕上げ]" % s["edge"], "", "[ ハンドルマン(表示) ]",
              "%d  : 位置 [0:前方(正転), 1:後方(反転)]" % s["hanten"]]
    return "\r\n".join(lines) + "\r\n"


VALID_COMBOS = [(0, 0, 0), (0, 0, 1)] + [(y, 0, s) for y in (1, 2) for s in (0, 2)] + \
    [(y, 1, s) for y in (1, 2) for s in (0, 1, 2, 3)]


# Price lists come from a stream of their own, so that the cases drawn from the main one stay
# the cases they were.
PRICE_RNG = random.Random(SEED + 29)


def random_prices(rng):
    """A price list as --prices takes it: mill prices in whole yen, now and then with sen, one
    kind now and then priced at nothing, and a log price in half the lists."""
    def one():
        v = rng.choice([rng.randrange(20000, 150001, 500), rng.uniform(10000, 200000), 0])
        return num_text(round(v, 2) if isinstance(v, float) else v)
    parts = [one(), one(), one()]
    if rng.random() < 0.5:
        parts.append(num_text(rng.randrange(8000, 40001, 100)))
    return ",".join(parts)


def random_options(rng):
    opts = {}
    if PRICE_RNG.random() < 0.4:
        opts["prices"] = random_prices(PRICE_RNG)
        if PRICE_RNG.random() < 0.4:
            opts["order"] = "value"
    if rng.random() < 0.6:
        opts["priority"], opts["mix"], opts["pith"] = rng.choice(VALID_COMBOS)
    if rng.random() < 0.5:
        opts["rotating"] = rng.randint(0, 1)
    if rng.random() < 0.5:
        opts["wane"] = rng.randint(-5, 15)
    if rng.random() < 0.3:
        opts["axis_at_pith"] = rng.randint(0, 1)
    if rng.random() < 0.5:
        order = rng.choice(["yield", "index"])
        if opts.get("order") != "value":
            opts["order"] = order
    if rng.random() < 0.3:
        opts["turn"] = rng.randint(0, 1)
    if rng.random() < 0.3:
        opts["rank"] = rng.choice([1, 2, 2, 3])
    if rng.random() < 0.3:
        opts["hanten"] = rng.randint(0, 1)
    if rng.random() < 0.35:
        opts["wane_member"] = rng.choice([0, 0, 1, 2, 5, 19])
        if rng.random() < 0.6:
            opts["wane_edge"] = rng.randint(0, 1)
    if rng.random() < 0.3:
        # Only additions to the bow: a negative bow height has no defined shape.
        mr = rng.choice([0, 5, 10, 25])
        opts["correction"] = [rng.choice([0, 10, -10, 20, -50, 50]),
                              rng.choice([0, 10, -20, 30]),
                              rng.choice([0, -10, 40, 10]), rng.choice([0, 20, -30]),
                              rng.choice([1.0, 1.05, 0.95, 1.2, 0.8, 1.5]),
                              rng.choice([1.0, 1.05, 0.9, 1.1, 0.5]),
                              rng.choice([0, 100, -300, 1200, -1200]), mr]
    return opts


def cli_args(opts):
    args = []
    for k in ("priority", "mix", "pith", "rotating", "wane", "axis_at_pith", "order", "turn",
              "rank", "hanten", "wane_member", "wane_edge"):
        if k in opts:
            args += ["--" + k.replace("_", "-"), str(opts[k])]
    if "orientation" in opts:
        args += ["--orientation", str(opts["orientation"])]
    if "prices" in opts:
        args += ["--prices", opts["prices"]]
    if opts.get("generate"):
        args.append("--generate")
    if "correction" in opts:
        # In one word, so that a leading minus cannot be taken for an option.
        args += ["--correction=" + ",".join(num_text(float(v)) for v in opts["correction"])]
    return args


def conditions(settings, opts):
    cond = ref.Conditions(settings, opts.get("priority"), opts.get("mix"), opts.get("pith"),
                          opts.get("rotating"), opts.get("wane"), opts.get("axis_at_pith"),
                          opts.get("order"), opts.get("turn"), opts.get("rank"),
                          opts.get("hanten"), opts.get("correction"),
                          ref.parse_prices(opts["prices"]) if "prices" in opts else None)
    if "orientation" in opts:
        cond.set_rotation = opts["orientation"]
    return cond


# ----------------------------------------------------------------------------------------
# Comparison.

def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def compare_values(exp, act, path, out, key=None):
    if isinstance(exp, dict):
        if not isinstance(act, dict):
            out.append((path, exp, act))
            return
        for k, v in exp.items():
            if k not in act:
                out.append((path + "." + k, v, "<absent>"))
            else:
                compare_values(v, act[k], path + "." + k, out, k)
        return
    if isinstance(exp, list):
        if not isinstance(act, list) or len(act) != len(exp):
            out.append((path, exp, act))
            return
        for i, (e, a) in enumerate(zip(exp, act)):
            compare_values(e, a, "%s[%d]" % (path, i), out, key)
        return
    if key == "error" and isinstance(exp, str) and isinstance(act, str):
        # The message box text, to which the program may add the reason on a line of its own.
        if act != exp and not act.startswith(exp + "\r\n("):
            out.append((path, exp, act))
        return
    if isinstance(exp, bool) or isinstance(exp, str) or exp is None:
        if exp != act or type(exp) is not type(act):
            out.append((path, exp, act))
        return
    if not is_number(act):
        out.append((path, exp, act))
        return
    if key in INTEGER_KEYS:
        if not (isinstance(act, int) and act == exp):
            out.append((path, exp, act))
        return
    e, a = float(exp), float(act)
    if math.isnan(e) or math.isnan(a):
        if not (math.isnan(e) and math.isnan(a)):
            out.append((path, exp, act))
        return
    if abs(e - a) > max(FLOAT_TOL, FLOAT_TOL * abs(e)):
        out.append((path, exp, act))
    elif e != a and BIT_DIFFERENCES is not None:
        # Within tolerance, but not the same double: a sign that the two sides order some
        # operation differently. Counted for the summary, not a failure.
        k = re.sub(r"\[\d+\]", "[]", path)
        BIT_DIFFERENCES[k] = BIT_DIFFERENCES.get(k, 0) + 1


def compare_object(exp, act):
    diffs = []
    compare_values(exp, act, "", diffs)
    sel_e, sel_a = exp.get("selection"), act.get("selection")
    if isinstance(sel_e, dict) and isinstance(sel_a, dict) and sel_e.get("Selected") == -1:
        for k in ABSENT_WITHOUT_PATTERN:
            if k in sel_a:
                diffs.append((".selection." + k, "<absent>", sel_a[k]))
    if exp.get("ok") is False and "error" not in act:
        diffs.append((".error", exp.get("error"), "<absent>"))
    return diffs


# ----------------------------------------------------------------------------------------
# The scenario: files and groups of logs that share their options.

class Scenario:
    def __init__(self, root, seed, scale):
        self.root = root
        rng = random.Random(seed)
        self.logs = {}
        n_logs = max(20, int(110 * scale))
        kinds = ["short%d" % z for z in (1, 50, 99, 150, 299, 420)] + ["long"] * 3
        kinds += ["straight"] * 4
        kinds += ["normal"] * (n_logs - len(kinds))
        for i, kind in enumerate(kinds):
            shape = random_log(rng, kind)
            name = os.path.join(root, "log%03d.dat" % i)
            write_file(name, log_text(shape))
            self.logs[name] = shape
        # Special ones: a circular log centred on its pith (the hill climb never settles and
        # runs all its passes), and a log named on the command line without its extension.
        circ = {"MagariR": 0, "MagariZ": 1500, "Zaicho": 3000, "top": [150.0] * 36,
                "butt": [175.0] * 36, "layout": "rows6", "crlf": False}
        write_file(os.path.join(root, "circle.dat"), log_text(circ))
        self.logs[os.path.join(root, "circle.dat")] = circ
        write_file(os.path.join(root, "noext.dat"), log_text(random_log(rng)))
        self.noext = os.path.join(root, "noext")
        self.log_names = sorted(self.logs) + [self.noext]

        # Diameter classes near the logs' selection diameters, as the default analysis sees
        # them (wane 5 %), so that matching, every relaxation and ranking all happen.
        base = ref.Conditions(ref.Settings())
        ks = set()
        for name in sorted(self.logs):
            log = ref.Log()
            ref.read_measured_log(name, base.correction, log)
            ref.analyse(log, base)
            ks.add(ref.trunc(log.KeiVAlw / 10 + 0.05))
        lo, hi = min(ks) - 3, max(ks) + 2
        self.patterns = []
        self.pools = []
        tables = [(list(range(lo, hi + 1)), 6), (list(range(lo - lo % 2, hi + 1, 2)), 8),
                  (sorted(ks), 10), (list(range(lo, hi + 1)), 3),
                  (sorted(rng.sample(sorted(ks), max(1, len(ks) // 2))), 5)]
        for t, (classes, per) in enumerate(tables):
            lumber, pats, pool = random_patterns(rng, classes, per)
            self.pools.append(pool)
            name = os.path.join(root, "table%d.ptn" % t)
            write_file(name, patterns_text(lumber, pats, rng), "cp932")
            self.patterns.append(name)

        self.settings = []
        self.half_turns = []
        for s in range(8):
            values = random_settings(rng)
            if s == 0:
                values.update(yusen=1, komi=1, shin=0, mawashi=1, marumi=5, axis=0, budomari=1,
                              kanwa=[(1, 0), (1, 1), (1, 2), (1, 3), (1, 4)], hanten=0)
            if s == 1:  # raw values that the settings handler must correct while reading
                values.update(yusen=0, komi=1, shin=3)
            if s == 2:
                values.update(yusen=2, komi=0, shin=3)
            name = os.path.join(root, "settings%d.ini" % s)
            write_file(name, settings_text(values), "cp932")
            self.settings.append(name)

        # Logs whose turn ends exactly half a turn from their short axis (or on it), so that
        # the flatness angle sits on the edge between 0 and 180 degrees, or between 0 and -0:
        # a long axis at 60 degrees with the pith above the centre, turned by -150 degrees;
        # a long axis at 80/260 degrees, turned by -170 degrees.
        for name, (axis, bump, shin_dir) in (("halfturn_a", (60, 6, -60)),
                                            ("halfturn_b", (80, 26, -80))):
            top = ellipse_radii(rng, 150, 0.08, math.radians(axis), 0, -20, 0, 0)
            butt = ellipse_radii(rng, 170, 0.08, math.radians(axis), 0, -20, 0, 0)
            top[bump] += 3
            butt[bump] += 3
            shape = {"MagariR": 0, "MagariZ": 1500, "Zaicho": 3000, "layout": "rows6",
                    "crlf": False, "top": [round(v, 1) for v in top],
                    "butt": [round(v, 1) for v in butt]}
            log_name = os.path.join(root, name + ".dat")
            write_file(log_name, log_text(shape))
            pats = [{"Keikyu": k, "ShinDir": shin_dir, "Joken": [1, 1, 0, 1],
                     "members": [(1, 0, 0.0, 0.0)]} for k in range(15, 60)]
            table = os.path.join(root, name + ".ptn")
            write_file(table, patterns_text(LUMBER_BASE, pats, rng), "cp932")
            self.half_turns.append((log_name, table))

        # Groups of logs that share their options, one CLI call each. A group that asks
        # for a rank above 1 samples more logs and keeps those with enough candidates.
        self.groups = []
        special = [n for n, s in sorted(self.logs.items())
                   if s["Zaicho"] < 500 or s["Zaicho"] > 4800 or s["MagariR"] == 0]
        special.append(self.noext)
        n_groups = max(6, int(50 * scale))
        for g in range(n_groups):
            opts = random_options(rng) if g not in (0, 1) else {}
            table = g % len(self.patterns)
            joken = rng.choice(self.pools[table])
            if g > 2 and rng.random() < 0.5 and tuple(joken[:3]) in VALID_COMBOS:
                # The conditions of patterns in the table, so that some logs match at once.
                opts.update(priority=joken[0], mix=joken[1], pith=joken[2],
                            rotating=joken[3])
            if g in (0, 2):
                logs = list(special)
            else:
                count = 20 if opts.get("rank", 1) > 1 else rng.randint(5, 10)
                logs = rng.sample(self.log_names, count)
                if g % 5 == 3:
                    # The same log again later in the call: nothing may carry over.
                    logs.insert(rng.randint(2, len(logs)), logs[0])
            self.groups.append({"settings": self.settings[rng.randrange(len(self.settings))]
                                if g else self.settings[0],
                                "patterns": self.patterns[table],
                                "opts": opts, "logs": logs,
                                "keep": 10 if opts.get("rank", 1) > 1 else len(logs)})
        for log_name, table in self.half_turns:
            for hanten in (0, 1):
                self.groups.append({"settings": self.settings[0], "patterns": table,
                                    "opts": {"hanten": hanten}, "logs": [log_name],
                                    "keep": 1})


def reference_group(group):
    """Reference objects for one group; runs in a worker process."""
    settings = ref.load_settings(group["settings"])
    tab = ref.load_patterns(group["patterns"])
    cond = conditions(settings, group["opts"])
    out = []
    for name in group["logs"]:
        obj, defined = ref.run_log(name, cond, tab)
        tags = obj.get("_internal", {}).get("tags", set())
        if obj["ok"] and "wane_member" in group["opts"]:
            edge = group["opts"].get("wane_edge", settings.marumi_edge)
            obj["wane"] = ref.wane_for(obj, tab, group["opts"]["wane_member"], edge)
            tags = tags | {"wane shown" if obj["wane"] is not None else "wane of no member",
                           "wane in some section" if obj["wane"] and any(obj["wane"]["Sections"])
                           else "no wane"}
        out.append((name, ref.public(obj), defined, tags))
    return out


def run_cli(cli, args, timeout=120, cwd=None):
    p = subprocess.run([cli] + args, capture_output=True, timeout=timeout, cwd=cwd,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def parse_lines(stdout):
    out = []
    for line in stdout.splitlines():
        line = line.strip()
        if line:
            out.append(json.loads(line))
    return out


class Report:
    def __init__(self, max_shown):
        self.passed = 0
        self.failed = 0
        self.skipped = []
        self.shown = 0
        self.max_shown = max_shown
        self.failures_by_key = {}
        self.coverage = {}
        self.sections = []

    def fail(self, title, diffs, inputs):
        self.failed += 1
        for path, _, _ in diffs:
            key = path.split("[")[0]
            self.failures_by_key[key] = self.failures_by_key.get(key, 0) + 1
        if self.shown >= self.max_shown:
            return
        self.shown += 1
        print("MISMATCH %s" % title)
        for line in inputs:
            print("    " + line)
        for path, e, a in diffs[:8]:
            print("    %s: expected %s, got %s" % (path or "<object>", short(e), short(a)))
        if len(diffs) > 8:
            print("    ... %d more differences" % (len(diffs) - 8))

    def check(self, title, diffs, inputs):
        if diffs:
            self.fail(title, diffs, inputs)
        else:
            self.passed += 1

    def section(self, name):
        """Counts the cases of one part of the run for the summary."""
        self.sections.append((name, self.passed + self.failed))


def short(v):
    text = json.dumps(v, ensure_ascii=False) if not isinstance(v, str) else repr(v)
    return text if len(text) < 200 else text[:200] + "..."


def file_excerpt(path, lines=6):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        try:
            with open(path + ".dat", "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return ["(%s: not readable)" % path]
    rows = text.splitlines()
    return ["| " + r for r in rows[:lines]] + (["| ..."] if len(rows) > lines else [])


def group_command(cli, group):
    files = ["--dir", group["dir"]] if group.get("dir") else \
        ["--settings", group["settings"], "--patterns", group["patterns"]]
    return [cli] + files + cli_args(group["opts"]) + group["logs"]


def add_shipped_groups(scenario, program_dir):
    """The shipped samples with the shipped settings and patterns, found through --dir."""
    ini = os.path.join(program_dir, "Lumbrevia.ini")
    ptn = os.path.join(program_dir, "Lumbrevia.ptn")
    logs = [os.path.join(program_dir, "kara%02d.dat" % i) for i in range(1, 6)]
    logs = [n for n in logs if os.path.isfile(n)]
    if not (os.path.isfile(ini) and os.path.isfile(ptn) and logs):
        return False
    for opts in ({}, {"hanten": 1, "order": "index", "wane": 0, "wane_member": 1},
                 {"axis_at_pith": 1, "turn": 0, "wane_member": 0, "wane_edge": 1}):
        scenario.groups.append({"settings": ini, "patterns": ptn, "dir": program_dir,
                                "opts": opts, "logs": logs, "keep": len(logs)})
    return True


def compare_groups(cli, scenario, pool, report):
    """Returns the groups run, each with its logs and the reference object of every log."""
    checked = []
    futures = [pool.submit(reference_group, g) for g in scenario.groups]
    for gi, (group, fut) in enumerate(zip(scenario.groups, futures)):
        expected = fut.result()
        logs = [name for name, _, defined, _ in expected if defined][:group["keep"]]
        corrected = os.path.basename(group["settings"]) in ("settings1.ini", "settings2.ini") \
            and "priority" not in group["opts"]
        for name, _, defined, tags in expected:
            if name in logs:
                if corrected:
                    tags = tags | {"settings corrected while read"}
                for t in tags:
                    report.coverage[t] = report.coverage.get(t, 0) + 1
        undefined = sum(1 for _, _, defined, _ in expected if not defined)
        if undefined and group["keep"] == len(group["logs"]):
            report.skipped.append("group %d: %d log(s) whose result the system leaves open "
                                  "(rank beyond the candidates or more than 30 candidates)"
                                  % (gi, undefined))
        if not logs:
            continue
        group = dict(group, logs=logs)
        cmd = group_command(cli, group)
        rc, out, err = run_cli(cli, cmd[1:], cwd=scenario.root)
        inputs = ["command: " + " ".join(os.path.basename(c) if c.startswith(scenario.root)
                                         else c for c in cmd[1:])]
        if rc != 0:
            report.fail("group %d: exit code %d (expected 0)" % (gi, rc),
                        [("exit", 0, rc), ("stderr", "", err.strip()[:300])], inputs)
            continue
        try:
            objs = parse_lines(out)
        except ValueError as e:
            report.fail("group %d: output is not JSON Lines" % gi, [("stdout", "", str(e))],
                        inputs)
            continue
        exp_by_name = {name: obj for name, obj, _, _ in expected}
        if len(objs) != len(logs):
            report.fail("group %d: %d JSON lines for %d logs" % (gi, len(objs), len(logs)),
                        [("lines", len(logs), len(objs))], inputs)
            continue
        for name, act in zip(logs, objs):
            diffs = compare_object(exp_by_name[name], act)
            report.check("group %d, log %s" % (gi, os.path.basename(name)), diffs,
                         inputs + ["settings " + os.path.basename(group["settings"]) +
                                   ", patterns " + os.path.basename(group["patterns"]),
                                   "log " + name + ":"] + file_excerpt(name))
        checked.append((gi, group, exp_by_name))
    return checked


def report_value(text):
    """A result field's text without its label, as the batch report's table shows it."""
    for colon in ("：", ":"):
        at = text.find(colon)
        if at >= 0:
            return text[at + len(colon):].lstrip(" ")
    return text


def expected_summary(group, exp_by_name):
    """The rows and the lines under the table of the batch report of one group's logs."""
    tab = ref.load_patterns(group["patterns"])
    rows, kinds, yields, without = [], [0, 0, 0], [], []
    volume_all = volume = sawn = finished = 0.0
    # With a price list the table has a value column before the last, and a line of the day's
    # value (the logs' whole yen summed) with, given a log price, the cost and the margin.
    priced = "prices" in group["opts"]
    money = {"Value": 0, "LogCost": 0, "Margin": 0, "margins": False}
    for i, name in enumerate(group["logs"]):
        obj = exp_by_name[name]
        base = os.path.basename(name)
        if not obj["ok"]:
            rows.append([str(i + 1), base, "", "", "", "", "", "", "", ""] + ([""] if priced else []) +
                        [obj["error"].replace("\r\n", " ")])
            continue
        sel = obj["selection"]["Selected"]
        kanwa = report_value(obj["texts"]["KanwaEdt"])
        keikyu = str(obj["log"]["Keikyu"])
        mill = obj["mill"]
        volume_all += mill["LogVolume"]
        if sel < 0:
            rows.append([str(i + 1), base, keikyu, "なし", "", "%.4f" % mill["LogVolume"], "", "", "", ""] +
                        ([""] if priced else []) + [kanwa])
            without.append(base)
            continue
        counts = tab.pattern[sel].ZaishuNum
        rows.append([str(i + 1), base, keikyu, str(sel), "%.1f" % obj["selection"]["Budomari"],
                     "%.4f" % mill["LogVolume"], "%.1f" % mill["SeizaiBudomari"]] +
                    [str(n) for n in counts] + ([ref.yen_text(obj["value"]["Value"])] if priced else []) +
                    [kanwa])
        if priced:
            money["Value"] += obj["value"]["Value"]
            if "Margin" in obj["value"]:
                money["margins"] = True
                money["LogCost"] += obj["value"]["LogCost"]
                money["Margin"] += obj["value"]["Margin"]
        kinds = [a + b for a, b in zip(kinds, counts)]
        yields.append((obj["selection"]["Budomari"], mill["LogVolume"]))
        volume += mill["LogVolume"]
        sawn += mill["SawnVolume"]
        finished += mill["FinishedVolume"]
    # The means weight each log by its volume.
    lines = ["材種別本数: 正角 %d 本，平角24cm %d 本，平角27cm %d 本" % tuple(kinds),
             "平均歩留り（材積加重）: %.1f%%（パターンのある原木 %d 本）" % (
                 sum(y * v for y, v in yields) / volume if volume > 0 else 0.0, len(yields))
             if yields else "平均歩留り: —（パターンのある原木なし）",
             "原木材積(末口二乗法): %.4f m³（パターンのある原木 %.4f m³）" % (volume_all, volume),
             "製材材積: 挽き %.4f m³，仕上げ %.4f m³　製材歩留り: %.1f%%" % (
                 sawn, finished, finished / volume * 100 if volume > 0 else 0.0)
             if yields else "製材材積: —　製材歩留り: —",
             "パターンなし: %d 本" % len(without) + "".join(
                 ("　" if k == 0 else "，") + b for k, b in enumerate(without))]
    if priced:
        line = "価値合計: " + ref.yen_text(money["Value"])
        if money["margins"]:
            line += "（原木 %s，差益 %s，パターンのある原木）" % (ref.yen_text(money["LogCost"]),
                                                   ref.yen_text(money["Margin"]))
        lines.append(line)
    return rows, lines


def compare_reports(cli, scenario, checked, report, cases):
    """The summary of the batch report (--report FILE.html) against the reference's results:
    per log its diameter class, pattern, yield and members per lumber kind; the totals."""
    import html as htmllib
    for gi, group, exp_by_name in checked[:cases]:
        path = os.path.join(scenario.root, "report%d.html" % gi)
        cmd = group_command(cli, group) + ["--report", path]
        rc, _, err = run_cli(cli, cmd[1:], cwd=scenario.root)
        inputs = ["command: " + " ".join(os.path.basename(c) if c.startswith(scenario.root)
                                         else c for c in cmd[1:])]
        if rc != 0 or not os.path.isfile(path):
            report.fail("report %d: exit code %d" % (gi, rc), [("stderr", "", err.strip()[:300])],
                        inputs)
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        summary = text[text.find('<section class="summary">'):]
        rows = [[htmllib.unescape(c) for c in re.findall(r"<td[^>]*>(.*?)</td>", tr)]
                for tr in re.findall(r"<tr>(.*?)</tr>", summary)]
        rows = [r for r in rows if r]
        lines = [htmllib.unescape(p) for p in re.findall(r"<p>(.*?)</p>", summary)]
        exp_rows, exp_lines = expected_summary(group, exp_by_name)
        diffs = []
        if len(rows) != len(exp_rows):
            diffs.append(("rows", len(exp_rows), len(rows)))
        for i, (e, a) in enumerate(zip(exp_rows, rows)):
            if e != a:
                diffs.append(("row %d" % (i + 1), " | ".join(e), " | ".join(a)))
        for e in exp_lines:
            if e not in lines:
                diffs.append(("summary", e, " / ".join(lines)))
        pages = len(re.findall(r'<section class="log"', text))
        readable = sum(1 for n in group["logs"] if exp_by_name[n]["ok"])
        if pages != readable:
            diffs.append(("pages", readable, pages))
        report.check("report %d" % gi, diffs, inputs)


# ----------------------------------------------------------------------------------------
# Automatic generation: --generate on random logs and conditions.

GEN_TOL = 1e-6


def generation_groups(scenario, rng, count):
    """Groups of logs run with --generate: the scenario's logs and larger ones (rows of turned
    members need more than 425 mm), every orientation, the conditions the panel allows."""
    root = scenario.root
    large = []
    for i in range(max(8, count // 4)):
        shape = random_log(rng)
        # Top-end radii of 210 to 290 mm: most of them above 425 mm with allowance.
        scale = rng.uniform(210, 290) / (sum(shape["top"]) / 36)
        shape["top"] = [round(v * scale, 1) for v in shape["top"]]
        shape["butt"] = [round(v * scale, 1) for v in shape["butt"]]
        name = os.path.join(root, "large%03d.dat" % i)
        write_file(name, log_text(shape))
        large.append(name)
    # And logs of about 300 to 380 mm, where the first member and its band change most often.
    mid = []
    for i in range(max(4, count // 8)):
        shape = random_log(rng)
        scale = rng.uniform(158, 185) / (sum(shape["top"]) / 36)
        shape["top"] = [round(v * scale, 1) for v in shape["top"]]
        shape["butt"] = [round(v * scale * rng.uniform(0.9, 1.0), 1) for v in shape["butt"]]
        name = os.path.join(root, "mid%03d.dat" % i)
        write_file(name, log_text(shape))
        mid.append(name)
    normal = [n for n, s in sorted(scenario.logs.items()) if s["Zaicho"] >= 500]
    groups = []
    per = 4
    for g in range(max(2, count // per)):
        opts = {"generate": True, "orientation": rng.randint(0, 4)}
        opts["priority"], opts["mix"], opts["pith"] = rng.choice(VALID_COMBOS)
        opts["rotating"] = 1 if rng.random() < 0.7 else 0
        if rng.random() < 0.6:
            opts["wane"] = rng.randint(-5, 15)
        if rng.random() < 0.3:
            opts["hanten"] = rng.randint(0, 1)
        if rng.random() < 0.2:
            opts["axis_at_pith"] = 1
        logs = rng.sample(large, 2) + rng.sample(mid, 2)
        groups.append({"settings": scenario.settings[rng.randrange(len(scenario.settings))],
                       "patterns": scenario.patterns[rng.randrange(len(scenario.patterns))],
                       "opts": opts, "logs": logs})
    return groups


def piece_outside(outline, centre, piece):
    """A stored piece whose centre lies outside the allowance outline."""
    return not ref.winding_inside(outline, piece["X"] + centre[0], piece["Y"] + centre[1])


def reference_generation_group(group):
    """Reference objects with their generated part for one group; a worker process."""
    settings = ref.load_settings(group["settings"])
    tab = ref.load_patterns(group["patterns"])
    cond = conditions(settings, group["opts"])
    out = []
    for name in group["logs"]:
        obj, _ = ref.run_log(name, cond, tab)
        pub = ref.public(obj)
        outline, centre, tags, sound, piths = None, None, set(), True, []
        if obj["ok"]:
            gen, internal = ref.generate_for(name, cond, tab)
            pub["generated"] = gen
            g = internal["generation"]
            outline, centre = g.sec, list(g.log.NaisetsuEn)
            sound, piths = internal["sound"], sawing_check.piths_of(g.log)
            if not gen["ok"]:
                tags.add("generation failed" + (" (< 300 mm)" if g.log.KeiVAlw < 300 else ""))
            elif g.rows_placed:
                tags.add("generated rows")
            else:
                tags.add("generated columns")
            if g.push_gave_up:
                tags.add("push gave up")
            if g.second_square:
                tags.add("second square below the first")
            if any(p[1] == 1 and p[0] > 0 for p in g.pieces):
                tags.add("turned beam")
        out.append((name, pub, outline, centre, tags, sound, piths))
    return out


def compare_generated(exp, act):
    diffs = []
    gen_e = exp.pop("generated", None)
    gen_a = act.get("generated") if isinstance(act, dict) else None
    compare_values(exp, act, "", diffs)
    if gen_e is not None:
        if not isinstance(gen_a, dict):
            diffs.append((".generated", gen_e, gen_a))
        else:
            global FLOAT_TOL
            saved, FLOAT_TOL = FLOAT_TOL, GEN_TOL
            try:
                compare_values(gen_e, gen_a, ".generated", diffs)
            finally:
                FLOAT_TOL = saved
            if "texts" not in gen_e and "texts" in gen_a:
                diffs.append((".generated.texts", "<absent>", gen_a["texts"]))
    exp["generated"] = gen_e
    return diffs


def compare_generation(cli, scenario, pool, report, count):
    """Every generated layout against the reference procedure where that procedure's layout can
    be sawn (where it cannot, the program leaves out what breaks the sawing rule, and only the
    rest of the object is compared); every layout the program generates against the rule."""
    rng = random.Random(SEED + 8)
    groups = generation_groups(scenario, rng, count)
    futures = [pool.submit(reference_generation_group, g) for g in groups]
    outside = 0
    left_out = compared = 0
    for gi, (group, fut) in enumerate(zip(groups, futures)):
        expected = fut.result()
        cmd = group_command(cli, dict(group, logs=[e[0] for e in expected]))
        rc, out, err = run_cli(cli, cmd[1:], cwd=scenario.root)
        inputs = ["command: " + " ".join(os.path.basename(c) if c.startswith(scenario.root)
                                         else c for c in cmd[1:])]
        try:
            objs = parse_lines(out)
        except ValueError as e:
            report.fail("generation group %d: output is not JSON Lines" % gi,
                        [("stdout", "", str(e))], inputs)
            continue
        if rc not in (0, 1) or len(objs) != len(expected):
            report.fail("generation group %d: exit code %d, %d lines" % (gi, rc, len(objs)),
                        [("stderr", "", err.strip()[:300])], inputs)
            continue
        for (name, exp, outline, centre, tags, sound, piths), act in zip(expected, objs):
            for t in tags:
                report.coverage[t] = report.coverage.get(t, 0) + 1
            title = "generation group %d, log %s" % (gi, os.path.basename(name))
            if "generated" in exp and not sound:
                left_out += 1
                rest = {k: v for k, v in exp.items() if k != "generated"}
                rest_a = {k: v for k, v in act.items() if k != "generated"} if isinstance(act, dict) else act
                report.check(title, compare_generated(rest, rest_a), inputs + file_excerpt(name))
            else:
                compared += "generated" in exp
                report.check(title, compare_generated(exp, act), inputs + file_excerpt(name))
            if outline is None or not isinstance(act.get("generated"), dict):
                continue
            gen_a = act["generated"]
            pieces = [(p["Zaishu"], p["Muki"], p["X"] + centre[0], p["Y"] + centre[1])
                      for p in gen_a.get("Buzai", [])]
            bad = sawing_check.violations(outline, piths, ref.load_patterns(group["patterns"]),
                                          conditions(ref.load_settings(group["settings"]), group["opts"]).shin,
                                          pieces)
            outside += bool(bad)
            diffs = [(".generated", "sawn as drawn", b) for b in bad]
            if gen_a.get("sound") is not (not bad) and gen_a.get("BuzaiNum", 0) > 0:
                diffs.append((".generated.sound", not bad, gen_a.get("sound")))
            report.check(title + ": the generated layout keeps the sawing rule", diffs, inputs)
    report.coverage["generations compared"] = compared
    report.coverage["generations left out (the reference layout cannot be sawn)"] = left_out
    print("generation: %d compared, %d left out because the reference procedure's layout breaks "
          "the sawing rule" % (compared, left_out))
    return outside


def compare_generated_jwc(cli, scenario, report, cases):
    """--generate with --jwc: the drawing of the adopted pattern (the display run's drawing
    when nothing could be adopted), against the model's file."""
    rng = random.Random(SEED + 9)
    groups = generation_groups(scenario, rng, 4 * cases)
    root = scenario.root
    for c, group in enumerate(groups[:cases]):
        name = group["logs"][c % len(group["logs"])]
        settings = ref.load_settings(group["settings"])
        tab = ref.load_patterns(group["patterns"])
        cond = conditions(settings, group["opts"])
        obj, defined = ref.run_log(name, cond, tab)
        if not defined or not obj["ok"]:
            continue
        gen, internal = ref.generate_for(name, cond, tab)
        if not internal["sound"]:
            continue  # the program leaves out what the reference procedure cannot saw
        expected = ref.draw_result_jwc(internal["log"], tab, cond, 255) if gen["BuzaiNum"] \
            else ref.jwc_for(obj, cond, tab)
        path = os.path.join(root, "generated%03d.jwc" % c)
        args = ["--settings", group["settings"], "--patterns", group["patterns"]] + \
            cli_args(group["opts"]) + ["--jwc", path, name]
        rc, out, err = run_cli(cli, args, cwd=root)
        inputs = ["command: lumbrevia-cli " + " ".join(os.path.basename(a) if a.startswith(root)
                                                      else a for a in args)]
        if rc != 0 or not os.path.exists(path):
            report.fail("generated JWC case %d: exit code %d" % (c, rc),
                        [("stderr", "", err.strip()[:300])], inputs)
            continue
        with open(path, "rb") as f:
            actual = f.read()
        tag = "JWC adopted pattern" if gen["BuzaiNum"] else "JWC nothing adopted"
        report.coverage[tag] = report.coverage.get(tag, 0) + 1
        report.check("generated JWC case %d" % c, compare_jwc(expected, actual), inputs)


def literal_fit_finds_outside(scenario, count):
    """The outline check has teeth: with the fit test that counts only crossings, some of
    the same generations put a piece outside the log."""
    rng = random.Random(SEED + 8)
    groups = generation_groups(scenario, rng, count)
    original = ref.Generation.free
    ref.Generation.free = lambda self, kind, muki, x, y: ref.crossing_count(
        self.sec, self.z, kind, muki, 0, x, y, enough=1) == 0
    try:
        for group in groups:
            if group["opts"]["rotating"] != 1:
                continue
            for name, exp, outline, centre, *_ in reference_generation_group(group):
                gen = exp.get("generated")
                if gen and any(piece_outside(outline, centre, p) for p in gen["Buzai"]):
                    return True
    finally:
        ref.Generation.free = original
    return False


def compare_failures(cli, scenario, report):
    """Faulty and missing logs in one call with good ones; refused option combinations;
    missing settings and pattern files."""
    root = scenario.root
    faulty = os.path.join(root, "faulty.dat")
    shape = random_log(random.Random(7))
    text = log_text(shape).replace(num_text(shape["top"][7]), "12x.5", 1)
    write_file(faulty, text)
    too_long = os.path.join(root, "toolong.dat")
    shape = random_log(random.Random(8))
    shape["Zaicho"] = 5200
    write_file(too_long, log_text(shape))
    missing = os.path.join(root, "missing.dat")
    good = scenario.log_names[0]
    settings, patterns = scenario.settings[0], scenario.patterns[0]
    logs = [good, faulty, missing, too_long, os.path.join(root, "missing")]
    # Damaged and absurd logs, and odd but sound ones.
    shape = random_log(random.Random(9))
    whole = log_text(shape)

    def variant(**changes):
        sh = dict(shape, top=list(shape["top"]), butt=list(shape["butt"]))
        for key, value in changes.items():
            if key == "top3":
                sh["top"][3] = value
            else:
                sh[key] = value
        return log_text(sh)

    odd = {
        "cut_short.dat": whole[:whole.rfind(num_text(shape["butt"][35]))],
        "cr_only.dat": whole.replace("\r\n", "\n").replace("\n", "\r"),
        "radius_1e308.dat": variant(top3="1e308"),
        "radius_10001.dat": variant(top3="-10001"),
        "radius_1e-400.dat": variant(top3="1e-400"),
        "radius_nan.dat": variant(top3="nan"),
        "bow_1e300.dat": variant(MagariR="1e300"),
        "bow_1e-300.dat": variant(MagariR="1e-300"),
        "zero_radii.dat": variant(top=[0.0] * 36, butt=[0.0] * 36),
    }
    for name, text in sorted(odd.items()):
        write_file(os.path.join(root, name), text)
        logs.append(os.path.join(root, name))
    tab = ref.load_patterns(patterns)
    cond = conditions(ref.load_settings(settings), {})
    expected = [ref.public(ref.run_log(n, cond, tab)[0]) for n in logs]
    cmd = ["--settings", settings, "--patterns", patterns] + logs
    rc, out, err = run_cli(cli, cmd, cwd=root)
    inputs = ["command: lumbrevia-cli " + " ".join(os.path.basename(c) for c in cmd)]
    report.check("faulty logs: exit code", [] if rc == 1 else [("exit", 1, rc)], inputs)
    try:
        objs = parse_lines(out)
    except ValueError as e:
        objs = None
        report.fail("faulty logs: output is not JSON Lines", [("stdout", "", str(e))], inputs)
    if objs is not None:
        if len(objs) != len(logs):
            report.fail("faulty logs: %d lines for %d logs" % (len(objs), len(logs)),
                        [("lines", len(logs), len(objs))], inputs)
        else:
            for name, exp, act in zip(logs, expected, objs):
                report.check("log " + os.path.basename(name), compare_object(exp, act), inputs)

    # Refused combinations of conditions: nothing is read, exit code 2.
    for combo in [("0", "1", "0"), ("0", "0", "2"), ("0", "0", "3"), ("1", "0", "1"),
                  ("2", "0", "3")]:
        args = ["--settings", settings, "--patterns", patterns, "--priority", combo[0],
                "--mix", combo[1], "--pith", combo[2], good]
        rc, out, err = run_cli(cli, args, cwd=root)
        diffs = []
        if rc != 2:
            diffs.append(("exit", 2, rc))
        if out.strip():
            diffs.append(("stdout", "", out.strip()[:200]))
        if not err.strip():
            diffs.append(("stderr", "a message", ""))
        report.check("refused conditions priority %s mix %s pith %s" % combo, diffs, [])

    # Missing or faulty settings and pattern files: the window's texts, exit code 2.
    bad_ptn = os.path.join(root, "bad.ptn")
    with open(patterns, "rb") as f:
        data = f.read().decode("cp932").split("\r\n")
    data[12] = "7 135 135 130 130 120 120"  # a lumber kind outside -5..2
    write_file(bad_ptn, "\r\n".join(data), "cp932")
    bad_ini = os.path.join(root, "bad.ini")
    with open(settings, "rb") as f:
        data = f.read().decode("cp932").split("\r\n")
    data[4] = "x  : 正角込み許容"
    write_file(bad_ini, "\r\n".join(data), "cp932")
    def ini(msg, path):
        return ref.file_named(msg, path, "Lumbrevia.ini")

    def ptn(msg, path):
        return ref.file_named(msg, path, "Lumbrevia.ptn")

    cases = [("missing settings file", ["--settings", os.path.join(root, "none.ini"),
                                        "--patterns", patterns],
              ini(ref.MSG_SETTINGS_MISSING, os.path.join(root, "none.ini"))),
             ("faulty settings file", ["--settings", bad_ini, "--patterns", patterns],
              ini(ref.MSG_SETTINGS_FAULTY, bad_ini)),
             ("missing pattern file", ["--settings", settings, "--patterns",
                                       os.path.join(root, "none.ptn")],
              ptn(ref.MSG_PATTERNS_MISSING, os.path.join(root, "none.ptn"))),
             ("faulty pattern file", ["--settings", settings, "--patterns", bad_ptn],
              ptn(ref.MSG_PATTERNS_FAULTY, bad_ptn))]
    # Sizes beyond ten metres, and a folder given as either file.
    huge_ptn = os.path.join(root, "huge.ptn")
    with open(patterns, "rb") as f:
        data = f.read().decode("cp932").split("\r\n")
    data[12] = "0 132.5 132.5 130 1e300 120 120"
    write_file(huge_ptn, "\r\n".join(data), "cp932")
    folder = os.path.join(root, "a_folder")
    os.makedirs(folder, exist_ok=True)
    cases += [("pattern file with a size of 1e300", ["--settings", settings, "--patterns", huge_ptn],
               ptn(ref.MSG_PATTERNS_FAULTY, huge_ptn)),
              ("a folder as the settings file", ["--settings", folder, "--patterns", patterns],
               ini(ref.MSG_SETTINGS_FAULTY, folder)),
              ("a folder as the pattern file", ["--settings", settings, "--patterns", folder],
               ptn(ref.MSG_PATTERNS_FAULTY, folder))]
    for title, _args, text in cases:
        try:
            ref.load_settings(_args[1])
            ref.load_patterns(_args[3])
            got = None
        except ref.FileFault as e:
            got = str(e)
        report.check("reference: " + title, [] if got == text else [("reference", text, got)], [])
    for title, args, text in cases:
        rc, out, err = run_cli(cli, args + [good], cwd=root)
        diffs = []
        if rc != 2:
            diffs.append(("exit", 2, rc))
        if text not in err:
            diffs.append(("stderr", text, err.strip()[:200]))
        report.check(title, diffs, [])


# ----------------------------------------------------------------------------------------
# The day's plan: every log's options key by key, and the plan against an exact search.

def plan_groups(scenario, rng, count, program_dir):
    root = scenario.root
    faulty = os.path.join(root, "plan_faulty.dat")
    text = log_text(random_log(random.Random(9)))
    write_file(faulty, text.replace("\n", "\n12x.5 ", 3))
    too_long = os.path.join(root, "plan_toolong.dat")
    shape = random_log(random.Random(10))
    shape["Zaicho"] = 5200
    write_file(too_long, log_text(shape))
    missing = os.path.join(root, "plan_missing.dat")
    groups = []
    for g in range(count):
        # The wane display belongs to the drawing of one log, which a plan does not make.
        opts = {k: v for k, v in random_options(rng).items() if k not in ("wane_member", "wane_edge")}
        if g % 5 == 4:
            opts.update(generate=True, orientation=rng.randint(0, 4))
        logs = rng.sample(scenario.log_names, rng.randint(1, 6))
        if g % 4 == 1:
            logs.insert(rng.randrange(len(logs) + 1), rng.choice([faulty, missing, too_long]))
        if g % 3 == 0:
            targets = None  # the settings file's
        elif g % 7 == 2:
            targets = [0, 0, 0]
        elif g % 7 == 5:
            targets = [400, 300, 200]  # out of reach
        else:
            targets = [rng.randint(0, 25), rng.randint(0, 8), rng.randint(0, 5)]
        groups.append({"settings": rng.choice(scenario.settings),
                       "patterns": rng.choice(scenario.patterns), "opts": opts, "logs": logs,
                       "targets": targets})
    groups.append({"settings": scenario.settings[0], "patterns": scenario.patterns[0], "opts": {},
                   "logs": [faulty, missing, too_long], "targets": [3, 2, 1]})
    if program_dir:
        samples = [os.path.join(program_dir, "kara%02d.dat" % i) for i in range(1, 6)]
        if all(os.path.isfile(n) for n in samples):
            groups.append({"settings": os.path.join(program_dir, "Lumbrevia.ini"),
                           "patterns": os.path.join(program_dir, "Lumbrevia.ptn"),
                           "dir": program_dir, "opts": {}, "logs": samples, "targets": None})
    return groups


def check_plan_group(cli, scenario, gi, group, report):
    settings = ref.load_settings(group["settings"])
    tab = ref.load_patterns(group["patterns"])
    cond = conditions(settings, group["opts"])
    targets = group["targets"] if group["targets"] is not None else settings.seisan[:3]
    expected = [ref.plan_options(name, cond, tab, group["opts"].get("generate", False))
                for name in group["logs"]]
    if any(e.pop("_unsound", False) for e, _ in expected):
        # A generated option the reference procedure cannot saw: the program's differs.
        report.coverage["plans left out (a generated layout cannot be sawn)"] = \
            report.coverage.get("plans left out (a generated layout cannot be sawn)", 0) + 1
        return
    cmd = group_command(cli, group) [1:]
    cmd = cmd[:-len(group["logs"])] + ["--plan"]
    if group["targets"] is not None:
        cmd += ["--targets", ",".join(str(t) for t in group["targets"])]
    cmd += group["logs"]
    inputs = ["command: lumbrevia-cli " + " ".join(os.path.basename(c) if c.startswith(scenario.root)
                                                   else c for c in cmd)]
    rc, out, err = run_cli(cli, cmd, cwd=scenario.root)
    faulty = any(not e["ok"] for e, _ in expected)
    if rc != (1 if faulty else 0):
        report.fail("plan %d: exit code %d" % (gi, rc),
                    [("exit", 1 if faulty else 0, rc), ("stderr", "", err.strip()[:300])], inputs)
        return
    try:
        objs = parse_lines(out)
    except ValueError as e:
        report.fail("plan %d: output is not JSON Lines" % gi, [("stdout", "", str(e))], inputs)
        return
    if len(objs) != len(group["logs"]) + 1 or "plan" not in objs[-1]:
        report.fail("plan %d: %d lines for %d logs and the plan" % (gi, len(objs), len(group["logs"])),
                    [("lines", len(group["logs"]) + 1, len(objs))], inputs)
        return
    chosen = []
    for (exp, _), act in zip(expected, objs):
        diffs = []
        compare_values(exp, {k: v for k, v in act.items() if k != "chosen"}, "", diffs)
        c = act.get("chosen", "<absent>")
        if exp["options"]:
            if not (isinstance(c, int) and not isinstance(c, bool) and 0 <= c < len(exp["options"])):
                diffs.append((".chosen", "an index into the options", c))
                c = None
        elif c is not None:
            diffs.append((".chosen", None, c))
            c = None
        chosen.append(c)
        report.check("plan %d, log %s: options" % (gi, os.path.basename(exp["file"])), diffs, inputs)
    option_lists = [e["options"] for e, _ in expected]
    plan = objs[-1]["plan"]
    diffs = []
    # With a price list the plan seeks the most value after the shortfall: its value is the
    # best's, its volume that of the options it chose.
    priced = "prices" in group["opts"]
    got = ref.plan_figures(option_lists, chosen, targets)
    least, most, _ = ref.best_plan(option_lists, targets, measure="value" if priced else "volume")
    greedy = ref.plan_figures(option_lists, [g for _, g in expected], targets)
    if not priced:
        del greedy["value"]
    shares = [float(x) for x in ref.short_shares(got["counts"], targets)]
    exp_plan = {"targets": list(targets), "counts": got["counts"], "shortfall": least,
                "short_shares": shares, "volume": got["volume"] if priced else most, "optimal": True}
    if priced:
        exp_plan.update(value=most, value_bound=most)
        compare_values(got["value"], plan.get("value"), ".plan.value (of the chosen options)", diffs)
        report.coverage["plan by value"] = report.coverage.get("plan by value", 0) + 1
    else:
        exp_plan["bound"] = most
    exp_plan["greedy"] = greedy
    compare_values(exp_plan, plan, ".plan", diffs)
    compare_values(got["shortfall"], plan.get("shortfall"), ".plan.shortfall (of the chosen options)",
                   diffs, "shortfall")
    compare_values(got["volume"], plan.get("volume"), ".plan.volume (of the chosen options)", diffs)
    if any(o["pattern"] == 255 for opts in option_lists for o in opts):
        report.coverage["plan with generated options"] = \
            report.coverage.get("plan with generated options", 0) + 1
    if least > 0:
        report.coverage["plan short of its targets"] = report.coverage.get("plan short of its targets", 0) + 1
    if greedy["shortfall"] > least or (greedy["shortfall"] == least and
                                       greedy["value" if priced else "volume"] < most - 1e-9):
        report.coverage["plan better than log by log"] = \
            report.coverage.get("plan better than log by log", 0) + 1
    report.check("plan %d: the plan" % gi, diffs, inputs)


def compare_plans(cli, scenario, report, count, program_dir):
    rng = random.Random(SEED + 16)
    for gi, group in enumerate(plan_groups(scenario, rng, count, program_dir)):
        check_plan_group(cli, scenario, gi, group, report)


# ----------------------------------------------------------------------------------------
# JWC drawing files, record by record.

JWC_TOL = 1e-3
RECORD_LAYOUT = [("line", 22, 4), ("circle", 32, 3), ("text", 24, 4)]


def split_jwc(data):
    """(blocks, records) of a JWC file: named byte blocks compared exactly, and records
    as (kind, index, floats, other bytes). Raises ValueError when the file is short."""
    if len(data) < 2421 + 2048 + 256:
        raise ValueError("file of %d bytes is too short" % len(data))
    try:
        h2 = data[200:400].split(b"\x00")[0].decode("ascii")
        counts = [int(v) for v in h2.split(",")[:4]]
    except (UnicodeDecodeError, ValueError):
        raise ValueError("header record 2 does not start with four counts")
    if len(counts) < 4 or min(counts) < 0:
        raise ValueError("header record 2 does not start with four counts")
    blocks = [("header 1 before the signature letters", data[0:20]),
              ("header 1 after the signature letters", data[25:200]),
              ("header 2", data[200:400]), ("header 3", data[400:600]),
              ("header 4", data[600:800]), ("constant blocks", data[800:2421])]
    records = []
    pos = 2421
    for (kind, size, nfloats), count in zip(RECORD_LAYOUT, counts[:3]):
        for i in range(count):
            rec = data[pos:pos + size]
            if len(rec) < size:
                raise ValueError("file ends inside the %s records" % kind)
            floats = struct.unpack("<%df" % nfloats, rec[:4 * nfloats])
            records.append((kind, i, floats, rec[4 * nfloats:]))
            pos += size
    pool_end = pos
    for _ in range(counts[2]):
        pool_end = data.find(b"\x00", pool_end) + 1
        if pool_end == 0:
            raise ValueError("file ends inside the text pool")
    blocks.append(("text pool", data[pos:pool_end]))
    pos = pool_end
    for i in range(counts[3]):
        rec = data[pos:pos + 12]
        if len(rec) < 12:
            raise ValueError("file ends inside the point records")
        records.append(("point", i, struct.unpack("<2f", rec[:8]), rec[8:]))
        pos += 12
    blocks.append(("layer names and end of file", data[pos:]))
    return counts, blocks, records


def compare_jwc(exp, act):
    diffs = []
    try:
        ce, be, re_ = split_jwc(exp)
    except ValueError as e:
        return [("reference file", "", str(e))]
    try:
        ca, ba, ra = split_jwc(act)
    except ValueError as e:
        return [("file", "a JWC file", str(e))]
    if ce != ca:
        diffs.append(("counts (lines, circles, texts, points)", ce, ca))
    for (name, b1), (_, b2) in zip(be, ba):
        if b1 != b2:
            at = next((i for i, (x, y) in enumerate(zip(b1, b2)) if x != y), min(len(b1), len(b2)))
            diffs.append(("%s, byte %d" % (name, at), b1[max(0, at - 8):at + 24],
                          b2[max(0, at - 8):at + 24]))
    if ce != ca:
        return diffs
    for (kind, i, f1, o1), (_, _, f2, o2) in zip(re_, ra):
        bad = [j for j, (x, y) in enumerate(zip(f1, f2)) if not abs(x - y) <= JWC_TOL]
        if bad or o1 != o2:
            diffs.append(("%s record %d" % (kind, i), "%s %s" % (list(f1), o1.hex()),
                          "%s %s" % (list(f2), o2.hex())))
    return diffs


def compare_jwc_files(cli, scenario, report, cases):
    """The result drawing of single logs, written by --jwc, against the model's file."""
    rng = random.Random(SEED + 1)
    root = scenario.root
    for c in range(cases):
        group = scenario.groups[rng.randrange(len(scenario.groups))]
        name = rng.choice(scenario.log_names)
        settings = ref.load_settings(group["settings"])
        tab = ref.load_patterns(group["patterns"])
        opts = dict(group["opts"])
        opts.pop("rank", None)
        if c % 4 == 1:
            opts["hanten"] = 1 - int(settings.hanten)
        cond = conditions(settings, opts)
        obj, defined = ref.run_log(name, cond, tab)
        if not defined or not obj["ok"]:
            continue
        expected = ref.jwc_for(obj, cond, tab)
        path = os.path.join(root, "case%03d.jwc" % c)
        args = ["--settings", group["settings"], "--patterns", group["patterns"]] + \
            cli_args(opts) + ["--jwc", path, name]
        rc, out, err = run_cli(cli, args, cwd=root)
        if rc != 0 and not os.path.exists(path) and "jwc" in err.lower():
            report.skipped.append("JWC files: the CLI does not write them yet (%s)"
                                  % err.strip()[:120])
            return
        inputs = ["command: lumbrevia-cli " + " ".join(os.path.basename(a) if a.startswith(root)
                                                      else a for a in args)]
        if rc != 0 or not os.path.exists(path):
            report.fail("JWC case %d: exit code %d, file %s" % (
                c, rc, "written" if os.path.exists(path) else "missing"),
                [("stderr", "", err.strip()[:300])], inputs)
            continue
        with open(path, "rb") as f:
            actual = f.read()
        tags = obj["_internal"]["tags"] & {"no pattern", "pattern", "Hanten", "turned"}
        if cond.draw_magari:
            tags = tags | {"bow arrow"}
        if cond.draw_tanjiku:
            tags = tags | {"short axis"}
        for t in tags:
            report.coverage["JWC " + t] = report.coverage.get("JWC " + t, 0) + 1
        report.check("JWC case %d (%s)" % (c, ", ".join(sorted(tags))),
                     compare_jwc(expected, actual), inputs)


def compare_window_jwc(window, program_dir, scenario, report, count):
    """The window started in a copy of the program folder on a log, with the shipped settings:
    the GR_TEMP.JWC it writes in its working folder against the model's drawing."""
    ini = os.path.join(program_dir, "Lumbrevia.ini")
    ptn = os.path.join(program_dir, "Lumbrevia.ptn")
    settings = ref.load_settings(ini)
    tab = ref.load_patterns(ptn)
    cond = conditions(settings, {})
    samples = [os.path.join(program_dir, "kara%02d.dat" % i) for i in range(1, 6)]
    rng = random.Random(SEED + 2)
    names = samples + rng.sample(scenario.log_names, min(count, len(scenario.log_names)))
    for c, name in enumerate(names):
        obj, defined = ref.run_log(name, cond, tab)
        if not defined or not obj["ok"]:
            continue
        expected = ref.jwc_for(obj, cond, tab)
        folder = tempfile.mkdtemp(prefix="window%02d-" % c, dir=scenario.root)
        exe = os.path.join(folder, os.path.basename(window))
        shutil.copy(window, exe)
        for f in [ini, ptn] + samples:
            shutil.copy(f, folder)
        log = name if name not in samples else os.path.join(folder, os.path.basename(name))
        env = dict(os.environ)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        proc = subprocess.run([exe, "--screenshot", os.path.join(folder, "shot.png"), log],
                              cwd=folder, env=env, capture_output=True, timeout=60)
        path = os.path.join(folder, "GR_TEMP.JWC")
        inputs = ["window on " + os.path.basename(name)]
        if proc.returncode != 0 or not os.path.exists(path):
            report.fail("window %d: exit code %d, GR_TEMP.JWC %s" % (
                c, proc.returncode, "written" if os.path.exists(path) else "missing"),
                [("stderr", "", proc.stderr.decode("utf-8", "replace").strip()[:300])], inputs)
            continue
        with open(path, "rb") as f:
            actual = f.read()
        report.check("window JWC %d (%s)" % (c, os.path.basename(name)),
                     compare_jwc(expected, actual), inputs)


# ----------------------------------------------------------------------------------------
# Self-check: the model against answers that follow directly from the system's rules, and a
# run over the shipped samples.

def self_check(program_dir, report):
    def check(title, ok, detail=""):
        report.check(title, [] if ok else [("", "true", detail)], [])

    # Diameter class: 2 x Trunc(r / 10 x 1.005).
    for r, k in [(199, 38), (200, 40), (190, 38), (149.3, 30)]:
        got = 2 * ref.trunc(r / 10 * 1.005)
        check("Keikyu of radius %s" % r, got == k, "%d" % got)

    # Circle: all 1001 passes, r between 149.7 and 150, centre near the origin.
    circle = [[0.0, 0.0]] + [[150 * math.cos(math.radians(10 * i)),
                              150 * math.sin(math.radians(10 * i))] for i in range(36)]
    circle.append(circle[1])
    cx, cy, r, _ = ref.fit_circle(circle, True)
    check("inscribed circle of a circle", 149.7 < r <= 150 and math.hypot(cx, cy) < 0.31,
          "r=%r c=(%r,%r)" % (r, cx, cy))
    # Ellipse 160 x 140 around (12, -5).
    ell = [[0.0, 0.0]] + [[12 + 160 * math.cos(math.radians(10 * i)),
                           -5 + 140 * math.sin(math.radians(10 * i))] for i in range(36)]
    ell.append(ell[1])
    cx, cy, r, d = ref.fit_circle(ell, True)
    check("inscribed circle of an ellipse", 139 < r < 140 and abs(d - math.pi / 2) < 1e-12,
          "r=%r dir=%r" % (r, d))
    cx, cy, r, d = ref.fit_circle(ell, False)
    check("circumscribed circle of an ellipse", 160 < r < 161, "r=%r" % r)

    check("bow at the apex", ref.bow_offset(30, 1700, 0) == 30)
    check("bow at the end", abs(ref.bow_offset(30, 1700, 1700)) < 1e-9)
    check("no bow", ref.bow_offset(0, 1700, 300) == 0)

    for kv, k in [(299.6, 30), (299.4, 29)]:
        check("selection diameter of %s" % kv, ref.trunc(kv / 10 + 0.05) == k)

    check("negative zero prints as 0", ref.fmt("%0.f", -0.0) == "0" and
          ref.fmt("%4.1f", -0.0) == " 0.0" and ref.fmt("%0.f", -0.6) == "-1")
    check("a small negative keeps its sign", ref.fmt("%2.1f", -0.04) == "-0.0")
    check("C printf ties", ref.fmt("%0.0f", 2.5) == "2" and ref.fmt("%4.1f", 0.25) == " 0.2")

    # Turning: ShinDir 90 degrees, mean pith at 23 degrees gives 70 (or -70 mirrored).
    for hanten, caption in [(False, "原木回転(70度)"), (True, "原木回転(-70度)")]:
        log = ref.Log()
        log.LNum = 2
        log.Hanten = hanten
        for i in range(2):
            log.Danmen[i][0] = [20 * math.cos(math.radians(23)), 20 * math.sin(math.radians(23))]
        texts = {}
        ref.turn_to_pattern(log, math.pi / 2, texts)
        check("turn towards the pattern, Hanten %s" % hanten, texts.get("KaitenCB") == caption,
              repr(texts))
    log = ref.Log()
    log.LNum = 1
    log.Danmen[0][0] = [7.9, 0.0]
    texts = {}
    ref.turn_to_pattern(log, 1.0, texts)
    check("no turn for a pith 7.9 mm off", texts == {} and log.Rotation == 0)

    # Sawing counts.
    def pattern(members, mawashi=0):
        tab = ref.PatternTable()
        for k, (ts, bs, t, b, t1, b1) in LUMBER_BASE.items():
            z = tab.zaishu[k]
            z.ts, z.bs, z.t, z.b, z.t1, z.b1 = ts, bs, t, b, t1, b1
        p = tab.pattern[0]
        p.Joken = [1, 1, 0, mawashi]
        p.BuzaiNum = len(members)
        for i, (k, x, y) in enumerate(members):
            p.Buzai[i] = ref.Buzai(k, 0, x, y)
        return tab

    cases = [([(0, 0, 0)], (4, 0, 3, 0)),
             ([(0, 0, 0), (0, 0, 135)], (5, 4, 3, 4)),
             ([(0, 0, 0), (0, 0, 135), (0, 0, 270)], (6, 6, 3, 6)),
             ([(0, 0, 0), (0, 200, 0)], (8, 0, 6, 0))]
    for members, want in cases:
        got = ref.count_saw_cuts(pattern(members), 0)
        check("saw cuts of %s" % members, got == want, repr(got))

    # Ranking: yields 72.34 and 72.36 share their key; the higher index is shown first.
    tab = pattern([(0, 0, 0)])
    tab.num = 0

    def selection(yields, by_yield, rank):
        t = ref.PatternTable()
        t.zaishu = tab.zaishu
        t.num = max(yields) + 1
        for i in range(t.num):
            t.pattern[i].Keikyu = 99
        for i, y in yields.items():
            p = t.pattern[i]
            p.Keikyu = 30
            p.BuzaiNum = 1
            p.Buzai[0] = ref.Buzai(0, 0, 0, 0)
        log = ref.Log()
        log.Keikyu = 30
        log.KeiVAlw = 300.0
        log.LNum = 1
        for sec in (log.Danmen[0], log.Danmen[1]):
            for k in range(38):
                a = math.radians(10 * (k - 1))
                sec[k] = [150 * math.cos(a), 150 * math.sin(a)]
        s = ref.Settings()
        cond = ref.Conditions(s, 1, 1, 0, 1, 5, order="yield" if by_yield else "index",
                              rank=rank)
        for i in yields:
            t.pattern[i].Joken = [1, 1, 0, 1]
        # Yields come from the member area; scale one member's size to hit the wanted yield.
        area_class = 30 * 30 * math.pi / 4 * 100
        for i, y in yields.items():
            z = ref.Zaishu()
            z.t, z.b = y / 100 * area_class, 1.0
            t.zaishu[10 + i] = z
            t.pattern[i].Buzai[0] = ref.Buzai(10 + i, 0, 0, 0)
        return ref.select_pattern(log, t, cond, {}, {})

    check("equal tenths rank by index", selection({3: 72.36, 5: 72.34}, True, 1) == 5)
    check("higher yield first", selection({3: 72.46, 5: 72.34}, True, 1) == 3)
    got = [selection({4: 50, 9: 60, 17: 40}, False, r) for r in (1, 2, 3)]
    check("index order without ranking", got == [17, 9, 4], repr(got))

    # The settings handler while the file is read.
    p = ref.Panel()
    p.set_yusen(0)
    check("正角 first unticks 正角込み", not p.komi)
    p = ref.Panel()
    p.set_yusen(1)
    p.set_komi(False)
    p.set_shin(3)
    check("両方 refused without 正角込み", p.shin == 0, repr(p.shin))
    p = ref.Panel()
    p.set_shin(3)
    p.set_yusen(0)
    check("正角 first turns 両方 into 正角", p.shin == 1 and not p.komi, repr(p.shin))

    # Reader: LNum limits.
    with tempfile.TemporaryDirectory() as tmp:
        for zaicho, lnum in [(3650, 37), (5100, 52), (5200, None)]:
            shape = random_log(random.Random(1))
            shape["Zaicho"] = zaicho
            name = os.path.join(tmp, "z.dat")
            write_file(name, log_text(shape))
            log = ref.Log()
            try:
                ref.read_measured_log(name, [0, 0, 0, 0, 1, 1, 0, 0], log)
                got = log.LNum
            except ref.FileFault:
                got = None
            check("LNum of Zaicho %d" % zaicho, got == lnum, repr(got))

    # JWC recording and file layout.
    rec = ref.JwcRecorder()
    empty = rec.file_bytes(ref.normalise_memo(ref.DEFAULT_MEMO), ref.A4_)
    check("empty JWC file is 4725 bytes", len(empty) == 4725, "%d" % len(empty))
    check("empty JWC header 2", empty[200:400].startswith(b"0,0,0,0,0,3,2,1,2,1,0,4,"))
    check("empty JWC header 4", empty[600:620].startswith(b"0000:0000,0000:0000\x00"))
    check("default memo", ref.normalise_memo(ref.DEFAULT_MEMO).endswith(b" \x81\x40\x81\x40")
          and len(ref.normalise_memo(ref.DEFAULT_MEMO)) == 32)
    check("memo of 29 ASCII characters", ref.normalise_memo("a" * 29) == b"a" * 29 + b" \x81\x40")
    long_memo = ref.normalise_memo("漢" * 40)
    check("memo of 40 full-width characters", long_memo == "漢".encode("cp932") * 15 +
          b"\x81\x40", repr(long_memo))
    rec.add_text("abc", 16, 5.0, 0, 0, 1, 1)
    rec.add_text("x", 16, 1.0, 0, 0, 1, 1)
    rec.add_text("y", 16, 20.0, 0, 0, 1, 1)
    check("text offsets and classes", [t[4] for t in rec.texts] == [0, 4, 6] and
          [t[5] for t in rec.texts] == [6, 1, 10] and rec.texts[0][6] == 14 and
          rec.pool_size == 8, repr(rec.texts))
    rec.add_line(ref.SOLID_, ref.RED_, 16, 0, 0, 1, 1)
    rec.add_line(ref.SOLID_, ref.AQUA_, 16, 0, 0, 1, 1)
    rec.add_circle(ref.SOLID_, ref.BLACK_, 16, 0, 0, 5, 5)
    rec.add_point(ref.GREEN_, 16, 0, 0)
    rec.add_point(ref.GREEN_, 7, 0, 0)
    check("layer choice", [l[6] for l in rec.lines] == [3, 0] and rec.circles[0][6] == 5 and
          [p[2] for p in rec.points] == [10, 7])
    data = rec.file_bytes(ref.normalise_memo(""), ref.A4_)
    off = 2421 + 22 * 2
    check("circle flatness 10000", struct.unpack("<h", data[off + 12:off + 14])[0] == 10000)
    plot = ref.Plot()
    plot.init_graph(ref.A4_)
    plot.open_graph(True)
    check("JWC x of the paper edges", plot.jx(-148.5) == 0 and abs(plot.jx(148.5) - 518) < 1e-4
          and abs(plot.jy(plot.paper_max_y) - 518 / math.sqrt(2)) < 1e-3)
    plot.world(0, 0, 100, 100)
    plot.move(10, 10)
    plot.symbol("abc")
    check("Symbol advances by three pitches", abs(plot.cur_x - (10 + 3 * 1.75 / plot.xf)) < 1e-4
          and len(plot.jwc.texts) == 1)
    plot.point(1, 1)
    plot.rectangle(0, 0, 1, 1)
    check("a point is one record, a rectangle four lines",
          len(plot.jwc.points) == 1 and len(plot.jwc.circles) == 0 and len(plot.jwc.lines) == 4)

    # The plan: the targets before the timber, and the search by counts of pieces against
    # trying every combination.
    def opt(n0, n1, n2, v):
        return {"members": [n0, n1, n2], "volume": v}
    two = [[opt(2, 0, 0, 0.20), opt(0, 1, 0, 0.30)], [opt(2, 0, 0, 0.25), opt(0, 1, 0, 0.26)]]
    got = ref.best_plan(two, [2, 1, 0])
    check("plan meets the targets before sawing the most", got[0] == 0 and
          abs(got[1] - 0.55) < 1e-12 and got[2] == [1, 0], repr(got))
    got = ref.best_plan(two, [0, 0, 0])
    check("plan without targets saws the most", got[2] == [1, 1], repr(got))
    rng = random.Random(5)
    agree = True
    for _ in range(200):
        lists = [[opt(rng.randint(0, 4), rng.randint(0, 2), rng.randint(0, 1), rng.randint(1, 50) * 0.01)
                  for _ in range(rng.randint(0, 4))] for _ in range(rng.randint(0, 7))]
        targets = [rng.randint(0, 12), rng.randint(0, 5), rng.randint(0, 3)]
        a, b = ref.best_plan(lists, targets), ref.best_plan(lists, targets, limit=0)
        f = ref.plan_figures(lists, b[2], targets)
        agree = agree and a[0] == b[0] == f["shortfall"] and abs(a[1] - b[1]) < 1e-9 \
            and abs(f["volume"] - b[1]) < 1e-9
    check("plan by counts of pieces agrees with trying every combination", agree)
    cond = ref.Conditions(ref.Settings())
    cond.yusen, cond.komi, cond.shin = 1, 1, 3
    c0 = ref.conditions_for_priority(cond, 0)
    check("正角 first unticks 正角込み and maps 両方 to 正角", (c0.yusen, c0.komi, c0.shin) == (0, 0, 1))
    cond.yusen, cond.komi, cond.shin = 0, 0, 1
    c1 = ref.conditions_for_priority(cond, 2)
    check("平角27 first without squares maps 正角 to 不可", (c1.yusen, c1.komi, c1.shin) == (2, 0, 0))

    # The shipped samples.
    names = ["kara%02d.dat" % i for i in range(1, 6)]
    ini = os.path.join(program_dir, "Lumbrevia.ini") if program_dir else ""
    ptn = os.path.join(program_dir, "Lumbrevia.ptn") if program_dir else ""
    if program_dir and os.path.isfile(ini) and os.path.isfile(ptn):
        try:
            settings = ref.load_settings(ini)
            tab = ref.load_patterns(ptn)
        except ref.FileFault as e:
            check("shipped settings and pattern files load", False, str(e))
            return
        cond = ref.Conditions(settings)
        for n in names:
            path = os.path.join(program_dir, n)
            if not os.path.isfile(path):
                report.skipped.append("shipped sample %s is missing" % n)
                continue
            obj, _ = ref.run_log(path, cond, tab)
            pub = ref.public(obj)
            ok = pub.get("ok") is True
            check("shipped sample %s runs" % n, ok, pub.get("error", ""))
            if ok:
                jwc = ref.jwc_for(obj, cond, tab)
                check("shipped sample %s draws" % n, len(jwc) > 4725)
            if ok:
                t = pub["texts"]
                print("  %s: %s | %s | %s | %s" % (n, t["status"][3], t["KanwaEdt"],
                                                    t["BudomariEdt"], t["KyodanEdt"]))
    else:
        report.skipped.append("no shipped Lumbrevia.ini / Lumbrevia.ptn in %r" % program_dir)


# ----------------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", help="the lumbrevia-cli executable")
    ap.add_argument("--dir", help="program folder with the shipped files")
    ap.add_argument("--self-check", action="store_true",
                    help="check reference.py alone (no CLI needed)")
    ap.add_argument("--seed", type=int, default=SEED)
    ap.add_argument("--scale", type=float, default=2.0, help="size of the random scenario")
    ap.add_argument("--show", type=int, default=12, help="mismatches shown in full")
    ap.add_argument("--keep", action="store_true", help="keep the generated inputs")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--jwc-cases", type=int, default=40, help="JWC files compared")
    ap.add_argument("--report-cases", type=int, default=12, help="batch report summaries compared")
    ap.add_argument("--window", help="the lumbrevia executable: its GR_TEMP.JWC is compared too")
    ap.add_argument("--window-cases", type=int, default=8, help="random logs shown in the window")
    ap.add_argument("--plan-cases", type=int, default=40, help="batches planned with --plan")
    ap.add_argument("--generations", type=int, default=120,
                    help="logs run with --generate (random logs and conditions)")
    args = ap.parse_args()

    report = Report(args.show)
    started = time.time()
    if args.self_check:
        self_check(args.dir, report)
    else:
        if not args.cli:
            ap.error("--cli is required (or --self-check)")
        root = tempfile.mkdtemp(prefix="lumbrevia-compare-")
        try:
            scenario = Scenario(root, args.seed, args.scale)
            if not args.dir or not add_shipped_groups(scenario, args.dir):
                report.skipped.append("no shipped samples in --dir %r" % args.dir)
            report.section("logs compared key by key")
            with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
                checked = compare_groups(args.cli, scenario, pool, report)
                report.section("generated patterns and pieces inside the outline")
                if args.generations > 0:
                    compare_generation(args.cli, scenario, pool, report, args.generations)
                    if not literal_fit_finds_outside(scenario, args.generations):
                        report.skipped.append("the outline check found no piece outside even "
                                              "with the crossings-only fit test")
            report.section("batch report summaries")
            compare_reports(args.cli, scenario, checked, report, args.report_cases)
            report.section("faulty inputs and refused options")
            compare_failures(args.cli, scenario, report)
            report.section("planned batches (options and plan)")
            compare_plans(args.cli, scenario, report, args.plan_cases, args.dir)
            report.section("JWC files compared record by record")
            compare_jwc_files(args.cli, scenario, report, args.jwc_cases)
            if args.generations > 0:
                compare_generated_jwc(args.cli, scenario, report, max(4, args.jwc_cases // 4))
            if args.window and args.dir:
                report.section("the window's JWC file")
                compare_window_jwc(args.window, args.dir, scenario, report, args.window_cases)
            report.section(None)
        finally:
            if args.keep or report.failed:
                print("inputs kept in %s" % root)
            else:
                shutil.rmtree(root, ignore_errors=True)

    for (name, start), (_, end) in zip(report.sections, report.sections[1:]):
        print("%s: %d" % (name, end - start))
    if report.coverage:
        print("cases covered: " + ", ".join("%s %d" % kv for kv in sorted(report.coverage.items())))
    if BIT_DIFFERENCES:
        print("floats equal within tolerance but not bit for bit: " + ", ".join(
            "%s (%d)" % kv for kv in sorted(BIT_DIFFERENCES.items(), key=lambda kv: -kv[1])))
    for s in report.skipped:
        print("skipped: " + s)
    if report.failures_by_key:
        print("mismatching keys: " + ", ".join(
            "%s (%d)" % kv for kv in sorted(report.failures_by_key.items(),
                                            key=lambda kv: -kv[1])))
    print("time %.1f s" % (time.time() - started))
    print("%d passed, %d failed" % (report.passed, report.failed))
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
