#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: for each target a few inputs of
every kind its first byte selects, the rest seeded pseudo-random bytes (fixed
seed, so the files are the same on every run). Inputs kept from fuzzing runs
(regression cases) live next to them under their own names and are left alone.

    python3 fuzz/make_seeds.py
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def main():
    rng = random.Random(20240611)
    # core_diff: bit 0 of the first byte picks the list (0) or matrix (1)
    # decoder; then sizes, structure and values. Lengths from tiny to a few
    # hundred bytes give small and larger codes.
    for n, length in enumerate([2, 8, 24, 48, 96, 160, 256, 400]):
        for decoder in (0, 1):
            head = [decoder | (rng.randrange(128) << 1)] if length else []
            write("core_diff", f"seed-{'matrix' if decoder else 'lists'}-{n}",
                  head + [rng.randrange(256) for _ in range(max(length - 1, 0))])
    # entry: bit 0 picks the module (0 lists, 1 matrix), bits 1-2 the kind
    # (0, 1: valid call; 2: broken valid call; 3: arbitrary arrays).
    for module in (0, 1):
        for kind in (0, 2, 3):
            for n, length in enumerate([16, 64, 200]):
                head = module | (kind << 1) | (rng.randrange(32) << 3)
                write("entry", f"seed-{'matrix' if module else 'lists'}-kind{kind}-{n}",
                      [head] + [rng.randrange(256) for _ in range(length - 1)])


if __name__ == "__main__":
    main()
