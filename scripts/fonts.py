#!/usr/bin/python3
"""Builds the embedded title faces from Debian's font packages and npm's
Fontsource packages, as internal/text/fonts/manifest.tsv lists them.

  fonts.py build <manifest> <node_modules> <out>
      Writes each face under its file name in <out>, and each package's
      licence beside them as <package>.LICENSE ("@fontsource/x" as
      "fontsource-x"). A Debian face is the package's font file whose
      typographic family and style are the row's, copied as it is. A
      Fontsource face is each of its subsets' woff2 files decompressed with
      woff2_decompress and merged with pyftmerge into one TrueType file,
      named by the row's family and style (Fontsource's static instances of
      variable fonts carry the names of the variable font's default, such
      as "Montserrat Thin SemiBold").
  fonts.py manifest <manifest> <node_modules> <out>
      Writes the manifest again with the versions of the installed packages
      and the SHA-256 of the files in <out>, and copies the licences in
      <out> beside the manifest.

Runs with Debian's python3, which has python3-fonttools.
"""

import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

COLUMNS = ["id", "file", "family", "style", "package", "version", "face", "subsets", "licence", "sha256"]
# Fontsource's files carry a build stamp of their own; merged files keep a
# fixed one so that the same packages give the same bytes.
STAMP = "0"


def read_manifest(path):
    head, rows = [], []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("#"):
                head.append(line)
                continue
            cells = line.split("\t")
            if cells == COLUMNS:
                continue
            if len(cells) != len(COLUMNS):
                sys.exit(f"{path}: a row of {len(cells)} columns: {line}")
            rows.append(dict(zip(COLUMNS, cells)))
    return head, rows


def licence_name(package):
    return package.replace("@", "").replace("/", "-") + ".LICENSE"


def licence_source(package, node_modules):
    if package.startswith("@fontsource/"):
        return os.path.join(node_modules, package, "LICENSE")
    return f"/usr/share/doc/{package}/copyright"


def name_of(font, ids):
    table = font["name"]
    for i in ids:
        text = table.getDebugName(i)
        if text:
            return text
    return ""


def debian_face(row):
    files = subprocess.run(["dpkg-query", "-L", row["package"]], check=True, capture_output=True,
                           text=True).stdout.split()
    for path in sorted(files):
        if not path.lower().endswith((".ttf", ".otf")):
            continue
        font = TTFont(path, lazy=True)
        if name_of(font, (16, 1)) == row["family"] and name_of(font, (17, 2)) == row["style"]:
            return path
    sys.exit(f"{row['package']} has no face {row['family']} {row['style']}")


def rename(font, family, style):
    table = font["name"]
    full = f"{family} {style}"
    postscript = f"{family}-{style}".replace(" ", "")
    table.names = [n for n in table.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17)]
    for name_id, text in ((1, family), (2, style), (3, postscript), (4, full), (6, postscript)):
        table.setName(text, name_id, 3, 1, 0x409)


def fontsource_face(row, node_modules, work):
    package = row["package"].split("/", 1)[1]
    parts = []
    for subset in row["subsets"].split(","):
        woff2 = os.path.join(node_modules, row["package"], "files",
                             f"{package}-{subset}-{row['face']}.woff2")
        if not os.path.isfile(woff2):
            sys.exit(f"{row['package']} has no {os.path.basename(woff2)}")
        copy = os.path.join(work, os.path.basename(woff2))
        shutil.copyfile(woff2, copy)
        subprocess.run(["woff2_decompress", copy], check=True, stdout=subprocess.DEVNULL)
        parts.append(copy[: -len(".woff2")] + ".ttf")
    merged = os.path.join(work, "merged.ttf")
    env = dict(os.environ, SOURCE_DATE_EPOCH=STAMP)
    subprocess.run(["pyftmerge", "--output-file=" + merged, *parts], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    font = TTFont(merged)
    rename(font, row["family"], row["style"])
    out = os.path.join(work, "named.ttf")
    font.save(out, reorderTables=True)
    return out


def build(manifest, node_modules, out):
    _, rows = read_manifest(manifest)
    os.makedirs(out, exist_ok=True)
    os.environ["SOURCE_DATE_EPOCH"] = STAMP
    for row in rows:
        target = os.path.join(out, row["file"])
        if row["package"].startswith("@fontsource/"):
            with tempfile.TemporaryDirectory() as work:
                shutil.copyfile(fontsource_face(row, node_modules, work), target + ".tmp")
        else:
            shutil.copyfile(debian_face(row), target + ".tmp")
        os.replace(target + ".tmp", target)
    for package in sorted({row["package"] for row in rows}):
        shutil.copyfile(licence_source(package, node_modules), os.path.join(out, licence_name(package)))


def installed_version(row, node_modules):
    if row["package"].startswith("@fontsource/"):
        with open(os.path.join(node_modules, row["package"], "package.json")) as f:
            return json.load(f)["version"]
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", row["package"]], check=True,
                          capture_output=True, text=True).stdout


def manifest(path, out, node_modules):
    head, rows = read_manifest(path)
    for row in rows:
        with open(os.path.join(out, row["file"]), "rb") as f:
            row["sha256"] = hashlib.sha256(f.read()).hexdigest()
        row["version"] = installed_version(row, node_modules)
    folder = os.path.dirname(os.path.abspath(path))
    for stale in glob.glob(os.path.join(folder, "*.LICENSE")):
        os.remove(stale)
    for package in sorted({row["package"] for row in rows}):
        shutil.copyfile(os.path.join(out, licence_name(package)), os.path.join(folder, licence_name(package)))
    with open(path + ".new", "w", encoding="utf-8") as f:
        for line in head:
            f.write(line + "\n")
        f.write("\t".join(COLUMNS) + "\n")
        for row in rows:
            f.write("\t".join(row[c] for c in COLUMNS) + "\n")
    os.replace(path + ".new", path)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "manifest":
        manifest(sys.argv[2], sys.argv[4], sys.argv[3])
    else:
        sys.exit(__doc__)
