"""Reads the files of a project folder as an outsider would and prints one
line per fault. Arguments are kind:path, where kind is
  project  the project file: laid out, "format" first
  laid     one JSON value laid out one member per line, one space a level
  compact  one compact JSON value, no final newline
  lines    compact JSON values, one per line, each ended by a line feed
  empty    an empty file"""

import json
import sys

faults = []


def compact(v):
    return json.dumps(v, separators=(",", ":"), ensure_ascii=False)


def laid(v):
    return json.dumps(v, indent=1, ensure_ascii=False)


for arg in sys.argv[1:]:
    kind, path = arg.split(":", 1)
    text = open(path, encoding="utf-8").read()
    try:
        if kind == "empty":
            if text:
                faults.append(f"{path}: not empty")
        elif kind == "lines":
            if not text.endswith("\n"):
                faults.append(f"{path}: the last line has no line feed")
            for n, line in enumerate(text.split("\n")[:-1]):
                if compact(json.loads(line)) != line:
                    faults.append(f"{path}: line {n + 1} is not compact JSON")
        else:
            v = json.loads(text)
            want = compact(v) if kind == "compact" else laid(v)
            if want != text:
                faults.append(f"{path}: a plain writer lays it out as {want!r}, not {text!r}")
            if kind == "project":
                first = next(iter(v.items()), None)
                if first != ("format", "tulvo-editor-project/1"):
                    faults.append(f"{path}: the first key is {first!r}")
    except ValueError as e:
        faults.append(f"{path}: {e}")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
