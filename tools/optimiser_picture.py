#!/usr/bin/env python3
"""Makes docs/optimiser.png: rows kara01, kara04, kara05; columns the default pattern, the
generated one, the optimised one; each cell the drawing part of the program's own sheet
(lumbrevia-cli --png, --generate --png, --optimise --png), scaled down.

    python3 tools/optimiser_picture.py build/bin docs/optimiser.png
"""
import os, struct, subprocess, sys, tempfile, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w = 8, b'', None
    while pos < len(data):
        n, = struct.unpack('>I', data[pos:pos + 4]); kind = data[pos + 4:pos + 8]; body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and ctype in (2, 6) and interlace == 0, (depth, ctype, interlace)
        elif kind == b'IDAT':
            idat += body
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat); stride = w * bpp
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(h):
        f = raw[p]; line = bytearray(raw[p + 1:p + 1 + stride]); p += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0; b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append([tuple(line[i * bpp:i * bpp + 3]) for i in range(w)]); prev = line
    return w, h, rows

def write_png(path, w, h, rows):
    raw = b''.join(b'\x00' + bytes(v for px in r for v in px) for r in rows)
    def chunk(k, b): return struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

def cell(path, cw, ch, box):
    w, h, rows = read_png(path)
    x0, y0, x1, y1 = [int(v * w / 1200) if i % 2 == 0 else int(v * h / 849) for i, v in enumerate(box)]
    sw, sh = x1 - x0, y1 - y0
    s = min(cw / sw, ch / sh); tw, th = int(sw * s), int(sh * s)
    out = [[(255, 255, 255)] * cw for _ in range(ch)]
    oy, ox = (ch - th) // 2, (cw - tw) // 2
    for ty in range(th):
        ya, yb = y0 + int(ty / s), max(y0 + int(ty / s) + 1, y0 + int((ty + 1) / s))
        for tx in range(tw):
            xa, xb = x0 + int(tx / s), max(x0 + int(tx / s) + 1, x0 + int((tx + 1) / s))
            acc = [0, 0, 0]; n = 0
            for yy in range(ya, yb):
                r = rows[yy]
                for xx in range(xa, xb):
                    px = r[xx]; acc[0] += px[0]; acc[1] += px[1]; acc[2] += px[2]; n += 1
            out[oy + ty][ox + tx] = tuple(v // n for v in acc)
    return out

bin_dir, target = sys.argv[1], sys.argv[2]
tmp = tempfile.mkdtemp(prefix="lumbrevia-picture-")
files = []
for log in ("kara01", "kara04", "kara05"):
    for extra in ([], ["--generate"], ["--optimise"]):
        png = os.path.join(tmp, "%s%s.png" % (log, "".join(extra)))
        subprocess.run([os.path.join(bin_dir, "lumbrevia-cli"), "--dir", bin_dir] + extra +
                       ["--png", png, "--png-size", "1800x1274", os.path.join(bin_dir, log + ".dat")],
                       check=True, stdout=subprocess.DEVNULL)
        files.append(png)
cw, ch = 486, 346
img = [[(255, 255, 255)] * (cw * 3) for _ in range(ch * 3)]
for k, f in enumerate(files):
    c = cell(f, cw, ch, (190, 60, 1030, 588))
    r0, c0 = (k // 3) * ch, (k % 3) * cw
    for y in range(ch):
        img[r0 + y][c0:c0 + cw] = c[y]
write_png(target, cw * 3, ch * 3, img)
