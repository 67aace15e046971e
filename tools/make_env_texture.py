#!/usr/bin/env python3
"""Writes data/env_texture.rgb565: the 64x64 environment texture, a soft white spot on dark blue.

Each texel's colour follows its distance from the centre (32, 32) through a radial profile whose band means
match the look we want (white within about 5 texels, fading through lilac and violet to a dark blue), with a
slight ellipse and wobble so the highlight does not look machined. Output: 4096 little-endian RGB565 texels,
row by row (row = v, column = u). Deterministic: no randomness, plain float maths.
"""
import math
import os
import struct
import sys

SIZE = 64
# (distance, (r, g, b)) knots of the profile, 8 bits per channel.
KNOTS = [
    (0.0, (255, 255, 255)), (5.0, (255, 255, 255)), (6.5, (229, 225, 243)), (10.0, (164, 155, 209)),
    (14.0, (115, 100, 178)), (18.0, (89, 70, 148)), (22.0, (73, 54, 121)), (26.0, (66, 42, 104)),
    (29.5, (42, 21, 67)), (33.0, (21, 13, 36)), (46.0, (15, 9, 27)),
]


def profile(d):
    for (d0, c0), (d1, c1) in zip(KNOTS, KNOTS[1:]):
        if d <= d1:
            t = (d - d0) / (d1 - d0)
            # smoothstep inside each knot interval keeps the fade soft
            t = t * t * (3 - 2 * t)
            return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return KNOTS[-1][1]


def texel(row, col):
    dx, dy = col - 32, row - 32
    angle = math.atan2(dy, dx)
    # a little wider than tall, with a gentle three-lobed wobble
    stretch = 1.0 + 0.04 * math.cos(2 * angle) + 0.025 * math.cos(3 * angle + 0.7)
    d = math.hypot(dx, dy) / stretch
    r, g, b = profile(d)
    return (int(r) >> 3) << 11 | (int(g) >> 2) << 5 | (int(b) >> 3)


def bands(texels):
    sums = {}
    for row in range(SIZE):
        for col in range(SIZE):
            band = min(int(math.hypot(col - 32, row - 32) // 4), 8)
            v = texels[row * SIZE + col]
            rgb = ((v >> 11) * 255 // 31, ((v >> 5) & 63) * 255 // 63, (v & 31) * 255 // 31)
            s = sums.setdefault(band, [0, 0, 0, 0])
            for k in range(3):
                s[k] += rgb[k]
            s[3] += 1
    return {b: tuple(round(s[k] / s[3]) for k in range(3)) for b, s in sorted(sums.items())}


def main():
    texels = [texel(r, c) for r in range(SIZE) for c in range(SIZE)]
    out = os.path.join(os.path.dirname(__file__), "..", "data", "env_texture.rgb565")
    with open(out, "wb") as f:
        f.write(b"".join(struct.pack("<H", t) for t in texels))
    if "-v" in sys.argv:
        for b, mean in bands(texels).items():
            print(f"{4 * b:2d}..{4 * b + 4:2d}: {mean}")


if __name__ == "__main__":
    main()
