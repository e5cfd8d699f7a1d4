import { describe, expect, it } from "vitest";
import { presetOf, rateChoices, readSize } from "./frames";

describe("frame tables", () => {
  it.each([
    ["1080", 1080],
    ["1081", 1080],
    ["16", 16],
    ["16384", 16384],
    ["720px", 720],
    ["15", undefined],
    ["20000", undefined],
    ["16385", undefined],
    ["abc", undefined],
    ["", undefined],
    ["-1080", undefined],
  ])("typing %j reports %s", (text, size) => {
    expect(readSize(text)).toBe(size);
  });

  it("finds the preset of a listed size only", () => {
    expect(presetOf(1440, 1080)?.label).toBe("4:3 1440 × 1080");
    expect(presetOf(1000, 1000)).toBeUndefined();
  });

  it("adds an unlisted rate in order and leaves a listed one alone", () => {
    expect(rateChoices(12)[0]).toBe(12);
    expect(rateChoices(12)).toHaveLength(11);
    expect(rateChoices(29.97)).toEqual([23.976, 24, 25, 29.97, 30, 47.952, 48, 50, 59.94, 60]);
  });
});
