"""A second, independent evaluation of a clip's placement, grade, masks, blend
modes and fades, written from the rules rather than from the engine's code. It
writes the cases and their answers to the JSON file named by its one
argument; the engine's tests and the page's preview both check themselves
against it.

Homographies are solved as an exact linear system over fractions and
inverses by exact Gauss-Jordan elimination, not by the closed forms the
engine uses; only where those systems are singular does the engine's
clamping rule decide the answer, and it is applied here exactly too.

Run: python3 reference.py vectors.json"""

import json
import math
import random
import sys
from fractions import Fraction as Q

PIN_KEYS = ["pin0x", "pin0y", "pin1x", "pin1y", "pin2x", "pin2y", "pin3x", "pin3y"]
UNIT_SQUARE = [0, 0, 1, 0, 1, 1, 0, 1]
LUMA = (0.2126, 0.7152, 0.0722)


# Keys and eases.

def ease(name, t):
    t = min(max(t, 0.0), 1.0)
    if t in (0.0, 1.0):
        return t
    if name == "in":
        return t ** 3
    if name == "out":
        return 1 - (1 - t) ** 3
    if name == "inout":
        return 4 * t ** 3 if t < 0.5 else 1 - (2 - 2 * t) ** 3 / 2
    if name == "back":
        return 1 + 2.70158 * (t - 1) ** 3 + 1.70158 * (t - 1) ** 2
    if name == "hold":
        return 0.0
    return t


def value(keys, f, base):
    if not keys:
        return base
    if f <= keys[0]["f"]:
        return keys[0]["v"]
    for a, b in zip(keys, keys[1:]):
        if f < b["f"]:
            if a["f"] == b["f"]:
                return b["v"]
            t = (f - a["f"]) / (b["f"] - a["f"])
            return a["v"] + ease(a.get("ease", ""), t) * (b["v"] - a["v"])
    return keys[-1]["v"]


def keyed(clip, name, f, base):
    return value(clip.get("anim", {}).get(name, []), f, base)


# Placement.

def shake(t, speed):
    w = t * (speed if speed > 0 else 12) * 2 * math.pi
    return [0.6 * math.sin(w + 1.3) + 0.4 * math.sin(2.37 * w + 0.2),
            0.6 * math.sin(1.13 * w + 2.1) + 0.4 * math.sin(2.71 * w + 4),
            0.5 * math.sin(0.87 * w + 0.7) + 0.5 * math.sin(1.93 * w + 3.3)]


def transform_at(clip, f, fps):
    layer = clip.get("layer") or {"opacity": 1, "scale": 1}
    tr = {name: keyed(clip, key, f, layer.get(field, 0)) for name, key, field in [
        ("Scale", "scale", "scale"), ("X", "x", "x"), ("Y", "y", "y"), ("Rot", "rot", "rot"),
        ("Opacity", "opacity", "opacity"), ("RotX", "rot_x", "rot_x"), ("RotY", "rot_y", "rot_y")]}
    tr["Persp"] = layer.get("persp", 0)
    pin = layer.get("pin")
    if pin is not None and len(pin) != 8:
        pin = None
    tr["Pin"] = None
    if pin is not None or clip.get("anim", {}).get("pin0x"):
        base = pin if pin is not None else UNIT_SQUARE
        tr["Pin"] = [keyed(clip, k, f, base[i]) for i, k in enumerate(PIN_KEYS)]
    fx = [e for e in clip.get("fx", []) if e["kind"] == "shake"]
    if fx:
        a = keyed(clip, "shake", f, fx[0].get("amount", 0))
        if a > 0:
            sx, sy, sr = shake(f / max(fps, 1), fx[0].get("speed", 0))
            tr["X"] += 0.03 * a * sx
            tr["Y"] += 0.03 * a * sy
            tr["Rot"] += 1.5 * a * sr
    return tr


def corners(tr, fw, fh, W, H):
    if tr["Pin"] is not None:
        p = tr["Pin"]
        return [[p[2 * i] * W, p[2 * i + 1] * H] for i in range(4)]
    D = (tr["Persp"] if tr["Persp"] > 0 else 2) * max(W, H)
    hw, hh = fw * tr["Scale"] / 2, fh * tr["Scale"] / 2
    r, ry, rx = (math.radians(tr[k]) for k in ("Rot", "RotY", "RotX"))
    out = []
    for px, py in [(-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh)]:
        x1 = px * math.cos(r) - py * math.sin(r)
        y1 = py * math.cos(r) + px * math.sin(r)
        x2, z = x1 * math.cos(ry), -x1 * math.sin(ry)
        y2 = y1 * math.cos(rx) - z * math.sin(rx)
        z2 = z * math.cos(rx) + y1 * math.sin(rx)
        k = D / max(D + z2, 0.05 * D)
        out.append([tr["X"] * W + W / 2 + x2 * k, tr["Y"] * H + H / 2 + y2 * k])
    return out


# Exact linear algebra.

def solve(a, b):
    """Solves a x = b over fractions; None when a is singular."""
    n = len(a)
    m = [row[:] + [rhs] for row, rhs in zip(a, b)]
    for col in range(n):
        piv = next((r for r in range(col, n) if m[r][col] != 0), None)
        if piv is None:
            return None
        m[col], m[piv] = m[piv], m[col]
        for r in range(n):
            if r != col and m[r][col] != 0:
                k = m[r][col] / m[col][col]
                m[r] = [x - k * y for x, y in zip(m[r], m[col])]
    return [m[i][n] / m[i][i] for i in range(n)]


def homography(quad):
    """h33 = 1 always holds, since (0, 0) lands on the finite first corner."""
    q = [[Q(x), Q(y)] for x, y in quad]
    rows, rhs = [], []
    for (u, v), (x, y) in zip([(0, 0), (1, 0), (1, 1), (0, 1)], q):
        rows.append([Q(u), Q(v), Q(1), Q(0), Q(0), Q(0), -u * x, -v * x])
        rhs.append(x)
        rows.append([Q(0), Q(0), Q(0), Q(u), Q(v), Q(1), -u * y, -v * y])
        rhs.append(y)
    h = solve(rows, rhs)
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = q
    dx1, dx2, dx3 = x1 - x2, x3 - x2, x0 - x1 + x2 - x3
    dy1, dy2, dy3 = y1 - y2, y3 - y2, y0 - y1 + y2 - y3
    den = dx1 * dy2 - dx2 * dy1
    if h is None or abs(den) < Q(1e-9):
        # A degenerate quad: the rule clamps the denominator to 1e-9.
        den = Q(1e-9)
        g = (dx3 * dy2 - dx2 * dy3) / den
        hh = (dx1 * dy3 - dx3 * dy1) / den
        h = [x1 - x0 + g * x1, x3 - x0 + hh * x3, x0, y1 - y0 + g * y1, y3 - y0 + hh * y3, y0, g, hh]
    return [float(x) for x in h] + [1.0]


def inverse(m):
    a = [[Q(m[3 * r + c]) for c in range(3)] for r in range(3)]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
           - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    if abs(det) >= Q(1e-12):
        cols = [solve(a, [Q(int(r == c)) for r in range(3)]) for c in range(3)]
        return [float(cols[c][r]) for r in range(3) for c in range(3)]
    # Singular, or nearly: the adjugate over a determinant of 1e-12.
    adj = [[(a[(c + 1) % 3][(r + 1) % 3] * a[(c + 2) % 3][(r + 2) % 3]
             - a[(c + 1) % 3][(r + 2) % 3] * a[(c + 2) % 3][(r + 1) % 3]) for c in range(3)]
           for r in range(3)]
    return [float(adj[r][c] / Q(1e-12)) for r in range(3) for c in range(3)]


# Grades.

def matmul(a, m):
    """Stage a (3x4) after m (3x4)."""
    return [[sum(a[i][k] * m[k][j] for k in range(3)) + (a[i][3] if j == 3 else 0)
             for j in range(4)] for i in range(3)]


def diag(r, g, b, off=0.0):
    return [[r, 0, 0, off], [0, g, 0, off], [0, 0, b, off]]


def color_matrix(grade):
    m = diag(1, 1, 1)
    if grade is None:
        return m
    R, G, B = LUMA
    e = 2 ** grade.get("exposure", 0)
    m = matmul(diag(e, e, e), m)
    temp, tint = grade.get("temp", 0), grade.get("tint", 0)
    if temp or tint:
        m = matmul(diag(1 + 0.2 * temp, 1 - 0.2 * tint, 1 - 0.2 * temp), m)
    hue = grade.get("hue", 0)
    if hue:
        c, s = math.cos(math.radians(hue)), math.sin(math.radians(hue))
        m = matmul([[R + 0.7874 * c - R * s, G - G * c - G * s, B - B * c + 0.9278 * s, 0],
                    [R - R * c + 0.143 * s, G + (1 - G) * c + 0.14 * s, B - B * c - 0.283 * s, 0],
                    [R - R * c - 0.7874 * s, G - G * c + G * s, B + 0.9278 * c + B * s, 0]], m)
    sat = grade.get("saturation", 0)
    if sat:
        k = sat + 1
        m = matmul([[R + 0.7874 * k, G - G * k, B - B * k, 0],
                    [R - R * k, G + (1 - G) * k, B - B * k, 0],
                    [R - R * k, G - G * k, B + 0.9278 * k, 0]], m)
    con = grade.get("contrast", 0)
    if con:
        k = con + 1
        m = matmul(diag(k, k, k, (1 - k) / 2), m)
    return m


def wheels(grade, ch, v):
    lift, gamma, gain = (grade.get(k, [0, 0, 0])[ch] for k in ("lift", "gamma", "gain"))
    y = lift + (1 - lift) * (gain + 1) * v
    if gamma == 0:
        return y
    return max(y, 0.0) ** (1 / max(gamma + 1, 0.05))


def curve_at(pts, x):
    n = len(pts)
    if n == 0:
        return x
    if n == 1:
        return x + (pts[0][1] - pts[0][0])
    if x <= pts[0][0]:
        return pts[0][1]
    if x >= pts[-1][0]:
        return pts[-1][1]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    w = [max(xs[i + 1] - xs[i], 1e-9) for i in range(n - 1)]
    d = [(ys[i + 1] - ys[i]) / w[i] for i in range(n - 1)]
    m = [d[0]] + [0 if d[i - 1] * d[i] <= 0 else (d[i - 1] + d[i]) / 2 for i in range(1, n - 1)] + [d[-1]]
    for i in range(n - 1):
        if d[i] == 0:
            m[i] = m[i + 1] = 0
            continue
        a, b = m[i] / d[i], m[i + 1] / d[i]
        if a * a + b * b > 9:
            r = math.sqrt(a * a + b * b)
            m[i], m[i + 1] = 3 * a / r * d[i], 3 * b / r * d[i]
    i = next(i for i in range(n - 1) if xs[i + 1] >= x)
    h = w[i]
    t = (x - xs[i]) / h
    return ((2 * t ** 3 - 3 * t ** 2 + 1) * ys[i] + (t ** 3 - 2 * t ** 2 + t) * h * m[i]
            + (-2 * t ** 3 + 3 * t ** 2) * ys[i + 1] + (t ** 3 - t ** 2) * h * m[i + 1])


def hue_range(q):
    centre = math.fmod(q.get("hue", 0), 360) / 360
    if centre < 0:
        centre += 1
    return [centre, min(max(q.get("hue_width", 0), 0), 180) / 180]


PRIMARIES = ["exposure", "contrast", "saturation", "temp", "tint", "hue"]


def grade_at(clip, f):
    g = dict(clip.get("grade") or {})
    for k in PRIMARIES:
        g[k] = keyed(clip, k, f, g.get(k, 0))
    # The JSON form leaves zeros, empty texts and all-zero triples out.
    g = {k: v for k, v in g.items() if v not in (0, "", [0, 0, 0], {}) and v is not None}
    return g or None


def crop_at(clip, f):
    layer = clip.get("layer") or {}
    return [keyed(clip, "crop_l", f, layer.get("crop_l", 0)),
            keyed(clip, "crop_t", f, layer.get("crop_t", 0)),
            1 - keyed(clip, "crop_r", f, layer.get("crop_r", 0)),
            1 - keyed(clip, "crop_b", f, layer.get("crop_b", 0))]


def mask_poly(clip, i, f, ar):
    mask = clip["masks"][i]

    def read(name):
        return keyed(clip, "mask%d.%s" % (i, name), f, mask.get(name, 0))

    x, y, s, rot = read("x"), read("y"), read("s"), math.radians(read("rot"))
    s = s or 1
    w, h = mask.get("w", 0), mask.get("h", 0)
    if mask["shape"] == "rect":
        rel = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    elif mask["shape"] == "ellipse":
        rel = [(math.cos(k * 2 * math.pi / 64) * w / 2, math.sin(k * 2 * math.pi / 64) * h / 2)
               for k in range(64)]
    else:
        pts = mask.get("points", [])
        mx = sum(p[0] for p in pts) / len(pts) if pts else 0
        my = sum(p[1] for p in pts) / len(pts) if pts else 0
        rel = [(p[0] - mx, p[1] - my) for p in pts]
        x, y = x + mx, y + my
    return [[(px * s * ar * math.cos(rot) - py * s * math.sin(rot)) / ar + x,
             px * s * ar * math.sin(rot) + py * s * math.cos(rot) + y] for px, py in rel]


# Blending and fades.

BLEND_MODES = ["normal", "multiply", "screen", "overlay", "soft_light", "hard_light", "add", "difference",
               "darken", "lighten"]


def blend_channel(mode, a, b):
    """a is the layer's colour, b the picture under it. Overlay decides by
    the picture under the layer, hard light by the layer (the W3C names)."""
    if mode == "multiply":
        return a * b
    if mode == "screen":
        return 1 - (1 - a) * (1 - b)
    if mode == "overlay":
        return 2 * a * b if b < 0.5 else 1 - 2 * (1 - a) * (1 - b)
    if mode == "soft_light":
        c = 0.5 - abs(b - 0.5)
        return b + (1 - b) * (2 * a - 1) * c if a > 0.5 else b - b * (1 - 2 * a) * c
    if mode == "hard_light":
        return 2 * a * b if a < 0.5 else 1 - 2 * (1 - a) * (1 - b)
    if mode == "add":
        return min(1, a + b)
    if mode == "difference":
        return abs(a - b)
    if mode == "darken":
        return min(a, b)
    if mode == "lighten":
        return max(a, b)
    return a


def blended(mode, a, b, alpha):
    return b + (blend_channel(mode, a, b) - b) * alpha


def fade(a, b, up, down, f):
    v = 1.0
    if up > 0:
        v *= min(max((f - a) / up, 0.0), 1.0)
    if down > 0:
        v *= min(max((b - f) / down, 0.0), 1.0)
    return v


# The cases.

def clip(**fields):
    c = {"id": "c1", "track": "V1", "src": "s1", "at": 0, "in": 0, "len": 96}
    c.update(fields)
    return c


def keys(*pairs):
    return [{"f": p[0], "v": p[1], **({"ease": p[2]} if len(p) > 2 else {})} for p in pairs]


def random_quads(rng):
    quads = []
    for _ in range(12):  # a picture pinned or turned about a 1920x1080 frame
        base = [(0, 0), (1920, 0), (1920, 1080), (0, 1080)]
        quads.append([[x + rng.uniform(-400, 400), y + rng.uniform(-300, 300)] for x, y in base])
    for _ in range(8):  # anywhere, crossed or concave as they fall
        quads.append([[rng.uniform(-3000, 3000), rng.uniform(-2000, 2000)] for _ in range(4)])
    return quads


def build():
    rng = random.Random(10)
    plain = {"Scale": 1, "X": 0, "Y": 0, "Rot": 0, "Opacity": 1, "RotX": 0, "RotY": 0, "Persp": 0, "Pin": None}

    shakes = [{"t": t, "speed": s, "out": shake(t, s)}
              for t, s in [(0, 0), (0, 5), (0, -3), (0.5, 0), (1.25, 7.5), (3.7, 12), (10, 0.4)]]

    transforms = [dict(plain, RotY=30), dict(plain, RotX=-25, Persp=1.5),
                  dict(plain, Scale=0.5, X=0.2, Y=-0.1, Rot=30),
                  dict(plain, Scale=0.8, Rot=-15, RotX=40, RotY=-35, Persp=3),
                  dict(plain, RotY=60, Persp=0.3),  # the near edge would pass the camera
                  dict(plain, Scale=0),
                  dict(plain, Pin=[0.1, 0.2, 0.9, 0.1, 0.8, 0.95, 0.15, 0.85])]
    sizes = [(1920, 1080, 1920, 1080), (1280, 720, 1920, 1080), (1080, 1920, 1920, 1080)]
    corner_cases = [{"transform": t, "fw": fw, "fh": fh, "W": W, "H": H, "out": corners(t, fw, fh, W, H)}
                    for t in transforms for fw, fh, W, H in sizes]

    quads = [[[0, 0], [1, 0], [1, 1], [0, 1]],
             [[5, 5], [5, 5], [5, 5], [5, 5]],            # four equal corners
             [[0, 0], [1, 0], [2, 0], [3, 0]],            # all on one line
             [[0, 0], [1, 0], [1, 1], [1, 1]],            # two corners on one point
             ] + random_quads(rng) + [c["out"] for c in corner_cases[:9]]
    homographies = [{"corners": q, "out": homography(q)} for q in quads]

    mats = [h["out"] for h in homographies[4:24]]
    mats += [[rng.uniform(-10, 10) for _ in range(9)] for _ in range(6)]
    mats += [[1, 0, 0, 0, 1, 0, 0, 0, 1],
             [0, 0, 0, 0, 0, 0, 0, 0, 0],
             [1, 2, 3, 4, 5, 6, 7, 8, 9],                 # rank 2
             [2, 4, 6, 1, 2, 3, -1, -2, -3],              # rank 1
             [1e-5, 0, 0, 0, 1e-5, 0, 0, 0, 1e-5],        # determinant 1e-15
             homographies[1]["out"], homographies[2]["out"]]
    inverses = [{"m": m, "out": inverse(m)} for m in mats]

    shake_fx = [{"kind": "shake", "amount": 0.8, "speed": 3}]
    transform_clips = [
        (clip(), 0, 30),
        (clip(layer={"opacity": 0.7, "scale": 1.2, "x": 0.1, "y": -0.2, "rot": 30, "persp": 1.5}), 10, 30),
        (clip(anim={"scale": keys((0, 1, "out"), (24, 1.5)), "x": keys((0, -0.1), (48, 0.1, "inout"), (60, 0.3)),
                    "rot_y": keys((12, 0, "back"), (36, 45)), "opacity": keys((0, 0), (6, 1))}), 17.5, 24),
        (clip(anim={"pin1y": keys((0, 0.2))}), 5, 30),
        (clip(anim={"pin0x": keys((0, 0.1), (20, 0.3))}), 5, 30),
        (clip(layer={"opacity": 1, "scale": 1, "pin": [0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1, 0.9]},
              anim={"pin2x": keys((0, 0.9), (10, 0.7, "in"))}), 4, 30),
        (clip(layer={"opacity": 1, "scale": 1, "pin": [0.1, 0.1, 0.9]}), 4, 30),
        (clip(fx=shake_fx), 13, 29.97),
        (clip(fx=shake_fx, anim={"shake": keys((0, 0), (10, 1))}), 0, 25),
        (clip(fx=shake_fx, anim={"shake": keys((0, 0), (10, 1))}), 7.25, 25),
        (clip(fx=[{"kind": "shake", "amount": 0.5}], layer={"opacity": 1, "scale": 0.9, "rot": -10}), 40, 0),
    ]
    transform_at_cases = [{"clip": c, "f": f, "fps": fps, "out": transform_at(c, f, fps)}
                          for c, f, fps in transform_clips]

    grades = [None, {}, {"exposure": 1, "contrast": 0.5}, {"saturation": -1}, {"temp": 0.5},
              {"tint": -0.4}, {"hue": 40}, {"hue": -120, "saturation": 0.3},
              {"exposure": -0.7, "contrast": -0.25, "saturation": 0.6, "temp": -0.3, "tint": 0.2, "hue": 15}]
    matrices = [{"grade": g, "out": color_matrix(g)} for g in grades]

    wheel_grades = [{"lift": [0.1, 0, 0]}, {"gamma": [0, 0.5, 0]}, {"gamma": [0, 0, -1]},
                    {"lift": [-0.05, 0.02, 0.1], "gamma": [0.3, -0.2, 0.1], "gain": [0.2, -0.1, 0.4]},
                    {"lift": [-0.5, 0, 0], "gamma": [0.2, 0, 0]}]
    wheel_cases = [{"grade": g, "ch": ch, "v": v, "out": wheels(g, ch, v)}
                   for g in wheel_grades for ch in range(3) for v in (0, 0.25, 0.5, 1)]

    curves = [[], [[0.2, 0.3]], [[0, 0], [1, 1]], [[0, 0], [0.5, 0.8], [1, 1]],
              [[0, 0], [0.5, 0.5], [0.6, 0.5], [1, 1]], [[0.1, 0.9], [0.4, 0.2], [0.7, 0.8], [0.9, 0.1]],
              [[0, 0], [0.05, 0.9], [0.1, 1], [1, 1]], [[0, 0.1], [0.3, 0.3], [0.3, 0.7], [1, 0.9]]]
    curves += [sorted([[rng.random(), rng.random()] for _ in range(rng.randint(2, 6))]) for _ in range(4)]
    xs = [k / 32 for k in range(33)] + [-0.5, 1.5]
    curve_cases = [{"points": p, "x": xs, "out": [curve_at(p, x) for x in xs]} for p in curves]

    quals = [{"hue": -30, "hue_width": 20}, {"hue": 725, "hue_width": 270}, {"hue": 90, "hue_width": -5},
             {"hue": -400, "hue_width": 45}]
    hue_cases = [{"key": q, "out": hue_range(q)} for q in quals]

    grade_clips = [
        (clip(), 3),
        (clip(anim={"exposure": keys((0, 0.5))}), 3),
        (clip(anim={"exposure": keys((0, 0)), "hue": keys((0, 0), (10, 0))}), 5),
        (clip(grade={"contrast": 0.2, "lift": [0.1, 0, 0]},
              anim={"contrast": keys((0, 0), (12, 0.4, "out")), "temp": keys((6, -0.2), (18, 0.2))}), 9),
        (clip(grade={"lut": "film.cube", "lut_mix": 0.5}), 0),
        (clip(grade={"saturation": 0.5}, anim={"saturation": keys((0, 0))}), 2),
    ]
    grade_at_cases = [{"clip": c, "f": f, "out": grade_at(c, f)} for c, f in grade_clips]

    crop_clips = [
        (clip(), 0),
        (clip(layer={"opacity": 1, "scale": 1, "crop_l": 0.1, "crop_r": 0.2, "crop_t": 0.05, "crop_b": 0.15}), 0),
        (clip(layer={"opacity": 1, "scale": 1, "crop_r": 0.2},
              anim={"crop_l": keys((0, 0), (10, 0.3, "inout")), "crop_b": keys((5, 0.4))}), 6.5),
    ]
    crop_cases = [{"clip": c, "f": f, "out": crop_at(c, f)} for c, f in crop_clips]

    masks = [{"shape": "poly", "points": [[0.2, 0.2], [0.4, 0.2], [0.3, 0.4]]},
             {"shape": "poly", "x": 0.1, "points": [[0.2, 0.2], [0.4, 0.2], [0.3, 0.4]]},
             {"shape": "ellipse", "x": 0.5, "y": 0.5, "w": 0.4, "h": 0.2},
             {"shape": "ellipse", "x": 0.5, "y": 0.4, "w": 0.3, "h": 0.3, "s": 1.5, "rot": 30},
             {"shape": "rect", "x": 0.3, "y": 0.6, "w": 0.2, "h": 0.1, "rot": 45},
             {"shape": "poly", "x": -0.05, "s": 0.5, "rot": 90, "points": [[0.1, 0.1], [0.9, 0.2], [0.7, 0.8], [0.2, 0.6]]},
             {"shape": "poly", "x": 0.2, "y": 0.3}]
    mask_anim = {"mask3.rot": keys((0, 0), (20, 90, "out")), "mask3.s": keys((0, 1), (20, 0.5)),
                 "mask4.x": keys((0, 0.3), (10, 0.6)), "mask2.feather": keys((0, 0.1))}
    mask_clip = clip(masks=masks, anim=mask_anim)
    mask_cases = [{"clip": mask_clip, "mask": i, "f": f, "ar": ar, "out": mask_poly(mask_clip, i, f, ar)}
                  for i in range(len(masks)) for f, ar in [(0, 16 / 9), (12, 9 / 16)]]

    # Values a whole number of 255ths, so an 8-bit picture holds them exactly;
    # 127 and 128 lie either side of one half.
    pairs = [(204, 51), (51, 204), (153, 102), (102, 127), (128, 153), (255, 0), (0, 255), (255, 128)]
    blend_cases = [{"mode": m, "n": BLEND_MODES.index(m) if m in BLEND_MODES else 0, "a": a / 255, "b": b / 255,
                    "alpha": 1, "out": blended(m, a / 255, b / 255, 1)}
                   for m in BLEND_MODES + ["glow", ""] for a, b in pairs]
    blend_cases += [{"mode": m, "n": BLEND_MODES.index(m), "a": 0.8, "b": 0.2, "alpha": 0.5,
                     "out": blended(m, 0.8, 0.2, 0.5)} for m in BLEND_MODES]

    fades = [(0, 100, 0, 0, 50), (95, 200, 10, 0, 95), (95, 200, 10, 0, 100), (95, 200, 10, 0, 105),
             (95, 200, 10, 0, 150), (0, 100, 0, 4, 96), (0, 100, 0, 4, 98), (0, 100, 0, 4, 100),
             (0, 10, 6, 6, 5), (0, 10, 6, 6, 3), (0, 10, 20, 0, -5), (0, 10, 1, 1, 0), (0, 10, 1, 1, 9)]
    fade_cases = [{"a": a, "b": b, "up": up, "down": down, "f": f, "out": fade(a, b, up, down, f)}
                  for a, b, up, down, f in fades]

    return {
        "about": "Evaluation cases written by reference.py from the rules, not from the engine. "
                 "A number passes when |got - want| <= 1e-9 * max(1, the largest |want| of that case's out). "
                 "Matrices are nine numbers row by row, colour matrices three rows of four, "
                 "corners four [x, y] in the order top left, top right, bottom right, bottom left; "
                 "a shake is [x, y, rot], a crop [left, top, right, bottom], a hue range [centre, width]. "
                 "Clips are in the project file's JSON form; mask outlines read the clip's keys "
                 "\"mask<i>.<name>\" at f.",
        "tolerance": 1e-9,
        "shake": shakes,
        "corners": corner_cases,
        "homography": homographies,
        "inverse3": inverses,
        "transform_at": transform_at_cases,
        "matrix": matrices,
        "wheels": wheel_cases,
        "curve_at": curve_cases,
        "hue_range": hue_cases,
        "grade_at": grade_at_cases,
        "crop_at": crop_cases,
        "mask_poly": mask_cases,
        "blend": blend_cases,
        "fade": fade_cases,
    }


if __name__ == "__main__":
    # One case a line, so a changed answer shows as a changed line.
    parts = []
    for name, v in build().items():
        if isinstance(v, list):
            v = "[\n  " + ",\n  ".join(json.dumps(case) for case in v) + "\n ]"
        else:
            v = json.dumps(v)
        parts.append(" %s: %s" % (json.dumps(name), v))
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("{\n" + ",\n".join(parts) + "\n}\n")
