#!/usr/bin/env python3
"""Writes an animated OBJ sequence for the convert benchmark: a torus of about T triangles with a
texture seam, its tube swelling in a travelling wave, one file per frame (same topology in every
frame, so the converter can write morph targets).

  gen_sequence.py --frames 48 --triangles 100000 OUT_DIR   -> OUT_DIR/wave_0001.obj ...
"""

import argparse
import math
import os


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--frames", type=int, default=48)
    parser.add_argument("--triangles", type=int, default=100000)
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)

    cells = max(1, args.triangles // 2)
    nv = max(3, int(round(math.sqrt(cells / 3.0))))
    nu = max(3, int(round(cells / nv)))
    uvs = "".join("vt %.6f %.6f\n" % (i / nu, j / nv) for j in range(nv + 1) for i in range(nu + 1))
    faces = []
    for j in range(nv):
        for i in range(nu):
            c = [((jj % nv) * nu + (ii % nu) + 1, jj * (nu + 1) + ii + 1)
                 for ii, jj in ((i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1))]
            faces.append("f %d/%d %d/%d %d/%d %d/%d\n" % tuple(x for p in c for x in p))
    faces = "".join(faces)

    for frame in range(1, args.frames + 1):
        phase = 2.0 * math.pi * frame / args.frames
        lines = []
        for j in range(nv):
            b = 2.0 * math.pi * j / nv
            for i in range(nu):
                a = 2.0 * math.pi * i / nu
                small = 0.35 * (1.0 + 0.2 * math.sin(3.0 * a - phase))
                r = 1.0 + small * math.cos(b)
                lines.append("v %.6f %.6f %.6f\n" % (r * math.cos(a), r * math.sin(a), small * math.sin(b)))
        with open(os.path.join(args.out_dir, "wave_%04d.obj" % frame), "w") as f:
            f.write("".join(lines))
            f.write(uvs)
            f.write(faces)


if __name__ == "__main__":
    main()
