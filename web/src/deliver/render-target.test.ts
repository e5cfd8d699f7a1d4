import { describe, expect, it } from "vitest";
import { clip, timeline } from "../lib/records.fixture";
import { bitrateOk, choosePreset, presetLine, renderOrder, renderRange, savePath, type Preset } from "./render-target";

const h264: Preset = { id: "h264", label: "H.264", ext: "mp4", scale: 1, quality: "full" };
const quick: Preset = { id: "quick", label: "H.264 · half size · quick look", ext: "mp4", scale: 0.5, quality: "proxy" };
const prores: Preset = { id: "prores", label: "ProRes 422 HQ", ext: "mov", scale: 1, quality: "full" };
const tl = timeline({ id: "t1", name: "Cut 1/2: final", fps: 25, w: 1918, h: 1080, clips: [clip({ at: 10, len: 90 }), clip({ at: 0, len: 20 })] });

describe("render target", () => {
  it.each([
    ["cut.mov with H.264 is renamed and numbered", h264, "/r/cut.mov", undefined, { path: "/r/cut.mp4", fileMode: "number" }],
    ["cut.mp4 with H.264 replaces the confirmed file", h264, "/r/cut.mp4", undefined, { path: "/r/cut.mp4", fileMode: "replace" }],
    ["a path without an extension is kept as confirmed", prores, "/r/v1.2/cut", undefined, { path: "/r/v1.2/cut", fileMode: "replace" }],
    ["an image sequence leaves a lone dot", h264, "/r/cut.mov", { sequence: "png" }, { path: "/r/cut.", fileMode: "number" }],
    ["custom takes its container", h264, "/r/cut.mp4", { container: "mkv" }, { path: "/r/cut.mkv", fileMode: "number" }],
    ["no path: the renders folder with the backend's name", h264, "", undefined, { path: undefined, fileMode: "number" }],
  ])("%s", (_, preset, chosen, custom, expected) => {
    expect(renderOrder(preset, [0, 100], chosen, custom)).toEqual({ preset: preset.id, from: 0, to: 100, deliver: custom, ...expected });
  });

  it("the save dialog starts in the renders folder with the timeline's name made safe", () => {
    expect(savePath("", "/home/r", tl, "mp4")).toBe("/home/r/Cut 1-2- final.mp4");
    expect(savePath("/x/a.mov", "/home/r", tl, "mov")).toBe("/x/a.mov");
  });

  it("each preset's line gives its even size, the rate and what it renders from", () => {
    expect(presetLine(h264, tl)).toBe("1918×1080 · 25 fps · from the original files");
    expect(presetLine(quick, tl)).toBe("960×540 · 25 fps · from the proxies");
  });

  it("the range is the marks only when both are set, else the whole timeline to its last clip's end", () => {
    expect(renderRange(tl, "marks", 5, 40)).toEqual([5, 40]);
    expect(renderRange(tl, "marks", 5, null)).toEqual([0, 100]);
    expect(renderRange(timeline(), "all")).toEqual([0, 0]);
  });

  it("a preset list without h264 starts on its first preset", () => {
    expect(choosePreset([prores, quick], "h264")).toBe(prores);
    expect(choosePreset([], "h264")).toBeUndefined();
  });

  it.each([["20M", true], ["8000k", true], ["2.5M", true], ["", true], ["20 M", false], ["20M -y", false], ["1e6", false]])(
    "bitrate %j is taken: %s",
    (text, ok) => expect(bitrateOk(text)).toBe(ok),
  );
});
