#!/usr/bin/env python3
"""Draws the pictures of docs/getting-started.md from the library's own output.

    python3 docs/figures/make_figures.py LIBRARY OUTPUT_DIR

LIBRARY is a built libkestrovane (build/src/libkestrovane.so.1); the frames
drawn are what its xxxtlgt and xxxaxis return for the tutorial's cable, called
through ctypes, so the pictures show the library's results and not a
re-derivation of them. Writes cable-frames.png and interpolation.png into
OUTPUT_DIR; docs/figures/ holds the committed copies, so regenerate them with
OUTPUT_DIR=docs/figures. Needs numpy and matplotlib (python3-numpy,
python3-matplotlib); exits with status 77 when either is missing, which the
test reports as skipped.
"""

import argparse
import ctypes
import sys
from pathlib import Path

try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError as e:  # the test shows this as skipped, never as passed
    print(f"make_figures.py: {e}; needs python3-numpy and python3-matplotlib", file=sys.stderr)
    sys.exit(77)

NODES = 9
UP = (0.0, 0.0, 1.0)
AXIS_COLOURS = ("tab:red", "tab:green", "tab:blue")  # columns t, n, b
AXIS_NAMES = ("t (tangent)", "n (normal, towards up)", "b (binormal, t x up)")


class Library:
    """The three entries the pictures need, on flat arrays of doubles. A
    frame is nine doubles column by column, as the library keeps it."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))
        dp, ip = ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int32)
        for name, args in (("xxxtlgt", [dp, dp, dp, ip]),
                           ("xxxaxis", [dp, dp, dp, dp, dp, ip])):
            fn = getattr(self.lib, name)
            fn.argtypes, fn.restype = args, ctypes.c_int32

    @staticmethod
    def _buf(values):
        return (ctypes.c_double * len(values))(*values)

    def tlgt(self, tangent, ref):
        frame, ierr = self._buf([0.0] * 9), ctypes.c_int32(0)
        if self.lib.xxxtlgt(self._buf(tangent), self._buf(ref), frame, ctypes.byref(ierr)) != 0:
            sys.exit(f"make_figures.py: xxxtlgt rejected tangent {tangent} (code {ierr.value})")
        return np.array(frame[:])

    def axis(self, frame_a, frame_b, ratio):
        frame_c, angle = self._buf([0.0] * 9), ctypes.c_double(0.0)
        ierr = ctypes.c_int32(0)
        if self.lib.xxxaxis(self._buf(frame_a), self._buf(frame_b), self._buf([ratio]), frame_c,
                            ctypes.byref(angle), ctypes.byref(ierr)) != 0:
            sys.exit(f"make_figures.py: xxxaxis rejected the frames (code {ierr.value})")
        return np.array(frame_c[:]), angle.value


def cable_at(s):
    """The tutorial's cable at time level 0: point and tangent at parameter s."""
    return (s, s * s / 16, s * (s - 8) / 32), (1.0, s / 8, (s - 4) / 16)


def column(frame, c):
    return frame[3 * c:3 * c + 3]


def draw_triad(ax, origin, frame, length, width=2.0, alpha=1.0):
    for c in range(3):
        d = column(frame, c) * length
        ax.plot([origin[0], origin[0] + d[0]], [origin[1], origin[1] + d[1]],
                [origin[2], origin[2] + d[2]], color=AXIS_COLOURS[c], lw=width, alpha=alpha)


def equal_scale(ax, pts, margin=0.3):
    """Limits around pts, with one metre as long on every axis."""
    lo, hi = pts.min(axis=0) - margin, pts.max(axis=0) + margin
    for set_lim, a, b in zip((ax.set_xlim, ax.set_ylim, ax.set_zlim), lo, hi):
        set_lim(a, b)
    ax.set_box_aspect(hi - lo)


def finish(fig, ax, out, unit, title):
    """Axis labels, the legend of the three frame axes, the title; saved
    without the software's version, so a rerun changes no byte needlessly."""
    ax.set_xlabel("x" + unit)
    ax.set_ylabel("y" + unit)
    ax.set_zlabel("z" + unit)
    for c in range(3):
        ax.plot([], [], color=AXIS_COLOURS[c], lw=2, label=AXIS_NAMES[c])
    ax.legend(loc="upper left", fontsize=8)
    ax.set_title(title, fontsize=10)
    fig.savefig(out, dpi=110, bbox_inches="tight", metadata={"Software": None})
    plt.close(fig)


def cable_figure(lib, out):
    s = np.linspace(0, 8, 161)
    curve = np.array([cable_at(x)[0] for x in s])
    fig = plt.figure(figsize=(8, 5))
    ax = fig.add_subplot(projection="3d")
    ax.plot(curve[:, 0], curve[:, 1], curve[:, 2], color="0.45", lw=1.0, ls="--")
    nodes = []
    for i in range(NODES):
        point, tangent = cable_at(float(i))
        frame = lib.tlgt(tangent, UP)
        draw_triad(ax, point, frame, 0.7)
        ax.scatter(*point, color="k", s=12)
        nodes.append(point)
    ax.text(*nodes[0], "  node 0", fontsize=9)
    ax.text(nodes[-1][0], nodes[-1][1], nodes[-1][2] - 0.45, "node 8", fontsize=9)
    equal_scale(ax, np.vstack([curve, curve + (0, 0, 0.8)]))
    ax.view_init(elev=28, azim=-70)
    ax.set_zticks([-0.5, 0, 0.5])
    finish(fig, ax, out, " (m)", "Frames from xxxtlgt(tangent, up) at the nine nodes")


def interpolation_figure(lib, out):
    frame_a = lib.tlgt(cable_at(0.0)[1], UP)
    frame_b = lib.tlgt(cable_at(8.0)[1], UP)
    ratios = np.linspace(0, 1, 11)
    frames = []
    for r in ratios:
        frame, angle = lib.axis(frame_a, frame_b, float(r))
        frames.append(frame)
    fine = [lib.axis(frame_a, frame_b, float(r))[0] for r in np.linspace(0, 1, 101)]
    fig = plt.figure(figsize=(7.5, 5.5))
    ax = fig.add_subplot(projection="3d")
    origin = np.zeros(3)
    for k, frame in enumerate(frames):
        end = k in (0, len(frames) - 1)
        draw_triad(ax, origin, frame, 1.0, width=2.5 if end else 1.0, alpha=1.0 if end else 0.45)
    for c in range(3):  # each axis's tip sweeps an arc about the rotation's one axis
        tips = np.array([column(f, c) for f in fine])
        ax.plot(tips[:, 0], tips[:, 1], tips[:, 2], color=AXIS_COLOURS[c], lw=0.8, ls=":")
    for name, frame in (("A (node 0)", frames[0]), ("B (node 8)", frames[-1])):
        ax.text(*(column(frame, 0) * 1.08), name, fontsize=9)
    equal_scale(ax, np.array([[-1, -1, -1], [1, 1, 1]], dtype=float), margin=0.0)
    ax.view_init(elev=20, azim=-50)
    for set_ticks in (ax.set_xticks, ax.set_yticks, ax.set_zticks):
        set_ticks([-1, 0, 1])
    finish(fig, ax, out, "", f"xxxaxis(A, B, ratio), ratio 0, 0.1, ..., 1: one rotation of "
                             f"{angle:.3f} rad, in equal steps")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("library", type=Path, help="a built libkestrovane, e.g. build/src/libkestrovane.so.1")
    ap.add_argument("output_dir", type=Path, help="where to write the PNG files (docs/figures to update them)")
    args = ap.parse_args()
    lib = Library(args.library.resolve())
    args.output_dir.mkdir(parents=True, exist_ok=True)
    cable_figure(lib, args.output_dir / "cable-frames.png")
    interpolation_figure(lib, args.output_dir / "interpolation.png")
    print(f"make_figures.py: wrote cable-frames.png and interpolation.png into {args.output_dir}")


if __name__ == "__main__":
    main()
