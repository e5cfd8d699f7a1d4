#!/usr/bin/env python3
"""Fails when a library's sources include a header of a folder it may not
use: check_includes.py STAMP PREFIX ALLOWED... -- SOURCES...
Includes of "internal/<PREFIX>/<folder>/..." must name an allowed folder."""
import re
import sys

stamp, prefix, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
split = rest.index("--")
allowed, sources = set(rest[:split]), rest[split + 1:]
pattern = re.compile(r'\s*#\s*include\s*"internal/' + re.escape(prefix) + r'/([a-z_]+)/')
faults = []
for source in sources:
    with open(source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = pattern.match(line)
            if m and m.group(1) not in allowed:
                faults.append(f"{source}:{number}: may not include internal/{prefix}/{m.group(1)}/ "
                              f"(this library uses only {', '.join(sorted(allowed))})")
if faults:
    print("\n".join(faults), file=sys.stderr)
    sys.exit(1)
open(stamp, "w").close()
