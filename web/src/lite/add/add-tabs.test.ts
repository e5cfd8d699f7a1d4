import { describe, expect, it } from "vitest";
import { nextNarrow, tabAfterKey, tabForImported } from "./add-tabs";
import { heightText, secondsText, signedHundredths, stopsText, titleSizeText, volumeSent, volumeShown, volumeText } from "./dial-texts";

describe("the tab an import shows", () => {
  it.each([
    ["pictures on Media stay on Media", ["picture"], "media", "media"],
    ["films and music on Media show Audio", ["clip", "sound"], "media", "audio"],
    ["films and music on Audio show Media", ["clip", "sound"], "audio", "media"],
    ["music on Text shows Audio", ["sound", "sound"], "text", "audio"],
    ["nothing named shows Media", [], "adjust", "media"],
  ] as const)("%s", (_, kinds, current, expected) => {
    expect(tabForImported(kinds, current)).toBe(expected);
  });
});

describe("the tab row", () => {
  it("moves by keys without wrapping, and ignores other keys", () => {
    expect(tabAfterKey("End", 0, 7)).toBe(6);
    expect(tabAfterKey("ArrowRight", 6, 7)).toBe(6);
    expect(tabAfterKey("ArrowLeft", 0, 7)).toBe(0);
    expect(tabAfterKey("Home", 4, 7)).toBe(0);
    expect(tabAfterKey("a", 4, 7)).toBeUndefined();
  });

  it("turns narrow on overflow and wide only once back at the width the labels need", () => {
    let state = nextNarrow(false, 0, { scrollWidth: 400, clientWidth: 300 });
    expect(state).toEqual({ narrow: true, needed: 400 });
    // Icons alone fit, but the labels would not yet.
    state = nextNarrow(state.narrow, state.needed, { scrollWidth: 300, clientWidth: 399 });
    expect(state.narrow).toBe(true);
    state = nextNarrow(state.narrow, state.needed, { scrollWidth: 300, clientWidth: 400 });
    expect(state.narrow).toBe(false);
  });
});

describe("the dials' words", () => {
  it("reads Off at the volume dial's bottom and sends it as the engine's quietest gain", () => {
    expect([-60, -40, -39, 0, 3, -6].map((g) => volumeText(volumeShown(g)))).toEqual(["Off", "Off", "-39 dB", "0 dB", "+3 dB", "-6 dB"]);
    expect(volumeShown(-60)).toBe(-40);
    expect(volumeShown(undefined)).toBe(0);
    expect([volumeSent(-40), volumeSent(-39), volumeSent(12)]).toEqual([-60, -39, 12]);
  });

  it.each([
    [secondsText(75, 25), "3.0 s"],
    [secondsText(0, 25), "0.0 s"],
    [signedHundredths(0.256), "+26"],
    [signedHundredths(-1), "-100"],
    [signedHundredths(0.004), "0"],
    [stopsText(1.12), "+1.12"],
    [stopsText(-2), "-2.00"],
    [stopsText(-0.004), "0.00"],
    [titleSizeText(0.055), "5.5%"],
    [heightText(0.2), "Top"],
    [heightText(0.5), "Middle"],
    [heightText(0.7), "Bottom"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
