"""Media a script makes: pictures, frames and sound turned into raw samples
and sent to the editor, which files them as media with the script as their
recipe. NumPy and Pillow are imported only when a call needs them."""

import http.client as _httpclient
import json as _json
import sys as _sys
import time as _time
import urllib.parse as _urlparse

# Raw layouts the editor takes, by channel count.
_PIX8 = {1: "gray", 3: "rgb24", 4: "rgba"}
_PIX16 = {1: "gray16le", 3: "rgb48le", 4: "rgba64le"}
# How long to wait for an import before giving up.
_IMPORT_WAIT = 120.0
_GENERATE = "/api/media/generate"


def _pkg():
    return _sys.modules[__package__]


def _numpy(what):
    try:
        import numpy
    except ImportError:
        raise _pkg().TulvoError(f"{what} needs NumPy, which is not installed here") from None
    return numpy


def _is_pillow(image):
    return hasattr(image, "mode") and hasattr(image, "tobytes") and hasattr(image, "size")


def _pillow_raw(image):
    """(bytes, width, height, pix) of a Pillow image."""
    mode = image.mode
    if mode == "I;16":
        pix = "gray16le"
    elif mode in ("L", "RGB", "RGBA"):
        pix = {"L": "gray", "RGB": "rgb24", "RGBA": "rgba"}[mode]
    else:
        alpha = "A" in image.getbands() or "transparency" in getattr(image, "info", {})
        image = image.convert("RGBA" if alpha else "RGB")
        pix = "rgba" if alpha else "rgb24"
    w, h = image.size
    return image.tobytes(), w, h, pix


def _array_raw(a, what):
    """(bytes, width, height, pix) of one picture as an array (H, W), (H, W, 3) or (H, W, 4)."""
    np = _numpy(what)
    a = np.asarray(a)
    if a.ndim == 2:
        a = a[:, :, None]
    if a.ndim != 3 or a.shape[2] not in (1, 3, 4) or a.shape[0] < 1 or a.shape[1] < 1:
        raise _pkg().TulvoError(f"{what} takes a picture as (H, W), (H, W, 3) or (H, W, 4); "
                                f"this one is {tuple(np.shape(a))}")
    channels = a.shape[2]
    if a.dtype == np.uint8:
        pix = _PIX8[channels]
    elif a.dtype == np.uint16:
        a, pix = a.astype("<u2"), _PIX16[channels]
    elif a.dtype.kind == "f":
        # Float pictures keep their precision in 16 bits.
        a = (np.clip(np.nan_to_num(a), 0.0, 1.0) * 65535.0).round().astype("<u2")
        pix = _PIX16[channels]
    else:
        raise _pkg().TulvoError(f"{what} takes uint8, uint16 or float 0 to 1 pictures, "
                                f"not {a.dtype}")
    return np.ascontiguousarray(a).tobytes(), a.shape[1], a.shape[0], pix


def picture_raw(image, what="add_image"):
    """(bytes, width, height, pix) of a Pillow image or an array."""
    if _is_pillow(image):
        return _pillow_raw(image)
    if hasattr(image, "shape") or isinstance(image, (list, tuple)):
        return _array_raw(image, what)
    raise _pkg().TulvoError(f"{what} takes a NumPy array or a Pillow image")


def _frames_of(frames):
    """Each frame of a generator, a list or an array (T, H, W[, C])."""
    if hasattr(frames, "shape") and len(frames.shape) in (3, 4) and not _is_pillow(frames):
        return (frames[i] for i in range(frames.shape[0]))
    return iter(frames)


def _send(query, body, what):
    """Sends raw samples (bytes, or an iterable of bytes streamed as they come, in
    chunks): frames and sound can be far larger than any JSON request."""
    pkg = _pkg()
    target = _urlparse.urlsplit(pkg._env("TULVO_URL")).path.rstrip("/") + _GENERATE
    target += "?" + _urlparse.urlencode(query)
    headers = {"Authorization": "Bearer " + pkg._env("TULVO_TOKEN"), "Connection": "close",
               "Content-Type": "application/octet-stream"}
    conn = pkg._connection()
    try:
        conn.request("POST", target, body=body, headers=headers)
        res = conn.getresponse()
        status, text = res.status, res.read()
    except (OSError, _httpclient.HTTPException) as err:
        raise pkg.TulvoError(f"the editor can't be reached: {err}") from None
    finally:
        conn.close()
    try:
        made = _json.loads(text) if text else None
    except ValueError:
        made = None
    if status >= 400:
        message = made.get("error") if isinstance(made, dict) else None
        raise pkg.TulvoError(f"{what}: " + (message or text.decode("utf-8", "replace").strip()
                                            or str(status)))
    if not isinstance(made, dict) or "import" not in made:
        raise pkg.TulvoError(f"{what}: the editor made no media")
    return made


def _wait_imported(import_id, what):
    """The finished import: its source is in the project."""
    pkg = _pkg()
    deadline = _time.monotonic() + _IMPORT_WAIT
    while True:
        for imp in pkg._call("GET", "/api/imports") or []:
            if imp.get("id") != import_id:
                continue
            status = imp.get("status")
            if status == "done":
                return imp
            if status in ("failed", "skipped"):
                raise pkg.TulvoError(f"{what}: the media could not be brought in: "
                                     f"{imp.get('error') or status}")
        if _time.monotonic() > deadline:
            raise pkg.TulvoError(f"{what}: the media is still being brought in")
        # The safe mode takes sleep from the script's own time, not from this one.
        _time.sleep(0.1)


def make_image(image, name=None):
    """Makes a still from an array (H, W), (H, W, 3) or (H, W, 4) of uint8, uint16 or
    float 0 to 1, or from a Pillow image: answers {id, path, width, height}."""
    return image_made(image, name, "make_image")


def image_made(image, name, what):
    data, w, h, pix = picture_raw(image, what)
    query = {"kind": "image", "w": w, "h": h, "pix": pix}
    if name:
        query["name"] = name
    made = _send(query, data, what)
    _wait_imported(made["import"]["id"], what)
    return {"id": made["import"]["id"], "path": made["path"], "width": w, "height": h}


def make_frames(frames, fps, name=None):
    """Makes a clip from a generator or list of pictures, or an array (T, H, W[, C]),
    each sent as it comes: answers {id, path, frames, fps, width, height}."""
    return frames_made(frames, fps, name, "make_frames")


def frames_made(frames, fps, name, what):
    pkg = _pkg()
    it = _frames_of(frames)
    try:
        first = next(it)
    except StopIteration:
        raise pkg.TulvoError(f"{what} was given no frames") from None
    data, w, h, pix = picture_raw(first, what)

    def chunks():
        yield data
        for n, frame in enumerate(it, start=2):
            more, fw, fh, fpix = picture_raw(frame, what)
            if (fw, fh, fpix) != (w, h, pix):
                raise pkg.TulvoError(f"frame {n} is {fw}x{fh} {fpix}; the first was {w}x{h} {pix}")
            yield more

    query = {"kind": "frames", "w": w, "h": h, "pix": pix, "fps": _rate_text(fps)}
    if name:
        query["name"] = name
    made = _send(query, chunks(), what)
    _wait_imported(made["import"]["id"], what)
    return {"id": made["import"]["id"], "path": made["path"], "frames": made.get("count", 0),
            "fps": fps, "width": w, "height": h}


def _rate_text(fps):
    text = f"{float(fps):.6f}".rstrip("0").rstrip(".")
    return text or "0"


def _audio_raw(samples, channels, what):
    """(bytes, channels, sample layout) of one chunk: (N,) or (N, channels), float -1 to 1 or int16."""
    pkg = _pkg()
    np = _numpy(what)
    a = np.asarray(samples)
    if a.ndim == 1:
        a = a[:, None]
    if a.ndim != 2 or a.shape[1] < 1 or a.shape[1] > 8:
        raise pkg.TulvoError(f"{what} takes samples as (N,) or (N, channels) with 1 to 8 "
                             f"channels; these are {tuple(np.shape(samples))}")
    if channels is not None and a.shape[1] != channels:
        raise pkg.TulvoError(f"a chunk has {a.shape[1]} channels; the first had {channels}")
    if a.dtype == np.int16:
        return np.ascontiguousarray(a.astype("<i2")).tobytes(), a.shape[1], "s16le"
    if a.dtype.kind in "fiu":
        a = np.clip(np.nan_to_num(a.astype("<f4")), -1.0, 1.0)
        return np.ascontiguousarray(a).tobytes(), a.shape[1], "f32le"
    raise pkg.TulvoError(f"{what} takes float -1 to 1 or int16 samples, not {a.dtype}")


def make_audio(samples, rate=48000, name=None):
    """Makes sound from an array (N,) or (N, channels) of float -1 to 1 or int16, or a
    generator of such chunks: answers {id, path, samples, rate, channels}."""
    return audio_made(samples, rate, name, "make_audio")


def audio_made(samples, rate, name, what):
    pkg = _pkg()
    chunks = iter([samples]) if hasattr(samples, "shape") or isinstance(samples, list) \
        else iter(samples)
    try:
        first = next(chunks)
    except StopIteration:
        raise pkg.TulvoError(f"{what} was given no samples") from None
    data, channels, layout = _audio_raw(first, None, what)

    def body():
        yield data
        for chunk in chunks:
            more, _, more_layout = _audio_raw(chunk, channels, what)
            if more_layout != layout:
                raise pkg.TulvoError("every chunk of a sound has the first one's sample type")
            yield more

    query = {"kind": "audio", "rate": int(rate), "channels": channels, "format": layout}
    if name:
        query["name"] = name
    made = _send(query, body(), what)
    _wait_imported(made["import"]["id"], what)
    return {"id": made["import"]["id"], "path": made["path"], "samples": made.get("count", 0),
            "rate": int(rate), "channels": channels}
