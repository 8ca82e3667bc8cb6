#!/usr/bin/env python3
"""Peak memory of the command line for 10,000 logs against 10 logs in one call: a batch streams
its logs, so the peak must stay within twice that of a handful.

    python3 peak_memory.py BIN_DIR [-j N]

Prints both peaks and their ratio; exits 1 when the ratio exceeds 2.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import make_logs  # noqa: E402


def peak_kib(cli, args):
    """The resident peak of one run, in KiB, measured in a fresh child that waits for it."""
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", code, cli] + args, capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    extra = sys.argv[2:]
    cli = os.path.join(bin_dir, "lumbrevia-cli")
    root = tempfile.mkdtemp(prefix="lumbrevia-memory-")
    try:
        folder = os.path.join(root, "logs")
        make_logs.write_logs(10000, folder)
        names = sorted(os.path.join(folder, n) for n in os.listdir(folder))
        few = peak_kib(cli, extra + ["--csv"] + names[:10])
        many = peak_kib(cli, extra + ["--csv"] + names)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    ratio = many / few
    print("lumbrevia-cli peak memory: %d KiB for 10 logs, %d KiB for 10,000 logs (%.2f times)" % (few, many, ratio))
    return 0 if ratio <= 2 else 1


if __name__ == "__main__":
    sys.exit(main())
