"""Runs one script for the editor in safe mode: python -I sandbox.py SCRIPT TIMEOUT.

The script gets tulvo, session, tl, json and math without an import, may
import only the modules below, writes only in its own folder (its working
folder) and reads there and in the project's folder, and uses no name that
starts with an underscore. It ends with 0 when it finished, 3 when it raised
SystemExit (the last line printed is its reason) and 1 when it failed or ran
past its time."""

import ast
import builtins
import os
import signal
import sys
import traceback

# The client folder ships read-only beside the backend: no byte code is
# written into it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import json  # noqa: E402
import math  # noqa: E402

import tulvo  # noqa: E402

STOPPED_ITSELF = 3
FAILED = 1

# Top-level modules a script may import; the modules these import for
# themselves are not held to the list.
ALLOWED = {
    "tulvo", "numpy", "PIL", "opentimelineio", "io", "math", "cmath", "json", "re", "datetime",
    "random", "collections", "itertools", "functools", "operator", "string", "textwrap",
    "statistics", "fractions", "decimal", "dataclasses", "enum", "typing", "copy", "heapq",
    "bisect", "base64", "hashlib", "struct", "array", "colorsys", "unicodedata", "difflib",
    "pprint", "csv", "uuid", "zlib", "calendar", "numbers", "os", "time",
}
# Names with an underscore that a script may still use.
UNDERSCORED = {"_", "__doc__", "__name__"}


class Refused(Exception):
    pass


def check_names(tree):
    """Refuses a name, attribute or import alias that starts with an underscore."""
    for node in ast.walk(tree):
        names = []
        if isinstance(node, ast.Name):
            names = [node.id]
        elif isinstance(node, ast.Attribute):
            names = [node.attr]
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names = [node.name]
        elif isinstance(node, ast.arg):
            names = [node.arg]
        elif isinstance(node, ast.keyword) and node.arg:
            names = [node.arg]
        elif isinstance(node, ast.alias):
            names = [node.name.split(".")[-1], node.asname or ""]
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names = [a.name.split(".")[0] for a in node.names] + [getattr(node, "module", "") or ""]
        for name in names:
            if name.startswith("_") and name not in UNDERSCORED:
                raise Refused(f"line {node.lineno}: names starting with _ are refused here ({name})")


def inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


class SafePath:
    """os.path's functions, without the modules it holds."""

    def __init__(self):
        for name in ("join", "exists", "isfile", "isdir", "islink", "basename", "dirname",
                     "split", "splitext", "abspath", "realpath", "relpath", "normpath",
                     "getsize", "getmtime", "isabs", "commonpath", "samefile"):
            setattr(self, name, getattr(os.path, name))
        self.sep = os.sep


class SafeOS:
    """The part of os a script may use: paths, its folder, listing and the environment."""

    def __init__(self, home):
        self.path = SafePath()
        self.sep = os.sep
        self.linesep = os.linesep
        self.curdir = os.curdir
        self.environ = dict(os.environ)
        self.getcwd = lambda: home
        self.listdir = os.listdir
        self.scandir = os.scandir
        self.walk = os.walk
        self.stat = os.stat
        self.fspath = os.fspath

    def makedirs(self, name, exist_ok=False):
        if not inside(name, self.getcwd()):
            raise PermissionError(f"a script makes folders only in its own: {name}")
        os.makedirs(name, exist_ok=exist_ok)


class SafeTime:
    """Clocks, without sleep."""

    def __init__(self):
        import time
        for name in ("time", "time_ns", "monotonic", "monotonic_ns", "perf_counter",
                     "perf_counter_ns", "process_time", "gmtime", "localtime", "strftime",
                     "strptime", "mktime", "ctime", "asctime"):
            setattr(self, name, getattr(time, name))


def make_open(home, project):
    real_open = builtins.open

    def safe_open(file, mode="r", *args, **kwargs):
        if isinstance(file, int):
            raise PermissionError("a script opens files by name")
        writes = any(c in mode for c in "wax+")
        if writes and not inside(file, home):
            raise PermissionError(f"a script writes only in its own folder: {file}")
        if not writes and not (inside(file, home) or (project and inside(file, project))):
            raise PermissionError(f"a script reads only its own and the project's folder: {file}")
        return real_open(file, mode, *args, **kwargs)

    return safe_open


def make_import(modules):
    real_import = builtins.__import__

    def safe_import(name, globals=None, locals=None, fromlist=(), level=0):
        if globals is modules["namespace"]:
            top = name.split(".")[0]
            if level != 0 or top not in ALLOWED:
                raise ImportError(f"{name} can't be imported here (safe mode)")
            if top in ("os", "time"):
                return modules[top]
        return real_import(name, globals, locals, fromlist, level)

    return safe_import


def guarded_attr(real):
    def attr(obj, name, *rest):
        if isinstance(name, str) and name.startswith("_") and name not in UNDERSCORED:
            raise AttributeError(f"names starting with _ are refused here ({name})")
        return real(obj, name, *rest)

    return attr


def safe_builtins(home, project, modules):
    safe = dict(vars(builtins))
    for name in ("exec", "eval", "compile", "input", "breakpoint", "globals", "locals", "vars",
                 "memoryview", "exit", "quit", "copyright", "credits", "license"):
        safe.pop(name, None)
    safe["open"] = make_open(home, project)
    safe["__import__"] = make_import(modules)
    safe["getattr"] = guarded_attr(getattr)
    safe["setattr"] = guarded_attr(setattr)
    safe["delattr"] = guarded_attr(delattr)
    safe["hasattr"] = guarded_attr(hasattr)
    safe["help"] = tulvo.help
    return safe


def ran_past(seconds):
    def handler(signum, frame):
        raise TimeoutError(f"the script ran past its {seconds} s")

    return handler


def script_trace(error, name):
    """The traceback's frames in the script alone, with the error last."""
    frames = [f for f in traceback.extract_tb(error.__traceback__) if f.filename == name]
    lines = traceback.format_list(frames)
    lines += traceback.format_exception_only(type(error), error)
    return "".join(lines)


def main(argv):
    if len(argv) != 3:
        print("usage: sandbox.py SCRIPT TIMEOUT", file=sys.stderr)
        return FAILED
    path, timeout = argv[1], int(float(argv[2]))
    home = os.getcwd()
    project = os.environ.get("TULVO_PROJECT", "")
    with open(path, encoding="utf-8") as f:
        code = f.read()
    name = "script.py"
    try:
        tree = ast.parse(code, name)
        check_names(tree)
    except SyntaxError as err:
        print("".join(traceback.format_exception_only(type(err), err)), end="", file=sys.stderr)
        return FAILED
    except Refused as err:
        print(f"{name}: {err}", file=sys.stderr)
        return FAILED

    namespace = {"__name__": "__main__", "__doc__": None}
    modules = {"namespace": namespace, "os": SafeOS(home), "time": SafeTime()}
    namespace["__builtins__"] = safe_builtins(home, project, modules)
    namespace.update({"tulvo": tulvo, "session": tulvo, "tl": tulvo.Timeline(),
                      "json": json, "math": math})

    signal.signal(signal.SIGALRM, ran_past(timeout))
    signal.alarm(max(1, timeout))
    try:
        exec(compile(tree, name, "exec"), namespace)
    except SystemExit as stop:
        signal.alarm(0)
        reason = stop.code
        sys.stdout.flush()
        if reason is not None and not isinstance(reason, int):
            print(reason, flush=True)
        return STOPPED_ITSELF
    except BaseException as err:  # everything the script raised fails the run
        signal.alarm(0)
        sys.stdout.flush()
        print(script_trace(err, name), end="", file=sys.stderr, flush=True)
        return FAILED
    signal.alarm(0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
