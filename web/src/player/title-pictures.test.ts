import { describe, expect, it } from "vitest";
import { base64Url, titleAddress } from "./title-pictures";

describe("a title's address", () => {
  it.each([
    ["", ""],
    ["a", "YQ"],
    ["??>", "Pz8-"],
    ["???", "Pz8_"],
    ["é…", "w6nigKY"],
  ])("%j is %j in base64url", (text, want) => {
    expect(base64Url(text)).toBe(want);
  });

  it.each<[number, number, string]>([
    [1920, 1080, "w=1280&h=720"],
    [640, 360, "w=640&h=360"],
    [1080, 1920, "w=720&h=1280"],
    [20, 4000, "w=16&h=1280"],
  ])("a %i × %i timeline draws it at %s", (W, H, size) => {
    const title = { text: "Hi", size: 0.06, y: 0.5, color: "#fff" };
    expect(titleAddress(title, 48, 23.976, W, H)).toBe(`api/title?t=${base64Url(JSON.stringify(title))}&n=48&fps=23.976&${size}`);
  });
});
