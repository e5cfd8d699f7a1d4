import { describe, expect, it } from "vitest";
import { detailsText, nextRate, prepared, showcaseFigures, showcasePercent, stripParts, timeLeftText } from "./part-figures";

const both = ["lite", "pro"];
const ffmpeg = (state: string, more = {}) => ({ name: "ffmpeg", modes: both, state, size: 100, done: 0, ...more });
const node = (state: string, more = {}) => ({ name: "node", modes: both, state, size: 50, done: 0, ...more });
const python = (state: string) => ({ name: "python", modes: ["pro"], state, size: 30, done: 0 });

describe("prepared", () => {
  it.each([
    ["the computer's own tools", { managed: false }, [], true],
    ["no word from the manager yet", {}, [ffmpeg("ready")], false],
    ["an empty list", { managed: true }, [], false],
    ["core parts ready, a Pro-only part missing", { managed: true }, [ffmpeg("ready"), node("ready"), python("missing")], true],
    ["one core part still downloading", { managed: true }, [ffmpeg("ready"), node("downloading")], false],
  ])("%s", (_, app, parts, want) => {
    expect(prepared(app, parts)).toBe(want);
  });
});

describe("ready strip parts", () => {
  it("in Lite hides a Pro-only part that is missing but shows one that failed", () => {
    expect(stripParts([ffmpeg("ready"), python("missing")], "lite")).toEqual([]);
    expect(stripParts([ffmpeg("ready"), python("failed")], "lite").map((p) => p.name)).toEqual(["python"]);
    expect(stripParts([python("missing")], "pro").map((p) => p.name)).toEqual(["python"]);
  });
});

describe("showcase figures", () => {
  it("counts unpacking and ready parts in full and never shows 100 before then", () => {
    const going = showcaseFigures([ffmpeg("downloading", { done: 100 }), node("downloading", { done: 50 })]);
    expect(going.have).toBe(150);
    expect(showcasePercent(going, going.have)).toBe(99);
    const unpacking = showcaseFigures([ffmpeg("unpacking", { done: 3 }), node("ready")]);
    expect(unpacking.have).toBe(150);
    expect(unpacking.settingUp).toBe(true);
    expect(showcasePercent(unpacking, 0)).toBe(100);
  });

  it("takes a failed part, else a retrying one with an error, as the problem", () => {
    expect(showcaseFigures([ffmpeg("waiting", { retrying: true }), node("downloading")]).problem).toBeUndefined();
    expect(showcaseFigures([ffmpeg("waiting", { retrying: true }), node("downloading")]).reconnecting).toBe(true);
    expect(showcaseFigures([ffmpeg("waiting", { retrying: true, error: "x" }), node("failed")]).problem?.name).toBe("node");
    expect(showcaseFigures([python("failed")]).problem).toBeUndefined();
  });
});

describe("rate and time left", () => {
  it("mixes speeds 0.7/0.3 over intervals of at least 0.4 s", () => {
    const first = nextRate(undefined, 0, 0);
    const second = nextRate(first, 1000, 1000);
    expect(second.rate).toBe(1000);
    expect(nextRate(second, 1300, 5000)).toBe(second);
    expect(nextRate(second, 2000, 1500).rate).toBeCloseTo(0.7 * 1000 + 0.3 * 500);
    expect(nextRate(second, 2000, 0).rate).toBeCloseTo(700);
  });

  it.each([
    [undefined, "Working out the time left"],
    [4.9, "A few seconds left"],
    [5.2, "About 6 s left"],
    [61, "About 2 min left"],
  ])("%s s reads %s", (seconds, want) => {
    expect(timeLeftText(seconds)).toBe(want);
  });
});

it("the details name the system and each failed part", () => {
  const failed = [{ name: "ffmpeg", version: "7.1-2", cause: "damaged", detail: "sha256 mismatch" }, { name: "node", version: "22", error: "boom" }];
  expect(detailsText(failed, "Debian 13")).toBe("tulvolabs on Debian 13 ffmpeg 7.1-2: damaged sha256 mismatch node 22: boom");
  expect(detailsText([], "")).toBe("");
});
