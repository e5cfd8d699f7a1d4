#!/usr/bin/python3
"""Writes the colour programs file from published colour-space data, and
checks its matrices and curves against Debian's OpenColorIO 2.1 where that
has the same transform.

  colour_programs.py write      prints the programs file
  colour_programs.py check      compares with OpenColorIO; exits 1 on a
                                difference

Matrices are worked out in double precision from each space's primaries and
white point, with Bradford adaptation between the D65 and ACES whites.

Runs with Debian's python3, which has python3-numpy and
python3-pyopencolorio (scripts/deps.sh installs them).
"""

import json
import sys

import numpy as np

CONFIG = "ocio://studio-config-v2.2.0_aces-v1.3_ocio-v2.4"

D65 = (0.3127, 0.3290)
ACES_WHITE = (0.32168, 0.33767)

# Primaries (red, green, blue) as CIE xy, with their white.
SPACES = {
    "ap0": ([(0.7347, 0.2653), (0.0, 1.0), (0.0001, -0.077)], ACES_WHITE),
    "ap1": ([(0.713, 0.293), (0.165, 0.830), (0.128, 0.044)], ACES_WHITE),
    "rec709": ([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], D65),
    "rec2020": ([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], D65),
    "p3d65": ([(0.680, 0.320), (0.265, 0.690), (0.150, 0.060)], D65),
}

BRADFORD = np.array([[0.8951, 0.2664, -0.1614],
                     [-0.7502, 1.7135, 0.0367],
                     [0.0389, -0.0685, 1.0296]])


def white_xyz(w):
    x, y = w
    return np.array([x / y, 1.0, (1 - x - y) / y])


def to_xyz(space):
    """The RGB to CIE XYZ matrix of a space, at its own white."""
    primaries, white = SPACES[space]
    P = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in primaries]).T
    return P * np.linalg.solve(P, white_xyz(white))


def adapt(src, dst):
    """Bradford adaptation of XYZ from white src to white dst."""
    s = BRADFORD @ white_xyz(src)
    d = BRADFORD @ white_xyz(dst)
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


def rgb_to_rgb(src, dst):
    m = to_xyz(src)
    if SPACES[src][1] != SPACES[dst][1]:
        m = adapt(SPACES[src][1], SPACES[dst][1]) @ m
    return np.linalg.inv(to_xyz(dst)) @ m


def matrix(m):
    return {"op": "matrix", "m": [float(v) for v in np.asarray(m).reshape(9)]}


def three(v):
    return [v, v, v]


def acescct(inverse=False):
    step = {"op": "log_camera", "base": 2.0, "log_slope": three(1 / 17.52),
            "log_offset": three(9.72 / 17.52), "lin_slope": three(1.0),
            "lin_offset": three(0.0), "lin_break": three(0.0078125)}
    if inverse:
        step["inverse"] = True
    return step


def moncurve(g, o):
    return {"op": "moncurve", "g": three(g), "o": three(o)}


def to_acescct(*decode):
    """An input program: its decoding steps, then AP0 to AP1 and ACEScct."""
    return [*decode, matrix(rgb_to_rgb("ap0", "ap1")), acescct()]


def programs():
    inputs = {
        "rec709": to_acescct(moncurve(2.22222222222222, 0.099),
                             matrix(rgb_to_rgb("rec709", "ap0"))),
        "srgb": to_acescct(moncurve(2.4, 0.055), matrix(rgb_to_rgb("rec709", "ap0"))),
        "linear_rec709": to_acescct(matrix(rgb_to_rgb("rec709", "ap0"))),
        "linear_rec2020": to_acescct(matrix(rgb_to_rgb("rec2020", "ap0"))),
        "linear_p3d65": to_acescct(matrix(rgb_to_rgb("p3d65", "ap0"))),
        "acescg": to_acescct(matrix(rgb_to_rgb("ap1", "ap0"))),
        "aces2065": to_acescct(),
        "acescct": [],
    }
    scenes = {
        "acescg": [acescct(True), matrix(rgb_to_rgb("ap1", "ap0")),
                   matrix(rgb_to_rgb("ap0", "ap1"))],
        "aces2065": [acescct(True), matrix(rgb_to_rgb("ap1", "ap0"))],
    }
    return {"config": CONFIG, "inputs": inputs, "views": {}, "scenes": scenes,
            "inverse_views": {}, "tables": {}}


def check():
    import PyOpenColorIO as ocio

    cfg = ocio.Config.CreateRaw()

    def matrices(name):
        t = ocio.BuiltinTransform(name, ocio.TRANSFORM_DIR_FORWARD)
        group = cfg.getProcessor(t).createGroupTransform()
        return [np.array(m.getMatrix()).reshape(4, 4)[:3, :3]
                for m in group if isinstance(m, ocio.MatrixTransform)]

    failed = []

    def same(what, ours, theirs, tol=1e-9):
        d = float(np.max(np.abs(np.asarray(ours) - np.asarray(theirs))))
        print(f"{'ok  ' if d <= tol else 'DIFF'} {what}: {d:.3g}")
        if d > tol:
            failed.append(what)

    xyz_d65 = lambda s: adapt(SPACES[s][1], D65) @ to_xyz(s)
    same("ACEScg to ACES2065-1", rgb_to_rgb("ap1", "ap0"),
         matrices("ACEScg_to_ACES2065-1")[0])
    same("ACES AP1 to linear Rec.709", rgb_to_rgb("ap1", "rec709"),
         matrices("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD")[0])
    same("ACES AP1 to XYZ D65", xyz_d65("ap1"),
         matrices("UTILITY - ACES-AP1_to_CIE-XYZ-D65_BFD")[0])
    same("XYZ to Rec.2020", np.linalg.inv(to_xyz("rec2020")),
         matrices("DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.2020")[0])
    same("XYZ to P3-D65", np.linalg.inv(to_xyz("p3d65")),
         matrices("DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65")[0])

    # The ACEScct encoding on both sides of its break, against OpenColorIO's
    # decode (single precision).
    cpu = cfg.getProcessor(ocio.BuiltinTransform(
        "CURVE - ACEScct-LOG_to_LINEAR", ocio.TRANSFORM_DIR_INVERSE)).getDefaultCPUProcessor()
    xs = [0.0, 0.001, 0.0078125, 0.05, 0.18, 1.0, 100.0]
    ours = [acescct_encode(x) for x in xs]
    same("ACEScct encoding", ours, [cpu.applyRGB([x, x, x])[0] for x in xs], 1e-6)
    return 1 if failed else 0


def acescct_encode(x):
    if x <= 0.0078125:
        return 10.540237741654527 * x + 0.07290553419583541
    return (np.log2(x) + 9.72) / 17.52


def main():
    if sys.argv[1:] == ["write"]:
        json.dump(programs(), sys.stdout, indent=1)
        sys.stdout.write("\n")
        return 0
    if sys.argv[1:] == ["check"]:
        return check()
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
