"""Reads a records schema (as jsonform's schemaOf writes it) and lines
"<Record>\t<json>", and checks, for every object in them, that its keys come
in the order of that record's field table, that each value has its field's
JSON type, and that a plain JSON library writes the same bytes. Prints one
line per fault."""

import json
import sys

schema = json.load(open(sys.argv[1], encoding="utf-8"))
RECORDS = {r["name"]: r["fields"] for r in schema["records"]}

faults = []


class Obj(list):
    """A JSON object as its (key, value) pairs, in the order read."""


def check(obj, kind, where):
    if not isinstance(obj, Obj):
        faults.append(f"{where}: a {kind} is not an object")
        return
    fields = RECORDS[kind]
    order = [f["key"] for f in fields]
    keys = [k for k, _ in obj]
    unknown = [k for k in keys if k not in order]
    if unknown:
        faults.append(f"{where}: {kind} has keys outside its table: {unknown}")
    known = [k for k in keys if k in order]
    if known != sorted(known, key=order.index) or len(set(known)) != len(known):
        faults.append(f"{where}: {kind} keys {known} are not in table order")
    for f in fields:
        if f["key"] not in keys and not f.get("omit_empty"):
            faults.append(f"{where}: {kind} leaves out {f['key']}, which is always written")
    types = {f["key"]: f["type"] for f in fields}
    for k, v in obj:
        if k in types:
            walk(v, types[k], f"{where}.{k}")


SCALARS = {
    "boolean": lambda v: isinstance(v, bool),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "string": lambda v: isinstance(v, str),
    "any": lambda v: True,
}


def walk(v, t, where):
    if isinstance(t, str):
        if not SCALARS[t](v):
            faults.append(f"{where}: {json.dumps(restore(v))} is not of type {t}")
    elif "record" in t:
        check(v, t["record"], where)
    elif "nullable" in t:
        if v is not None:
            walk(v, t["nullable"], where)
    elif "map" in t:
        if not isinstance(v, Obj):
            faults.append(f"{where}: a map is not an object")
            return
        for k, e in v:
            walk(e, t["map"], f"{where}.{k}")
    elif "list" in t:
        if not isinstance(v, list) or isinstance(v, Obj):
            faults.append(f"{where}: a list is not a list")
            return
        if "size" in t and len(v) != t["size"]:
            faults.append(f"{where}: has {len(v)} numbers, not {t['size']}")
        for i, e in enumerate(v):
            walk(e, t["list"], f"{where}[{i}]")


def restore(v):
    """Turns the pair lists back into dicts, in the order read."""
    if isinstance(v, Obj):
        return {k: restore(e) for k, e in v}
    if isinstance(v, list):
        return [restore(e) for e in v]
    return v


for n, line in enumerate(open(sys.argv[2], encoding="utf-8").read().splitlines()):
    kind, text = line.split("\t", 1)
    pairs = json.loads(text, object_pairs_hook=Obj)
    if kind not in RECORDS:
        faults.append(f"line {n + 1}: {kind} is not in the schema")
        continue
    check(pairs, kind, f"line {n + 1} ({kind})")
    again = json.dumps(restore(pairs), separators=(",", ":"), ensure_ascii=False)
    if again != text:
        faults.append(f"line {n + 1} ({kind}): a plain writer gives {again}, not {text}")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
