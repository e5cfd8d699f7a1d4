import { describe, expect, it } from "vitest";
import type { Preset } from "../../deliver/render-target";
import {
  exportName, fileMode, fileSizeText, flawRange, liteFormats, presetLabel, presetSize, renderFlaws, splitChosen, splitFolder,
} from "./export-target";

const h264: Preset = { id: "h264", label: "H.264", ext: "mp4", scale: 1, quality: "full" };
const hevc: Preset = { id: "hevc", label: "HEVC", ext: "mp4", scale: 1, quality: "full" };
const quick: Preset = { id: "quick", label: "quick look", ext: "mp4", scale: 0.5, quality: "proxy" };
const prores: Preset = { id: "prores", label: "ProRes", ext: "mov", scale: 1, quality: "full" };

describe("the export sheet's formats", () => {
  it("offers only the full-quality MP4 presets, in the order received, under their Lite labels", () => {
    const offered = liteFormats([prores, hevc, quick, h264]);
    expect(offered.map(presetLabel)).toEqual(["Smaller file (HEVC)", "For posting (H.264)"]);
    expect(presetLabel({ ...h264, id: "av1", label: "AV1" })).toBe("AV1");
  });

  it("shows each format's size even and at least 2", () => {
    expect(presetSize(h264, { w: 1920, h: 1080 })).toBe("1920×1080");
    expect(presetSize({ ...h264, scale: 0.5 }, { w: 1080, h: 1350 })).toBe("540×676");
    expect(presetSize({ ...h264, scale: 0.001 }, { w: 100, h: 100 })).toBe("2×2");
  });
});

describe("the export target", () => {
  it.each([
    ["a path typed as a name", " a/b\\c:d ", "Film", "Cut 1", "a-b-c-d"],
    ["an empty name takes the project's", "   ", "Film", "Cut 1", "Film"],
    ["no project name takes the timeline's", "", "", "Cut: 1", "Cut- 1"],
  ])("%s", (_, typed, project, timeline, expected) => {
    expect(exportName(typed, project, timeline)).toBe(expected);
  });

  it("replaces only the path chosen in the save dialog, whatever its separators", () => {
    expect(fileMode("C:/films/cut.mp4", "C:\\films\\cut.mp4")).toBe("replace");
    expect(fileMode("/r/cut.mp4", "/r/cut.mp4")).toBe("replace");
    expect(fileMode("/r/other.mp4", "/r/cut.mp4")).toBe("number");
    expect(fileMode("/r/cut.mp4", "")).toBe("number");
  });

  it("keeps a dialog answer as its folder and its name without the last extension", () => {
    expect(splitChosen("/home/a/my.film.mp4")).toEqual({ folder: "/home/a", name: "my.film" });
    expect(splitChosen("C:\\Films\\cut.mp4")).toEqual({ folder: "C:\\Films", name: "cut" });
    expect(splitChosen("/cut")).toEqual({ folder: "", name: "cut" });
  });

  it.each([
    ["/home/ana/Renders/", { head: "/home/ana", last: "/Renders" }],
    ["C:\\Users\\ana\\Renders", { head: "C:\\Users\\ana", last: "\\Renders" }],
    ["Renders", { head: "", last: "Renders" }],
    ["///", { head: "", last: "///" }],
  ])("splits the folder %s", (path, expected) => {
    expect(splitFolder(path)).toEqual(expected);
  });
});

describe("what the followed job tells", () => {
  it.each([
    [8_400_000, "8.4 MB"],
    [123_456_789, "123 MB"],
    [2_345_000_000, "2.3 GB"],
    [999_999_999, "1,000 MB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it("rounds a flaw's start down and its end up, a second at least", () => {
    expect(flawRange([50, 76], 25)).toEqual({ from: "0:02", to: "0:04" });
    expect(flawRange([50, 50], 25)).toEqual({ from: "0:02", to: "0:03" });
    expect(flawRange([1500, 1560], 25)).toEqual({ from: "1:00", to: "1:03" });
  });

  it("lists the proxies, then black, then frozen, then a finished job's error, only once done", () => {
    const job = { status: "done", proxy: ["a.mov", "b.mov"], qc: { black: [[50, 76]], frozen: [[0, 25]] }, error: "loudness check failed" };
    expect(renderFlaws(job, 25)).toEqual([
      "Used the proxy for a.mov, b.mov: the original file is missing.",
      "Black 0:02–0:04",
      "Frozen 0:00–0:01",
      "Loudness check failed.",
    ]);
    expect(renderFlaws({ ...job, status: "running" }, 25)).toEqual([]);
    expect(renderFlaws({ status: "done", proxy: [], qc: { black: [] } }, 25)).toEqual([]);
  });
});
