#!/usr/bin/env python3
"""An independent model of the Lumbrevia pipeline, written for cross-checking.

Given a measured log, a settings file, a pattern file and the command line's conditions, it
produces the same JSON object per log as `lumbrevia-cli`: the analysed and turned log, the
selection with its sawing counts, and the texts the main window shows after the run.

It deliberately shares no code with the C++ side. Arithmetic is done in Python floats (64-bit
IEEE doubles) in exactly the order the computation is defined in, with the C library's maths
functions (the `math` module wraps them), so that results agree bit for bit wherever the
order of operations agrees.

Usable as a module (`run_log`, `load_settings`, `load_patterns`, `Conditions`, and
`jwc_for` for the result drawing as a JWC file) or as a command line mirroring
`lumbrevia-cli`:

    python3 reference.py [--dir DIR] [--settings F] [--patterns F] [--priority N] ... LOG...
"""

import argparse
import json
import math
from fractions import Fraction
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sawing_check  # noqa: E402

PI = math.pi

# ----------------------------------------------------------------------------------------
# Texts the system shows, byte for byte.

MSG_LOG_MISSING = "計測データ '{}' が見つかりません."
MSG_LOG_FAULTY = "計測データ\r\n  '{}'\r\nに異常があります."
# The settings and pattern files are named as Lumbrevia.ini and Lumbrevia.ptn when they have
# that name, else by their path as given; the program adds the reason on a line of its own.
MSG_SETTINGS_MISSING = "初期化ファイル '{}' が見つかりません."
MSG_SETTINGS_FAULTY = "初期化ファイル '{}' に異常があります."
MSG_PATTERNS_MISSING = "パターンファイル '{}' が見つかりません."
MSG_PATTERNS_FAULTY = "パターンファイル '{}' に異常があります."


def file_named(message, path, own_name):
    """The message for the file at path: its own name when it is the program's file."""
    return message.format(own_name if os.path.basename(path) == own_name else path)

YUSEN_STR = ["正角", "平角24", "平角27"]
KANWA_LABELS = [" 平角 ", " 回し ", " 心持 ", " 込み ", " 径級 "]
KANWA_NONE = " 緩和条件： なし"
KANWA_HEAD = " 緩和条件："

# Design texts of the result fields: what a freshly started window shows in a field that a
# run leaves untouched.
DESIGN_KYODAN = " 鋸断数：  00回+00回"
DESIGN_KIMAWASHI = " 木回し： 00回+00回"

NO_PITH = 800.0


class FileFault(Exception):
    """A number that does not parse, or a value outside what the record can hold."""


# ----------------------------------------------------------------------------------------
# Number formatting with the C library's printf rules (which Python's % operator follows:
# exact binary value, ties to even). A negative zero prints without its sign; a small
# negative number that rounds to zero keeps it, as printf writes it.

_FMT = re.compile(r"%(-?)(\d*)(?:\.(\d*))?([dfs%])")


def _format_one(flags, width, prec, conv, value):
    conversion = "%" + flags + width + ("." + prec if prec is not None else "") + conv
    if conv == "d":
        return conversion % int(value)
    v = float(value)
    if v == 0:
        v = 0.0
    return conversion % v


def fmt(pattern, *values):
    """Format(pattern, [values]) as the windows show it."""
    out = []
    pos = 0
    vals = list(values)
    for m in _FMT.finditer(pattern):
        out.append(pattern[pos:m.start()])
        pos = m.end()
        flags, width, prec, conv = m.group(1), m.group(2), m.group(3), m.group(4)
        if conv == "%":
            out.append("%")
            continue
        out.append(_format_one(flags, width, prec, conv, vals.pop(0)))
    out.append(pattern[pos:])
    return "".join(out)


# ----------------------------------------------------------------------------------------
# Reading text files by numbers: blanks, tabs and line ends separate numbers; a number
# missing at the very end of the file reads as 0.

_REAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")
_INT = re.compile(r"[+-]?\d+\Z")
_BLANKS = " \t\r\n"  # any other control character is part of the token, which is then no number
_LINE_END = re.compile(r"\r\n|\n|\r")


class NumberReader:
    """strict: a number missing at the end of the file is a fault instead of 0."""

    def __init__(self, data, strict=False):
        # Only the numbers and the line structure matter; latin-1 keeps every byte.
        self.text = data.decode("latin-1") if isinstance(data, bytes) else data
        self.pos = 0
        self.strict = strict
        self.last_at_end = False

    def eof(self):
        return self.pos >= len(self.text)

    def skip_line(self):
        # A line ends in CR LF, LF or a lone CR.
        m = _LINE_END.search(self.text, self.pos)
        self.pos = len(self.text) if m is None else m.end()

    def _token(self):
        t, n, p = self.text, len(self.text), self.pos
        while p < n and t[p] in _BLANKS:
            p += 1
        if p >= n:
            self.pos = p
            return None
        q = p
        while q < n and t[q] not in _BLANKS:
            q += 1
        self.pos = q
        # Whether the file ends right after this number: it may have lost digits there.
        self.last_at_end = q >= n
        return t[p:q]

    def real(self):
        tok = self._token()
        if tok is None:
            if self.strict:
                raise FileFault("cut short")
            return 0.0
        if not _REAL.match(tok):
            raise FileFault(tok)
        v = float(tok)
        if math.isinf(v):
            raise FileFault("beyond the range of a real: " + tok)
        return v

    def integer(self):
        tok = self._token()
        if tok is None:
            if self.strict:
                raise FileFault("cut short")
            return 0
        if not _INT.match(tok):
            raise FileFault(tok)
        v = int(tok)
        if not -2 ** 31 <= v < 2 ** 31:
            raise FileFault(tok)
        return v


def trunc(x):
    """Trunc toward zero, into a 32-bit integer."""
    if math.isnan(x) or math.isinf(x):
        raise FileFault("trunc of %r" % x)
    v = int(x)
    if not -2 ** 31 <= v < 2 ** 31:
        raise FileFault("trunc out of range")
    return v


def round_even(x):
    """Round to the nearest integer, an exact half to the even neighbour."""
    return int(round(x))


# ----------------------------------------------------------------------------------------
# Conditions: the controls of the settings panel, as the settings file and then the command
# line leave them.

class Panel:
    """The condition controls of the main window with the settings handler's consistency
    rules; a value set from the program raises the change notification when it changes."""

    def __init__(self):
        # Design values of the controls.
        self.yusen = 1
        self.komi = True
        self.shin = 0
        self.mawashi = True
        self.marumi_pos = 5
        self.axis = False
        self.budomari = True
        # SetJoken starts zeroed and is refreshed by every run of the handler.
        self.joken_shin = 0
        self.handler_runs = 0

    def _read_conditions(self):
        self.joken_shin = self.shin

    def _handler_tail(self):
        self._read_conditions()
        self.handler_runs += 1

    def set_yusen(self, v):
        if v == self.yusen:
            return
        self.yusen = v
        if v == 0:
            self.set_komi(False)
            if self.shin == 2:
                self.set_shin(0)
            elif self.shin == 3:
                self.set_shin(1)
        else:
            if not self.komi:
                if self.shin == 1:
                    self.set_shin(0)
                elif self.shin == 3:
                    self.set_shin(2)
        self._handler_tail()

    def set_komi(self, ticked):
        if ticked == self.komi:
            return
        self.komi = ticked
        if self.yusen == 0:
            self.set_komi(False)
        elif not self.komi:
            if self.shin == 1:
                self.set_shin(0)
            elif self.shin == 3:
                self.set_shin(2)
        self._handler_tail()

    def set_shin(self, v):
        if v == self.shin:
            return
        self.shin = v
        if not self.komi:
            refused = ((v == 1 and self.yusen > 0) or (v == 2 and self.yusen == 0) or v == 3)
            if refused:
                self.set_shin(self.joken_shin)
        self._handler_tail()

    def set_marumi(self, pos):
        if pos == self.marumi_pos:
            return
        self.marumi_pos = pos
        self._handler_tail()

    def set_budomari(self, ticked):
        if ticked == self.budomari:
            return
        self.budomari = ticked
        self._handler_tail()


class Settings:
    def __init__(self):
        self.panel = Panel()
        self.kanwa = [[0, 0] for _ in range(5)]  # [Enabled, Rank]
        self.set_rotation = 0
        self.seisan = [0, 0, 0, 0]
        self.draw_magari = False
        self.draw_tanjiku = False
        self.marumi_edge = 0
        self.hanten = False


def load_settings(path):
    """Reads the settings file the way start-up applies it to the controls. Raises
    FileFault with the window's text when the file is missing or faulty."""
    if not os.path.lexists(path):
        raise FileFault(file_named(MSG_SETTINGS_MISSING, path, "Lumbrevia.ini"))
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise FileFault(file_named(MSG_SETTINGS_FAULTY, path, "Lumbrevia.ini"))
    with open(path, "rb") as f:
        rd = NumberReader(f.read())
    s = Settings()
    p = s.panel
    try:
        for _ in range(3):
            rd.skip_line()

        def value():
            v = rd.integer()
            rd.skip_line()
            return v

        p.set_yusen(value())
        p.set_komi(value() != 0)
        p.set_shin(value())
        p.mawashi = value() != 0
        p.set_marumi(value())
        p.axis = value() != 0
        p.set_budomari(value() != 0)
        rd.skip_line()
        rd.skip_line()
        for k in range(5):
            s.kanwa[k][0] = rd.integer()
            s.kanwa[k][1] = rd.integer()
            rd.skip_line()
        rd.skip_line()
        rd.skip_line()
        for k in range(5):
            if value() == 1:
                s.set_rotation = k
        rd.skip_line()
        rd.skip_line()
        for k in range(3):
            s.seisan[k] = value()
        rd.skip_line()
        rd.skip_line()
        s.draw_magari = value() != 0
        s.draw_tanjiku = value() != 0
        rd.skip_line()
        rd.skip_line()
        s.marumi_edge = value()
        rd.skip_line()
        rd.skip_line()
        s.hanten = value() != 0
    except FileFault:
        raise FileFault(file_named(MSG_SETTINGS_FAULTY, path, "Lumbrevia.ini"))
    s.seisan[3] = s.seisan[0] + s.seisan[1] + s.seisan[2]
    return s


class Conditions:
    """Everything a run depends on besides the files: the settings panel after the settings
    file and the command line options, and the display choices."""

    def __init__(self, settings, priority=None, mix=None, pith=None, rotating=None, wane=None,
                 axis_at_pith=None, order=None, turn=None, rank=None, hanten=None,
                 correction=None, prices=None):
        p = settings.panel
        # 表示順 価値 ranks by value under the price list and leaves 歩留り as the file has it.
        self.prices = prices
        self.by_value = order == "value"
        if order == "value":
            order = None
        self.yusen = p.yusen if priority is None else priority
        self.komi = (1 if p.komi else 0) if mix is None else mix
        self.shin = p.shin if pith is None else pith
        self.mawashi = (1 if p.mawashi else 0) if rotating is None else rotating
        self.marumi_alw = float(p.marumi_pos if wane is None else wane)
        self.axis_at_pith = p.axis if axis_at_pith is None else bool(axis_at_pith)
        self.by_yield = p.budomari if order is None else (order == "yield")
        self.turn = True if turn is None else bool(turn)
        self.rank = 1 if rank is None else rank
        self.hanten = settings.hanten if hanten is None else bool(hanten)
        self.correction = [0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0] if correction is None \
            else [float(v) for v in correction]
        self.kanwa = [list(k) for k in settings.kanwa]
        self.set_rotation = settings.set_rotation
        self.draw_magari = settings.draw_magari
        self.draw_tanjiku = settings.draw_tanjiku
        self.seisan = list(settings.seisan)
        self.marumi_edge = settings.marumi_edge

    def combination_allowed(self):
        if self.yusen == 0:
            return self.komi == 0 and self.shin in (0, 1)
        if self.komi == 0:
            return self.shin in (0, 2)
        return self.shin in (0, 1, 2, 3)


# ----------------------------------------------------------------------------------------
# Pattern file.

class Zaishu:
    __slots__ = ("ts", "bs", "t", "b", "t1", "b1", "spc")

    def __init__(self):
        self.ts = self.bs = self.t = self.b = self.t1 = self.b1 = self.spc = 0.0


class Buzai:
    __slots__ = ("Zaishu", "Muki", "X", "Y")

    def __init__(self, z=0, m=0, x=0.0, y=0.0):
        self.Zaishu, self.Muki, self.X, self.Y = z, m, x, y


class Ptn:
    def __init__(self):
        self.Keikyu = 0
        self.ShinDir = 0.0
        self.Joken = [0, 0, 0, 0]  # YusenZaishu, Komi, Shinmochi, Mawashi
        self.Budomari = 0.0
        self.BuzaiNum = 0
        self.ZaishuNum = [0, 0, 0]
        self.Buzai = [Buzai() for _ in range(20)]


class PatternTable:
    def __init__(self):
        self.zaishu = {k: Zaishu() for k in range(-5, 3)}
        self.pattern = [Ptn() for _ in range(256)]
        self.num = 0


def derive_composites(z):
    z0, z1, z2 = z[0], z[1], z[2]
    spc = z[-2].spc
    rows = {
        -1: (z0.ts, 2 * z0.bs, z0.t, 2 * z0.b + 2.5),
        -2: (z0.ts, 2 * z0.bs + spc, z0.t, 2 * z0.b + spc + 2.5),
        -3: (z0.ts, 3 * z0.bs, z0.t, 3 * z0.b + 5),
        -4: (z0.ts, z1.bs + z0.bs, z0.t, z1.b + z0.b + 2.5),
        -5: (z0.ts, z2.bs + z0.bs, z0.t, z2.b + z0.b + 2.5),
    }
    for k, (ts, bs, t, b) in rows.items():
        z[k].ts, z[k].bs, z[k].t, z[k].b = ts, bs, t, b


# The pieces a member of each kind is sawn into: a composite's squares and beams.
PIECES = {-1: (0, 0), -2: (0, 0), -3: (0, 0, 0), -4: (1, 0), -5: (2, 0)}


def mill_figures(log, tab, ptn_no):
    """The log's volume by the 末口二乗法 (its diameter class in cm squared, times its length in
    m, over 10,000; from 6 m on the class grows by half of the whole metres beyond 4), and the
    lumber of pattern ptn_no (none for -1) at sawn and finished size over the log's length."""
    d, length = float(log.Keikyu), log.Zaicho / 1000
    if d > 0 and length > 0:
        if length >= 6:
            d += (math.trunc(length) - 4) / 2
        volume = d * d * length / 10000
    else:
        volume = 0.0
    sawn = finished = 0.0
    if ptn_no >= 0:
        p = tab.pattern[ptn_no]
        for m in p.Buzai[:min(p.BuzaiNum, 20)]:
            for k in PIECES.get(m.Zaishu, (m.Zaishu,)):
                z = tab.zaishu[k]
                sawn += z.t * z.b
                finished += z.t1 * z.b1
    sawn = sawn * log.Zaicho / 1e9
    finished = finished * log.Zaicho / 1e9
    return {"LogVolume": volume, "SawnVolume": sawn, "FinishedVolume": finished,
            "SeizaiBudomari": finished / volume * 100 if volume > 0 else 0.0}


def parse_prices(text):
    """--prices P0,P1,P2[,LOG]: yen per m³ of finished 正角, 平角24cm, 平角27cm (and of log)."""
    parts = text.split(",")
    if len(parts) not in (3, 4) or not all(re.fullmatch(r"[0-9]*\.?[0-9]*", p) and
                                           re.search(r"[0-9]", p) for p in parts):
        raise argparse.ArgumentTypeError("three or four prices expected")
    values = [float(p) for p in parts]
    if any(v > 1e8 for v in values):
        raise argparse.ArgumentTypeError("a price beyond 100,000,000")
    return {"per_m3": values[:3], "log": values[3] if len(values) == 4 else None}


def value_of(log, tab, ptn_no, prices):
    """The lumber's value in whole yen: per kind, the finished sections of its pieces over the
    log's length (m³) times the kind's price, summed over the kinds in full precision and
    rounded once, an exact half to the even yen; with a log price the log's cost (its volume by
    the 末口二乗法 times the price, rounded alike) and the margin, the difference."""
    areas = [0.0, 0.0, 0.0]
    if ptn_no >= 0:
        p = tab.pattern[ptn_no]
        for m in p.Buzai[:min(p.BuzaiNum, 20)]:
            for k in PIECES.get(m.Zaishu, (m.Zaishu,)):
                if 0 <= k <= 2:
                    z = tab.zaishu[k]
                    areas[k] += z.t1 * z.b1
    total = 0.0
    for k in range(3):
        total += areas[k] * log.Zaicho / 1e9 * prices["per_m3"][k]
    out = {"Value": round(total)}
    if prices["log"] is not None:
        out["LogCost"] = round(mill_figures(log, tab, -1)["LogVolume"] * prices["log"])
        if ptn_no >= 0:
            out["Margin"] = out["Value"] - out["LogCost"]
    return out


def yen_text(v):
    return ("-" if v < 0 else "") + "{:,}".format(abs(v)) + "円"


def value_text(value, with_pattern):
    if not with_pattern:
        return " 価値: —"
    s = " 価値: " + yen_text(value["Value"])
    if "Margin" in value:
        s += " 差益: " + yen_text(value["Margin"])
    return s


def bounded(rd):
    v = rd.real()
    if not abs(v) <= MAX_PATTERN_NUMBER:
        raise FileFault("beyond ten metres")
    return v


def load_patterns(path):
    if not os.path.lexists(path):
        raise FileFault(file_named(MSG_PATTERNS_MISSING, path, "Lumbrevia.ptn"))
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise FileFault(file_named(MSG_PATTERNS_FAULTY, path, "Lumbrevia.ptn"))
    with open(path, "rb") as f:
        rd = NumberReader(f.read())
    tab = PatternTable()
    try:
        for _ in range(12):
            rd.skip_line()
        for _ in range(3):
            k = rd.integer()
            if not -5 <= k <= 2:
                raise FileFault("kind")
            z = tab.zaishu[k]
            z.ts, z.bs, z.t, z.b, z.t1, z.b1 = (bounded(rd) for _ in range(6))
            rd.skip_line()
        tab.zaishu[-2].spc = 12.5
        for _ in range(14):
            rd.skip_line()
        j = 0
        while not rd.eof():
            if j > 255:
                raise FileFault("too many patterns")
            p = tab.pattern[j]
            p.Keikyu = rd.integer()
            p.ShinDir = bounded(rd)
            p.Joken = [rd.integer() for _ in range(4)]
            p.BuzaiNum = rd.integer()
            for i in range(p.BuzaiNum):
                if i > 19:
                    raise FileFault("too many members")
                m = p.Buzai[i]
                m.Zaishu = rd.integer()
                m.Muki = rd.integer()
                m.X = bounded(rd)
                m.Y = bounded(rd)
                rd.skip_line()
                if not 0 <= m.Zaishu <= 2:
                    raise FileFault("member kind")
                p.ZaishuNum[m.Zaishu] += 1
            p.ShinDir = p.ShinDir / 180 * PI
            j += 1
        tab.num = j
    except FileFault:
        raise FileFault(file_named(MSG_PATTERNS_FAULTY, path, "Lumbrevia.ptn"))
    derive_composites(tab.zaishu)
    return tab


# ----------------------------------------------------------------------------------------
# The log and its shape.

class Log:
    def __init__(self):
        self.LNum = 0
        self.Danmen = [[[0.0, 0.0] for _ in range(38)] for _ in range(53)]
        self.Zaicho = self.MagariR = self.MagariZ = 0.0
        self.SueCenter = [0.0, 0.0]
        self.MotoCenter = [0.0, 0.0]
        self.SueKeiR = self.MotoKeiR = 0.0
        self.NaisetsuEn = [0.0, 0.0]
        self.KeiV = self.KeiVAlw = 0.0
        self.Keikyu = 0
        self.GaisetsuEn = [0.0, 0.0]
        self.GaisetsuKei = 0.0
        self.Rotation = 0.0
        self.HenpeiDir = 0.0
        self.Hanten = False
        self.Shinzure = [0.0, 0.0, 0.0, 0.0]  # Sue, DirSue, Moto, DirMoto


MAX_MEASURED_LENGTH = 10000.0
MAX_EXTENT = 1e5  # the analysis's bound on what it takes; ten times as much on what it gives
MAX_PATTERN_NUMBER = 10000.0


def read_measured_log(path, corr, log):
    """Fills the measured part of the log; raises FileFault when the file is faulty."""
    sue_x, sue_y, moto_x, moto_y, sue_scale, moto_scale = corr[:6]
    with open(path, "rb") as f:
        rd = NumberReader(f.read(), strict=True)
    rd.skip_line()
    rd.skip_line()
    log.MagariR = rd.real()
    log.MagariZ = rd.real()
    log.Zaicho = rd.real()
    rd.skip_line()
    rd.skip_line()
    top = [rd.real() for _ in range(36)]
    rd.skip_line()
    rd.skip_line()
    butt = [rd.real() for _ in range(36)]
    if rd.last_at_end:
        raise FileFault("cut inside its last number")
    # Radii and a bow beyond ten metres: no log a mill saws.
    for v in [log.MagariR, log.MagariZ] + top + butt:
        if not abs(v) <= MAX_MEASURED_LENGTH:
            raise FileFault("beyond any log")
    top = [r * sue_scale for r in top]
    butt = [r * moto_scale for r in butt]
    lnum_real = (log.Zaicho + 100) / 100
    lnum = trunc(lnum_real)
    if not 0 <= lnum <= 52:
        raise FileFault("LNum")
    log.LNum = lnum
    d0 = log.Danmen[0]
    dl = log.Danmen[lnum]
    d0[0] = [0.0, 0.0]
    dl[0] = [0.0, 0.0]
    for i in range(36):
        th = 10 * i * (PI / 180)
        c, s = math.cos(th), math.sin(th)
        d0[i + 1] = [top[i] * c - sue_x, top[i] * s - sue_y]
        dl[i + 1] = [butt[i] * c - moto_x, butt[i] * s - moto_y]


def fit_circle(sec, inscribed):
    """Hill climb of the extreme distance from a moving centre to the 36 outline points.
    Returns (cx, cy, r, dir)."""
    pts = sec[1:37]
    big = 1e20 if inscribed else -1e20
    cx = cy = 0.0
    best = big
    passes = 0
    k = 0
    def sq(i):
        return (pts[i][0] - cx) * (pts[i][0] - cx) + (pts[i][1] - cy) * (pts[i][1] - cy)

    while True:
        prev = best
        # Each pass starts from the first point, never from the start value.
        best = sq(0)
        k = 0
        if inscribed:
            for i in range(1, 36):
                d = sq(i)
                if d < best:
                    best = d
                    k = i
            qx, qy = pts[k]
            cx = cx - (qx - cx) / 500
            cy = cy - (qy - cy) / 500
        else:
            for i in range(1, 36):
                d = sq(i)
                if d > best:
                    best = d
                    k = i
            qx, qy = pts[k]
            cx = cx + (qx - cx) / 500
            cy = cy + (qy - cy) / 500
        passes += 1
        if best == prev or abs(1 - best / prev) < 0.0001 or passes > 1000:
            break
    r = math.sqrt(prev if passes > 1 else best)
    best = 0.0
    k = 0
    for i, (px, py) in enumerate(pts):
        dx = px - cx
        dy = py - cy
        d = dx * dx + dy * dy
        if d > best:
            best = d
            k = i
    direction = k * PI / 18 + PI / 2
    if direction > 2 * PI:
        direction = direction - PI
    return cx, cy, r, direction


def centre_section(sec, axis_at_pith):
    cx, cy, r, _ = fit_circle(sec, True)
    if axis_at_pith:
        return cx, cy, r
    for k in range(37):
        sec[k] = [sec[k][0] - cx, sec[k][1] - cy]
    return 0.0, 0.0, r


def bow_offset(h, L, x):
    if h == 0:
        return 0.0
    R = (L * L + h * h) / 2 / h
    under = R * R - x * x
    if math.isinf(under) and L != 0:
        return h * (1 - (x / L) * (x / L))  # a bow so slight its arc's radius overflows
    return math.sqrt(under if under > 0 else 0.0) - (R - h)


def interpolate_sections(log):
    n = log.LNum
    d0 = log.Danmen[0]
    dl = log.Danmen[n]
    for i in range(1, n):
        z = log.Zaicho / n * i
        if z < log.MagariZ:
            off = bow_offset(log.MagariR, log.MagariZ, log.MagariZ - z)
        else:
            off = bow_offset(log.MagariR, log.Zaicho - log.MagariZ, z - log.MagariZ)
        sec = log.Danmen[i]
        for k in range(37):
            x0, y0 = d0[k]
            xl, yl = dl[k]
            sec[k] = [x0 + (xl - x0) * z / log.Zaicho, y0 + (yl - y0) * z / log.Zaicho + off]
    for j in range(n + 1):
        sec = log.Danmen[j]
        sec[37] = list(sec[1])


def build_envelope(log):
    n = log.LNum + 1
    env = log.Danmen[n]
    for k in range(37):
        env[k] = [1e10, 1e10]
    for k in range(37):
        for j in range(log.LNum + 1):
            ex, ey = env[k]
            px, py = log.Danmen[j][k]
            if ex * ex + ey * ey > px * px + py * py:
                env[k] = [px, py]
    env[37] = list(env[1])
    env[0] = [NO_PITH, env[0][1]]


def polar(dx, dy):
    d = math.sqrt(dx * dx + dy * dy)
    if d == 0:
        return d, 0.0
    a = math.atan2(dy, dx)
    if a == -PI:
        a = PI
    return d, a


def measure_pith_offset(log):
    p0 = log.Danmen[0][0]
    pl = log.Danmen[log.LNum][0]
    sue, dir_sue = polar(p0[0] - log.SueCenter[0], p0[1] - log.SueCenter[1])
    moto, dir_moto = polar(pl[0] - log.MotoCenter[0], pl[1] - log.MotoCenter[1])
    log.Shinzure = [sue, dir_sue, moto, dir_moto]


def rotate_point(p, a):
    x, y = p
    c, s = math.cos(a), math.sin(a)
    return [c * x - s * y, s * x + c * y]


def rotate_log(log, a, texts):
    d = a / PI * 180
    if log.Hanten:
        d = -d
    texts["KaitenCB"] = "原木回転(" + fmt("%0.f", d) + "度)"
    log.Rotation = a
    for i in range(log.LNum + 2):
        sec = log.Danmen[i]
        for k in range(38):
            if k == 0 and sec[0][0] >= NO_PITH:
                continue
            sec[k] = rotate_point(sec[k], a)
    log.NaisetsuEn = rotate_point(log.NaisetsuEn, a)
    log.GaisetsuEn = rotate_point(log.GaisetsuEn, a)
    log.SueCenter = rotate_point(log.SueCenter, a)
    log.MotoCenter = rotate_point(log.MotoCenter, a)


def turn_to_pattern(log, shin_dir, texts):
    sx = sy = 0.0
    for i in range(log.LNum):
        sx += log.Danmen[i][0][0]
        sy += log.Danmen[i][0][1]
    mx = sx / log.LNum
    my = sy / log.LNum
    dx = mx - log.NaisetsuEn[0]
    dy = my - log.NaisetsuEn[1]
    d = math.sqrt(dx * dx + dy * dy)
    if d < 8.0:
        return
    theta = math.atan2(dy, dx)
    a = shin_dir - theta
    if a < -PI:
        a = a + 2 * PI
    # Whole 10-degree steps, multiplied back in the order the expression reads:
    # (steps x pi) / 18, as the flattening direction is formed from its index.
    a = round_even(a / (PI / 18)) * PI / 18
    if a > PI:
        a = a - 2 * PI
    rotate_log(log, a, texts)


# ----------------------------------------------------------------------------------------
# Selection, yield and sawing counts.

def section_area(sec):
    s = 0.0
    for i in range(1, 37):
        x1, y1 = sec[i]
        x2, y2 = sec[i + 1]
        s += abs(x2 - x1) * (abs(y1) + abs(y2)) / 2
    return s


def evaluate_yield(log, tab, ptn_no, pattern_list, texts):
    """Stores the yield in pattern_list[ptn_no] (a list of Budomari values) and shows it."""
    area_class = log.Keikyu * log.Keikyu * PI / 4 * 100
    area_mean = (section_area(log.Danmen[0]) + section_area(log.Danmen[log.LNum])) / 2
    p = tab.pattern[ptn_no]
    member_area = 0.0
    for i in range(p.BuzaiNum):
        z = tab.zaishu[p.Buzai[i].Zaishu]
        member_area += z.t * z.b
    def percent(area):
        # No area, or too little to divide by: no meaningful yield.
        v = member_area / area * 100 if area > 0 else 0.0
        return v if math.isfinite(v) else 0.0

    texts["BudomariEdt"] = fmt(" 歩留り: %2.0f (%2.0f)%%", percent(area_class), percent(area_mean))
    pattern_list[ptn_no] = percent(area_class)


def select_pattern(log, tab, cond, texts, info):
    """Returns the index of the pattern shown, or -1. Fills info with the selection
    diameter, the candidate list in display order and whether the result is defined."""
    K = trunc(log.KeiVAlw / 10 + 0.05)
    info["K"] = K
    num = tab.num
    J = [cond.yusen, cond.komi, cond.shin, cond.mawashi]
    all_set = set(range(num))
    kei, yusen, komi, shin, maw = set(), set(), set(), set(), set()
    for i in range(num):
        p = tab.pattern[i]
        P = p.Joken
        if p.Keikyu == K:
            kei.add(i)
        if P[0] == J[0]:
            yusen.add(i)
        if P[1] == J[1]:
            komi.add(i)
        if P[2] == J[2] or (J[2] == 3 and P[2] > 0) or P[2] == 0:
            shin.add(i)
        if P[3] == J[3]:
            maw.add(i)

    def cands():
        return kei & yusen & komi & shin & maw

    count = len(cands())
    kanwa = KANWA_NONE if count >= 1 else KANWA_HEAD
    for rank in range(5):
        for j in range(5):
            enabled, r = cond.kanwa[j]
            if r == rank and enabled == 1 and count == 0:
                if j == 0:
                    if J[0] > 0:
                        yusen |= {i for i in range(num) if tab.pattern[i].Joken[0] > 0}
                    else:
                        continue
                elif j == 1:
                    maw = set(all_set)
                elif j == 2:
                    shin = set(all_set)
                elif j == 3:
                    komi = set(all_set)
                elif j == 4:
                    kei |= {i for i in range(num) if tab.pattern[i].Keikyu == K - 1}
                count = len(cands())
                kanwa += KANWA_LABELS[j]
    if kanwa == KANWA_HEAD:
        kanwa += " なし"
    texts["KanwaEdt"] = kanwa

    budomari = [p.Budomari for p in tab.pattern]
    cand = cands()
    lst = []
    for i in range(num):
        if i in cand:
            lst.append(i)
            evaluate_yield(log, tab, i, budomari, texts)
    n = len(lst)
    info["defined"] = n <= 30 and (n == 0 or 1 <= cond.rank <= n)
    info["over30"] = n > 30
    texts["PtnSelPnl"] = "該当パターン数: " + str(n)
    if n == 0:
        texts["BudomariEdt"] = "歩留り: "
        info["candidates"] = []
        return -1
    if cond.by_value and n > 1:
        lst = sorted(lst, key=lambda i: (value_of(log, tab, i, cond.prices)["Value"], i))
    elif cond.by_yield and n > 1:
        # (tenths of a percent cut towards zero, saturated to 64 bits; index)
        keys = [(max(-2 ** 63, min(2 ** 63 - 1, int(budomari[i] * 10))), i) for i in lst]
        tenths = [k[0] for k in keys]
        info["tie"] = len(set(tenths)) < len(tenths)
        for p in range(n - 1):
            m = p
            for q in range(p + 1, n):
                if keys[q] < keys[m]:
                    m = q
            keys[p], keys[m] = keys[m], keys[p]
        lst = [k[1] for k in keys]
    info["candidates"] = list(reversed(lst))
    idx = n - cond.rank
    if not 0 <= idx < n:
        return lst[-1]
    return lst[idx]


def count_saw_cuts(tab, ptn_no):
    p = tab.pattern[ptn_no]
    z = tab.zaishu
    m = p.Buzai
    n = p.BuzaiNum

    def ts(i):
        return z[m[i].Zaishu].ts

    def bs(i):
        return z[m[i].Zaishu].bs

    def same(i):
        return m[i].Zaishu == m[i - 1].Zaishu

    saw, extra, turns = 4, 0, 3
    alt = False
    cx0, cy0 = m[0].X, m[0].Y
    if p.Joken[3] == 0:
        for i in range(1, n):
            X, Y = m[i].X, m[i].Y
            if X == cx0:
                if abs(Y - cy0) > (bs(i) + bs(i - 1)) / 2:
                    saw += 2
                    if same(i):
                        extra += 1 if alt else 3
                        alt = not alt
                else:
                    saw += 1
                    if same(i):
                        extra += 2 if alt else 4
                        alt = not alt
            else:
                turns += 3
                alt = False
                if abs(X - cx0) > (ts(i) + ts(i - 1)) / 2:
                    saw += 4
                else:
                    saw += 3
            cx0, cy0 = X, Y
    else:
        first_column = True
        first = True
        x00 = m[0].X
        for i in range(1, n):
            X, Y = m[i].X, m[i].Y
            if first_column:
                if X == cx0:
                    if abs(Y - cy0) > (bs(i) + bs(i - 1)) / 2:
                        saw += 2
                        if same(i):
                            extra += 3
                    else:
                        saw += 1
                        if same(i):
                            extra += 4
                else:
                    first_column = False
            if not first_column:
                if first:
                    alt = False
                    if abs(X - cx0) > (bs(i) + ts(0)) / 2:
                        saw += 4
                        turns += 3
                    else:
                        saw += 3
                        turns += 2
                    first = False
                elif Y == cy0:
                    if abs(X - cx0) > (bs(i) + ts(i - 1)) / 2:
                        saw += 2
                        if same(i):
                            extra += 1 if alt else 3
                            alt = not alt
                    else:
                        saw += 1
                        if same(i):
                            extra += 2 if alt else 4
                            alt = not alt
                else:
                    alt = False
                    if abs(X - x00) > (bs(i) + ts(0)) / 2:
                        turns += 3
                        saw += 4 if abs(Y - m[i - 1].Y) > (bs(i) + bs(i - 1)) / 2 else 3
                    else:
                        turns += 2
                        saw += 3 if abs(Y - m[i - 1].Y) > (ts(i) + ts(i - 1)) / 2 else 2
            cx0, cy0 = X, Y
    extra_turns = (extra + 1) // 2 * 2
    return saw, extra, turns, extra_turns


# ----------------------------------------------------------------------------------------
# The driver: one run as the main window does it for 既定パターン選択.

def design_texts():
    return {
        "status": [" 原木: kara000.dat", " 末口径: 00.0 (径級: 00)cm", "有効径: 00.0(00.0)cm",
                   " 適用パターン(000): 径級 00cm，丸角00優先",
                   " 心ずれ: 00.0 心位置: 末口 (0.0,0.0)，元口 (0.0,0.0)"],
        "KaitenCB": "原木回転(000度)",
        "PtnSelPnl": "該当パターン数: 0",
        "KanwaEdt": " 緩和条件: ◯，△，◇，◎",
        "BudomariEdt": " 歩留り: 00 (00)%",
        "KyodanEdt": DESIGN_KYODAN,
        "KimawashiEdt": DESIGN_KIMAWASHI,
        "HenpeiEdt": " 扁平率： 00% (000度)",
    }


def _has_extension(path):
    base = re.split(r"[\\/]", path)[-1]
    return "." in base


def analyse(log, cond):
    """Centring, sections, envelope, circles and pith offset; returns status texts 1."""
    log.SueCenter[0], log.SueCenter[1], log.SueKeiR = centre_section(log.Danmen[0],
                                                                       cond.axis_at_pith)
    log.Keikyu = 2 * trunc(log.SueKeiR / 10 * 1.005)
    status1 = fmt(" 末口径: %4.1f (径級: %2d)cm", log.SueKeiR * 2 / 10, log.Keikyu)
    log.MotoCenter[0], log.MotoCenter[1], log.MotoKeiR = centre_section(
        log.Danmen[log.LNum], cond.axis_at_pith)
    interpolate_sections(log)
    build_envelope(log)
    cx, cy, r, d = fit_circle(log.Danmen[log.LNum + 1], True)
    log.NaisetsuEn = [cx, cy]
    log.KeiV = 2 * r
    log.HenpeiDir = d + PI if d < 0 else d
    cx, cy, r, _ = fit_circle(log.Danmen[log.LNum + 1], False)
    log.GaisetsuEn = [cx, cy]
    log.GaisetsuKei = r
    measure_pith_offset(log)
    log.KeiVAlw = (cond.marumi_alw / 100 + 1) * log.KeiV
    return status1


def _within(v, limit):
    return abs(v) <= limit  # False for NaN


def measured_part_sound(log):
    """Ends, length and bow within MAX_EXTENT: beyond, the analysis would overflow."""
    if not 1 <= log.LNum <= 50:
        return False
    if not all(_within(v, MAX_EXTENT) for v in (log.Zaicho, log.MagariR, log.MagariZ)):
        return False
    return all(_within(v, MAX_EXTENT) for s in (0, log.LNum) for pt in log.Danmen[s][:37] for v in pt)


def derived_part_sound(log):
    """Everything the analysis gives within ten times MAX_EXTENT (the envelope's no-pith mark
    aside) and its directions finite."""
    limit = 10 * MAX_EXTENT
    n = log.LNum
    for s in range(n + 2):
        for k, (x, y) in enumerate(log.Danmen[s]):
            if not _within(y, limit) or not (s == n + 1 and k == 0 or _within(x, limit)):
                return False
    values = [log.SueKeiR, log.MotoKeiR, log.KeiV, log.GaisetsuKei, log.Shinzure[0], log.Shinzure[2]]
    values += log.SueCenter + log.MotoCenter + log.NaisetsuEn + log.GaisetsuEn
    if not all(_within(v, limit) for v in values):
        return False
    return all(math.isfinite(v) for v in (log.HenpeiDir, log.Shinzure[1], log.Shinzure[3]))


def run_log(file_path, cond, tab):
    """One run of the pipeline for one log. Returns (json_object, defined): defined is False
    when the result depends on a choice the system leaves open (more than 30 candidates, a
    rank beyond the candidates)."""
    out = {"file": file_path}
    path = file_path
    if not _has_extension(path):
        path += ".dat"
    if not os.path.isfile(path):
        out["ok"] = False
        out["error"] = MSG_LOG_MISSING.format(path)
        return out, True
    texts = design_texts()
    log = Log()
    log.Hanten = cond.hanten
    c = cond.correction
    try:
        read_measured_log(path, c, log)
    except FileFault:
        out["ok"] = False
        out["error"] = MSG_LOG_FAULTY.format(path)
        return out, True
    log.MagariR = log.MagariR + c[7]
    log.MagariZ = log.MagariZ + c[6]
    texts["status"][0] = " 原木: " + re.split(r"[\\/]", path)[-1]
    if not measured_part_sound(log):
        out["ok"] = False
        out["error"] = MSG_LOG_FAULTY.format(path)
        return out, True
    texts["status"][1] = analyse(log, cond)
    if not derived_part_sound(log):
        out["ok"] = False
        out["error"] = MSG_LOG_FAULTY.format(path)
        return out, True

    info = {}
    selected = select_pattern(log, tab, cond, texts, info)
    texts["KaitenCB"] = "原木回転(0度)"
    log.Rotation = 0.0
    if cond.turn and selected >= 0:
        turn_to_pattern(log, tab.pattern[selected].ShinDir, texts)
    texts["status"][2] = fmt(" 有効径: %4.1f(%4.1f)cm", log.KeiV / 10, log.KeiVAlw / 10)
    d0, dl = log.Danmen[0][0], log.Danmen[log.LNum][0]
    texts["status"][4] = fmt(" 心ずれ: %2.1f  心位置: 末口 (%2.1f,%2.1f), 元口 (%2.1f,%2.1f)",
                             log.Shinzure[0], d0[0], d0[1], dl[0], dl[1])

    sel = {"K": info["K"], "candidates": info["candidates"], "Selected": selected}
    # The result drawing's texts.
    a = log.HenpeiDir + log.Rotation
    if a > PI:
        a = a - PI
    d = a * 180 / PI
    if log.Hanten:
        d = 180 - d
    # A section shrunk to a point has no flatness to speak of.
    ratio = log.KeiV / log.GaisetsuKei / 2 * 100 if log.GaisetsuKei != 0 else 0.0
    texts["HenpeiEdt"] = fmt(" 扁平率: %0.0f%% (%3.0f度)", ratio, d)
    if selected < 0:
        texts["status"][3] = " 適用パターン: 該当なし"
    else:
        p = tab.pattern[selected]
        texts["status"][3] = (" 適用パターン(" + str(selected) + "): 径級 " + fmt("%2d", p.Keikyu)
                              + "cm, " + YUSEN_STR[p.Joken[0]] + "優先")
        budomari = [q.Budomari for q in tab.pattern]
        evaluate_yield(log, tab, selected, budomari, texts)
        saw, extra, turns, extra_turns = count_saw_cuts(tab, selected)
        texts["KyodanEdt"] = fmt(" 鋸断数: %d回+%d回", saw, extra)
        texts["KimawashiEdt"] = fmt(" 木回し: %d回+%d回", turns, extra_turns)
        sel.update({"Budomari": budomari[selected], "SawCuts": saw, "ExtraCuts": extra,
                    "Turns": turns, "ExtraTurns": extra_turns})

    out["ok"] = True
    out["log"] = {
        "LNum": log.LNum, "Zaicho": log.Zaicho, "MagariR": log.MagariR, "MagariZ": log.MagariZ,
        "SueCenter": list(log.SueCenter), "SueKeiR": log.SueKeiR,
        "MotoCenter": list(log.MotoCenter), "MotoKeiR": log.MotoKeiR,
        "Keikyu": log.Keikyu, "NaisetsuEn": list(log.NaisetsuEn), "KeiV": log.KeiV,
        "KeiVAlw": log.KeiVAlw, "GaisetsuEn": list(log.GaisetsuEn),
        "GaisetsuKei": log.GaisetsuKei, "HenpeiDir": log.HenpeiDir,
        "Shinzure": {"Sue": log.Shinzure[0], "DirSue": log.Shinzure[1],
                     "Moto": log.Shinzure[2], "DirMoto": log.Shinzure[3]},
        "Rotation": log.Rotation,
        "Danmen": [[list(pt) for pt in log.Danmen[i]] for i in range(log.LNum + 2)],
    }
    out["selection"] = sel
    out["texts"] = texts
    out["mill"] = mill_figures(log, tab, selected)
    if cond.prices is not None:
        out["value"] = value_of(log, tab, selected, cond.prices)
        texts["ValueEdt"] = value_text(out["value"], selected >= 0)
    tags = {"no pattern" if selected < 0 else "pattern", "LNum %s" % (
        "1" if log.LNum == 1 else "2..9" if log.LNum < 10 else "10..51")}
    for j, label in enumerate(KANWA_LABELS):
        if label in texts["KanwaEdt"]:
            tags.add("relaxed " + label.strip())
    if texts["KanwaEdt"] == KANWA_NONE and selected >= 0:
        tags.add("matched without relaxation")
    if len(info["candidates"]) > 1:
        tags.add("ranked by value" if cond.by_value else "ranked by yield" if cond.by_yield else "ranked by index")
    if info.get("tie"):
        tags.add("equal yields")
    if cond.rank > 1 and selected >= 0:
        tags.add("rank > 1")
    if cond.prices is not None:
        tags.add("priced" + (" with a log price" if cond.prices["log"] is not None else ""))
    if log.Rotation != 0:
        tags.add("turned")
    if selected >= 0 and tab.pattern[selected].Joken[3]:
        tags.add("rotating-sawing pattern")
    if log.Hanten:
        tags.add("Hanten")
    if cond.axis_at_pith:
        tags.add("axis at pith")
    out["_internal"] = {"log": log, "tags": tags, "selected": selected}
    return out, info["defined"]


def public(obj):
    """The JSON object without the model's internal state."""
    return {k: v for k, v in obj.items() if not k.startswith("_")}


# ----------------------------------------------------------------------------------------
# The result drawing as a JWC file. The plotting state is 32-bit: every value stored in it,
# every argument handed to it and every step of its coordinate arithmetic is rounded to a
# float, modelled with struct.

_F = struct.Struct("<f")


def f32(x):
    return _F.unpack(_F.pack(x))[0]


WHITE_, AQUA_, BLACK_, GREEN_, YELLOW_, RED_, BLUE_ = range(7)
NONLINE_, SOLID_ = 0, 1
FIRST_, MIDDLE_, LAST_ = 0, 1, 2
A4_ = 4
PAPER_LONG_SIDE = [1189, 841, 594, 420, 297]
SQRT2 = math.sqrt(2)
DEFAULT_MEMO = "《Ｇｒａｐｈｉｃ》 出力図面"


def normalise_memo(memo):
    b = memo.encode("cp932")
    if len(b) > 30:
        b = b[:30]
        flag = False
        for byte in b:
            if flag:
                flag = False
            elif byte > 0x80:
                flag = True
        if flag:
            b = b[:29]
    if len(b) % 2:
        b += b" "
    while len(b) < 32:
        b += b"\x81\x40"
    return b


class JwcRecorder:
    def __init__(self):
        self.begin()

    def begin(self):
        self.lines, self.circles, self.texts, self.points = [], [], [], []
        self.text_offset = 0
        self.pool_size = 0

    def add_line(self, style, colour, layer, x0, y0, x1, y1):
        if layer == 16:
            layer = colour - 1 if AQUA_ <= colour <= YELLOW_ else 3
        self.lines.append((x0, y0, x1, y1, style, colour, layer))

    def add_circle(self, style, colour, layer, cx, cy, rx, ry):
        if layer == 16:
            layer = min(colour + 3, 7)
        self.circles.append((cx, cy, rx, ry, style, colour, layer))

    def add_text(self, text, layer, height, x0, y0, x1, y1):
        h = min(max(height, 2.1), 10.0)
        size = round_even(4 * math.log2(h / 2.1) + 1)
        if layer == 16:
            layer = size // 3 + 12
        data = text.encode("cp932")[:255]
        self.texts.append((x0, y0, x1, y1, self.text_offset, size, layer, data))
        self.text_offset = (self.text_offset + len(data) + 1) % 65536
        self.pool_size += len(data) + 1

    def add_point(self, colour, layer, x, y):
        if layer == 16:
            layer = min(colour + 7, 11)
        self.points.append((x, y, layer, colour))

    def file_bytes(self, memo, paper):
        """The whole file. The signature's three letters are the format's; they are not
        part of what this model checks."""
        def record(text):
            b = text.encode("ascii") + b"\x00"
            return b + b" " * (199 - len(b)) + b"\x0a"

        sig = b"jw_cad(c)data" + b"." * 7 + b"x.x.x" + b"." * 15
        h1 = sig + memo + b"\x81\x40A" + str(paper).encode() + b" (1/  1)"
        h1 += b"\x00" * 20 + b" " * 95 + b"\x0a"
        fields = [len(self.lines), len(self.circles), len(self.texts), len(self.points),
                  0, 3, 2, 1, 2, 1, 0, paper, 1, 5, 5, 5, 3, 5, 120, 0, 1, 1, 2, 2, 3, 5, 5,
                  0, 0, 0]
        h2 = record(",".join(str(v) for v in fields))
        h3 = record("5.000000e-001")
        h4 = record("0000:0000,0000:%04X" % self.pool_size)
        out = [h1, h2, h3, h4, b"\x00" * 909]
        tables = [[0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3],
                  [0, 21, 25, 30, 35, 42, 50, 59, 71, 84, 100],
                  [0, 21, 25, 30, 35, 42, 50, 59, 71, 84, 100],
                  [0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4]]
        for t in tables:
            out.append(struct.pack("<11h", *t))
        out.append(struct.pack("<16f", *([1.0] * 16)))
        out.append(b"\x01" * (16 + 256 + 16 + 256))
        out.append(bytes(k * 16 for k in range(16)))
        for x0, y0, x1, y1, style, colour, layer in self.lines:
            out.append(struct.pack("<4f3B3x", x0, y0, x1, y1, style, colour, layer))
        for cx, cy, rx, ry, style, colour, layer in self.circles:
            flat = round_even(f32(ry / rx) * 10000) & 0xFFFF
            if flat >= 0x8000:
                flat -= 0x10000
            out.append(struct.pack("<3fh12x3B3x", cx, cy, rx, flat, style, colour, layer))
        for x0, y0, x1, y1, offset, size, layer, _ in self.texts:
            out.append(struct.pack("<4fH2xBB2x", x0, y0, x1, y1, offset, size, layer))
        for t in self.texts:
            out.append(t[7] + b"\x00")
        for x, y, layer, colour in self.points:
            out.append(struct.pack("<2fBB2x", x, y, layer, colour))
        names = [" 線 P-1 ", " 線 P-2 ", " 線 P-3 ", " 線 4-6 ", " 円 P-1 ", " 円 P-2 ",
                 " 円 P-3 ", " 円 4-6 ", " 点 P-1 ", " 点 P-2 ", " 点 P-3 ", " 点 4-6 ",
                 " 文 1-2 ", " 文 3-5 ", " 文 6-8 ", " 文 9-10"]
        out.append(b"".join(n.encode("cp932") for n in names) + b"\x00" * (15 * 128))
        out.append("グラフ".encode("cp932") + b"\x00" * 10 + b"\x00" * (15 * 16))
        return b"".join(out)


class Plot:
    """The shared plotting state with the JWC recording; the canvas is not modelled."""

    def __init__(self):
        self.jwc = JwcRecorder()
        self.recording = False
        self.started = False
        self.open = False

    def init_graph(self, paper):
        self.open = self.started = self.recording = False
        self.paper = paper
        L = PAPER_LONG_SIDE[paper]
        self.jwc_scale = f32(518 / L)
        self.paper_max_x = f32(L / 2)
        self.paper_min_x = f32(-L / 2)
        self.paper_max_y = f32(self.paper_max_x / SQRT2)
        self.paper_min_y = f32(-self.paper_max_y)
        self.world(self.paper_min_x, self.paper_min_y, self.paper_max_x, self.paper_max_y)
        self.viewport(self.paper_min_x, self.paper_min_y, self.paper_max_x, self.paper_max_y)
        self.move(0, 0)
        self.line_color = BLACK_
        self.line_style = SOLID_
        self.set_symbol(3.5, 1.75, 1.75, 0)
        self.symbol_box = False
        self.jwc_memo = normalise_memo(DEFAULT_MEMO)
        self.jwc_layer = 16

    def open_graph(self, jwc_device):
        self.open = True
        self.recording = jwc_device
        if self.recording and not self.started:
            self.jwc.begin()
            self.started = True

    def clear_graph(self):
        self.line_color = WHITE_
        self.line_style = SOLID_

    def close_graph(self):
        data = None
        if not self.open:
            return None
        if self.recording:
            data = self.jwc.file_bytes(self.jwc_memo, self.paper)
            self.started = False
            self.recording = False
        self.open = False
        return data

    def world(self, x0, y0, x1, y1):
        self.wminx, self.wminy, self.wmaxx, self.wmaxy = f32(x0), f32(y0), f32(x1), f32(y1)
        self.viewport(self.paper_min_x, self.paper_min_y, self.paper_max_x, self.paper_max_y)

    def viewport(self, x0, y0, x1, y1):
        x0, y0, x1, y1 = f32(x0), f32(y0), f32(x1), f32(y1)
        self.vminx, self.vminy = x0, y0
        self.xf = f32(f32(x1 - x0) / f32(self.wmaxx - self.wminx))
        self.yf = f32(f32(y1 - y0) / f32(self.wmaxy - self.wminy))

    def get_max_y(self):
        return self.wmaxy

    def set_line_color(self, c):
        self.line_color = c

    def set_symbol(self, h, w, s, a):
        self.sym_h, self.sym_w, self.sym_s, self.sym_a = f32(h), f32(w), f32(s), f32(a)

    def jx(self, x):
        px = f32(f32(f32(f32(x) - self.wminx) * self.xf) + self.vminx)
        return f32(f32(px - self.paper_min_x) * self.jwc_scale)

    def jy(self, y):
        py = f32(f32(f32(f32(y) - self.wminy) * self.yf) + self.vminy)
        return f32(f32(py - self.paper_min_y) * self.jwc_scale)

    def move(self, x, y):
        self.cur_x, self.cur_y = f32(x), f32(y)

    def line(self, x0, y0, x1, y1):
        x0, y0, x1, y1 = f32(x0), f32(y0), f32(x1), f32(y1)
        if self.recording:
            self.jwc.add_line(self.line_style, self.line_color, self.jwc_layer,
                              self.jx(x0), self.jy(y0), self.jx(x1), self.jy(y1))
        self.cur_x, self.cur_y = x1, y1

    def draw(self, x, y):
        self.line(self.cur_x, self.cur_y, x, y)

    def rectangle(self, x0, y0, x1, y1):
        x0, y0, x1, y1 = f32(x0), f32(y0), f32(x1), f32(y1)
        if self.recording:
            for a, b, c, d in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1),
                               (x0, y1, x0, y0)):
                self.jwc.add_line(self.line_style, self.line_color, self.jwc_layer,
                                  self.jx(a), self.jy(b), self.jx(c), self.jy(d))
        self.cur_x, self.cur_y = x1, y1

    def circle(self, x, y, rx, ry):
        x, y, rx, ry = f32(x), f32(y), f32(rx), f32(ry)
        if self.recording:
            self.jwc.add_circle(self.line_style, self.line_color, self.jwc_layer,
                                self.jx(x), self.jy(y), f32(f32(rx * self.xf) * self.jwc_scale),
                                f32(f32(ry * self.yf) * self.jwc_scale))

    def point(self, x, y):
        # The two rings are drawn unrecorded; the marker is one point record.
        if self.recording:
            self.jwc.add_point(self.line_color, self.jwc_layer, self.jx(x), self.jy(y))

    def symbol_vectors(self, n):
        th = f32(f32(self.sym_a / 180) * f32(PI))
        c, s = f32(math.cos(th)), f32(math.sin(th))
        a = (f32(f32(f32(c * self.sym_s) * n) / self.xf), f32(f32(f32(s * self.sym_s) * n) / self.yf))
        u = (f32(f32(-s * self.sym_h) / self.xf), f32(f32(c * self.sym_h) / self.yf))
        return a, u

    def symbol(self, s):
        if not s:
            return
        sx, sy = self.cur_x, self.cur_y
        a, _ = self.symbol_vectors(len(s))
        self.move(f32(self.cur_x + a[0]), f32(self.cur_y + a[1]))
        if self.recording:
            self.jwc.add_text(s, self.jwc_layer, self.sym_h, self.jx(sx), self.jy(sy),
                              self.jx(self.cur_x), self.jy(self.cur_y))

    def symbol_xy(self, s, pos, nx, ny):
        if not s:
            return
        n = len(s)
        a1, u = self.symbol_vectors(1)
        k = [0.0, 0.5, 1.0][pos]
        t = f32(nx - n * k)
        self.move(f32(self.cur_x + f32(t * a1[0])), f32(self.cur_y + f32(t * a1[1])))
        ny = f32(ny)
        self.move(f32(self.cur_x + f32(ny * u[0])), f32(self.cur_y + f32(ny * u[1])))
        self.symbol(s)


def draw_member(plot, tab, kind, muki, x, y):
    z = tab.zaishu
    if kind >= 0:
        w, h = z[kind].t, z[kind].b
        if muki == 1:
            w, h = h, w
        plot.rectangle(x + w / 2, y + h / 2, x - w / 2, y - h / 2)
        plot.line(x + w / 2, y + h / 2, x - w / 2, y - h / 2)
        plot.line(x - w / 2, y + h / 2, x + w / 2, y - h / 2)
        return
    b0, b1, b2, bm2 = z[0].b, z[1].b, z[2].b, z[-2].b
    pieces = {-1: [(0, (b0 + 2.5) / 2), (0, -(b0 + 2.5) / 2)],
              -2: [(0, (bm2 - b0) / 2), (0, -(bm2 - b0) / 2)],
              -3: [(0, b0 + 2.5), (0, 0.0), (0, -(b0 + 2.5))],
              -4: [(0, (b1 + 2.5) / 2), (1, -(b0 + 2.5) / 2)],
              -5: [(0, (b2 + 2.5) / 2), (2, -(b0 + 2.5) / 2)]}[kind]
    for k, off in pieces:
        if muki == 1:
            draw_member(plot, tab, k, 0, x + off, y)
        else:
            draw_member(plot, tab, k, 0, x, y + off)


def draw_pattern(plot, tab, ptn_no, x, y):
    p = tab.pattern[ptn_no]
    plot.set_line_color(GREEN_)
    if ptn_no < 255:
        r = 10 * p.Keikyu / 2
        plot.circle(x, y, r, r)
    for j in range(p.BuzaiNum):
        m = p.Buzai[j]
        draw_member(plot, tab, m.Zaishu, m.Muki, x + m.X, y + m.Y)
    mx, h = -100.0, 0.0
    for j in range(p.BuzaiNum):
        m = p.Buzai[j]
        if m.X > mx:
            mx = m.X
            h = tab.zaishu[m.Zaishu].ts / 2
    xr = x + mx + h
    plot.set_line_color(RED_)
    top = plot.get_max_y()
    plot.line(xr, 0.9 * top, xr, -0.9 * top)


def draw_section(plot, sec, colour):
    plot.set_line_color(colour)
    if sec[0][0] < NO_PITH:
        plot.point(sec[0][0], sec[0][1])
    plot.move(sec[1][0], sec[1][1])
    for k in range(2, 37):
        plot.draw(sec[k][0], sec[k][1])
    plot.draw(sec[1][0], sec[1][1])


def draw_sections(plot, log):
    n = log.LNum
    for i in range(1, n):
        if i % 2 == 1 or i == n - 1:
            draw_section(plot, log.Danmen[i], YELLOW_ if log.Zaicho / n * i < log.MagariZ
                         else AQUA_)
    draw_section(plot, log.Danmen[0], GREEN_)
    draw_section(plot, log.Danmen[n], BLUE_)
    draw_section(plot, log.Danmen[n + 1], BLACK_)


def draw_result_jwc(log, tab, cond, ptn_no):
    """The JWC file that the result drawing of this (analysed, turned) log writes."""
    plot = Plot()
    cx, cy = log.NaisetsuEn
    rn = log.KeiV / 2
    W = 50 * round_even(log.MotoKeiR / 50 + 1)
    plot.init_graph(A4_)
    plot.open_graph(True)
    plot.clear_graph()
    if log.Hanten:
        plot.world(cx + W, cy - W, cx - W, cy + W)
    else:
        plot.world(cx - W, cy - W, cx + W, cy + W)
    # Top end.
    plot.viewport(55, 0, 145, 90)
    if ptn_no > -1:
        draw_pattern(plot, tab, ptn_no, cx, cy)
    draw_section(plot, log.Danmen[0], GREEN_)
    plot.set_line_color(RED_)
    plot.circle(log.SueCenter[0], log.SueCenter[1], log.SueKeiR, log.SueKeiR)
    plot.set_line_color(BLACK_)
    plot.line(-W, 0, W, 0)
    plot.line(0, -0.9 * W, 0, 0.9 * W)
    # Butt end.
    plot.viewport(55, -90, 145, 0)
    if ptn_no > -1:
        draw_pattern(plot, tab, ptn_no, cx, cy)
    draw_section(plot, log.Danmen[log.LNum], BLUE_)
    plot.set_line_color(RED_)
    plot.circle(log.MotoCenter[0], log.MotoCenter[1], log.MotoKeiR, log.MotoKeiR)
    plot.set_line_color(BLACK_)
    plot.line(-W, 0, W, 0)
    plot.line(0, -W, 0, W)
    # The whole log.
    plot.viewport(-135, -90, 45, 90)
    if ptn_no > -1:
        draw_pattern(plot, tab, ptn_no, cx, cy)
    draw_sections(plot, log)
    plot.set_line_color(RED_)
    plot.point(cx, cy)
    if ptn_no < 255:
        plot.circle(cx, cy, rn, rn)
        plot.circle(log.GaisetsuEn[0], log.GaisetsuEn[1], log.GaisetsuKei, log.GaisetsuKei)
    a = log.HenpeiDir + log.Rotation
    if a > PI:
        a = a - PI
    plot.set_line_color(BLUE_)
    if cond.draw_tanjiku:
        plot.line(1.05 * W * math.cos(a), 1.05 * W * math.sin(a),
                  -1.05 * W * math.cos(a), -1.05 * W * math.sin(a))
    if cond.draw_magari:
        plot.set_line_color(GREEN_)
        arrow = [(-0.03, 0.92), (0.03, 0.92), (0.03, 0.97), (0.06, 0.97), (0, 1.01),
                 (-0.06, 0.97), (-0.03, 0.97), (-0.03, 0.92)]
        pts = [rotate_point([fx * W, fy * W], log.Rotation) for fx, fy in arrow]
        plot.move(pts[0][0], pts[0][1])
        for x, y in pts[1:]:
            plot.draw(x, y)
    if ptn_no < 0:
        for h, text, ny in [(5.9, "最適木取りは存在しません.", -2),
                            (5, "製材条件を変更してください.", -4.5),
                            (4, "　　あるいは「自動生成」をお試しください.", -8.5)]:
            plot.set_symbol(h, h, h, 0)
            plot.move(0, 0)
            plot.symbol_xy(text, MIDDLE_, 0, ny)
    return plot.close_graph()


def jwc_for(obj, cond, tab):
    """The JWC file of a run_log result."""
    internal = obj["_internal"]
    return draw_result_jwc(internal["log"], tab, cond, internal["selected"])


# ----------------------------------------------------------------------------------------
# The day's plan: the options of a log under the three priority kinds, and an exact plan by
# trying every combination (or, for larger batches, a table of the best volume per count of
# pieces up to the targets).

def conditions_for_priority(cond, kind):
    """The conditions after the user sets the priority in the settings panel to kind, with
    the handler's rules acting on 正角込み and 心持ち許容."""
    p = Panel()
    p.yusen, p.komi, p.shin = cond.yusen, bool(cond.komi), cond.shin
    p.joken_shin = cond.shin
    p.set_yusen(kind)
    c = Conditions.__new__(Conditions)
    c.__dict__.update(cond.__dict__)
    c.yusen, c.komi, c.shin = p.yusen, 1 if p.komi else 0, p.shin
    return c


def sawn_volume(tab, ptn, zaicho):
    area = 0.0
    for i in range(min(ptn.BuzaiNum, 20)):
        z = tab.zaishu[ptn.Buzai[i].Zaishu]
        area += z.t * z.b
    return area * zaicho / 1e9


def plan_options(file_path, cond, tab, generate=False):
    """Returns (line, greedy): the per-log object of --plan without "chosen", and the index of
    the option sawing log by log takes (the first candidate under the priority in force).
    With generate, the pattern --generate adopts is one more option when it has members."""
    out = {"file": file_path}
    path = file_path if _has_extension(file_path) else file_path + ".dat"
    if not os.path.isfile(path):
        out.update(ok=False, error=MSG_LOG_MISSING.format(path), options=[])
        return out, -1
    log = Log()
    c = cond.correction
    try:
        read_measured_log(path, c, log)
    except FileFault:
        out.update(ok=False, error=MSG_LOG_FAULTY.format(path), options=[])
        return out, -1
    log.MagariR = log.MagariR + c[7]
    log.MagariZ = log.MagariZ + c[6]
    analyse(log, cond)
    options = []
    greedy = -1
    for kind in range(3):
        k_cond = conditions_for_priority(cond, kind)
        info = {}
        select_pattern(log, tab, k_cond, design_texts(), info)
        for rank, i in enumerate(info["candidates"], 1):
            if kind == cond.yusen and rank == 1:
                greedy = len(options)
            p = tab.pattern[i]
            options.append({"pattern": i, "priority": kind, "rank": rank,
                            "members": list(p.ZaishuNum),
                            "volume": sawn_volume(tab, p, log.Zaicho)})
            if cond.prices is not None:
                options[-1]["value"] = value_of(log, tab, i, cond.prices)["Value"]
    if generate:
        g, internal = generate_for(file_path, cond, tab)
        if not internal["sound"]:
            out["_unsound"] = True
        if g["BuzaiNum"] > 0:
            area = 0.0
            for b in g["Buzai"]:
                z = tab.zaishu[b["Zaishu"]]
                area += z.t * z.b
            options.append({"pattern": 255, "priority": cond.yusen, "rank": 1,
                            "members": list(g["ZaishuNum"]), "volume": area * log.Zaicho / 1e9})
            if cond.prices is not None:
                p = tab.pattern[255]
                p.BuzaiNum = len(g["Buzai"])
                p.Buzai = [Buzai(b["Zaishu"], b["Muki"], b["X"], b["Y"]) for b in g["Buzai"]]
                options[-1]["value"] = value_of(log, tab, 255, cond.prices)["Value"]
    out.update(ok=True, options=options)
    return out, greedy


def plan_figures(option_lists, chosen, targets):
    counts = [0, 0, 0]
    volume = 0.0
    value = 0
    for opts, c in zip(option_lists, chosen):
        if c is None or c < 0:
            continue
        o = opts[c]
        for k in range(3):
            counts[k] += o["members"][k]
        volume += o["volume"]
        value += o.get("value", 0)
    shortfall = sum(max(0, t - n) for t, n in zip(targets, counts))
    return {"counts": counts, "shortfall": shortfall, "volume": volume, "value": value}


def short_shares(counts, targets):
    """Per kind, the share of its target missing (0 for a target of 0)."""
    return [Fraction(max(0, t - n), t) if t > 0 else Fraction(0) for n, t in zip(counts, targets)]


def plan_key(counts, volume, targets):
    """Smaller is better: the shares missing, the largest first, then less volume; the pieces
    missing ride along."""
    return (tuple(sorted(short_shares(counts, targets), reverse=True)), -volume,
            sum(max(0, t - n) for n, t in zip(counts, targets)))


def best_plan(option_lists, targets, limit=200000, measure="volume"):
    """The best plan over every choice of one option per log with options: the least largest
    share of a target missing, then the least next largest, then the least smallest, then the
    most volume (measure "value": the most value). Returns its
    pieces missing, its volume and one such choice (None for a log without options). Tries
    every combination when there are at most limit of them; otherwise keeps, log by log, the
    best volume for each count of pieces up to the targets."""
    with_options = [i for i, o in enumerate(option_lists) if o]
    lists = [option_lists[i] for i in with_options]
    combos = 1
    for o in lists:
        combos *= len(o)
    choice = [None] * len(option_lists)
    if combos <= limit:
        import itertools
        best = None
        for pick in itertools.product(*[range(len(o)) for o in lists]):
            f = plan_figures(lists, pick, targets)
            key = plan_key(f["counts"], f[measure], targets)
            if best is None or key < best[0]:
                best = (key, pick)
        for i, c in zip(with_options, best[1]):
            choice[i] = c
        return best[0][2], -best[0][1], choice
    caps = [max(0, t) for t in targets]
    table = {(0, 0, 0): (0.0, None)}  # state -> (volume, (previous state, option))
    tables = []
    for opts in lists:
        nxt = {}
        for state, (vol, _) in table.items():
            for j, o in enumerate(opts):
                s = tuple(min(caps[k], state[k] + o["members"][k]) for k in range(3))
                v = vol + o[measure]
                if s not in nxt or v > nxt[s][0]:
                    nxt[s] = (v, (state, j))
        tables.append(nxt)
        table = nxt
    best = None
    for state, (vol, _) in table.items():
        key = plan_key(state, vol, targets)
        if best is None or key < best[0]:
            best = (key, state)
    state = best[1]
    for n in range(len(lists) - 1, -1, -1):
        prev, j = tables[n][state][1]
        choice[with_options[n]] = j
        state = prev
    return best[0][2], -best[0][1], choice


# ----------------------------------------------------------------------------------------
# Command line mirroring lumbrevia-cli.

# ----------------------------------------------------------------------------------------
# Automatic generation (自動生成): members placed one by one inside the allowance outline of
# the log as the generation run has turned it, then adopted as the result.

SIZE_ORDER = [0, -1, 1, -2, 2, -3, -4, -5]
PUSH_STEP, SLIDE_STEP, FREE_STEP, PITH_MARGIN, PITH_STEP = 0.025, 0.05, 0.25, 12.5, 0.1
# A push that has gone further than this without meeting the outline gives up (no valid log
# comes near it: its outline lies within 800 mm of the axis).
PUSH_LIMIT = 64000
GEN_FAIL_1 = "最適木取りの作成ができません."
GEN_FAIL_2 = "製材条件を変更してください."
GEN_FAIL_SMALL = "(中小径材(30cm未満)は未対応)"
# Outline segments whose box lies this far from the edge's box cannot meet it however the
# meeting point is rounded; skipping them changes no answer.
BOX_MARGIN = 1e-6


def gen_segments_meet(ax, ay, bx, by, cx, cy, dx, dy):
    """True when A-B and C-D meet, ends included; nearly parallel ones never do."""
    if (min(ax, bx) > max(cx, dx) + BOX_MARGIN or max(ax, bx) < min(cx, dx) - BOX_MARGIN or
            min(ay, by) > max(cy, dy) + BOX_MARGIN or max(ay, by) < min(cy, dy) - BOX_MARGIN):
        return False
    den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx)
    if abs(den) < 1e-10:
        return False
    r = ((ay - cy) * (dx - cx) - (ax - cx) * (dy - cy)) / den
    if r < 0 or r > 1:
        return False
    s = ((ay - cy) * (bx - ax) - (ax - cx) * (by - ay)) / den
    return not (s < 0 or s > 1)


def meets_outline(sec, ax, ay, bx, by):
    for k in range(1, 37):
        c, d = sec[k], sec[k + 1]
        if gen_segments_meet(ax, ay, bx, by, c[0], c[1], d[0], d[1]):
            return True
    return False


def half_sizes(z, kind, muki, finished=0):
    e = z[kind]
    hx, hy = (e.t / 2, e.b / 2) if finished == 0 else (e.t1 / 2, e.b1 / 2)
    return (hy, hx) if muki == 1 else (hx, hy)


def rectangle_edges(hx, hy, x, y):
    return [((x + hx, y - hy), (x + hx, y + hy)), ((x + hx, y + hy), (x - hx, y + hy)),
            ((x - hx, y + hy), (x - hx, y - hy)), ((x - hx, y - hy), (x + hx, y - hy))]


def crossing_count(sec, z, kind, muki, finished, x, y, enough=None):
    """How often the member's rectangle meets the outline (each edge against each segment);
    with enough, counting stops once that many are found."""
    hx, hy = half_sizes(z, kind, muki, finished)
    n = 0
    for (a, b) in rectangle_edges(hx, hy, x, y):
        for k in range(1, 37):
            c, d = sec[k], sec[k + 1]
            if gen_segments_meet(a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]):
                n += 1
                if enough is not None and n >= enough:
                    return n
    return n


def winding_inside(sec, x, y):
    """Whether (x, y) lies inside the closed outline 1..37, by its winding number."""
    w = 0
    for k in range(1, 37):
        (x1, y1), (x2, y2) = sec[k], sec[k + 1]
        side = (x2 - x1) * (y - y1) - (x - x1) * (y2 - y1)
        if y1 <= y < y2 and side > 0:
            w += 1
        elif y2 <= y < y1 and side < 0:
            w -= 1
    return w != 0


class Generation:
    """One generation on a log: the allowance outline, the work pattern and the placements."""

    def __init__(self, log, tab, cond, seisan, marumi_edge):
        self.log = log
        self.z = tab.zaishu
        self.tab = tab
        self.yusen, self.komi, self.shin = cond.yusen, cond.komi, cond.shin
        self.marumi_alw = cond.marumi_alw
        self.seisan = seisan
        self.ruikei = [0, 0, 0, 0]
        self.marumi_edge = marumi_edge
        self.pieces = []  # (kind, muki, x, y) relative to the inscribed centre
        self.counts = [0, 0, 0]
        self.turned = False
        self.push_gave_up = False
        self.second_square = False

    # -- the outline and the tests on one member --

    def build_outline(self):
        env = self.log.Danmen[self.log.LNum + 1]
        out = [[NO_PITH, 0.0]]
        f = 1 + self.marumi_alw / 100
        for i in range(1, 38):
            x, y = env[i]
            r = math.sqrt(x * x + y * y) * f
            t = math.atan2(y, x)
            out.append([r * math.cos(t), r * math.sin(t)])
        self.sec = out

    def free(self, kind, muki, x, y):
        return (crossing_count(self.sec, self.z, kind, muki, 0, x, y, enough=1) == 0
                and winding_inside(self.sec, x, y))

    def fits(self, kind, muki, x, y):
        return x >= -self.log.KeiVAlw / 2 and self.free(kind, muki, x, y)

    def pith_in(self, kind, muki, x, y):
        hx, hy = half_sizes(self.z, kind, muki)
        left, right = x - hx - PITH_MARGIN, x + hx + PITH_MARGIN
        low, high = y - hy - PITH_MARGIN, y + hy + PITH_MARGIN
        for i in range(self.log.LNum + 1):
            px, py = self.log.Danmen[i][0]
            if left < px < right and low < py < high:
                return True
        return False

    def squares_wanted(self):
        if self.yusen == 0:
            return True
        if self.komi != 1:
            return False
        a = self.ruikei[0] + self.counts[0]
        c = self.ruikei[3] + self.counts[0] + self.counts[1] + self.counts[2]
        return a * self.seisan[3] < c * self.seisan[0]

    def push_right(self, kind, x, y):
        e = self.z[kind]
        t, b = e.t, e.b
        up = down = False
        steps = 0
        while True:
            if up:
                y = y - SLIDE_STEP
            elif down:
                y = y + SLIDE_STEP
            x = x + PUSH_STEP
            edge = x + t / 2
            up = meets_outline(self.sec, edge, y, edge, y + b / 2)
            down = meets_outline(self.sec, edge, y - b / 2, edge, y)
            if up and down:
                break
            steps += 1
            if steps >= PUSH_LIMIT:
                self.push_gave_up = True
                return False, x, y
        return crossing_count(self.sec, self.z, kind, 0, 0, x, y, enough=4) >= 4, x, y

    def slide(self, kind, muki, mode, x, y):
        hx, hy = half_sizes(self.z, kind, muki)
        while True:
            if mode == 0:
                y = y + SLIDE_STEP
                hit = meets_outline(self.sec, x - hx, y + hy, x + hx, y + hy)
            else:
                x = x - SLIDE_STEP
                hit = meets_outline(self.sec, x - hx, y + hy, x - hx, y - hy)
            if hit or y > 800 or x < -800:
                break
        ok = hit and crossing_count(self.sec, self.z, kind, muki, self.marumi_edge, x, y,
                                    enough=2) >= 2
        if mode == 0:
            y = y - SLIDE_STEP
        else:
            x = x + SLIDE_STEP
        return ok, x, y

    def seek_free_y(self, kind, muki, x, y):
        if x < -self.log.KeiVAlw / 2:
            return False, y
        y0 = y
        d = 0.0
        while True:
            d += FREE_STEP
            if self.free(kind, muki, x, y0 - d):
                return True, y0 - d
            if self.free(kind, muki, x, y0 + d):
                return True, y0 + d
            if y0 + d > y0 + 50:
                return False, y0 + d

    def choose(self, x, y):
        grade, found = -1, y
        for n, kind in enumerate(SIZE_ORDER):
            ok, yt = self.seek_free_y(kind, 0, x, y)
            if ok:
                grade, found = n, yt
        return grade, found

    @staticmethod
    def member_for_grade(yusen, grade):
        if yusen == 1:
            return [0, -1, 1, 1, 1, -3, -4, -4][grade]
        return [0, -1, -1, -1, 2, -3, -3, -5][grade]

    def smaller(self, kind):
        if kind == -1:
            return 0
        if kind == 2:
            return 1
        if kind == 1 and self.komi == 1:
            return -1
        return None

    # -- the work pattern --

    def place(self, kind, muki, x, y):
        z = self.z
        b0 = z[0].b
        if kind in (0, 1, 2):
            parts = [(kind, muki, None)]
        elif kind in (-1, -2):
            h = (z[kind].b - b0) / 2
            parts = [(0, 0, h), (0, 0, -h)]
        elif kind == -3:
            parts = [(0, 0, b0 + 2.5), (0, 0, 0.0), (0, 0, -(b0 + 2.5))]
        else:
            beam = 1 if kind == -4 else 2
            parts = [(0, 0, (z[kind].b - b0) / 2), (beam, muki, -((z[kind].b - z[beam].b) / 2))]
        if len(self.pieces) + len(parts) > 20:
            return False
        xr, yr = x - self.log.NaisetsuEn[0], y - self.log.NaisetsuEn[1]
        for k, m, off in parts:
            if off is None:
                self.pieces.append((k, m, xr, yr))
            elif muki == 1:
                self.pieces.append((k, m, xr + off, yr))
            else:
                self.pieces.append((k, m, xr, yr + off))
            self.counts[k] += 1
        if muki == 1:
            self.turned = True
        return True

    def clear(self):
        self.pieces = []
        self.counts = [0, 0, 0]
        self.turned = False

    # -- the pith rules --

    def priority_keeps_clear(self):
        k, sm = self.yusen, self.shin
        return (k == 0 and sm % 2 == 0) or (k > 0 and sm <= 1)

    def down_while_pith(self, kind, muki, x, y):
        while self.pith_in(kind, muki, x, y):
            y = y - PITH_STEP
        return y

    def down_at_least_once(self, kind, muki, x, y):
        y = y - PITH_STEP
        while self.pith_in(kind, muki, x, y):
            y = y - PITH_STEP
        return y

    # -- first member and columns --

    def first_member(self, x, y):
        log, z, K, sm = self.log, self.z, self.yusen, self.shin
        sw = self.squares_wanted()
        t, b = z[K].t, z[K].b
        if ((K == 0 or sw) and sm % 2 == 1) or (K > 0 and sm >= 2):
            ok = math.sqrt(t * t + b * b) < log.KeiVAlw
        else:
            two = 2 * t + z[-2].spc
            ok = math.sqrt(two * two + b * b) < 2 * log.GaisetsuKei * log.KeiVAlw / log.KeiV
        f = K
        if ok:
            if log.KeiVAlw > 345:
                if K == 0 or (sw and sm >= 2):
                    f = -1
            elif log.KeiVAlw > 315:
                if sw:
                    f = 0
            elif sm % 2 == 1 and (K == 0 or sw):
                f = -1
        x0, y0 = x, y
        if log.KeiVAlw > 308:
            if ok:
                ok, x, y = self.push_right(f, x, y)
            if self.priority_keeps_clear():
                while self.pith_in(f, 0, x, y):
                    nxt = self.smaller(f)
                    if nxt is None:
                        ok = False
                        x, y = x0, y0
                        break
                    f = nxt
                    x, y = x0, y0
                    if ok:
                        ok, x, y = self.push_right(f, x, y)
        elif ok:
            ok, x, y = self.slide(f, 0, 0, x, y)
        self.place(f, 0, x, y)
        if ok and f == 0:
            y = y - z[0].bs
            if sm == 0:
                y = self.down_at_least_once(0, 0, x, y)
            if self.fits(0, 0, x, y):
                self.place(0, 0, x, y)
                self.second_square = True
        return ok, x, y

    def square_column(self, x, y):
        """Squares from the top of the column down, clear of the piths."""
        _, x, y = self.slide(0, 0, 0, x, y)
        while True:
            if self.pith_in(0, 0, x, y):
                y = self.down_while_pith(0, 0, x, y)
                if not self.fits(0, 0, x, y):
                    y = self.log.NaisetsuEn[1]
                    while self.pith_in(0, 0, x, y):
                        x = x - PITH_STEP
            if self.fits(0, 0, x, y):
                if not self.place(0, 0, x, y):
                    return x, y
                y = y - self.z[0].bs
            if not self.fits(0, 0, x, y):
                return x, y

    def column(self, x, y):
        K, sm = self.yusen, self.shin
        n, y = self.choose(x, y)
        if n < 0:
            return x, y
        p5 = self.pith_in(-5, 0, x, y)
        xp = x
        if p5:
            xp = x - PITH_STEP
            while self.pith_in(-5, 0, xp, y):
                xp = xp - PITH_STEP
        small_shift = p5 and x - xp < 20
        if K == 0:
            if sm == 0 and small_shift:
                x = xp
            _, x, y = self.slide(0, 0, 0, x, y)
            while True:
                if sm == 0 and self.pith_in(0, 0, x, y):
                    y = self.down_while_pith(0, 0, x, y)
                if self.fits(0, 0, x, y):
                    if not self.place(0, 0, x, y):
                        return x, y
                    y = y - self.z[0].bs
                if not self.fits(0, 0, x, y):
                    return x, y
        if self.komi == 0:
            if sm == 0:
                if n <= 2 * K - 1:
                    return x, y
                y = self.down_at_least_once(K, 0, x, y)
                if not self.fits(K, 0, x, y):
                    y = self.log.NaisetsuEn[1]
                    x = x - PITH_STEP
                    while self.pith_in(K, 0, x, y):
                        x = x - PITH_STEP
            if self.fits(K, 0, x, y):
                self.place(K, 0, x, y)
            return x, y
        if sm == 0:
            if small_shift:
                x = xp
                n, y = self.choose(x, y)
                if n >= 0:
                    self.place(self.member_for_grade(K, n), 0, x, y)
                return x, y
            return self.square_column(x, y)
        if sm == 3:
            k = self.member_for_grade(K, n)
        elif sm == 2:
            if n > 2 * K - 1:
                k = K
            else:
                return self.square_column(x, y)
        else:
            k = -3 if n > 4 else (-1 if n > 0 else 0)
        if self.fits(k, 0, x, y):
            self.place(k, 0, x, y)
        return x, y

    def last_column(self, x, y):
        K = self.yusen
        n, y = self.choose(x, y)
        if n < 0:
            return x, y
        beam = (K == 1 and n > 1) or (K == 2 and n > 3)
        if K == 0 or self.komi == 1:
            self.place(0 if n == 0 else (K if beam else -1), 0, x, y)
        elif beam:
            self.place(K, 0, x, y)
        return x, y

    # -- rows of turned members --

    def rows(self, x, y):
        K, z, cy = self.yusen, self.z, self.log.NaisetsuEn[1]
        xs = x - z[0].ts / 2
        x, y = self.first_row(xs, cy)
        x, y = self.middle_row(xs, y - z[K].ts)
        if y > cy + 50:
            x, y = self.middle_row(xs, y - z[K].ts)
        return self.last_row(xs, y - z[K].ts)

    def first_row(self, xs, y):
        K, z, v = self.yusen, self.z, self.log.KeiVAlw
        k = K
        if K == 0 or self.squares_wanted():
            if v < 455:
                k = 0
            elif v < 475:
                k = -1
            else:
                k = -1 if K == 0 else K
        while True:
            x = xs - z[k].bs / 2
            _, x, y = self.slide(k, 1, 0, x, 0.0)
            if not self.priority_keeps_clear() or not self.pith_in(k, 1, x, y):
                break
            nxt = self.smaller(k)
            if nxt is None:
                break
            k = nxt
        self.place(k, 1, x, y)
        return x, y

    def middle_row(self, xs, y):
        K, z, sm = self.yusen, self.z, self.shin
        k = -3 if K == 0 else K
        if (K == 0 and sm % 2 == 1) or (K > 0 and sm >= 2):
            x = xs - z[k].bs / 2
            if k == -3 and not self.fits(-3, 1, x, y):
                k = -1
                x = xs - z[-1].bs / 2
            self.place(k, 1, x, y)
            return x, y
        _, x, y = self.slide(k, 1, 1, xs, y)
        if not self.pith_in(k, 1, x, y):
            self.place(k, 1, x, y)
            return x, y
        if K == 0 or self.komi == 1:
            x = xs - z[0].bs / 2
            if sm % 2 == 0:
                y = self.down_while_pith(0, 1, x, y)
            if not self.place(0, 1, x, y):
                return x, y
            y = y - z[0].bs
            if sm % 2 == 0:
                y = self.down_while_pith(0, 1, x, y)
            if self.fits(0, 1, x, y):
                if not self.place(0, 1, x, y):
                    return x, y
                y = y - z[0].bs
            if self.fits(0, 1, x, y):
                self.place(0, 1, x, y)
        return x, y

    def last_row(self, xs, ys):
        z, sm = self.z, self.shin
        k = -1 if self.squares_wanted() else self.yusen
        while True:
            x, y = xs - z[k].bs / 2, ys
            if self.fits(k, 1, x, y) and ((sm % 2 == 0 and k < 1) or (sm <= 1 and k > 0)):
                y = self.down_while_pith(k, 1, x, y)
            if self.fits(k, 1, x, y):
                break
            k = self.smaller(k)
            if k is None:
                return x, y
        self.place(k, 1, x, y)
        return x, y

    # -- the driver --

    def run(self, mawashi_checked):
        """Returns (ok, messages); the pieces stay in self.pieces (empty after a failure)."""
        log, z, K = self.log, self.z, self.yusen
        self.build_outline()
        self.clear()
        cx, cy = log.NaisetsuEn
        ok, x, y = self.first_member(cx, cy)
        self.rows_placed = False
        if ok and log.KeiVAlw >= 300:
            if mawashi_checked and log.KeiVAlw > 425:
                self.rows(x, y)
                self.rows_placed = True
            else:
                x, y = self.column(x - z[K].ts, cy)
                if x > cx + 10:
                    x, y = self.column(x - z[K].ts, cy)
                if log.KeiVAlw > 385:
                    self.last_column(x - z[K].ts, cy)
            return True, []
        msgs = [GEN_FAIL_1, GEN_FAIL_2] + ([GEN_FAIL_SMALL] if log.KeiVAlw < 300 else [])
        self.clear()
        return False, msgs


def rotation_for_setting(log, setting):
    if setting == 1:
        a = PI / 2 - log.HenpeiDir
        return a + PI if a < 0 else a
    if setting == 2:
        return PI - log.Shinzure[1]
    if setting == 3:
        return -log.Shinzure[1]
    if setting == 4:
        return PI / 2 - log.Shinzure[1]
    return 0.0


def generate_for(file_path, cond, tab):
    """The generated object of --generate for a log whose display run succeeded: the log
    analysed afresh and turned by the orientation setting, a generation on it with the
    回し挽き check box, and the texts after adopting it."""
    path = file_path if _has_extension(file_path) else file_path + ".dat"
    log = Log()
    log.Hanten = cond.hanten
    c = cond.correction
    read_measured_log(path, c, log)
    log.MagariR = log.MagariR + c[7]
    log.MagariZ = log.MagariZ + c[6]
    analyse(log, cond)
    rotate_log(log, rotation_for_setting(log, cond.set_rotation), {})
    g = Generation(log, tab, cond, cond.seisan, cond.marumi_edge)
    ok, msgs = g.run(cond.mawashi == 1)
    keikyu = trunc(log.KeiVAlw / 10)
    out = {"ok": ok, "Rotation": log.Rotation, "NaisetsuEn": list(log.NaisetsuEn),
           "Keikyu": keikyu, "BuzaiNum": len(g.pieces), "ZaishuNum": list(g.counts),
           "Buzai": [{"Zaishu": k, "Muki": m, "X": x, "Y": y} for k, m, x, y in g.pieces]}
    # Whether the layout of this procedure can be sawn: the program leaves out every placement
    # that breaks the sawing rule, so it answers as this procedure only where it can.
    pieces = [(k, m, x + log.NaisetsuEn[0], y + log.NaisetsuEn[1]) for k, m, x, y in g.pieces]
    broken = sawing_check.violations(g.sec, sawing_check.piths_of(log), tab, cond.shin, pieces)
    if not broken and g.pieces:
        out["sound"] = True
    internal = {"log": log, "generation": g, "messages": msgs, "sound": not broken}
    if g.pieces:
        # Adoption: pattern 255 as the result, its conditions those of the generation and
        # rotating sawing exactly when rows of turned members were laid out.
        p = tab.pattern[255]
        p.Keikyu = keikyu
        p.ShinDir = 0.0
        p.Joken = [cond.yusen, cond.komi, cond.shin, 1 if g.turned else 0]
        p.BuzaiNum = len(g.pieces)
        p.ZaishuNum = list(g.counts)
        p.Buzai = [Buzai(k, m, x, y) for k, m, x, y in g.pieces]
        texts = {}
        budomari = [q.Budomari for q in tab.pattern]
        evaluate_yield(log, tab, 255, budomari, texts)
        saw, extra, turns, extra_turns = count_saw_cuts(tab, 255)
        out["Budomari"] = budomari[255]
        out["texts"] = {
            "status3": " 適用パターン(255): 径級 " + fmt("%2d", keikyu) + "cm, " +
                       YUSEN_STR[cond.yusen] + "優先",
            "KanwaEdt": " 緩和条件： なし" if log.KeiVAlw > 425 else " 緩和条件： 回し",
            "BudomariEdt": texts["BudomariEdt"],
            "KyodanEdt": fmt(" 鋸断数: %d回+%d回", saw, extra),
            "KimawashiEdt": fmt(" 木回し: %d回+%d回", turns, extra_turns),
        }
    return out, internal



def parse_correction(text):
    parts = text.split(",")
    if len(parts) != 8:
        raise argparse.ArgumentTypeError("eight values expected")
    return [float(v) for v in parts]


def build_parser():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("logs", nargs="+")
    ap.add_argument("--dir", default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--settings")
    ap.add_argument("--patterns")
    ap.add_argument("--priority", type=int, choices=[0, 1, 2])
    ap.add_argument("--mix", type=int, choices=[0, 1])
    ap.add_argument("--pith", type=int, choices=[0, 1, 2, 3])
    ap.add_argument("--rotating", type=int, choices=[0, 1])
    ap.add_argument("--wane", type=int, choices=range(-5, 16))
    ap.add_argument("--axis-at-pith", type=int, choices=[0, 1])
    ap.add_argument("--order", choices=["yield", "index", "value"])
    ap.add_argument("--prices", type=parse_prices)
    ap.add_argument("--turn", type=int, choices=[0, 1])
    ap.add_argument("--rank", type=int)
    ap.add_argument("--hanten", type=int, choices=[0, 1])
    ap.add_argument("--correction", type=parse_correction)
    ap.add_argument("--orientation", type=int, choices=range(0, 5))
    ap.add_argument("--generate", action="store_true")
    ap.add_argument("--wane-member", type=int)
    ap.add_argument("--wane-edge", type=int, choices=[0, 1])
    ap.add_argument("--jwc")
    ap.add_argument("--plan", action="store_true")
    ap.add_argument("--targets")
    return ap


# ----------------------------------------------------------------------------------------
# Wane along a member.

def segments_meet(a, b, c, d):
    """The point where A→B meets C→D, end points included; None for parallel segments."""
    den = (b[0] - a[0]) * (d[1] - c[1]) - (b[1] - a[1]) * (d[0] - c[0])
    if abs(den) < 1e-10:
        return None
    r = ((a[1] - c[1]) * (d[0] - c[0]) - (a[0] - c[0]) * (d[1] - c[1])) / den
    if r < 0 or r > 1:
        return None
    t = ((a[1] - c[1]) * (b[0] - a[0]) - (a[0] - c[0]) * (b[1] - a[1])) / den
    if t < 0 or t > 1:
        return None
    return (a[0] + (b[0] - a[0]) * r, a[1] + (b[1] - a[1]) * r)


def member_meets_outline(sec, z, muki, finished, cx, cy):
    """Whether any edge of the member's rectangle meets the section's 36-gon."""
    hx, hy = (z.t / 2, z.b / 2) if finished == 0 else (z.t1 / 2, z.b1 / 2)
    if muki == 1:
        hx, hy = hy, hx
    corners = [(cx + hx, cy - hy), (cx + hx, cy + hy), (cx - hx, cy + hy), (cx - hx, cy - hy)]
    for g in range(4):
        a, b = corners[g], corners[(g + 1) % 4]
        for k in range(1, 37):
            if segments_meet(a, b, sec[k], sec[k + 1]) is not None:
                return True
    return False


def wane_for(obj, tab, member, edge):
    """The wane display of a member of the pattern shown after the display run, or None."""
    log = obj.get("_internal", {}).get("log")
    selected = obj.get("_internal", {}).get("selected", -1)
    if log is None or selected < 0:
        return None
    p = tab.pattern[selected]
    if member < 0 or member >= p.BuzaiNum:
        return None
    m = p.Buzai[member]
    cx, cy = m.X + log.NaisetsuEn[0], m.Y + log.NaisetsuEn[1]
    sections = [member_meets_outline(log.Danmen[i], tab.zaishu[m.Zaishu], m.Muki, edge, cx, cy)
                for i in range(log.LNum + 1)]
    status = " 対象断面: " + ("製材........" if edge == 0 else "仕上げ.....")
    wane_mm = 100 * sum(sections)
    if wane_mm > 0:
        free = max(0.0, (log.LNum * 100 - wane_mm) / 1000)
        status += "  丸身のない材長は，" + fmt("%0.1fm", free) + "です."
    else:
        status += "  丸身はありません."
    return {"MarumiNo": member, "MarumiEdge": edge, "Sections": sections, "status": status}


def main(argv=None):
    args = build_parser().parse_args(argv)
    settings_path = args.settings or os.path.join(args.dir, "Lumbrevia.ini")
    patterns_path = args.patterns or os.path.join(args.dir, "Lumbrevia.ptn")
    try:
        settings = load_settings(settings_path)
        tab = load_patterns(patterns_path)
    except FileFault as e:
        print(str(e), file=sys.stderr)
        return 2
    cond = Conditions(settings, args.priority, args.mix, args.pith, args.rotating, args.wane,
                      args.axis_at_pith, args.order, args.turn, args.rank, args.hanten,
                      args.correction, args.prices)
    if args.orientation is not None:
        cond.set_rotation = args.orientation
    if not cond.combination_allowed():
        print("the settings panel does not allow this combination of conditions",
              file=sys.stderr)
        return 2
    if args.jwc and len(args.logs) != 1:
        print("--jwc needs exactly one log", file=sys.stderr)
        return 2
    if args.plan:
        return plan_main(args.logs, cond, tab, settings, args.targets, args.generate)
    rc = 0
    for path in args.logs:
        obj, _ = run_log(path, cond, tab)
        if not obj["ok"]:
            rc = 1
        elif args.generate:
            obj["generated"], internal = generate_for(path, cond, tab)
            if args.jwc:
                with open(args.jwc, "wb") as f:
                    f.write(draw_result_jwc(internal["log"], tab, cond, 255)
                            if obj["generated"]["BuzaiNum"] else jwc_for(obj, cond, tab))
        elif args.jwc:
            with open(args.jwc, "wb") as f:
                f.write(jwc_for(obj, cond, tab))
        if obj["ok"] and args.wane_member is not None:
            edge = settings.marumi_edge if args.wane_edge is None else args.wane_edge
            obj["wane"] = wane_for(obj, tab, args.wane_member, edge)
        print(json.dumps(public(obj), ensure_ascii=False))
    return rc


def plan_main(logs, cond, tab, settings, targets_text, generate=False):
    """--plan: the per-log lines with one optimal choice, then the plan line."""
    targets = settings.seisan[:3]
    if targets_text is not None:
        parts = targets_text.split(",")
        if len(parts) != 3 or not all(p.isdigit() for p in parts):
            print("--targets takes three whole numbers from 0 up", file=sys.stderr)
            return 2
        targets = [int(p) for p in parts]
    lines = [plan_options(path, cond, tab, generate) for path in logs]
    option_lists = [obj["options"] for obj, _ in lines]
    priced = cond.prices is not None
    _, _, choice = best_plan(option_lists, targets, measure="value" if priced else "volume")
    for (obj, _), c in zip(lines, choice):
        print(json.dumps(dict(obj, chosen=c), ensure_ascii=False))
    f = plan_figures(option_lists, choice, targets)
    greedy = plan_figures(option_lists, [g for _, g in lines], targets)
    if not priced:
        for figures in (f, greedy):
            del figures["value"]
    plan = {"targets": targets, "counts": f["counts"], "shortfall": f["shortfall"],
            "volume": f["volume"]}
    if priced:
        plan["value"] = f["value"]
    plan.update(optimal=True, greedy=greedy)
    print(json.dumps({"plan": plan}, ensure_ascii=False))
    return 1 if any(not obj["ok"] for obj, _ in lines) else 0


if __name__ == "__main__":
    sys.exit(main())
