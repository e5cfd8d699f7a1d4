/*
 * Builds the texts that tell the model how to use three of its tools. Two fixed tables pair the
 * values of what with a gloss; whatList joins a table into one sentence, which InspectDescription
 * and LookDescription set between a fixed opening and a fixed closing. RunDescription has no table
 * and joins a list of lines with line feeds. Nothing here depends on state, so a function gives
 * the same string on every call, built anew each time.
 */
#include "internal/server/agent/tools/tool_texts.h"

#include <span>

namespace tulvo::tools {

// The rows are listed to the model in this order, and the tests expect 17 values with account
// last. The bound has to match the rows, here and in the header: a row too many does not compile,
// but a row too few leaves one with null pointers, which whatList would read through. For the same
// reason a value without a gloss has "" and not null. A gloss goes inside parentheses in the
// middle of a sentence, so it has no full stop at its end.
const WhatValue kInspectWhats[17] = {
    {"project", "settings, timelines"},
    {"timeline", "its shape; detail=full lists every clip, by page"},
    {"clips", "clips matching q: a source name, a title's words, a track; or in a range"},
    {"sources",
     "the media: q searches names, files, captions, words said and what media.describe noted is "
     "seen; each with length, rate, size, sound, shot changes, the described stretches the words "
     "were found in, and what the import prepared for you: heard, its sound's level, pauses and "
     "steady tempo, and sheet when a contact sheet of it is kept; preparing while it is still "
     "being read"},
    {"transcript",
     "what is said where the cut plays it: lines with each word's record frame and the clip it is "
     "in; q finds words; none until media.transcribe or media.subtitles"},
    {"activity",
     "what the artist changed since you last asked, their notes and markers for you, what became "
     "of your proposal"},
    {"checks", "what is wrong with the cut; sound=true listens to the mix too"},
    {"brief", "what your proposal's brief asks and what of it is met"},
    {"ops",
     "the edit ops: q finds them by words, an exact name gives its fields and examples, and "
     "in_run names the run tool's tulvo calls that match, such as tulvo.stage.record for screen "
     "recordings; also title looks, faces, effects, transitions, moves and plug-ins"},
    {"fonts", ""},
    {"sfx", "the sound-effect library"},
    {"renders", ""},
    {"proposals", "yours and their variants"},
    {"style", "the artist's STYLE.md notes"},
    {"skills", "the craft guides; q names one to read"},
    {"devices",
     "the graphics card frames are drawn on, or why none, and the machine's own video coders"},
    {"account", "whether the artist is signed in to tulvolabs, and as whom"},
};

// The glosses name the tool's other arguments in running text, so "at at" is no slip: the second
// at is the argument, as in "one record frame at at". Nothing in the code ties these words to the
// schema; an argument that is renamed there has to be renamed here by hand. The header's extern
// declaration, included above, is what lets other files see this table, as a const at namespace
// scope is otherwise private to its file.
const WhatValue kLookWhats[9] = {
    {"frame",
     "one record frame at at, or a source's own frame with src and frame; width up to the "
     "timeline's full width, crop to look closer"},
    {"strip", "frames across a range from–to, or count frames around the cut at at"},
    {"sheet",
     "count frames over a range, or through a source with src, or twelve through each of several "
     "with srcs, kept from the import; a source frame that can't be read is left out and named"},
    {"compare",
     "the kept timeline against your proposal at at, or two variants a and b, side by side"},
    {"sound",
     "a source's waveform with beats, bars and hits; cuts marks the timeline's cuts over it"},
    {"loudness", "the cut's mix loudness every half second against the target"},
    {"scopes", "waveform, parade, vectorscope and histogram from the originals at at"},
    {"watch",
     "the cut played back over from–to as frames, flagging flash frames, black, still stretches "
     "and jumps across cuts"},
    {"review",
     "the cut alone as a reviewer sees it: a frame a second, cuts per minute, the longest still, "
     "loudness, the silent share, every check with the sound's, the brief, and what to score; "
     "variant reviews a variant on its own"},
};

namespace {

// "a (gloss), b, c (gloss)."
std::string whatList(std::span<const WhatValue> values) {
  // For the rows fonts, sfx and renders alone the result is "fonts, sfx (the sound-effect
  // library), renders."
  std::string out;
  for (const WhatValue& w : values) {
    // An empty out marks the first value, which gets no comma before it. This relies on no value
    // being an empty string.
    if (!out.empty()) out += ", ";
    out += w.value;
    // Looks at the gloss's first character, which is the closing zero when the gloss is empty; the
    // parentheses are then left out.
    if (*w.gloss) out += std::string(" (") + w.gloss + ")";
  }
  // The full stop ends the list, so the text a caller adds after it has to begin with a blank.
  return out + ".";
}

}  // namespace

std::string InspectDescription() {
  // whatList's std::string has to stand between the literals: it makes each + a string
  // concatenation, where two literals side by side with a + would not compile. The result begins
  // "Reads the video editor's open project (not files on disk). what: project (settings,
  // timelines), timeline (", which the tests check, so a change to the opening or to the first
  // rows of the table shows up there.
  return "Reads the video editor's open project (not files on disk). what: " +
         whatList(kInspectWhats) +
         " Frames are record frames from 0 at the timeline's start. Names come before ids: a "
         "clip's name is its source as the bin names it, what you call it to the artist; ids "
         "(c12, a src such as Salt_shot_04) are for your ops only. Long answers come by page.";
}

std::string LookDescription() {
  // Built like the inspect text, with the nine rows of kLookWhats: the list starts "what: frame
  // (one record frame at at, or" and its last entry is review, followed by the advice.
  return "Every picture of the cut (with your proposal laid over it), with a short numeric "
         "caption. what: " +
         whatList(kLookWhats) +
         " Look before you claim anything about the picture; keep to the frames you need.";
}

// Gives one opening line and ten bullets, with no line feed at the end. The tests count exactly
// ten line feeds and want the second line to begin with "- ", so adding or removing a bullet means
// changing that count. The figures in the text, such as 90 s for a run or 8 pictures, are plain
// words that no code here reads; whoever changes such a limit has to change the sentence too.
std::string RunDescription() {
  // Neighbouring literals join into one string, and only a comma starts the next line. Dropping
  // the comma between two bullets still compiles but runs them together, which leaves nine line
  // feeds instead of ten. No blank is added where literals join, so each piece carries its own at
  // the break. The array takes its size from the list, so a new line needs no count here.
  const char* lines[] = {
      "Runs Python with the tulvo client on a draft of your proposal: for loops, measuring, "
      "deciding from numbers, and making media. tl is the timeline as your proposal has it; "
      "tulvo, session, tl, json and math are there without an import; "
      "tulvo.ops.<domain>.<op>(...) is every op of the registry (tulvo.analyse.sound(src), "
      "tulvo.analyse.mix(), tulvo.track.subject(src), tl.edit([...]) for a batch); "
      "tulvo.show(image) returns a picture to you and tulvo.result(data) returns data. When it "
      "ends well, every edit it made joins your proposal as one batch; when it fails, nothing "
      "does; raise SystemExit('why') to stop by choice: nothing is kept and the run has not "
      "failed. Media it makes (tl.add_image, tl.add_frames, tl.add_audio from NumPy or Pillow, "
      "sized to the timeline by default) belongs to your proposal and keeps its recipe. Safe "
      "mode: imports are tulvo, numpy, PIL, opentimelineio, io, the standard library's pure "
      "modules (math, json, re, datetime, random, collections, itertools, ...), os (os.path, "
      "os.getcwd, os.listdir, os.walk, os.environ['TULVO_PROJECT'] for the project's folder; "
      "nothing that runs or removes) and time (clocks, no sleep); not sys, pathlib, subprocess, "
      "inspect or importlib. Each run starts in an empty folder of its own (os.getcwd()) and "
      "can't import or exec files, so put shared helpers in the code itself, not in a file. It "
      "writes only in its own folder and reads there and in the project's folder (Structures/, "
      "logs/); no shell, no network but the editor; names starting with _ (but __doc__, "
      "__name__) are refused. help(x) prints what a call takes and does. The client:",
      "- Ops: tulvo.ops.<domain>.<op>(...) is every op of the registry with its fields (inspect "
      "what=ops gives them); a timeline op lands in the draft, a call op answers its result; "
      "tl.edit([{op, ...fields}]) sends a batch, tl.do(name, **fields) one op (tl.do('clip.trim', "
      "clip='c4', edge='tail', delta=-6)).",
      "- Measuring: tulvo.analyse.sound(src) → bpm, beats, bars, hits [{frame, strength}], "
      "sections (in timeline frames from the source's start, as a clip's in counts them); "
      "tulvo.analyse.mix() → lufs, true_peak, tracks; tulvo.analyse.watch(from_, to) → still, "
      "black, cuts; tulvo.analyse.motion(src) → highlights, shot changes; "
      "tulvo.analyse.scopes(src); tulvo.track.subject(src) → a path for track.follow; "
      "tulvo.track.region(src, from_, to, x=, y=, w=, h=) → a path for track.apply.",
      "- Reading: session.sources(q) → id, frames, fps, width, height, sound, shot_changes, said; "
      "tl.fps, tl.width, tl.height, tl.length, tl.markers, tl.tracks, tl['V1'] (a track's "
      "items), tl.clips, tl.clip(id), tl.at(frame, track), tl.summary(), tl.checks(); after an "
      "edit read clips from tl again (new pieces get new ids).",
      "- A clip: id, track, src (its source's id, for ops), name (what to call it to the artist: "
      "the source as the bin names it, a title's words or the composition's name), at, end, "
      "length, source_in, title, anim, fx, speed, composition (a motion clip's name, params and "
      "keys; clip.motion(kind) is a named move, not the composition).",
      "- Tools on this draft: tulvo.inspect(what, **fields) answers what the inspect tool would; "
      "tulvo.look(what, **fields) answers {result, images} (its caption and numbers, and the "
      "pictures' bytes, which stay in the script unless shown); tulvo.checks(**fields) is "
      "inspect what=checks; fields as the tools name them, from_ for from. Six or more similar "
      "calls belong in one loop here.",
      "- Pictures: tl.frame(at, name) and tl.contact_sheet(name, count=12) save pictures in the "
      "script's folder; tulvo.show(path, image or bytes) gives one back to you, up to 8 a run; "
      "tulvo.result(data) gives data back.",
      "- Output: you read its start and end; result.log names the whole of it in the project's "
      "folder when it was cut. A run still going after 90 s, or with background, answers with a "
      "wait command for your shell's background and joins your proposal when it ends.",
      "- Making media: import numpy, and Image, ImageDraw, ImageFont and ImageFilter from PIL. "
      "tl.add_image(image, at=, length=, track='V1', name=) takes an array (H, W), (H, W, 3) or "
      "(H, W, 4) of uint8, uint16 or float 0 to 1, or a Pillow image, 5 seconds long by default; "
      "tl.add_frames(frames, fps=, at=, length=, track='V1', name=) takes a generator or list of "
      "frames or an array (T, H, W[, C]), yielded one at a time; tl.add_audio(samples, "
      "rate=48000, at=, length=, track='A1', name=) takes an array (N,) or (N, channels) of float "
      "-1 to 1 or int16, or a generator of chunks. Each writes its file into the project, keeps "
      "the script as its recipe, imports it, lays it over what is there (at the end of that track "
      "by default) and answers the clip; media is made at tl.width × tl.height.",
      "- Stage: tulvo.stage.look(steps) and tulvo.stage.record(name, steps, setup=[steps]) film "
      "the editor on a stage (a copy of the project) for videos about it; look answers a picture "
      "and the page's controls, record brings the recording in with each step's frames and "
      "push_in / push_panel layers, setup runs before recording starts. A step is {do: click "
      "(target, double?), hover (target), move (x, y), drag (target, to), type (text, target?; a "
      "line feed presses Enter), key (key, such as Shift+Z), scroll (target, dy), wait (ms), "
      "wait_for (target, gone?, timeout? in ms) or mark (name)}; a target is text:Words (the "
      "smallest thing showing them), label:Name (aria-label, title or placeholder), panel:Name (a "
      "docked panel by its tab), {x, y} 0–1 of the page, or a CSS selector. Look first: the "
      "controls it lists are the targets there are.",
      "- Transactions and errors: with tl.transaction('label'): rolls back just that block if it "
      "raises; a refused op raises tulvo.TulvoError, whose message names the fields there are.",
  };
  std::string out;
  for (const char* line : lines) {
    // The feed goes before each line but the first, so eleven lines get ten feeds and the text
    // does not end in one.
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace tulvo::tools
