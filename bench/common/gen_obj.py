#!/usr/bin/env python3
"""Writes a synthetic OBJ file for tests and benchmarks.

Shapes:
  grid   a flat, gently waved sheet of nx x ny cells (no seams)
  torus  a closed ring of nu x nv cells; its texture seam makes positions carry two
         texture coordinates, and with --groups its halves fall in two smoothing groups

Faces are quads, or with --mix alternately one quad and two triangles per cell, so fan
triangulation and plain triangles are both exercised. --normals and --uvs add vn / vt
records and the matching corner syntax (v/vt/vn, v//vn, v/vt or v). --uv-scale tiles the
texture: coordinates run from 0 to the scale instead of 0 to 1.

Example:
  gen_obj.py --shape torus --triangles 1000000 --normals --uvs --mix out.obj
"""

import argparse
import math
import sys


def cells_for(triangles, aspect):
    """Cell counts (a, b) with a/b ~ aspect and 2ab ~ triangles."""
    cells = max(1, triangles // 2)
    b = max(1, int(round(math.sqrt(cells / aspect))))
    a = max(1, int(round(cells / b)))
    return a, b


def generate(shape, triangles, normals, uvs, mix, groups, out, uv_scale=1.0):
    write = out.write
    if shape == "grid":
        nx, ny = cells_for(triangles, 1.0)
        cols, rows = nx + 1, ny + 1
        wrap_u = wrap_v = False
        lines = []
        for j in range(rows):
            y = j / ny
            for i in range(cols):
                x = i / nx
                z = 0.05 * math.sin(6.0 * x) * math.cos(6.0 * y)
                lines.append("v %.6f %.6f %.6f\n" % (x, y, z))
        write("".join(lines))
        if uvs:
            write("".join("vt %.6f %.6f\n" % (uv_scale * i / nx, uv_scale * j / ny)
                          for j in range(rows) for i in range(cols)))
        if normals:
            lines = []
            for j in range(rows):
                y = j / ny
                for i in range(cols):
                    x = i / nx
                    dzdx = 0.3 * math.cos(6.0 * x) * math.cos(6.0 * y)
                    dzdy = -0.3 * math.sin(6.0 * x) * math.sin(6.0 * y)
                    length = math.sqrt(dzdx * dzdx + dzdy * dzdy + 1.0)
                    lines.append("vn %.6f %.6f %.6f\n" % (-dzdx / length, -dzdy / length, 1.0 / length))
            write("".join(lines))
        pos = lambda i, j: j * cols + i + 1
        tex = pos
        nu, nv = nx, ny
    else:
        nu, nv = cells_for(triangles, 3.0)
        big, small = 1.0, 0.35
        wrap_u = wrap_v = True
        lines = []
        nlines = []
        for j in range(nv):
            b = 2.0 * math.pi * j / nv
            for i in range(nu):
                a = 2.0 * math.pi * i / nu
                r = big + small * math.cos(b)
                lines.append("v %.6f %.6f %.6f\n" % (r * math.cos(a), r * math.sin(a), small * math.sin(b)))
                if normals:
                    nlines.append("vn %.6f %.6f %.6f\n" % (math.cos(b) * math.cos(a), math.cos(b) * math.sin(a), math.sin(b)))
        write("".join(lines))
        if uvs:
            # One more row and column than positions: the seam's positions get two coordinates.
            write("".join("vt %.6f %.6f\n" % (uv_scale * i / nu, uv_scale * j / nv)
                          for j in range(nv + 1) for i in range(nu + 1)))
        if normals:
            write("".join(nlines))
        pos = lambda i, j: (j % nv) * nu + (i % nu) + 1
        tex = lambda i, j: j * (nu + 1) + i + 1

    def corner(i, j):
        p = pos(i, j)
        if uvs and normals:
            return "%d/%d/%d" % (p, tex(i, j), p)
        if uvs:
            return "%d/%d" % (p, tex(i, j))
        if normals:
            return "%d//%d" % (p, p)
        return "%d" % p

    lines = []
    current_group = None
    for j in range(nv):
        if groups:
            group = 1 if j < nv // 2 else 2
            if group != current_group:
                lines.append("s %d\n" % group)
                current_group = group
        for i in range(nu):
            a, b, c, d = corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)
            if mix and (i + j) % 2:
                lines.append("f %s %s %s\nf %s %s %s\n" % (a, b, c, a, c, d))
            else:
                lines.append("f %s %s %s %s\n" % (a, b, c, d))
        if len(lines) > 4096:
            write("".join(lines))
            lines = []
    write("".join(lines))
    return 2 * nu * nv


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output", help="OBJ file to write ('-' for standard output)")
    parser.add_argument("--shape", choices=["grid", "torus"], default="grid")
    parser.add_argument("--triangles", type=int, default=2000, help="approximate triangle count")
    parser.add_argument("--normals", action="store_true", help="write vn records")
    parser.add_argument("--uvs", action="store_true", help="write vt records")
    parser.add_argument("--mix", action="store_true", help="mix quads and triangles")
    parser.add_argument("--groups", action="store_true", help="two smoothing groups")
    parser.add_argument("--uv-scale", type=float, default=1.0, help="texture coordinates run 0..S")
    args = parser.parse_args()
    if args.triangles < 2:
        parser.error("--triangles must be at least 2")
    out = sys.stdout if args.output == "-" else open(args.output, "w", buffering=1 << 20)
    try:
        out.write("# generated by gen_obj.py: %s\n" % " ".join(sys.argv[1:]))
        count = generate(args.shape, args.triangles, args.normals, args.uvs, args.mix, args.groups, out,
                         args.uv_scale)
    finally:
        if out is not sys.stdout:
            out.close()
    print("%s: %d triangles" % (args.output, count), file=sys.stderr)


if __name__ == "__main__":
    main()
