#!/usr/bin/env python3
"""Sums up what bench/rounds.py or bench/ptydrive printed, as figures.

Reads lines "sample NAME VALUE", "load VALUE" and "value NAME VALUE" on
standard input and prints "name value" lines: NAME_min, NAME_median, NAME_max
and NAME_n for every NAME sampled, NAME for every value, and load_min,
load_median, load_max and rounds (the number of load lines) for the load
averages at the start of the rounds.

    stats.py [PREFIX] < samples

PREFIX, when given, goes in front of every name.
"""

import statistics
import sys


def main():
    prefix = sys.argv[1] if len(sys.argv) > 1 else ""
    samples = {}
    loads = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "sample" and len(words) == 3:
            samples.setdefault(words[1], []).append(float(words[2]))
        elif words[0] == "load" and len(words) == 2:
            loads.append(float(words[1]))
        elif words[0] == "value" and len(words) == 3:
            print(f"{prefix}{words[1]} {words[2]}")
        else:
            sys.exit(f"stats: cannot read: {line.rstrip()}")
    for name, values in samples.items():
        print(f"{prefix}{name}_min {min(values):.6g}")
        print(f"{prefix}{name}_median {statistics.median(values):.6g}")
        print(f"{prefix}{name}_max {max(values):.6g}")
        print(f"{prefix}{name}_n {len(values)}")
    if loads:
        print(f"{prefix}load_min {min(loads):.2f}")
        print(f"{prefix}load_median {statistics.median(loads):.2f}")
        print(f"{prefix}load_max {max(loads):.2f}")
        print(f"{prefix}rounds {len(loads)}")


if __name__ == "__main__":
    main()
