#!/usr/bin/env python3
"""Writes the example OBJ sequence: a UV-mapped tube that bends and breathes over 24 frames.

The sides are quads, the two caps triangle fans, so every frame mixes quads and triangles.
Usage: make_example.py [OUTPUT_DIR] [--frames N] [--segments N] [--rings N]
Output files are OUTPUT_DIR/walk_0001.obj ... (default examples/walk next to this script).
"""
import argparse
import math
import os


def write_frame(path, frame, frames, segments, rings):
    phase = 2.0 * math.pi * (frame - 1) / frames
    lines = ["# Fraskel example sequence, frame %d\n" % frame, "o walk\n"]
    # Side vertices: ring r, segment s; the seam column s == segments repeats s == 0 with u = 1.
    for r in range(rings + 1):
        h = r / rings
        radius = 0.5 + 0.12 * math.sin(phase + 3.0 * h)
        bend = 0.6 * math.sin(phase) * h * h
        for s in range(segments + 1):
            a = 2.0 * math.pi * s / segments
            lines.append("v %.5f %.5f %.5f\n" % (bend + radius * math.cos(a), 2.0 * h,
                                                 radius * math.sin(a)))
    top_center = (rings + 1) * (segments + 1) + 1
    lines.append("v %.5f %.5f %.5f\n" % (0.6 * math.sin(phase), 2.0, 0.0))
    lines.append("v %.5f %.5f %.5f\n" % (0.0, 0.0, 0.0))
    for r in range(rings + 1):
        for s in range(segments + 1):
            lines.append("vt %.5f %.5f\n" % (s / segments, r / rings))
    # Caps get a disc of their own in texture space, so their triangles are not degenerate there.
    cap_uv = (rings + 1) * (segments + 1) + 1
    lines.append("vt 0.50000 0.50000\n")
    for s in range(segments + 1):
        a = 2.0 * math.pi * s / segments
        lines.append("vt %.5f %.5f\n" % (0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a)))

    def vid(r, s):
        return r * (segments + 1) + s + 1

    lines.append("s 1\n")
    for r in range(rings):
        for s in range(segments):
            a, b, c, d = vid(r, s), vid(r, s + 1), vid(r + 1, s + 1), vid(r + 1, s)
            lines.append("f %d/%d %d/%d %d/%d %d/%d\n" % (a, a, d, d, c, c, b, b))
    for s in range(segments):
        ua, ub = cap_uv + 1 + s, cap_uv + 2 + s
        a, b = vid(rings, s), vid(rings, s + 1)
        lines.append("f %d/%d %d/%d %d/%d\n" % (a, ua, top_center, cap_uv, b, ub))
        a, b = vid(0, s), vid(0, s + 1)
        lines.append("f %d/%d %d/%d %d/%d\n" % (a, ua, b, ub, top_center + 1, cap_uv))
    with open(path, "w", newline="\n") as out:
        out.writelines(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=os.path.join(here, "walk"))
    parser.add_argument("--frames", type=int, default=24)
    parser.add_argument("--segments", type=int, default=16)
    parser.add_argument("--rings", type=int, default=10)
    args = parser.parse_args()
    if args.frames < 1 or args.segments < 3 or args.rings < 1:
        parser.error("need at least 1 frame, 3 segments and 1 ring")
    os.makedirs(args.output, exist_ok=True)
    for frame in range(1, args.frames + 1):
        write_frame(os.path.join(args.output, "walk_%04d.obj" % frame), frame, args.frames,
                    args.segments, args.rings)
    print("wrote %d frames to %s" % (args.frames, args.output))


if __name__ == "__main__":
    main()
