"""Reads lines "<Record>\t<json>" and checks, for every object in them, that
its keys come in the order of that record's field table and that a plain
JSON library writes the same bytes. Prints one line per fault."""

import json
import sys

ORDER = {
    "Key": "f v ease",
    "Effect": "kind amount size angle speed color low high invert choke matte_blur no_spill show_matte",
    "Layer": "opacity blend scale x y crop_l crop_r crop_t crop_b radius tile rot rot_x rot_y persp pin matte",
    "Title": "text look size y x color bold band font align width upper tracking leading stroke "
             "stroke_color shadow shadow_color shadow_hard glow glow_color box box_color box_opacity "
             "box_radius box_pad highlight words fill fill_to fill_angle fill_radial in out in_len "
             "out_len by stagger path path_start path_keys per karaoke word_at emphasis",
    "UnitMove": "units stagger prop keys",
    "Motion": "name template params keys seed size inputs aspect",
    "AudioFX": "kind freq gain q threshold ratio attack release makeup amount size mix ms feedback "
               "semitones target",
    "PluginFX": "plugin params off",
    "Mask": "shape x y w h s rot points feather invert mode opacity",
    "Grade": "exposure contrast saturation temp tint hue lift gamma gain curves lut lut_mix",
    "Curves": "m r g b",
    "Secondary": "grade key masks invert mode mix off label",
    "Qualifier": "hue hue_width sat_lo sat_hi luma_lo luma_hi soft",
    "GradeVersion": "name grade nodes",
    "PathPoint": "in x y s rot corners conf",
    "Project": "id name fps fps_from_footage w h created proxy agent_access autonomy ask_me "
               "colour_space working engine recording_names recording_hide recording_with sources "
               "bins stills",
    "Source": "recipe id name frames fps poster strip audio wave media index lines shots heard "
              "imported original w h still matrix transfer colour codec camera shot tc vfr channels "
              "stamp gap proxy compound stacked",
    "Media": "key kind label v url",
    "Index": "caption luma cuts ready sound",
    "Luma": "mean lo hi",
    "SoundBrief": "level_db pauses bpm tempo_sure",
    "Line": "in out text words speaker",
    "Word": "in out text conf",
    "Shot": "from to text faces",
    "Box": "x y w h",
    "Recipe": "code generator params seed",
    "Bin": "id name sources",
    "Still": "id name grade nodes from timeline at made",
    "Timeline": "id name project fps w h start tracks clips markers next updated parent",
    "Parent": "id rev",
    "Track": "id kind name lock mute off gain solo pan fx",
    "Marker": "id at len name note color by agent",
    "Clip": "id track src media at in len link afx pan route angles angle gain off fade_in fade_out "
            "dissolve grade title motion adjustment layer anim fx speed freeze held_from masks "
            "secondaries versions version filter filter_refused ofx sound_plugins",
    "Angle": "src offset name",
    "Op": "op clip clips src media in len at v a from to track tracks edge delta ripple gain off "
          "lock mute kind marker name note color by agent fade_in fade_out dissolve exposure "
          "contrast saturation temp tint text size y bold band opacity blend scale pos_x pos_y "
          "crop_l crop_r crop_t crop_b radius tile anim fx speed freeze hold_at motion look style "
          "path afx pan route sound_plugins solo linked items angles angle sound target plate zoom "
          "amount dir value key effect remove grade masks secondaries versions version "
          "matte rot rot_x rot_y persp pin filter ofx whole whole_track width height fps",
}
ORDER = {k: v.split() for k, v in ORDER.items()}

# Members holding records: a list or a single record of the named kind, or
# with "map:" a map whose values are those.
CHILD = {
    ("Title", "path_keys"): "Key", ("Title", "per"): "UnitMove",
    ("UnitMove", "keys"): "Key", ("Motion", "keys"): "map:Key",
    ("Grade", "curves"): "Curves", ("Secondary", "grade"): "Grade",
    ("Secondary", "key"): "Qualifier", ("Secondary", "masks"): "Mask",
    ("GradeVersion", "grade"): "Grade", ("GradeVersion", "nodes"): "Secondary",
    ("Project", "sources"): "Source", ("Project", "bins"): "Bin", ("Project", "stills"): "Still",
    ("Source", "recipe"): "Recipe", ("Source", "media"): "Media", ("Source", "index"): "Index",
    ("Source", "lines"): "Line", ("Source", "shots"): "Shot",
    ("Index", "luma"): "Luma", ("Index", "sound"): "SoundBrief",
    ("Line", "words"): "Word", ("Shot", "faces"): "Box",
    ("Still", "grade"): "Grade", ("Still", "nodes"): "Secondary",
    ("Timeline", "tracks"): "Track", ("Timeline", "clips"): "Clip",
    ("Timeline", "markers"): "Marker", ("Timeline", "parent"): "Parent",
    ("Track", "fx"): "AudioFX",
    ("Clip", "afx"): "AudioFX", ("Clip", "angles"): "Angle", ("Clip", "grade"): "Grade",
    ("Clip", "title"): "Title", ("Clip", "motion"): "Motion", ("Clip", "layer"): "Layer",
    ("Clip", "anim"): "map:Key", ("Clip", "fx"): "Effect", ("Clip", "masks"): "Mask",
    ("Clip", "secondaries"): "Secondary", ("Clip", "versions"): "GradeVersion",
    ("Clip", "ofx"): "PluginFX", ("Clip", "sound_plugins"): "PluginFX",
    ("Op", "anim"): "map:Key", ("Op", "fx"): "Effect", ("Op", "motion"): "Motion",
    ("Op", "path"): "PathPoint", ("Op", "afx"): "AudioFX", ("Op", "sound_plugins"): "PluginFX",
    ("Op", "items"): "Clip", ("Op", "angles"): "Angle", ("Op", "key"): "Key",
    ("Op", "effect"): "Effect", ("Op", "grade"): "Grade", ("Op", "masks"): "Mask",
    ("Op", "secondaries"): "Secondary", ("Op", "versions"): "GradeVersion",
    ("Op", "ofx"): "PluginFX", ("Op", "whole"): "Clip", ("Op", "whole_track"): "Track",
}

faults = []


class Obj(list):
    """A JSON object as its (key, value) pairs, in the order read."""


def check(obj, kind, where):
    if not isinstance(obj, Obj):
        faults.append(f"{where}: a {kind} is not an object")
        return
    keys = [k for k, _ in obj]
    order = ORDER[kind]
    unknown = [k for k in keys if k not in order]
    if unknown:
        faults.append(f"{where}: {kind} has keys outside its table: {unknown}")
    known = [k for k in keys if k in order]
    if known != sorted(known, key=order.index) or len(set(known)) != len(known):
        faults.append(f"{where}: {kind} keys {known} are not in table order")
    for k, v in obj:
        child = CHILD.get((kind, k))
        if child:
            descend(v, child, f"{where}.{k}")


def descend(v, child, where):
    if child.startswith("map:"):
        for k, e in v:
            descend(e, child[4:], f"{where}.{k}")
    elif isinstance(v, Obj):
        check(v, child, where)
    elif isinstance(v, list):
        for i, e in enumerate(v):
            check(e, child, f"{where}[{i}]")
    elif v is not None:
        faults.append(f"{where}: a {child} is neither an object nor a list")


def restore(v):
    """Turns the pair lists back into dicts, in the order read."""
    if isinstance(v, Obj):
        return {k: restore(e) for k, e in v}
    if isinstance(v, list):
        return [restore(e) for e in v]
    return v


for n, line in enumerate(open(sys.argv[1], encoding="utf-8").read().splitlines()):
    kind, text = line.split("\t", 1)
    pairs = json.loads(text, object_pairs_hook=Obj)
    check(pairs, kind, f"line {n + 1} ({kind})")
    again = json.dumps(restore(pairs), separators=(",", ":"), ensure_ascii=False)
    if again != text:
        faults.append(f"line {n + 1} ({kind}): a plain writer gives {again}, not {text}")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
