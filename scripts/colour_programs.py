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
the camera's maker publishes its matrix so, by CAT02. The display views'
tone scales (the ACES 1.0 rendering with its 48 cd/m² output, and the ACES
1.1 single-stage scale of a 1000 cd/m² display) come from the Academy's
spline coefficients, sampled in log10 for the views' curve steps.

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


# The ACES 1.0 reference rendering's tone scale (a quadratic B-spline in
# log10 over four knots each side of mid grey) and the 48 cd/m² output
# spline after it (eight knots a side); the ACES 1.1 single-stage tone scale
# of the HDR outputs.
SPLINE = np.array([[0.5, -1.0, 0.5], [-1.0, 1.0, 0.5], [0.5, 0.0, 0.0]])


def spline(coefs, knots, lo, hi, logx):
    """Quadratic B-spline through coefs over logx from lo to hi."""
    coord = (knots - 1) * (logx - lo) / (hi - lo)
    j = int(coord)
    t = coord - j
    return float(np.array([t * t, t, 1.0]) @ (np.array(coefs[j:j + 3]) @ SPLINE))


def segmented(logx, low, high, min_pt, mid_pt, max_pt, slope_low, slope_high, knots):
    """A tone scale in log10: linear below min_pt and above max_pt, the
    splines between."""
    lmin, lmid, lmax = (np.log10(p[0]) for p in (min_pt, mid_pt, max_pt))
    if logx <= lmin:
        return logx * slope_low + (np.log10(min_pt[1]) - slope_low * lmin)
    if logx < lmid:
        return spline(low, knots, lmin, lmid, logx)
    if logx < lmax:
        return spline(high, knots, lmid, lmax, logx)
    return logx * slope_high + (np.log10(max_pt[1]) - slope_high * lmax)


RRT_LOW = [-4.0, -4.0, -3.1573765773, -0.4852499958, 1.8477324706, 1.8477324706]
RRT_HIGH = [-0.7185482425, 2.0810307172, 3.6681241237, 4.0, 4.0, 4.0]


def rrt_tone(logx):
    """Scene value to the reference rendering's luminance, in log10."""
    return segmented(logx, RRT_LOW, RRT_HIGH, (0.18 * 2 ** -15, 0.0001), (0.18, 4.8),
                     (0.18 * 2 ** 18, 10000.0), 0.0, 0.0, 4)


ODT48_LOW = [-1.6989700043, -1.6989700043, -1.4779, -1.2291, -0.8648, -0.448, 0.00518,
             0.4511080334, 0.9113744414, 0.9113744414]
ODT48_HIGH = [0.5154386965, 0.8470437783, 1.1358, 1.3802, 1.5197, 1.5985, 1.6467,
              1.6746091357, 1.687873339, 1.687873339]
ODT48_POINTS = [(10 ** rrt_tone(np.log10(0.18 * 2 ** stop)), y)
                for stop, y in ((-6.5, 0.02), (0.0, 4.8), (6.5, 48.0))]


def sdr_tone(logx):
    """log10 of a scene value to log10 of 48 cd/m² cinema luminance."""
    return segmented(rrt_tone(logx), ODT48_LOW, ODT48_HIGH, *ODT48_POINTS, 0.0, 0.04, 8)


def inverse(f, y, lo, hi):
    """x in lo..hi with f(x) = y for an f rising there, clamped at the ends."""
    if y <= f(lo):
        return lo
    if y >= f(hi):
        return hi
    for _ in range(200):
        mid = (lo + hi) / 2
        if mid in (lo, hi):
            break
        lo, hi = (mid, hi) if f(mid) < y else (lo, mid)
    return (lo + hi) / 2


def interpolate(table, p):
    (x0, y0), (x1, y1) = table
    if p <= x0:
        return y0
    if p >= x1:
        return y1
    s = (p - x0) / (x1 - x0)
    return y0 * (1 - s) + y1 * s


def ssts_params(y_min, y_mid, y_max):
    """The single-stage tone scale's points and coefficients, shifted so that
    0.18 lands at y_mid."""
    def points(shift):
        lo = 0.18 * 2 ** interpolate([(np.log10(0.0001), -15.0), (np.log10(0.02), -6.5)],
                                     np.log10(y_min))
        hi = 0.18 * 2 ** interpolate([(np.log10(48.0), 6.5), (np.log10(10000.0), 18.0)],
                                     np.log10(y_max))
        mn, md, mx = (lo, y_min, 0.0), (0.18, 4.8, 1.55), (hi, y_max, 0.0)

        def straddle(pt, inc):
            return [pt[2] * (np.log10(pt[0]) + d * inc) + np.log10(pt[1]) -
                    pt[2] * np.log10(pt[0]) for d in (-0.5, 0.5)]

        inc = (np.log10(md[0]) - np.log10(mn[0])) / 3
        pct = interpolate([(-15.0, 0.18), (-6.5, 0.35)], np.log2(mn[0] / 0.18))
        low = [*straddle(mn, inc),
               np.log10(mn[1]) + pct * (np.log10(md[1]) - np.log10(mn[1])), *straddle(md, inc)]
        inc = (np.log10(mx[0]) - np.log10(md[0])) / 3
        pct = interpolate([(6.5, 0.89), (18.0, 0.90)], np.log2(mx[0] / 0.18))
        high = [*straddle(md, inc),
                np.log10(md[1]) + pct * (np.log10(mx[1]) - np.log10(md[1])), *straddle(mx, inc)]
        moved = [(2 ** (np.log2(p[0]) - shift), p[1]) for p in (mn, md, mx)]
        return [*low, low[-1]], [*high, high[-1]], *moved

    def tone(params, logx):
        return segmented(logx, *params, 0.0, 0.0, 4)

    unshifted = points(0.0)
    shift = np.log2(10 ** inverse(lambda v: tone(unshifted, v), np.log10(y_mid), -20.0, 20.0)) - \
        np.log2(0.18)
    return points(shift)


HDR1000 = ssts_params(0.0001, 15.0, 1000.0)


def hdr_tone(logx):
    """log10 of a scene value to log10 of luminance on a 1000 cd/m² display."""
    return segmented(logx, *HDR1000, 0.0, 0.0, 4)


def sampled(f, lo, hi, n=8193):
    return {"from": float(lo), "to": float(hi), "y": [float(f(x)) for x in np.linspace(lo, hi, n)]}


def tone_tables():
    """The tone scales as the views' curve steps read them."""
    sdr = sampled(sdr_tone, -8, 6)
    # The curve rises from where the output spline leaves its floor to where
    # the rendering's reaches its ceiling; a luminance beyond either end
    # inverts to that end.
    lo, hi = np.log10(0.18 * 2 ** -6.5), np.log10(0.18 * 2 ** 18)
    back = sampled(lambda y: inverse(sdr_tone, y, lo, hi), -6, 2)
    hdr = sampled(hdr_tone, -8, 6)
    tables = {}
    for fwd, inv in (("t2", "t3"), ("t4", "t5"), ("t6", "t7"), ("t8", "t9")):
        tables[fwd], tables[inv] = sdr, back
    tables["t10"] = tables["t11"] = hdr
    return tables


def moncurve(g, o):
    return {"op": "moncurve", "g": three(g), "o": three(o)}


def scale(k, offset=0.0):
    return {"op": "matrix", "m": [k, 0.0, 0.0, 0.0, k, 0.0, 0.0, 0.0, k], "offset": three(offset)}


def fixed(style, inverse=False, params=None):
    step = {"op": "fixed", "style": f"FIXED_FUNCTION_{style}"}
    if inverse:
        step["inverse"] = True
    if params is not None:
        step["params"] = params
    return step


def log10(inverse=False):
    step = {"op": "log", "base": 10.0}
    if inverse:
        step["inverse"] = True
    return step


CLAMP_LOW = {"op": "range", "min_in": 0.0, "min_out": 0.0}
CLAMP_01 = {"op": "range", "min_in": 0.0, "max_in": 1.0, "min_out": 0.0, "max_out": 1.0}


def desaturate(k):
    """Mixes each channel toward AP1 luminance, keeping k of the colour."""
    y = to_xyz("ap1")[1]
    return (1 - k) * np.tile(y, (3, 1)) + k * np.eye(3)


RRT_DESAT = desaturate(0.96)
ODT_DESAT = desaturate(0.93)
# Cinema luminance 0.02 to 48 cd/m² onto 0..1, and 0.0001 to 1000 cd/m².
SDR_SPAN = (0.02, 48.0)
HDR_SPAN = (0.0001, 1000.0)


def span(lo, hi):
    return 1 / (hi - lo), -lo / (hi - lo)


def unspan(lo, hi):
    return hi - lo, lo


def rendering(table):
    """ACEScct through the reference rendering to luminance in log10 and out
    of it: decode, the glow and red modifier in AP0, the clamps, the
    desaturation and the tone scale on each channel of AP1."""
    return [acescct(True), matrix(rgb_to_rgb("ap1", "ap0")), fixed("ACES_GLOW_10"),
            fixed("ACES_RED_MOD_10"), CLAMP_LOW, matrix(rgb_to_rgb("ap0", "ap1")), CLAMP_LOW,
            matrix(RRT_DESAT), log10(), {"op": "curve", "table": table}, log10(True)]


def unrendering(table):
    return [log10(), {"op": "curve", "table": table}, log10(True),
            matrix(np.linalg.inv(RRT_DESAT)), CLAMP_LOW, matrix(rgb_to_rgb("ap1", "ap0")),
            CLAMP_LOW, fixed("ACES_RED_MOD_10", True), fixed("ACES_GLOW_10", True),
            matrix(rgb_to_rgb("ap0", "ap1")), acescct()]


def xyz_d65(space):
    return adapt(SPACES[space][1], D65) @ to_xyz(space)


def sdr_view(table, display, video=True):
    """The 48 cd/m² output onto a display's primaries, before its encoding;
    video adds the dim-surround compensation and the output desaturation."""
    steps = [*rendering(table), scale(*span(*SDR_SPAN))]
    if video:
        steps += [fixed("ACES_DARK_TO_DIM_10"), matrix(ODT_DESAT)]
    return steps + [matrix(np.linalg.inv(to_xyz(display)) @ xyz_d65("ap1"))]


def sdr_back(table, display, video=True):
    steps = [matrix(np.linalg.inv(np.linalg.inv(to_xyz(display)) @ xyz_d65("ap1")))]
    if video:
        steps += [matrix(np.linalg.inv(ODT_DESAT)), fixed("ACES_DARK_TO_DIM_10", True)]
    return steps + [scale(*unspan(*SDR_SPAN)), *unrendering(table)]


def hdr_view(table):
    """The 1000 cd/m² output limited to Rec.2020, in Rec.2020 with 1.0 at
    100 cd/m²."""
    return [*rendering(table), scale(*span(*HDR_SPAN)),
            matrix(np.linalg.inv(to_xyz("rec2020")) @ to_xyz("ap1")), CLAMP_01,
            matrix(to_xyz("rec2020")), matrix(adapt(ACES_WHITE, D65)),
            scale(HDR_SPAN[1] / 100), matrix(np.linalg.inv(to_xyz("rec2020")))]


BT1886 = {"op": "exponent", "g": three(2.4)}
G26 = {"op": "exponent", "g": three(2.6)}
SRGB = moncurve(2.4, 0.055)
SRGB_MIRRORED = {**SRGB, "mirror": True}
# Scene light of 1000 cd/m² to HLG's E of 3 after the inverse system gamma.
HLG_SCALE = 3 ** 1.2 / HDR_SPAN[1]


def encode(curve):
    return {**curve, "inverse": True}


def view_programs():
    """The display views and the inverses of the SDR ones."""
    sdr = {"rec709": ("t2", "t3", "rec709", BT1886, True),
           "srgb": ("t4", "t5", "rec709", SRGB, True),
           "display_p3": ("t6", "t7", "p3d65", SRGB_MIRRORED, True),
           "p3d65": ("t8", "t9", "p3d65", G26, False)}
    views, back = {}, {}
    for name, (fwd, inv, display, curve, video) in sdr.items():
        views[name] = [*sdr_view(fwd, display, video), encode(curve)]
        back[name] = [curve, *sdr_back(inv, display, video)]
    views["rec2100_pq"] = [*hdr_view("t10"), {"op": "pq_encode"}]
    views["rec2100_hlg"] = [*hdr_view("t11"), scale(100.0), scale(HLG_SCALE),
                            fixed("REC2100_SURROUND", params=[1 / 1.2]), {"op": "hlg_encode"}]
    return views, back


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
    views, inverse_views = view_programs()
    tables = {name: canon_table(name) for name in CANON_TABLES}
    tables.update(tone_tables())
    return {"config": CONFIG, "inputs": inputs, "views": views, "scenes": scenes,
            "inverse_views": inverse_views, "tables": tables}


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

    # The output transforms: their matrices, and their tone scales run on
    # grey from the log step to its inverse. OpenColorIO draws each curve
    # through its knots with a spline of its own, which strays from the ACES
    # B-spline between the knots of the HDR curve's top by up to 2e-4 (in
    # log10 of luminance, 0.05%).
    sdr_out = "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"
    hdr_out = "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - HDR-VIDEO-1000nit-15nit-REC2020lim_1.1"
    sdr_m, hdr_m = matrices(sdr_out), matrices(hdr_out)
    same("rendering desaturation", RRT_DESAT, sdr_m[1])
    same("output desaturation", ODT_DESAT, sdr_m[3])
    same("AP1 to XYZ D65", xyz_d65("ap1"), sdr_m[4])
    same("AP1 to Rec.2020 limit", np.linalg.inv(to_xyz("rec2020")) @ to_xyz("ap1"), hdr_m[3])
    same("Rec.2020 to XYZ", to_xyz("rec2020"), hdr_m[4])
    same("ACES white to D65", adapt(ACES_WHITE, D65), hdr_m[5])

    def tone_scale(name):
        t = ocio.BuiltinTransform(name, ocio.TRANSFORM_DIR_FORWARD)
        steps = list(cfg.getProcessor(t).createGroupTransform())
        logs = [i for i, s in enumerate(steps) if isinstance(s, ocio.LogTransform)]
        g = ocio.GroupTransform()
        for s in steps[logs[0]:logs[1] + 1]:
            g.appendTransform(s)
        return cfg.getProcessor(g).getDefaultCPUProcessor()

    xs = np.logspace(-6, 5, 45)
    for what, name, ours in (("SDR tone scale", sdr_out, sdr_tone),
                             ("HDR tone scale", hdr_out, hdr_tone)):
        cpu = tone_scale(name)
        theirs = [np.log10(cpu.applyRGB([x, x, x])[0]) for x in xs]
        same(what, [ours(np.log10(x)) for x in xs], theirs, 3e-4)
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
