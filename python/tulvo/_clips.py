"""The timeline's clips as objects, and the timeline calls beyond ops and
edits: placing sources and made media, its pictures, and its reads."""

import io as _io
import os as _os
import sys as _sys
import urllib.parse as _urlparse

from . import _media

# A still is laid down this long unless asked otherwise.
_STILL_SECONDS = 5


def _pkg():
    return _sys.modules[__package__]


class Clip:
    """A clip of the timeline: id, track, src, name, at, end, length, source_in,
    title, anim, fx, speed, composition; clip.motion(kind) lays a named move on it."""

    def __init__(self, tl, record, names=None):
        self._tl = tl
        self.record = dict(record)
        self.id = record.get("id", "")
        self.track = record.get("track", "")
        self.src = record.get("src", "")
        self.at = record.get("at", 0)
        self.length = record.get("len", 0)
        self.end = self.at + self.length
        self.source_in = record.get("in", 0)
        self.title = record.get("title")
        self.anim = record.get("anim")
        self.fx = record.get("fx")
        self.speed = record.get("speed")
        self.composition = record.get("motion")
        if self.title and self.title.get("text"):
            self.name = self.title["text"]
        elif self.composition and self.composition.get("name"):
            self.name = self.composition["name"]
        else:
            self.name = (names or {}).get(self.src) or self.src

    def motion(self, kind, **fields):
        """A named move (transform.motion) on this clip: clip.motion('push_in')."""
        return self._tl.do("transform.motion", clip=self.id, kind=kind, **fields)

    def __repr__(self):
        return f"<clip {self.id} on {self.track} at {self.at}, {self.length} frames: {self.name}>"


def sources(q="", limit=200):
    """The project's sources whose text holds every word of q: id, frames, fps, width,
    height, sound, shot_changes, said."""
    hits = _pkg()._call("GET", "/api/sources", query={"q": q, "limit": int(limit)}) or []
    out = []
    for hit in hits[:limit]:
        row = {"id": hit.get("src", ""), "frames": hit.get("frames", 0), "fps": hit.get("fps", 0),
               "width": hit.get("width", 0), "height": hit.get("height", 0),
               "sound": bool(hit.get("sound")), "shot_changes": hit.get("shot_changes") or [],
               "said": hit.get("said") or []}
        out.append(row)
    return out


class TimelineCalls:
    """What the timeline object offers beyond its record, tl.edit and tl.do."""

    def _names(self):
        if getattr(self, "_source_names", None) is None:
            project = _pkg()._call("GET", "/api/project") or {}
            record = project.get("project", project) if isinstance(project, dict) else {}
            self._source_names = {s.get("id"): s.get("name") or s.get("id")
                                  for s in record.get("sources") or []}
        return self._source_names

    def _clips(self):
        names = self._names()
        clips = self._read().get("clips") or []
        if any(c.get("src") and c.get("src") not in names for c in clips):
            # Media made since the names were read.
            self._source_names = None
            names = self._names()
        return [Clip(self, c, names) for c in clips]

    def __getitem__(self, track):
        """A track's items by name, in time order: tl['V1']."""
        return sorted((c for c in self._clips() if c.track == track), key=lambda c: c.at)

    def clip(self, id):
        """A clip by id; none when the timeline has no such clip."""
        return next((c for c in self._clips() if c.id == id), None)

    def at(self, frame, track="V1"):
        """The clip at a frame on a track; none when nothing is there."""
        return next((c for c in self[track] if c.at <= frame < c.end), None)

    def summary(self):
        """The timeline told in words and numbers, as inspect what=timeline reads it."""
        return _pkg()._call("GET", f"/api/timelines/{_urlparse.quote(self.id)}/summary")

    def checks(self, **fields):
        """inspect what=checks on this timeline."""
        return _pkg().checks(timeline=self.id, **fields)

    def _track_end(self, track):
        return max((c.end for c in self[track]), default=0)

    def insert(self, src, at=None, frm=0, length=None, v="V1", a="A1"):
        """Cuts a source in at a frame (default the end), pushing what follows later:
        frm is its first frame, length how many (default the rest of it); v and a are
        the picture and sound tracks, None for none."""
        if at is None:
            at = self.length
        if length is None:
            found = next((s for s in sources(src) if s["id"] == src), None)
            if found is None:
                raise _pkg().TulvoError(f"no source {src} (session.sources() lists them)")
            rate = (found["fps"] or self.fps) / self.fps
            length = max(int(round(found["frames"] / rate)) - frm, 0)
        fields = {"src": src, "in_": frm, "len": length, "at": at,
                  "v": "-" if v is None else v, "a": "-" if a is None else a}
        return self.do("timeline.insert", **fields)

    def _lay(self, made, at, length, track, picture):
        if at is None:
            at = self._track_end(track)
        fields = {"src": made["id"], "in_": 0, "len": length, "at": at,
                  "v": track if picture else "-", "a": "-" if picture else track}
        self.do("timeline.overwrite", **fields)
        placed = [c for c in self[track] if c.src == made["id"] and c.at == at]
        return placed[0] if placed else None

    def add_image(self, image, at=None, length=None, track="V1", name=None):
        """Makes a still from an array or a Pillow image and lays it over what is on the
        track (default at its end), 5 seconds long unless length says; answers the clip."""
        made = _media.image_made(image, name, "add_image")
        if length is None:
            length = int(round(_STILL_SECONDS * self.fps))
        return self._lay(made, at, length, track, True)

    def add_frames(self, frames, fps=None, at=None, length=None, track="V1", name=None):
        """Makes a clip from a generator or list of frames or an array (T, H, W[, C]),
        at the timeline's rate unless fps says, and lays it over what is on the track;
        answers the clip."""
        rate = fps or self.fps
        made = _media.frames_made(frames, rate, name, "add_frames")
        if length is None:
            length = max(int(round(made["frames"] * self.fps / rate)), 1)
        return self._lay(made, at, length, track, True)

    def add_audio(self, samples, rate=48000, at=None, length=None, track="A1", name=None):
        """Makes sound from an array (N,) or (N, channels) or a generator of chunks and
        lays it over what is on the track; answers the clip."""
        made = _media.audio_made(samples, rate, name, "add_audio")
        if length is None:
            length = max(int(round(made["samples"] * self.fps / made["rate"])), 1)
        return self._lay(made, at, length, track, False)

    def _picture(self, what, **fields):
        looked = _pkg().look(what, timeline=self.id, **fields)
        if not looked["images"]:
            raise _pkg().TulvoError(f"look {what} gave no picture")
        return looked["images"][0]

    def frame(self, at, name=None):
        """Saves the record frame at in the script's folder: answers the file's path."""
        path = _os.path.join(_os.getcwd(), name or f"frame-{int(at)}.jpg")
        with open(path, "wb") as f:
            f.write(self._picture("frame", at=at, full=True))
        return path

    def frame_image(self, at):
        """The record frame at as a Pillow image."""
        try:
            from PIL import Image
        except ImportError:
            raise _pkg().TulvoError("frame_image needs Pillow; tl.frame(at) saves the "
                                    "frame as a file") from None
        image = Image.open(_io.BytesIO(self._picture("frame", at=at, full=True)))
        image.load()
        return image

    def contact_sheet(self, name=None, count=12):
        """Saves a sheet of count frames across the timeline in the script's folder:
        answers the file's path."""
        path = _os.path.join(_os.getcwd(), name or "sheet.jpg")
        with open(path, "wb") as f:
            f.write(self._picture("sheet", count=count))
        return path
