#!/usr/bin/env python3
"""Writes N random measured logs, the same ones on every run, for the batch benchmarks.

    python3 make_logs.py N FOLDER
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
import compare  # noqa: E402


def write_logs(n, folder):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20121003)
    for i in range(n):
        compare.write_file(os.path.join(folder, "log%05d.dat" % i),
                           compare.log_text(compare.random_log(rng)))


def main():
    write_logs(int(sys.argv[1]), sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
