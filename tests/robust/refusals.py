#!/usr/bin/env python3
"""Damaged and odd input given to lumbrevia-cli: every case must be refused with its reason or
read as it was meant, and none accepted with a number other than the file's own.

- a NUL or another control character inside each number of a shipped log;
- every cut of a shipped log, and those inside the last number above all;
- a log still being written while it is read;
- cuts inside the numbers of the settings and the pattern file: refused, or read with the
  missing lines said on standard error;
- files of a gigabyte (sparse) as the log, the settings and the pattern file: refused at once;
- links, link loops, dangling links, FIFOs and folders as each of the three files.

    refusals.py --cli PATH --data FOLDER
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)")


def run(cli, args, timeout=60):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    start = time.monotonic()
    p = subprocess.run([cli] + args, capture_output=True, timeout=timeout, env=env)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"), \
        time.monotonic() - start


def lines_of(out):
    return [json.loads(l) for l in out.splitlines() if l.startswith("{")]


def values(obj):
    """What a log was read as: its shape, without the file name."""
    return json.dumps(obj.get("log"), sort_keys=True)


def aged(path):
    """The file as a finished one: changed a while ago, so that no reader waits for it."""
    t = time.time() - 30
    os.utime(path, (t, t))
    return path


class Checks:
    def __init__(self):
        self.problems = []
        self.count = 0

    def check(self, ok, what):
        self.count += 1
        if not ok:
            self.problems.append(what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args()
    c = Checks()
    work = tempfile.mkdtemp(prefix="lumbrevia-refusals-")
    try:
        prog = os.path.join(work, "program")
        os.mkdir(prog)
        for f in ("Lumbrevia.ini", "Lumbrevia.ptn"):
            shutil.copy(os.path.join(a.data, f), prog)
        base = ["--dir", prog]
        log = open(os.path.join(a.data, "kara01.dat"), "rb").read()
        good = os.path.join(work, "kara01.dat")
        open(good, "wb").write(log)
        aged(good)
        code, out, err, _ = run(a.cli, base + [good])
        original = lines_of(out)[0]
        c.check(code == 0 and original["ok"], "the shipped log reads")

        # A control character inside a number, at each place in it: the numbers the reader reads
        # are the first three of the third line and those of the lines of radii.
        numbers = []
        offset = 0
        for i, line in enumerate(log.split(b"\n")):
            if i == 2:
                numbers += [m for m in NUMBER.finditer(log, offset, offset + len(line))][:3]
            elif i > 2 and re.fullmatch(rb"[\d.\s+-]+", line):
                numbers += list(NUMBER.finditer(log, offset, offset + len(line)))
            offset += len(line) + 1
        made = []
        for m in numbers:
            for at in range(m.start(), m.end() + 1):
                for byte in (b"\x00", b"\x01", b"\x1f", b"\x7f"):
                    if at == m.end() and byte != b"\x00":
                        continue
                    path = os.path.join(work, "nul%05d.dat" % len(made))
                    open(path, "wb").write(log[:at] + byte + log[at:])
                    made.append(aged(path))
        for start in range(0, len(made), 400):
            batch = made[start:start + 400]
            code, out, err, _ = run(a.cli, base + batch)
            for path, obj in zip(batch, lines_of(out)):
                c.check(not obj["ok"] and "制御文字" in obj["error"], "%s accepted or refused without its reason: %s"
                        % (path, obj.get("error", "ok")))

        # Every cut: refused, or read as the whole file is.
        cuts = []
        for n in range(len(log)):
            path = os.path.join(work, "cut%05d.dat" % n)
            open(path, "wb").write(log[:n])
            cuts.append((n, aged(path)))
        accepted = 0
        for start in range(0, len(cuts), 400):
            batch = cuts[start:start + 400]
            code, out, err, _ = run(a.cli, base + [p for _, p in batch])
            for (n, path), obj in zip(batch, lines_of(out)):
                if obj["ok"]:
                    accepted += 1
                    c.check(values(obj) == values(original), "cut at %d read with other numbers" % n)
                else:
                    c.check("途中で" in obj["error"], "cut at %d refused without saying so: %s" % (n, obj["error"]))
        last = log.rstrip(b"\r\n")
        last_number = NUMBER.search(last, len(last) - 8)
        for n in range(last_number.start() + 1, last_number.end() + 1):
            code, out, err, _ = run(a.cli, base + [cuts[n][1]])
            obj = lines_of(out)[0]
            c.check(not obj["ok"], "cut inside the last number at %d accepted" % n)

        # A log the device is still writing: refused as being written, or read whole.
        growing = os.path.join(work, "measured-copy.dat")
        open(growing, "wb").write(log[:400])
        stop = threading.Event()

        def device():
            for i in range(400, len(log)):
                if stop.wait(0.02):
                    return
                with open(growing, "ab") as f:
                    f.write(log[i:i + 1])

        writer = threading.Thread(target=device)
        writer.start()
        code, out, err, took = run(a.cli, base + [growing])
        stop.set()
        writer.join()
        obj = lines_of(out)[0]
        c.check(not obj["ok"] and "書き込み中" in obj["error"], "a log being written: %s" % obj.get("error", "ok"))
        c.check(took < 10, "a log being written waited for %.1f s" % took)
        # Half of it, the rest a moment later: read whole.
        open(growing, "wb").write(log[:400])
        timer = threading.Timer(0.3, lambda: open(growing, "ab").write(log[400:]))
        timer.start()
        code, out, err, _ = run(a.cli, base + [growing])
        timer.join()
        obj = lines_of(out)[0]
        c.check(obj["ok"] and values(obj) == values(original), "a log finished while it was read: %s"
                % obj.get("error", "ok"))

        # Cuts inside the numbers of the settings and the pattern file: refused, or read with the
        # missing lines said once.
        for kind, option in (("Lumbrevia.ini", "--settings"), ("Lumbrevia.ptn", "--patterns")):
            text = open(os.path.join(a.data, kind), "rb").read()
            # The numbers the reader reads: those at the start of a line, before its comment.
            inside = []
            offset = 0
            for line in text.split(b"\n"):
                head = re.match(rb"[\d.\s+-]*", line).end()
                for m in NUMBER.finditer(line, 0, head):
                    if m.end() < head or head == len(line.rstrip(b"\r")):
                        inside += [offset + n for n in range(m.start() + 1, m.end() + 1)]
                offset += len(line) + 1
            step = max(1, len(inside) // 80)
            for n in inside[::step] + [0]:
                path = os.path.join(work, "cut-" + kind)
                open(path, "wb").write(text[:n])
                code, out, err, _ = run(a.cli, base + [option, path, good])
                said = err.count("途中で終わっています")
                c.check(code == 2 or (code == 0 and said == 1), "%s cut at %d: exit %d, said %d times: %s"
                        % (kind, n, code, said, err[:200]))

        # A gigabyte of each kind, sparse: refused at once by its size.
        for kind, option in (("big.dat", None), ("big.ini", "--settings"), ("big.ptn", "--patterns")):
            path = os.path.join(work, kind)
            with open(path, "wb") as f:
                f.truncate(1 << 30)
            args = base + ([option, path, good] if option else [path])
            code, out, err, took = run(a.cli, args)
            said = out + err
            c.check("大きすぎます" in said and code in (1, 2), "%s: exit %d: %s" % (kind, code, said[:200]))
            c.check(took < 5, "%s took %.1f s" % (kind, took))
            os.remove(path)

        # Links, loops, dangling links, FIFOs and folders as each of the files.
        odd = os.path.join(work, "odd")
        os.mkdir(odd)
        os.symlink(good, os.path.join(odd, "link.dat"))
        os.symlink("loop.dat", os.path.join(odd, "loop.dat"))
        os.symlink("nowhere.dat", os.path.join(odd, "dangling.dat"))
        os.mkfifo(os.path.join(odd, "fifo.dat"))
        os.mkdir(os.path.join(odd, "folder.dat"))
        reasons = {"loop.dat": "循環", "dangling.dat": "先がありません", "fifo.dat": "FIFO", "folder.dat": "フォルダ"}
        for name, reason in reasons.items():
            path = os.path.join(odd, name)
            code, out, err, took = run(a.cli, base + [path], timeout=20)
            obj = lines_of(out)[0]
            c.check(code == 1 and not obj["ok"] and reason in obj["error"] and path in obj["error"],
                    "log %s: %s" % (name, obj.get("error", "ok")))
            for option in ("--settings", "--patterns"):
                code, out, err, took = run(a.cli, base + [option, path, good], timeout=20)
                c.check(code == 2 and reason in err and path in err, "%s %s: exit %d: %s" % (option, name, code, err[:200]))
        code, out, err, _ = run(a.cli, base + [os.path.join(odd, "link.dat")])
        obj = lines_of(out)[0]
        c.check(obj["ok"] and values(obj) == values(original), "a log through a link")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("%d checks, %d cuts of the log accepted as whole" % (c.count, accepted))
    for p in c.problems[:30]:
        print(p)
    if c.problems:
        print("%d problems" % len(c.problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
