// The templates that come with the editor. Their clips have no sources:
// each media slot names what to give, and each composition is made from its
// starter when the template is laid down.
#include "internal/server/oprun/templates.h"

namespace tulvo::oprun {

// Supplies five ready-made templates as pairs of a name and JSON text, the name repeating the
// text's own "name". Each text places items at frames of a 25 fps timeline, and its slots point at
// those items by id and field, so a given value reaches every target listed: the launch's
// "product" fills both the first card's label and the end card's name. A media slot has no default
// and its item's source is empty, while each other slot's default repeats what the item already
// holds, so the two must be changed together. Every composition an item names needs an entry in
// "starters".
const std::vector<std::pair<std::string, std::string>>& builtInTemplateFiles() {
  // Built once, on the first call, which the language keeps safe between threads. The raw strings
  // carry the delimiter json because a label such as "How much film grain (0 to 1)" holds a
  // bracket and a quote together, which would end a plain raw string early. A \n in the feature
  // list stays two characters here and becomes a line break when the JSON is parsed. Each "len" is
  // where the last item ends: the interview starts at 75 and runs 175, so 250 frames, or ten
  // seconds. Items on one track meet or leave a gap but do not overlap.
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"documentary-interview", R"json({
 "name": "documentary-interview",
 "title": "Documentary: chapter and interview",
 "about": "A chapter card, then the interview with the speaker's name and role over it.",
 "genre": "documentary",
 "fps": 25,
 "len": 250,
 "items": [
  {"id": "t1", "track": "V1", "src": "", "at": 0, "in": 0, "len": 75,
   "motion": {"name": "title-card", "template": "title-card",
              "params": {"title": "CHAPTER ONE", "subtitle": "Where it began"}}},
  {"id": "t2", "track": "V1", "src": "", "at": 75, "in": 0, "len": 175},
  {"id": "t3", "track": "V2", "src": "", "at": 100, "in": 0, "len": 125,
   "motion": {"name": "lower-third", "template": "lower-third",
              "params": {"name": "Ada Lindqvist", "role": "Lead engineer", "accent": "#37c8ff"}}}
 ],
 "slots": [
  {"name": "interview", "type": "media", "label": "The interview shot",
   "targets": [{"item": "t2", "field": "src"}]},
  {"name": "chapter", "type": "text", "label": "The chapter's title", "default": "CHAPTER ONE",
   "targets": [{"item": "t1", "field": "motion.params.title"}]},
  {"name": "chapter_line", "type": "text", "label": "A line under the chapter's title",
   "default": "Where it began", "targets": [{"item": "t1", "field": "motion.params.subtitle"}]},
  {"name": "name", "type": "text", "label": "The speaker's name", "default": "Ada Lindqvist",
   "targets": [{"item": "t3", "field": "motion.params.name"}]},
  {"name": "role", "type": "text", "label": "The speaker's role", "default": "Lead engineer",
   "targets": [{"item": "t3", "field": "motion.params.role"}]},
  {"name": "accent", "type": "color", "label": "The name bar's colour", "default": "#37c8ff",
   "targets": [{"item": "t3", "field": "motion.params.accent"}]}
 ],
 "starters": {"lower-third": "lower-third", "title-card": "title-card"}
})json"},
      {"film-title-sequence", R"json({
 "name": "film-title-sequence",
 "title": "Film: opening titles",
 "about": "A graded plate pushing in slowly, with a credit and then the title over it.",
 "genre": "film",
 "fps": 25,
 "len": 300,
 "items": [
  {"id": "t1", "track": "V1", "src": "", "at": 0, "in": 0, "len": 300, "fade_in": 12,
   "anim": {"scale": [{"f": 0, "v": 1, "ease": "linear"}, {"f": 300, "v": 1.06}]},
   "fx": [{"kind": "grain", "amount": 0.35}, {"kind": "halation", "amount": 0.5},
          {"kind": "vignette", "amount": 0.4}]},
  {"id": "t2", "track": "V2", "src": "", "at": 25, "in": 0, "len": 100,
   "motion": {"name": "title-card", "template": "title-card",
              "params": {"title": "A FILM BY", "subtitle": "Mira Castell", "color": "#f3efe6"}}},
  {"id": "t3", "track": "V2", "src": "", "at": 150, "in": 0, "len": 125,
   "motion": {"name": "title-card", "template": "title-card",
              "params": {"title": "NORTHERN LIGHT", "subtitle": "", "color": "#f3efe6"}}}
 ],
 "slots": [
  {"name": "plate", "type": "media", "label": "The shot under the titles",
   "targets": [{"item": "t1", "field": "src"}]},
  {"name": "credit", "type": "text", "label": "The credit's first line", "default": "A FILM BY",
   "targets": [{"item": "t2", "field": "motion.params.title"}]},
  {"name": "director", "type": "text", "label": "Who made it", "default": "Mira Castell",
   "targets": [{"item": "t2", "field": "motion.params.subtitle"}]},
  {"name": "title", "type": "text", "label": "The film's title", "default": "NORTHERN LIGHT",
   "targets": [{"item": "t3", "field": "motion.params.title"}]},
  {"name": "color", "type": "color", "label": "The colour of the words", "default": "#f3efe6",
   "targets": [{"item": "t2", "field": "motion.params.color"},
               {"item": "t3", "field": "motion.params.color"}]},
  {"name": "grain", "type": "number", "label": "How much film grain (0 to 1)", "default": 0.35,
   "targets": [{"item": "t1", "field": "fx.grain.amount"}]}
 ],
 "starters": {"title-card": "title-card"}
})json"},
      {"product-launch", R"json({
 "name": "product-launch",
 "title": "Product launch: turn, features, end card",
 "about": "The product turning with a screen on it, what is new in it, and an end card.",
 "genre": "launch",
 "fps": 25,
 "len": 300,
 "items": [
  {"id": "t1", "track": "V1", "src": "", "at": 0, "in": 0, "len": 125,
   "motion": {"name": "product-turn", "template": "product-turn",
              "params": {"label": "Fjord One"}}},
  {"id": "t2", "track": "V1", "src": "", "at": 125, "in": 0, "len": 100,
   "motion": {"name": "feature-list", "template": "feature-list",
              "params": {"heading": "What's new",
                         "items": "Faster export\nLive captions\nShared projects",
                         "accent": "#7c5cff"}}},
  {"id": "t3", "track": "V1", "src": "", "at": 225, "in": 0, "len": 75,
   "motion": {"name": "end-card", "template": "end-card",
              "params": {"name": "Fjord One", "line": "Available now", "url": "fjord.example",
                         "glow": "#7c5cff"}}}
 ],
 "slots": [
  {"name": "screen", "type": "media", "label": "What the product's screen shows",
   "targets": [{"item": "t1", "field": "motion.inputs.screen"}]},
  {"name": "product", "type": "text", "label": "The product's name", "default": "Fjord One",
   "targets": [{"item": "t1", "field": "motion.params.label"},
               {"item": "t3", "field": "motion.params.name"}]},
  {"name": "heading", "type": "text", "label": "The features' heading", "default": "What's new",
   "targets": [{"item": "t2", "field": "motion.params.heading"}]},
  {"name": "features", "type": "text", "label": "The features, one a line",
   "default": "Faster export\nLive captions\nShared projects",
   "targets": [{"item": "t2", "field": "motion.params.items"}]},
  {"name": "line", "type": "text", "label": "The end card's line", "default": "Available now",
   "targets": [{"item": "t3", "field": "motion.params.line"}]},
  {"name": "url", "type": "text", "label": "Where to find it", "default": "fjord.example",
   "targets": [{"item": "t3", "field": "motion.params.url"}]},
  {"name": "accent", "type": "color", "label": "The brand's colour", "default": "#7c5cff",
   "targets": [{"item": "t2", "field": "motion.params.accent"},
               {"item": "t3", "field": "motion.params.glow"}]}
 ],
 "starters": {"end-card": "end-card", "feature-list": "feature-list",
              "product-turn": "product-turn"}
})json"},
      {"social-vertical", R"json({
 "name": "social-vertical",
 "title": "Social: three shots with captions, vertical",
 "about": "Three quick shots that pop in, words under them, and an end card with the handle.",
 "genre": "social",
 "aspect": "9:16",
 "fps": 25,
 "len": 275,
 "items": [
  {"id": "t1", "track": "V1", "src": "", "at": 0, "in": 0, "len": 75,
   "anim": {"scale": [{"f": 0, "v": 1.08, "ease": "out"}, {"f": 6, "v": 1}]}},
  {"id": "t2", "track": "V1", "src": "", "at": 75, "in": 0, "len": 75,
   "anim": {"scale": [{"f": 0, "v": 1.08, "ease": "out"}, {"f": 6, "v": 1}]}},
  {"id": "t3", "track": "V1", "src": "", "at": 150, "in": 0, "len": 75,
   "anim": {"scale": [{"f": 0, "v": 1.08, "ease": "out"}, {"f": 6, "v": 1}]}},
  {"id": "t4", "track": "V2", "src": "", "at": 0, "in": 0, "len": 225,
   "motion": {"name": "captions", "template": "captions",
              "params": {"text": "Three shots, one idea, said as you see it",
                         "highlight": "#ffd400"}}},
  {"id": "t5", "track": "V1", "src": "", "at": 225, "in": 0, "len": 50,
   "motion": {"name": "end-card", "template": "end-card",
              "params": {"name": "@fjordstudio", "line": "Follow for more", "url": "",
                         "glow": "#ffd400"}}}
 ],
 "slots": [
  {"name": "clip1", "type": "media", "label": "The first shot",
   "targets": [{"item": "t1", "field": "src"}]},
  {"name": "clip2", "type": "media", "label": "The second shot",
   "targets": [{"item": "t2", "field": "src"}]},
  {"name": "clip3", "type": "media", "label": "The third shot",
   "targets": [{"item": "t3", "field": "src"}]},
  {"name": "caption", "type": "text", "label": "The words under the shots",
   "default": "Three shots, one idea, said as you see it",
   "targets": [{"item": "t4", "field": "motion.params.text"}]},
  {"name": "handle", "type": "text", "label": "The handle on the end card",
   "default": "@fjordstudio", "targets": [{"item": "t5", "field": "motion.params.name"}]},
  {"name": "line", "type": "text", "label": "The end card's line", "default": "Follow for more",
   "targets": [{"item": "t5", "field": "motion.params.line"}]},
  {"name": "accent", "type": "color", "label": "The highlight colour", "default": "#ffd400",
   "targets": [{"item": "t4", "field": "motion.params.highlight"},
               {"item": "t5", "field": "motion.params.glow"}]}
 ],
 "starters": {"captions": "captions", "end-card": "end-card"}
})json"},
      {"tutorial-callouts", R"json({
 "name": "tutorial-callouts",
 "title": "Tutorial: two steps on a screen recording",
 "about": "A screen recording with two marked steps and words under it.",
 "genre": "tutorial",
 "fps": 25,
 "len": 250,
 "items": [
  {"id": "t1", "track": "V1", "src": "", "at": 0, "in": 0, "len": 250},
  {"id": "t2", "track": "V2", "src": "", "at": 25, "in": 0, "len": 75,
   "motion": {"name": "callout", "template": "callout",
              "params": {"x": 30, "y": 40, "label": "Open the menu", "color": "#ffd23f"}}},
  {"id": "t3", "track": "V2", "src": "", "at": 125, "in": 0, "len": 75,
   "motion": {"name": "callout", "template": "callout",
              "params": {"x": 62, "y": 60, "label": "Press export", "color": "#ffd23f"}}},
  {"id": "t4", "track": "V3", "src": "", "at": 0, "in": 0, "len": 250,
   "motion": {"name": "captions", "template": "captions",
              "params": {"text": "Open the menu, then press export"}}}
 ],
 "slots": [
  {"name": "screen", "type": "media", "label": "The screen recording",
   "targets": [{"item": "t1", "field": "src"}]},
  {"name": "step1", "type": "text", "label": "The first step's words", "default": "Open the menu",
   "targets": [{"item": "t2", "field": "motion.params.label"}]},
  {"name": "step2", "type": "text", "label": "The second step's words", "default": "Press export",
   "targets": [{"item": "t3", "field": "motion.params.label"}]},
  {"name": "caption", "type": "text", "label": "The words under the picture",
   "default": "Open the menu, then press export",
   "targets": [{"item": "t4", "field": "motion.params.text"}]},
  {"name": "step1_x", "type": "number", "label": "Where the first step is across (0 to 100)",
   "default": 30, "targets": [{"item": "t2", "field": "motion.params.x"}]},
  {"name": "step1_y", "type": "number", "label": "Where the first step is down (0 to 100)",
   "default": 40, "targets": [{"item": "t2", "field": "motion.params.y"}]},
  {"name": "step2_x", "type": "number", "label": "Where the second step is across (0 to 100)",
   "default": 62, "targets": [{"item": "t3", "field": "motion.params.x"}]},
  {"name": "step2_y", "type": "number", "label": "Where the second step is down (0 to 100)",
   "default": 60, "targets": [{"item": "t3", "field": "motion.params.y"}]},
  {"name": "color", "type": "color", "label": "The marks' colour", "default": "#ffd23f",
   "targets": [{"item": "t2", "field": "motion.params.color"},
               {"item": "t3", "field": "motion.params.color"}]}
 ],
 "starters": {"callout": "callout", "captions": "captions"}
})json"},
  };
  // The list lives until the program ends, so a caller may keep this reference or point into the
  // texts without copying them. It is const because all callers share the one list: a template
  // with its slots filled has to be built from a parsed copy.
  return files;
}

}  // namespace tulvo::oprun
