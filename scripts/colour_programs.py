#!/usr/bin/python3
"""Writes the colour programs file from published colour-space data, and
checks its matrices and curves against Debian's OpenColorIO 2.1 where that
has the same transform.

  colour_programs.py write      prints the programs file (make colour
                                writes internal/colour/programs.json)
  colour_programs.py check      compares with OpenColorIO; exits 1 on a
                                difference

Matrices are worked out in double precision from each space's primaries and
white point, adapted between the D65 and ACES whites by Bradford or, where
the camera's maker publishes its matrix so, by CAT02.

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
    "awg3": ([(0.6840, 0.3130), (0.2210, 0.8480), (0.0861, -0.1020)], D65),
    "awg4": ([(0.7347, 0.2653), (0.1424, 0.8576), (0.0991, -0.0308)], D65),
    "sgamut3": ([(0.730, 0.280), (0.140, 0.855), (0.100, -0.050)], D65),
    "sgamut3_cine": ([(0.766, 0.275), (0.225, 0.800), (0.089, -0.087)], D65),
    "venice_sgamut3": ([(0.740464264304292, 0.279364374750660),
                        (0.089241145423286, 0.893809528608105),
                        (0.110488236673827, -0.052579333080476)], D65),
    "venice_sgamut3_cine": ([(0.775901871567345, 0.274502392854799),
                             (0.188682902773355, 0.828684937020288),
                             (0.101337382499301, -0.089187517306263)], D65),
    "vgamut": ([(0.730, 0.280), (0.165, 0.840), (0.100, -0.030)], D65),
    "rwg": ([(0.780308, 0.304253), (0.121595, 1.493994), (0.095612, -0.084589)], D65),
    "bmd_wg_gen5": ([(0.7177215, 0.3171181), (0.2280410, 0.8615690),
                     (0.1005841, -0.0820452)], D65),
    "dwg": ([(0.8000, 0.3130), (0.1682, 0.9877), (0.0790, -0.1155)], D65),
    "cinema_gamut": ([(0.740, 0.270), (0.170, 1.140), (0.080, -0.100)], D65),
}

BRADFORD = np.array([[0.8951, 0.2664, -0.1614],
                     [-0.7502, 1.7135, 0.0367],
                     [0.0389, -0.0685, 1.0296]])
CAT02 = np.array([[0.7328, 0.4296, -0.1624],
                  [-0.7036, 1.6975, 0.0061],
                  [0.0030, 0.0136, 0.9834]])

# The camera log decodings: input id, gamut, adaptation, base, log slope,
# log offset, lin slope, lin offset, lin break, linear slope (None: derived),
# and the OpenColorIO 2.1 built-in that has the same transform, if any.
CAMERAS = [
    ("arri_logc3", "awg3", CAT02, 10, 0.247189638318671, 0.385536998692443,
     5.55555555555556, 0.0522722750251688, 0.0105909904954696, None,
     "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"),
    ("arri_logc4", "awg4", CAT02, 2, 0.0647954196341293, -0.295908392682586,
     2231.82630906769, 64, -0.0180569961199113, None, None),
    *[(id, gamut, CAT02, 10, 0.255620723362659, 0.410557184750733, 5.26315789473684,
       0.0526315789473684, 0.01125, 6.62194371177582, builtin)
      for id, gamut, builtin in [
          ("sony_slog3", "sgamut3", "SONY_SLOG3-SGAMUT3_to_ACES2065-1"),
          ("sony_slog3_cine", "sgamut3_cine", "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1"),
          ("sony_slog3_venice", "venice_sgamut3", "SONY_SLOG3-SGAMUT3-VENICE_to_ACES2065-1"),
          ("sony_slog3_venice_cine", "venice_sgamut3_cine",
           "SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1")]],
    ("panasonic_vlog", "vgamut", BRADFORD, 10, 0.241514, 0.598206, 1, 0.00873, 0.01, None,
     "PANASONIC_VLOG-VGAMUT_to_ACES2065-1"),
    ("red_log3g10", "rwg", BRADFORD, 10, 0.224282, 0, 155.975327, 2.55975327, -0.01, None,
     "RED_LOG3G10-RWG_to_ACES2065-1"),
    ("bmd_film_gen5", "bmd_wg_gen5", BRADFORD, 2.71828182845905, 0.0869287606549122,
     0.530013339229194, 1, 0.00549407243225781, 0.005, None, None),
    ("davinci_intermediate", "dwg", BRADFORD, 2, 0.07329248, 0.51304736, 1, 0.0075,
     0.00262409, 10.44426855, None),
]


def white_xyz(w):
    x, y = w
    return np.array([x / y, 1.0, (1 - x - y) / y])


def to_xyz(space):
    """The RGB to CIE XYZ matrix of a space, at its own white."""
    primaries, white = SPACES[space]
    P = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in primaries]).T
    return P * np.linalg.solve(P, white_xyz(white))


def adapt(src, dst, cat=BRADFORD):
    """Adaptation of XYZ from white src to white dst in the cone space cat."""
    s = cat @ white_xyz(src)
    d = cat @ white_xyz(dst)
    return np.linalg.inv(cat) @ np.diag(d / s) @ cat


def rgb_to_rgb(src, dst, cat=BRADFORD):
    m = to_xyz(src)
    if SPACES[src][1] != SPACES[dst][1]:
        m = adapt(SPACES[src][1], SPACES[dst][1], cat) @ m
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


def camera_decode(base, ls, lo, ns, no, br, linear):
    step = {"op": "log_camera", "inverse": True, "base": float(base),
            "log_slope": three(ls), "log_offset": three(lo), "lin_slope": three(float(ns)),
            "lin_offset": three(float(no)), "lin_break": three(br)}
    if linear is not None:
        step["linear_slope"] = three(linear)
    return step


def canon_log2(x):
    t = 10 ** (np.abs(x - 0.092864125) / 0.24136077) - 1
    return np.where(x < 0.092864125, -t, t) / 87.09937546


def canon_log3(x):
    low = -(10 ** ((0.12783901 - x) / 0.36726845) - 1) / 14.98325
    mid = (x - 0.12512219) / 1.9754798
    high = (10 ** ((x - 0.12240537) / 0.36726845) - 1) / 14.98325
    return np.where(x < 0.097465473, low, np.where(x <= 0.15277891, mid, high))


# The Canon decodings as tables of code value (0 to 1) to linear light,
# scaled by 0.9 as Canon's transforms to ACES are.
CANON_TABLES = {"t0": canon_log2, "t1": canon_log3}
CANON = [("canon_log2", "t0", "CANON_CLOG2-CGAMUT_to_ACES2065-1"),
         ("canon_log3", "t1", "CANON_CLOG3-CGAMUT_to_ACES2065-1")]


def canon_table(name):
    x = np.linspace(0.0, 1.0, 4096)
    return {"from": 0.0, "to": 1.0, "y": [float(v) for v in 0.9 * CANON_TABLES[name](x)]}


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
    for id, gamut, cat, *curve, _ in CAMERAS:
        inputs[id] = to_acescct(camera_decode(*curve), matrix(rgb_to_rgb(gamut, "ap0", cat)))
    for id, table, _ in CANON:
        inputs[id] = to_acescct({"op": "table", "table": table},
                                matrix(rgb_to_rgb("cinema_gamut", "ap0", CAT02)))
    inputs["apple_log"] = to_acescct({"op": "apple_log_decode"},
                                     matrix(rgb_to_rgb("rec2020", "ap0")))
    scenes = {
        "acescg": [acescct(True), matrix(rgb_to_rgb("ap1", "ap0")),
                   matrix(rgb_to_rgb("ap0", "ap1"))],
        "aces2065": [acescct(True), matrix(rgb_to_rgb("ap1", "ap0"))],
    }
    return {"config": CONFIG, "inputs": inputs, "views": {}, "scenes": scenes,
            "inverse_views": {}, "tables": {name: canon_table(name) for name in CANON_TABLES}}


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

    for id, gamut, cat, base, ls, lo, ns, no, br, linear, builtin in CAMERAS:
        if builtin is None:
            print(f"     {id}: not in OpenColorIO 2.1")
            continue
        t = ocio.BuiltinTransform(builtin, ocio.TRANSFORM_DIR_FORWARD)
        log = next(s for s in cfg.getProcessor(t).createGroupTransform()
                   if isinstance(s, ocio.LogCameraTransform))
        theirs = [log.getBase(), log.getLogSideSlopeValue()[0], log.getLogSideOffsetValue()[0],
                  log.getLinSideSlopeValue()[0], log.getLinSideOffsetValue()[0],
                  log.getLinSideBreakValue()[0]]
        ours = [base, ls, lo, ns, no, br]
        if linear is not None:
            ours.append(linear)
            theirs.append(log.getLinearSlopeValue()[0])
        same(f"{id} curve", ours, theirs, 1e-10)
        same(f"{id} gamut to AP0", rgb_to_rgb(gamut, "ap0", cat), matrices(builtin)[-1], 1e-9)

    for id, table, builtin in CANON:
        t = ocio.BuiltinTransform(builtin, ocio.TRANSFORM_DIR_FORWARD)
        group = list(cfg.getProcessor(t).createGroupTransform())
        lut = next(s for s in group if isinstance(s, ocio.Lut1DTransform))
        theirs = np.array([lut.getValue(i)[0] for i in range(lut.getLength())])
        ours = np.array(canon_table(table)["y"])
        # OpenColorIO keeps its table in single precision.
        same(f"{id} table", ours / np.maximum(1, np.abs(theirs)),
             theirs / np.maximum(1, np.abs(theirs)), 1e-6)
        same(f"{id} gamut to AP0", rgb_to_rgb("cinema_gamut", "ap0", CAT02),
             matrices(builtin)[-1], 1e-9)
    print("     apple_log: not in OpenColorIO 2.1")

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
        # One line: the tables run to thousands of samples.
        sys.stdout.write(json.dumps(programs(), separators=(",", ":")) + "\n")
        return 0
    if sys.argv[1:] == ["check"]:
        return check()
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
