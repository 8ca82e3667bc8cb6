#!/usr/bin/env python3
"""Peak memory of the command line for 10,000 logs against 10 logs in one call: a batch streams
its logs, so the peak must stay within twice that of a handful.

    python3 peak_memory.py BIN_DIR [-j N]

Prints both peaks and their ratio; exits 1 when the ratio exceeds 2.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def peak_kib(cli, args, root):
    """The resident peak of one run, in KiB. The peak of a process counts its image before exec
    too, so the command line is started by GNU time, a small process, not by this one."""
    out = os.path.join(root, "peak.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, cli] + args, stdout=subprocess.DEVNULL, check=True)
    with open(out) as f:
        return int(f.read().split()[-1])


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    extra = sys.argv[2:]
    cli = os.path.join(bin_dir, "lumbrevia-cli")
    root = tempfile.mkdtemp(prefix="lumbrevia-memory-")
    try:
        folder = os.path.join(root, "logs")
        subprocess.run([sys.executable, os.path.join(HERE, "make_logs.py"), "10000", folder], check=True)
        names = sorted(os.path.join(folder, n) for n in os.listdir(folder))
        few = peak_kib(cli, extra + ["--csv"] + names[:10], root)
        many = peak_kib(cli, extra + ["--csv"] + names, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    ratio = many / few
    print("lumbrevia-cli peak memory: %d KiB for 10 logs, %d KiB for 10,000 logs (%.2f times)" % (few, many, ratio))
    return 0 if ratio <= 2 else 1


if __name__ == "__main__":
    sys.exit(main())
