"""The tulvo client: what a script run by the editor uses to read and change
its draft of the timeline. The backend's address, the script's token, its
draft and timeline come from the environment the editor starts it with."""

# Under underscored names: a script reaches no module through tulvo.
import base64 as _base64
import http.client as _httpclient
import json as _json
import os as _os
import socket as _socket
import sys as _sys
import urllib.parse as _urlparse

__all__ = ["TulvoError", "ops", "inspect", "look", "checks", "show", "result", "help",
           "Timeline", "timeline", "connect", "read_input"]

_MOST_SHOWN = 8


class TulvoError(Exception):
    """What a refused op or tool call raises: the editor's message, and its hint."""

    def __init__(self, message, hint=""):
        super().__init__(message + (f" ({hint})" if hint else ""))
        self.message = message
        self.hint = hint


def _env(name):
    return _os.environ.get(name, "")


class _SocketConnection(_httpclient.HTTPConnection):
    """HTTP over the socket the editor made for this run: in its sandbox a
    script has no network, so TULVO_URL names the editor but can't be dialled."""

    def __init__(self, host, port, path):
        super().__init__(host, port)
        self.unix_path = path

    def connect(self):
        self.sock = _socket.socket(_socket.AF_UNIX, _socket.SOCK_STREAM)
        self.sock.connect(self.unix_path)


def _connection():
    url = _urlparse.urlsplit(_env("TULVO_URL"))
    host, port = url.hostname or "127.0.0.1", url.port
    if _env("TULVO_SOCKET"):
        return _SocketConnection(host, port, _env("TULVO_SOCKET"))
    return _httpclient.HTTPConnection(host, port)


def _call(method, path, body=None, query=None):
    """One request to the editor with the script's token; the answer's JSON."""
    target = _urlparse.urlsplit(_env("TULVO_URL")).path.rstrip("/") + path
    if query:
        target += "?" + _urlparse.urlencode(query)
    data = None if body is None else _json.dumps(body).encode("utf-8")
    headers = {"Authorization": "Bearer " + _env("TULVO_TOKEN"), "Connection": "close"}
    if data is not None:
        headers["Content-Type"] = "application/json"
    conn = _connection()
    try:
        conn.request(method, target, body=data, headers=headers)
        res = conn.getresponse()
        status, text = res.status, res.read()
    except (OSError, _httpclient.HTTPException) as err:
        raise TulvoError(f"the editor can't be reached: {err}") from None
    finally:
        conn.close()
    if status >= 400:
        try:
            answer = _json.loads(text)
        except ValueError:
            answer = {}
        message = answer.get("error") if isinstance(answer, dict) else None
        raise TulvoError(message or text.decode("utf-8", "replace").strip()
                         or f"{method} {path}: {status}") from None
    return _json.loads(text) if text else None


def _answer(env):
    """The result of an envelope, or its error raised."""
    if not isinstance(env, dict):
        return env
    if env.get("status") == "error":
        message = env.get("error") or env.get("result") or "refused"
        if isinstance(message, dict):
            message = message.get("error") or _json.dumps(message)
        raise TulvoError(str(message), env.get("hint", ""))
    return env.get("result")


# Ops --------------------------------------------------------------------

_catalogue = None


def _ops_catalogue():
    global _catalogue
    if _catalogue is None:
        _catalogue = {op["name"]: op for op in (_call("GET", "/api/ops") or {}).get("ops", [])}
    return _catalogue


class Op:
    """One op of the registry: called with its fields as keyword arguments."""

    def __init__(self, name):
        self.name = name
        self.__doc__ = f"tulvo.ops.{name}: help(tulvo.ops.{name}) shows its fields"

    def __call__(self, **fields):
        body = {k.rstrip("_") if k.endswith("_") else k: v for k, v in fields.items()}
        body.setdefault("timeline", _env("TULVO_TIMELINE"))
        body["proposal"] = _env("TULVO_DRAFT")
        return _answer(_call("POST", "/api/ops/" + self.name, body))

    def __repr__(self):
        return f"tulvo.ops.{self.name}"

    def describe(self):
        op = _ops_catalogue().get(self.name)
        if op is None:
            return f"{self.name}: no such op (inspect what=ops lists them)"
        lines = [f"tulvo.ops.{self.name}(...): {op.get('summary', '')}".rstrip()]
        for param in op.get("params") or []:
            kind = param.get("type", "") + (", required" if param.get("required") else "")
            lines.append(f"  {param.get('name', '')} ({kind}): {param.get('doc', '')}".rstrip(": "))
        for example in op.get("examples") or []:
            lines.append(f"  e.g. {example.get('args')}: {example.get('says', '')}")
        return "\n".join(lines)


class Domain:
    """The ops of one domain: tulvo.ops.clip.trim(...)."""

    def __init__(self, name):
        self.name = name

    def __getattr__(self, verb):
        if verb.startswith("_"):
            raise AttributeError(verb)
        return Op(f"{self.name}.{verb}")

    def __repr__(self):
        return f"tulvo.ops.{self.name}"


class Ops:
    """Every op of the registry as tulvo.ops.<domain>.<op>(...)."""

    def __getattr__(self, domain):
        if domain.startswith("_"):
            raise AttributeError(domain)
        return Domain(domain)


ops = Ops()


def __getattr__(name):
    # tulvo.analyse.sound(...) and the like: a domain of the ops.
    if name.startswith("_"):
        raise AttributeError(name)
    return Domain(name)


# The tools on this draft --------------------------------------------------

def _tool(name, what, fields):
    body = {k[:-1] if k.endswith("_") else k: v for k, v in fields.items()}
    if what is not None:
        body["what"] = what
    env = _call("POST", "/api/tools/" + name, body)
    images = [_base64.b64decode(i) for i in (env or {}).get("images", [])]
    return _answer(env), images


def inspect(what, **fields):
    """What the inspect tool answers (its result), on this draft."""
    return _tool("inspect", what, fields)[0]


def look(what, **fields):
    """What the look tool answers: result (caption and numbers) and images (picture bytes)."""
    answer, images = _tool("look", what, fields)
    return {"result": answer, "images": images}


class _Stage:
    """The editor's own page on a stage, a copy of the project: nothing done there touches it."""

    def look(self, steps=(), **fields):
        """Performs the steps and answers result (page, steps, controls) and images (the picture's bytes)."""
        env = _call("POST", "/api/stage/look", dict(fields, steps=list(steps)))
        images = [_base64.b64decode(i) for i in (env or {}).get("images", [])]
        return {"result": _answer(env), "images": images}

    def record(self, name, steps, setup=(), **fields):
        """Films the steps into a source of this project: each step's frames and push_in layers."""
        body = dict(fields, name=name, steps=list(steps), setup=list(setup))
        return _answer(_call("POST", "/api/stage/record", body))


stage = _Stage()


def checks(**fields):
    """inspect what=checks."""
    return inspect("checks", **fields)


# Handing back ---------------------------------------------------------------

_shown = 0


def _picture_bytes(image):
    if isinstance(image, (bytes, bytearray)):
        return bytes(image)
    if isinstance(image, str):
        with open(image, "rb") as f:
            return f.read()
    if hasattr(image, "save"):  # a Pillow image
        import io
        out = io.BytesIO()
        image.save(out, format="PNG")
        return out.getvalue()
    if hasattr(image, "shape"):  # a NumPy array
        from PIL import Image
        import io
        import numpy as np
        a = np.asarray(image)
        if a.dtype != np.uint8:
            a = (np.clip(a.astype(float), 0, 1) * 255).round().astype(np.uint8)
        out = io.BytesIO()
        Image.fromarray(a).save(out, format="PNG")
        return out.getvalue()
    raise TulvoError("show takes a file's path, picture bytes, a Pillow image or an array")


def show(image):
    """Gives a picture back to the agent: a file's path, bytes, a Pillow image or an array; up to 8 a run."""
    global _shown
    if _shown >= _MOST_SHOWN:
        raise TulvoError(f"a run shows at most {_MOST_SHOWN} pictures")
    data = _picture_bytes(image)
    _shown += 1
    with open(_os.path.join(_os.getcwd(), f"shown-{_shown:02d}"), "wb") as f:
        f.write(data)
    return image


def result(data):
    """Gives data back to the agent (JSON), replacing what an earlier call gave."""
    text = _json.dumps(data)
    with open(_os.path.join(_os.getcwd(), "result.json"), "w", encoding="utf-8") as f:
        f.write(text)
    return data


def connect():
    """The session a plug-in's code works through: this module, which reaches the editor
    from the address and token the editor started the run with."""
    return _sys.modules[__name__]


def read_input():
    """What the editor gave the run on its standard input, as text (a check's timeline,
    an exporter's OTIO, an importer's file)."""
    return _sys.stdin.read()


def help(thing=None):
    """Prints what a call takes and does."""
    if isinstance(thing, Op):
        print(thing.describe())
    elif isinstance(thing, (Domain, Ops)):
        prefix = "" if isinstance(thing, Ops) else thing.name + "."
        names = sorted(n for n in _ops_catalogue() if n.startswith(prefix))
        print("\n".join(f"tulvo.ops.{n}" for n in names))
    elif thing is None:
        print(__doc__)
    else:
        doc = getattr(thing, "__doc__", None)
        print(doc.strip() if doc else f"{thing!r} has no help")


# The timeline -------------------------------------------------------------

from ._clips import Clip, TimelineCalls as _TimelineCalls, sources  # noqa: E402
from ._media import make_audio, make_frames, make_image  # noqa: E402


class Timeline(_TimelineCalls):
    """The timeline as the script's draft has it; read again after each edit."""

    def __init__(self, id=None):
        self.id = id or _env("TULVO_TIMELINE")
        self._record = None

    def _read(self):
        if self._record is None:
            answer = _call("GET", f"/api/timelines/{_urlparse.quote(self.id)}",
                           query={"proposal": _env("TULVO_DRAFT")})
            self._record = dict(answer["timeline"], revision=answer.get("revision", 0))
        return self._record

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        record = self._read()
        if name == "width":
            return record.get("w")
        if name == "height":
            return record.get("h")
        if name == "length":
            return max((c["at"] + c["len"] for c in record.get("clips") or []), default=0)
        if name == "clips":
            return self._clips()
        if name in ("markers", "tracks"):
            return list(record.get(name) or [])
        if name in record:
            return record[name]
        raise AttributeError(f"the timeline has no {name}")

    def edit(self, batch, label="", why=""):
        """Sends a batch of timeline ops, each an object with op and its fields, into the draft."""
        body = {"ops": list(batch), "proposal": _env("TULVO_DRAFT"), "label": label, "why": why}
        env = _call("POST", f"/api/timelines/{_urlparse.quote(self.id)}/edit", body)
        self._record = None
        return _answer(env)

    def do(self, op, **fields):
        """One timeline op by name with its fields: tl.do('clip.trim', clip='c4', edge='tail', delta=-6)."""
        entry = {"op": op}
        entry.update({k[:-1] if k.endswith("_") else k: v for k, v in fields.items()})
        return self.edit([entry])

    def transaction(self, label=""):
        """A block whose edits are taken back if it raises: with tl.transaction('Trim'): ..."""
        return _Transaction(self, label)


class _Transaction:
    def __init__(self, tl, label):
        self.tl = tl
        self.label = label
        self.mark = None

    def __enter__(self):
        state = _call("GET", "/api/transactions/" + _urlparse.quote(_env("TULVO_DRAFT")))
        self.mark = int(state.get("ops", 0))
        return self.tl

    def __exit__(self, kind, value, trace):
        if kind is not None:
            env = _call("POST", "/api/transactions/" + _urlparse.quote(_env("TULVO_DRAFT")) +
                        "/truncate", {"to": self.mark})
            _answer(env)
            self.tl._record = None
        return False


def timeline(id=None):
    """A timeline of the project as the draft has it; the script's own without an id."""
    return Timeline(id)
