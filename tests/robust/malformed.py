#!/usr/bin/env python3
"""Feeds a few hundred damaged measured logs, pattern files and settings files to lumbrevia-cli.

Every run must end on its own with exit code 0, 1 or 2, print nothing from a crash, and no
number it prints may be non-finite (null in the JSON) nor a text hold "nan" or "inf". The
files are made from the shipped ones with a fixed seed, so every run sees the same files.

    malformed.py --cli PATH --data FOLDER [--count N] [--seed S]
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
NON_FINITE_TEXT = re.compile(r"(?<![A-Za-z])[-+]?(nan|inf)(?![A-Za-z])", re.IGNORECASE)
CRASH = re.compile(r"AddressSanitizer|runtime error|terminate called|Segmentation|Aborted|LeakSanitizer")

ODD_NUMBERS = [b"1e308", b"-1e308", b"1e400", b"-1e400", b"1e-400", b"1e300", b"-1e300", b"nan", b"inf",
               b"-inf", b"NaN", b"Infinity", b"0", b"-0", b"0.0", b"-1", b"-150", b"10000", b"10000.5",
               b"-10001", b"2147483647", b"-2147483648", b"2147483648", b"99999999999999999999",
               b"1O0", b"1,5", b"--1", b".", b"1e", b"0x10", b"3.5.2", b"\x8c\xb4", b"", b"5000", b"4999",
               b"1e-310", b"123456789012345678901234567890", b"3", b"99", b"-99", b"21", b"256"]


def mutate(rng, data):
    """One to three damages of the kinds a file meets between a scanner and the program."""
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(11)
        numbers = list(NUMBER.finditer(data))
        if kind <= 3 and numbers:  # a number replaced by an odd one
            m = rng.choice(numbers)
            data = data[:m.start()] + rng.choice(ODD_NUMBERS) + data[m.end():]
        elif kind == 4:  # cut short
            data = data[:rng.randrange(len(data) + 1)]
        elif kind == 5:  # other line ends
            data = data.replace(b"\r\n", rng.choice([b"\r", b"\n", b"\n\r", b"\r\r\n"]))
        elif kind == 6:  # a line dropped or doubled
            lines = data.split(b"\n")
            i = rng.randrange(len(lines))
            if rng.random() < 0.5:
                del lines[i]
            else:
                lines.insert(i, lines[i])
            data = b"\n".join(lines)
        elif kind == 7:  # random bytes somewhere
            i = rng.randrange(len(data) + 1)
            data = data[:i] + bytes(rng.randrange(256) for _ in range(rng.randint(1, 8))) + data[i:]
        elif kind == 8 and numbers:  # every number scaled
            factor = rng.choice([1e3, 1e6, 1e-6, -1.0, 1e150])
            out, last = [], 0
            for m in numbers:
                out.append(data[last:m.start()])
                try:
                    out.append(repr(float(m.group()) * factor).encode())
                except (ValueError, OverflowError):
                    out.append(m.group())
                last = m.end()
            out.append(data[last:])
            data = b"".join(out)
        elif kind == 9:  # a byte flipped
            if data:
                i = rng.randrange(len(data))
                data = data[:i] + bytes([data[i] ^ (1 << rng.randrange(8))]) + data[i + 1:]
        else:  # the file emptied or only blank
            data = rng.choice([b"", b"\r\n", b"   \r\n\r\n", data[:40]])
    return data


def check_output(out, err, code, what, problems):
    if code not in (0, 1, 2):
        problems.append(f"{what}: exit code {code}\n{err[-2000:]}")
    if CRASH.search(err):
        problems.append(f"{what}: crash report\n{err[-2000:]}")
    for line in out.splitlines():
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            obj = json.loads(line)
        except json.JSONDecodeError as e:
            problems.append(f"{what}: not JSON ({e}): {line[:200]}")
            continue
        stack = [obj]
        while stack:
            v = stack.pop()
            if v is None:
                problems.append(f"{what}: a non-finite number (null) in {line[:300]}")
                break
            if isinstance(v, float) and v != v:
                problems.append(f"{what}: NaN in {line[:300]}")
                break
            if isinstance(v, str) and NON_FINITE_TEXT.search(v):
                problems.append(f"{what}: a non-finite number in the text {v!r}")
                break
            if isinstance(v, dict):
                # A refusal quotes the token it could not read, "nan" among them.
                stack.extend(x for k, x in v.items() if k != "error")
            elif isinstance(v, list):
                stack.extend(v)


def run(cli, args, what, problems, timeout=60):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        p = subprocess.run([cli] + args, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        problems.append(f"{what}: no end within {timeout} s")
        return None
    out = p.stdout.decode("utf-8", "replace")
    err = p.stderr.decode("utf-8", "replace")
    check_output(out, err, p.returncode, what, problems)
    return p


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--data", required=True, help="the shipped files: Lumbrevia.ini, Lumbrevia.ptn, kara*.dat")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=13)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    problems = []
    logs = sorted(f for f in os.listdir(a.data) if f.startswith("kara") and f.endswith(".dat"))
    ini = open(os.path.join(a.data, "Lumbrevia.ini"), "rb").read()
    ptn = open(os.path.join(a.data, "Lumbrevia.ptn"), "rb").read()
    work = tempfile.mkdtemp(prefix="lumbrevia-malformed-")
    try:
        prog = os.path.join(work, "program")
        os.mkdir(prog)
        shutil.copy(os.path.join(a.data, "Lumbrevia.ini"), prog)
        shutil.copy(os.path.join(a.data, "Lumbrevia.ptn"), prog)
        good_log = os.path.join(a.data, logs[0])

        # Measured logs: a batch per fifty, once with the panel's defaults, once with other
        # conditions, drawing the last of each batch.
        made = []
        for i in range(a.count):
            path = os.path.join(work, f"m{i:04d}.dat")
            src = open(os.path.join(a.data, rng.choice(logs)), "rb").read()
            open(path, "wb").write(mutate(rng, src))
            made.append(path)
        faulty_logs = 0
        for start in range(0, len(made), 50):
            batch = made[start:start + 50]
            for extra in ([], ["--priority", "1", "--mix", "1", "--pith", "3", "--order", "index", "--wane", "15"],
                          ["--correction", "3,-2,1,4,1.5,0.5,100,-40", "--axis-at-pith", "1"],
                          ["--generate", "--orientation", "2", "--rotating", "1"]):
                p = run(a.cli, ["--dir", prog] + extra + batch, f"logs {start}..{start + len(batch) - 1} {extra}",
                        problems)
                if p is not None and not extra:
                    faulty_logs += p.stdout.count(b'"ok":false')
            for f in batch[:3]:
                run(a.cli, ["--dir", prog, "--jwc", os.path.join(work, "out.jwc"), "--svg",
                            os.path.join(work, "out.svg"), "--dxf", os.path.join(work, "out.dxf"), f],
                    f"drawing {f}", problems)
                run(a.cli, ["--dir", prog, "--generate", "--png", os.path.join(work, "out.png"),
                            "--png-size", "400x283", f], f"generated drawing {f}", problems)

        # Pattern files and settings files, each with the shipped log and one of the shipped ones.
        faulty_files = {"ptn": 0, "ini": 0}
        for kind, original in (("ptn", ptn), ("ini", ini)):
            for i in range(a.count):
                path = os.path.join(work, f"f{i:04d}.{kind}")
                open(path, "wb").write(mutate(rng, original))
                option = "--patterns" if kind == "ptn" else "--settings"
                args = ["--dir", prog, option, path, good_log] + (["--generate"] if i % 4 == 0 else [])
                p = run(a.cli, args, f"{kind} file {i}", problems)
                if p is not None and p.returncode == 2:
                    faulty_files[kind] += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{a.count} logs ({faulty_logs} faulty), {a.count} pattern files ({faulty_files['ptn']} faulty), "
          f"{a.count} settings files ({faulty_files['ini']} faulty)")
    for p in problems[:30]:
        print(p)
    if problems:
        print(f"{len(problems)} problems")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
