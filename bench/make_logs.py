#!/usr/bin/env python3
"""Writes N random measured logs, the same ones on every run, for the batch benchmarks.

    python3 make_logs.py N FOLDER [--range]

--range: logs over the tool's whole range, diameter classes 24 to 60 (top-end radii 120 to
300 mm), for the optimiser's benchmark; otherwise the reference comparison's logs.
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
import compare  # noqa: E402


def write_logs(n, folder, whole_range=False):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20121003)
    for i in range(n):
        shape = compare.random_log(rng)
        if whole_range:
            # The same shape scaled to a top-end radius drawn over the whole range.
            scale = rng.uniform(120, 300) / (sum(shape["top"]) / 36)
            shape["top"] = [round(v * scale, 1) for v in shape["top"]]
            shape["butt"] = [round(v * scale, 1) for v in shape["butt"]]
        compare.write_file(os.path.join(folder, "log%05d.dat" % i), compare.log_text(shape))


def main():
    write_logs(int(sys.argv[1]), sys.argv[2], "--range" in sys.argv[3:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
