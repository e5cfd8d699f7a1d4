import { describe, expect, it } from "vitest";
import type { Source } from "../lib/records";
import { source } from "../lib/records.fixture";
import { poolClips } from "./pool-clips";
import { isPreparing, sourceInfoLine, withPreparingNote } from "./source-info";

const film = [{ key: "a", kind: "video", label: "Original", v: 1, url: "m/a.mov" }];

describe("a source's info line", () => {
  it.each<[string, Partial<Source>, string]>([
    ["a camera clip", { camera: "FX3", w: 3840, h: 2160, fps: 23.976, frames: 1573, media: film, audio: "a.m4a", channels: 2 },
      "Clip from FX3 · 3840×2160 · 23.976 fps · 1:06 · 2 channels"],
    ["a still", { still: true, w: 4000, h: 3000, fps: 25, frames: 1, media: film }, "Still · 4000×3000"],
    ["a sound file without channels", { fps: 25, frames: 3250, audio: "a.m4a" }, "Sound · 2:10 · Sound"],
    ["a clip without sound", { w: 1920, h: 1080, fps: 25, frames: 75, media: film }, "Clip · 1920×1080 · 25 fps · 0:03 · No sound"],
    ["a variable-rate HDR clip", { fps: 29.97, vfr: true, frames: 3596 * 30, transfer: "pq", media: film, audio: "a", channels: 1 },
      "Clip · 29.97 fps (variable) · 60:00 · HDR · 1 channel"],
  ])("%s", (_name, fields, line) => {
    expect(sourceInfoLine(source({ id: "s", name: "s", ...fields }))).toBe(line);
  });

  it("notes a source the backend still prepares for the agent, and no other", () => {
    const preparing = source({ imported: true });
    expect(isPreparing(preparing)).toBe(true);
    expect(withPreparingNote(preparing, "Clip")).toBe("Clip\nGetting it ready for the agent. You can use it already.");
    for (const ready of [source({ imported: true, index: { caption: "", luma: { mean: 0, lo: 0, hi: 0 }, ready: true } }), source({ imported: true, compound: "t2" }), source()]) {
      expect(withPreparingNote(ready, "Clip")).toBe("Clip");
    }
  });
});

describe("the pool's clips", () => {
  const beach = source({ id: "s1", name: "Beach.mov", lines: [{ in: 0, out: 10, text: "What a SUNSET" }] });
  const sunset = source({ id: "s2", name: "sunset.mov" });
  const both = source({ id: "s3", name: "Sunset over the beach" });
  const project = { sources: [beach, sunset, both], bins: [{ id: "b1", name: "Picks", sources: ["s3", "gone", "s1"] }, { id: "b2", name: "Empty", sources: [] }] };
  const ids = (list: Source[]) => list.map((x) => x.id);

  it.each<[string, string, string, string[]]>([
    ["all in project order", "all", "", ["s1", "s2", "s3"]],
    ["two words in any order and case, spaces around", "all", "  sunset   Beach ", ["s1", "s3"]],
    ["a bin in its own order, skipping a removed source", "b1", "", ["s3", "s1"]],
    ["a bin and a query", "b1", "over", ["s3"]],
    ["an empty bin", "b2", "", []],
    ["a bin that is gone", "b9", "", []],
    ["a query that finds nothing", "all", "forest", []],
  ])("%s", (_name, bin, query, expected) => {
    expect(ids(poolClips(project, bin, query))).toEqual(expected);
  });

  it("is empty without a project", () => {
    expect(poolClips(undefined, "all", "")).toEqual([]);
  });
});
