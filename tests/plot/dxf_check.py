#!/usr/bin/env python3
"""Reads the DXF files that lumbrevia-cli writes with an independent DXF reader (ezdxf) and
checks each against the JWC file of the same drawing, read by the small JWC reader below.

    python3 dxf_check.py --cli PATH/lumbrevia-cli --dir PROGRAM_DIR
    python3 dxf_check.py --pair DRAWING.dxf DRAWING.jwc [--hatched]

For the five sample logs, a mirrored view, a log that no pattern suits and an adopted generated
pattern: the DXF file loads, its audit finds nothing to
report or fix, the model space holds the JWC file's lines, circles, points and texts one for
one and in order (same places in paper millimetres, layers of the same names, the pen colour,
a line type for every dashed style, texts of the same Japanese string, height class, angle and
reference point), the header's extents are those of the JWC drawing (widened only by the
annotation's texts), the hatching lies inside the drawing on its own layer, and the annotation
layer holds TEXT entities alone: every member's finished size inside that member, the captions
of the end views and the legend. The last line reads "N passed, M failed".
"""

import argparse
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import bbox, colors

PAPER_LONG_SIDE = [1189.0, 841.0, 594.0, 420.0, 297.0]
# Screen colour of each pen colour ordinal; a value outside the palette is black.
PALETTE = [(255, 255, 255), (0, 255, 255), (0, 0, 0), (0, 128, 0), (255, 255, 0), (255, 0, 0),
           (0, 0, 255)]
HATCH_LAYER = "ハッチング"
ANNOTATION_LAYER = "注記"
SIZE_TEXT = re.compile(r"^\d+(\.\d+)?×\d+(\.\d+)?$")
HATCH_PITCH = 1.5  # mm on the sheet, counted from its lower-left corner
REL = 1e-9


# ---------------------------------------------------------------- the JWC file
def read_jwc(path):
    """The records of a JWC file, straight from its bytes."""
    b = open(path, "rb").read()
    header2 = b[200:400].split(b"\0")[0].decode("ascii").split(",")
    n_lines, n_circles, n_texts, n_points = (int(v) for v in header2[:4])
    paper = int(header2[11])
    at = 2421
    lines = []
    for _ in range(n_lines):
        x0, y0, x1, y1, style, colour, layer = struct.unpack_from("<4f3B", b, at)
        lines.append(dict(x0=x0, y0=y0, x1=x1, y1=y1, style=style, colour=colour, layer=layer))
        at += 22
    circles = []
    for _ in range(n_circles):
        cx, cy, rx, flat = struct.unpack_from("<3fh", b, at)
        style, colour, layer = struct.unpack_from("<3B", b, at + 26)
        circles.append(dict(cx=cx, cy=cy, rx=rx, flat=flat, style=style, colour=colour, layer=layer))
        at += 32
    texts = []
    for _ in range(n_texts):
        x0, y0, x1, y1, offset = struct.unpack_from("<4fH", b, at)
        size_class, layer = struct.unpack_from("<2B", b, at + 20)
        texts.append(dict(x0=x0, y0=y0, x1=x1, y1=y1, offset=offset, size_class=size_class,
                          layer=layer))
        at += 24
    pool = at
    for t in texts:
        end = b.index(b"\0", at)
        t["text"] = b[at:end].decode("cp932", errors="replace")
        at = end + 1
    assert all(t["offset"] == (pool_offset % 65536) for t, pool_offset in
               zip(texts, offsets(b, pool, len(texts)))), "text offsets follow the pool"
    points = []
    for _ in range(n_points):
        x, y, layer, colour = struct.unpack_from("<2f2B", b, at)
        points.append(dict(x=x, y=y, layer=layer, colour=colour))
        at += 12
    names = [b[at + 8 * k:at + 8 * k + 8].decode("cp932").strip() for k in range(16)]
    return dict(paper=paper, lines=lines, circles=circles, texts=texts, points=points,
                layer_names=names)


def offsets(b, pool, n):
    at, out = pool, []
    for _ in range(n):
        out.append(at - pool)
        at = b.index(b"\0", at) + 1
    return out


def size_class(height):
    h = min(max(height, 2.1), 10.0)
    v = 4 * math.log2(h / 2.1) + 1
    return round(v)  # Python rounds halves to even, as the file does


# ---------------------------------------------------------------- checks
class Checker:
    def __init__(self, name):
        self.name = name
        self.faults = []

    def check(self, ok, what):
        if not ok and len(self.faults) < 20:
            self.faults.append(what)
        return ok

    def close(self, a, b, what, tol=REL):
        return self.check(abs(a - b) <= tol * max(1.0, abs(a), abs(b)), "%s: %r != %r" % (what, a, b))


def entity_rgb(e):
    if e.dxf.hasattr("true_color"):
        return colors.int2rgb(e.dxf.true_color)
    aci = e.dxf.color
    # Index 7 is the drawing colour: black on the white sheet.
    return (0, 0, 0) if aci == 7 else tuple(colors.aci2rgb(aci))


def palette(colour):
    return PALETTE[colour & 0x7F] if (colour & 0x7F) < len(PALETTE) else (0, 0, 0)


def check_pair(c, dxf_path, jwc_path, has_pattern, annotated=False):
    jwc = read_jwc(jwc_path)
    s = PAPER_LONG_SIDE[jwc["paper"]] / 518.0
    doc = ezdxf.readfile(dxf_path)
    c.check(doc.dxfversion == "AC1021", "version %s" % doc.dxfversion)
    auditor = doc.audit()
    c.check(not auditor.has_errors, "audit errors: %s" % [e.message for e in auditor.errors])
    c.check(not auditor.has_fixes, "audit fixes: %s" % [e.message for e in auditor.fixes])
    c.check(doc.header.get("$INSUNITS") == 4, "units are millimetres")

    msp = doc.modelspace()
    notes = [e for e in msp if e.dxf.layer == ANNOTATION_LAYER]
    drawn = [e for e in msp if e.dxf.layer not in (HATCH_LAYER, ANNOTATION_LAYER)]
    hatch = [e for e in msp if e.dxf.layer == HATCH_LAYER]
    by_type = {}
    for e in drawn:
        by_type.setdefault(e.dxftype(), []).append(e)
    lines = by_type.get("LINE", [])
    rings = [e for e in drawn if e.dxftype() in ("CIRCLE", "ELLIPSE")]
    points = by_type.get("POINT", [])
    texts = by_type.get("TEXT", [])
    c.check(set(by_type) <= {"LINE", "CIRCLE", "ELLIPSE", "POINT", "TEXT"}, "types %s" % set(by_type))
    c.check(len(lines) == len(jwc["lines"]), "lines %d != %d" % (len(lines), len(jwc["lines"])))
    c.check(len(rings) == len(jwc["circles"]), "circles %d != %d" % (len(rings), len(jwc["circles"])))
    c.check(len(points) == len(jwc["points"]), "points %d != %d" % (len(points), len(jwc["points"])))
    c.check(len(texts) == len(jwc["texts"]), "texts %d != %d" % (len(texts), len(jwc["texts"])))
    names = jwc["layer_names"]

    style_types = {}
    for k, (e, r) in enumerate(zip(lines, jwc["lines"])):
        c.close(e.dxf.start.x / s, r["x0"], "line %d x0" % k)
        c.close(e.dxf.start.y / s, r["y0"], "line %d y0" % k)
        c.close(e.dxf.end.x / s, r["x1"], "line %d x1" % k)
        c.close(e.dxf.end.y / s, r["y1"], "line %d y1" % k)
        c.check(e.dxf.layer == names[r["layer"]], "line %d layer %s" % (k, e.dxf.layer))
        c.check(entity_rgb(e) == palette(r["colour"]), "line %d colour %s" % (k, entity_rgb(e)))
        style_types.setdefault(r["style"], set()).add(e.dxf.linetype)
    for k, (e, r) in enumerate(zip(rings, jwc["circles"])):
        c.close(e.dxf.center.x / s, r["cx"], "circle %d cx" % k)
        c.close(e.dxf.center.y / s, r["cy"], "circle %d cy" % k)
        if e.dxftype() == "CIRCLE":
            c.close(e.dxf.radius / s, abs(r["rx"]), "circle %d radius" % k)
            c.check(abs(r["flat"]) == 10000, "circle %d: the JWC file holds an ellipse" % k)
        else:
            major = e.dxf.major_axis
            c.check(major.y == 0 or major.x == 0, "ellipse %d lies along the axes" % k)
            rx = abs(major.x) if major.x else abs(major.y) * e.dxf.ratio
            ry = abs(major.y) if major.y else abs(major.x) * e.dxf.ratio
            c.close(rx / s, abs(r["rx"]), "ellipse %d rx" % k)
            c.check(abs(ry / rx * 10000 - abs(r["flat"])) <= 0.5 + 1e-6, "ellipse %d flatness" % k)
            c.check(e.dxf.start_param == 0 and abs(e.dxf.end_param - 2 * math.pi) < 1e-12,
                    "ellipse %d is whole" % k)
        c.check(e.dxf.layer == names[r["layer"]], "circle %d layer %s" % (k, e.dxf.layer))
        c.check(entity_rgb(e) == palette(r["colour"]), "circle %d colour" % k)
        style_types.setdefault(r["style"], set()).add(e.dxf.linetype)
    for k, (e, r) in enumerate(zip(points, jwc["points"])):
        c.close(e.dxf.location.x / s, r["x"], "point %d x" % k)
        c.close(e.dxf.location.y / s, r["y"], "point %d y" % k)
        c.check(e.dxf.layer == names[r["layer"]], "point %d layer" % k)
        c.check(entity_rgb(e) == palette(r["colour"]), "point %d colour" % k)
    for k, (e, r) in enumerate(zip(texts, jwc["texts"])):
        # "%%%" is an escaped percent sign, which ezdxf leaves as it stands.
        value = e.plain_text().replace("%%%", "%")
        c.check(value == r["text"], "text %d: %r != %r" % (k, value, r["text"]))
        c.close(e.dxf.insert.x / s, r["x0"], "text %d x" % k)
        c.close(e.dxf.insert.y / s, r["y0"], "text %d y" % k)
        c.check(size_class(e.dxf.height) == r["size_class"], "text %d height %r" % (k, e.dxf.height))
        c.check(e.dxf.layer == names[r["layer"]], "text %d layer" % k)
        dx, dy = r["x1"] - r["x0"], r["y1"] - r["y0"]
        if dx or dy:
            turn = (e.dxf.rotation - math.degrees(math.atan2(dy, dx)) + 180) % 360 - 180
            c.check(abs(turn) < 1e-3, "text %d angle %r" % (k, e.dxf.rotation))

    # Solid pens draw continuous lines; each dashed style has a line type of its own that dashes.
    for style, types in style_types.items():
        c.check(len(types) == 1, "style %d drawn with %s" % (style, types))
        name = next(iter(types))
        if style in (0, 1):
            c.check(name.lower() == "continuous", "solid style %d as %s" % (style, name))
        else:
            lt = doc.linetypes.get(name)
            c.check(lt is not None and len(lt.pattern_tags.tags) > 0, "style %d has no dashes" % style)
    dashed = [types for style, types in style_types.items() if style > 1]
    c.check(len(set().union(*dashed)) == len(dashed) if dashed else True, "dashed styles share a type")

    # Extents: the header's are the JWC drawing's; what ezdxf measures lies within them.
    xs, ys = [], []
    for r in jwc["lines"]:
        xs += [r["x0"], r["x1"]]
        ys += [r["y0"], r["y1"]]
    for r in jwc["circles"]:
        rx = abs(r["rx"])
        ry = rx * abs(r["flat"]) / 10000
        xs += [r["cx"] - rx, r["cx"] + rx]
        ys += [r["cy"] - ry, r["cy"] + ry]
    for r in jwc["points"]:
        xs.append(r["x"])
        ys.append(r["y"])
    geometry = (min(xs) * s, min(ys) * s, max(xs) * s, max(ys) * s) if xs else None
    for r in jwc["texts"]:
        xs += [r["x0"], r["x1"]]
        ys += [r["y0"], r["y1"]]
    if xs and not notes:
        lo, hi = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
        for got, want, what in zip((lo[0], lo[1], hi[0], hi[1]),
                                   (min(xs) * s, min(ys) * s, max(xs) * s, max(ys) * s),
                                   ("min x", "min y", "max x", "max y")):
            c.check(abs(got - want) <= 1e-3, "extents %s %r != %r" % (what, got, want))
    elif xs:
        # The annotation's texts widen the extents by no more than their own lengths.
        lo, hi = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
        nx = [e.dxf.insert.x for e in notes]
        ny = [e.dxf.insert.y for e in notes]
        inner = (min(min(xs) * s, min(nx)), min(min(ys) * s, min(ny)),
                 max(max(xs) * s, max(nx)), max(max(ys) * s, max(ny)))
        slack = max(len(e.dxf.text) * e.dxf.height for e in notes)
        c.check(lo[0] <= inner[0] + 1e-3 and lo[1] <= inner[1] + 1e-3 and hi[0] >= inner[2] - 1e-3
                and hi[1] >= inner[3] - 1e-3, "extents %r %r leave out %r" % (lo, hi, inner))
        c.check(lo[0] >= inner[0] - slack and lo[1] >= inner[1] - slack and hi[0] <= inner[2] + slack
                and hi[1] <= inner[3] + slack, "extents %r %r beyond %r" % (lo, hi, inner))
    if geometry:
        box = bbox.extents(e for e in msp if e.dxftype() != "TEXT")
        for got, want, what in zip((box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y), geometry,
                                   ("min x", "min y", "max x", "max y")):
            c.check(abs(got - want) <= 0.05, "measured extents %s %r != %r" % (what, got, want))

    # Hatching: lines and fills on their own layer, inside the drawing; none without a pattern.
    c.check(all(e.dxftype() in ("LINE", "SOLID") for e in hatch), "hatch types")
    c.check((len(hatch) > 0) == has_pattern, "hatch lines %d, pattern %s" % (len(hatch), has_pattern))
    boxes = rectangles(jwc["lines"], s)
    for k, e in enumerate(hatch):
        if e.dxftype() == "SOLID":
            corners = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3]
            c.check(any(all(on_edge(b, p.x, p.y) for p in corners) for b in boxes), "fill %d" % k)
            continue
        x0, y0, x1, y1 = e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y
        c.check(any(inside(b, x0, y0) and inside(b, x1, y1) and on_edge(b, x0, y0) and on_edge(b, x1, y1)
                    for b in boxes), "hatch line %d does not span a rectangle" % k)
        dx, dy = x1 - x0, y1 - y0
        if abs(dy) < 1e-9:
            offset = y0
        elif abs(dx) < 1e-9:
            offset = x0
        elif abs(abs(dx) - abs(dy)) < 1e-9:
            offset = x0 + y0 if dx * dy < 0 else y0 - x0
        else:
            c.check(False, "hatch line %d at an odd angle" % k)
            continue
        steps = offset / HATCH_PITCH
        c.check(abs(steps - round(steps)) < 1e-6, "hatch line %d off the sheet's grid" % k)
    if annotated:
        check_annotation(c, notes, boxes, has_pattern)
    else:
        c.check(not notes, "annotation in a drawing that has none")
    return len(lines), len(rings), len(points), len(texts), len(hatch)


def check_annotation(c, notes, boxes, has_pattern):
    """The annotation: TEXT entities alone on their layer; every member's finished size inside
    that member (each member is drawn in three views, its size written once); the captions of
    the end views and the legend."""
    c.check(all(e.dxftype() == "TEXT" for e in notes), "annotation types")
    sizes = [e for e in notes if SIZE_TEXT.match(e.dxf.text)]
    words = {e.dxf.text for e in notes}
    c.check({"末口", "元口", "原木外形", "正角"} <= words, "captions and legend: %s" % sorted(words))
    if not has_pattern:
        c.check(not sizes, "sizes without a pattern")
        return
    c.check(len(boxes) % 3 == 0 and len(sizes) == len(boxes) // 3,
            "%d sizes for %d member rectangles in three views" % (len(sizes), len(boxes)))
    for e in sizes:
        x, y, h = e.dxf.insert.x, e.dxf.insert.y, e.dxf.height
        # The text's foot and, roughly, its far end and top.
        far = (x + len(e.dxf.text) * 0.62 * h, y + h)
        c.check(any(inside(b, x, y) and inside(b, far[0], far[1]) for b in boxes),
                "size %s at (%.2f, %.2f) inside no member" % (e.dxf.text, x, y))


def rectangles(lines, s):
    """The axis-parallel rectangles among the JWC lines: four lines in a row, closed."""
    out = []
    for i in range(len(lines) - 3):
        q = lines[i:i + 4]
        if all((a["x1"], a["y1"]) == (b["x0"], b["y0"]) for a, b in zip(q, q[1:] + q[:1])) and \
                all(a["x0"] == a["x1"] or a["y0"] == a["y1"] for a in q):
            xs = [a["x0"] * s for a in q]
            ys = [a["y0"] * s for a in q]
            out.append((min(xs), min(ys), max(xs), max(ys)))
    return out


def inside(b, x, y, eps=1e-9):
    return b[0] - eps <= x <= b[2] + eps and b[1] - eps <= y <= b[3] + eps


def on_edge(b, x, y, eps=1e-9):
    return inside(b, x, y, eps) and min(abs(x - b[0]), abs(x - b[2]), abs(y - b[1]), abs(y - b[3])) <= eps


def no_pattern_log(path):
    """A log far below the smallest diameter class of the pattern table."""
    radii = " ".join(["60"] * 36)
    with open(path, "w", encoding="utf-8") as f:
        f.write("small log\n#\n0 1700 3650\ntop\n%s\nbutt\n%s\n" % (radii, " ".join(["66"] * 36)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cli")
    ap.add_argument("--dir", help="program folder with the sample logs")
    ap.add_argument("--pair", nargs=2, metavar=("DXF", "JWC"), help="check one pair written elsewhere")
    ap.add_argument("--hatched", action="store_true", help="with --pair: the drawing has hatching")
    args = ap.parse_args()
    if args.pair:
        c = Checker("pair")
        counts = check_pair(c, args.pair[0], args.pair[1], args.hatched)
        print("\n".join(c.faults) if c.faults else "ok: %d lines, %d circles, %d points, %d texts, "
              "%d hatch lines" % counts)
        return 1 if c.faults else 0
    if not args.cli or not args.dir:
        ap.error("--cli and --dir, or --pair")

    work = tempfile.mkdtemp(prefix="dxf-check-")
    small = os.path.join(work, "small.dat")
    no_pattern_log(small)
    samples = [os.path.join(args.dir, "kara%02d.dat" % k) for k in range(1, 6)]
    cases = [(os.path.basename(p), p, []) for p in samples]
    cases.append(("kara03.dat mirrored", samples[2], ["--hanten", "1"]))
    cases.append(("no pattern", small, []))
    cases.append(("kara05.dat generated", samples[4], ["--generate"]))

    passed = failed = 0
    seen_texts = set()
    written = {}
    for k, (name, log, extra) in enumerate(cases):
        dxf, jwc = os.path.join(work, "d%d.dxf" % k), os.path.join(work, "d%d.jwc" % k)
        written[name] = dxf
        p = subprocess.run([args.cli, "--dir", args.dir, "--dxf", dxf, "--jwc", jwc] + extra + [log],
                           capture_output=True, text=True, cwd=work)
        c = Checker(name)
        if c.check(p.returncode == 0, "exit code %d: %s" % (p.returncode, p.stderr.strip())):
            report = json.loads(p.stdout.splitlines()[0])
            has_pattern = report["selection"]["Selected"] >= 0
            if "generated" in report:
                c.check(report["generated"]["BuzaiNum"] > 0, "nothing generated to adopt")
            counts = check_pair(c, dxf, jwc, has_pattern, annotated=True)
            seen_texts.update(t.plain_text() for t in ezdxf.readfile(dxf).modelspace().query("TEXT"))
        if c.faults:
            failed += 1
            print("FAIL %s:\n  %s" % (name, "\n  ".join(c.faults)))
        else:
            passed += 1
            print("ok   %s: %d lines, %d circles, %d points, %d texts, %d hatch lines" % ((name,) + counts))
    # The generated case draws the adopted pattern, not the default one.
    if open(written["kara05.dat generated"], "rb").read() != open(written["kara05.dat"], "rb").read():
        passed += 1
    else:
        failed += 1
        print("FAIL with --generate the DXF file shows the default pattern")
    # The drawing without a pattern carries its Japanese notice through both files.
    if "最適木取りは存在しません." in seen_texts:
        passed += 1
    else:
        failed += 1
        print("FAIL the notice of a log without a pattern is missing: %s" % sorted(seen_texts))
    print("%d passed, %d failed" % (passed, failed))
    if failed:
        print("the files are kept in %s" % work)
    else:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
