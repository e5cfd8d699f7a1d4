import { describe, expect, it } from "vitest";
import { sampleFilmBody } from "./sample-film-button";

describe("sampleFilmBody", () => {
  it.each([
    [true, { w: 1080, h: 1920, fps: 25, fps_from_footage: true }],
    [false, { w: 1920, h: 1080, fps: 25, fps_from_footage: false }],
  ])("lite %s makes the sample at its own shape and rate", (lite, want) => {
    expect(sampleFilmBody(lite, "/home/me/Videos")).toEqual({ name: "Sample film", location: "/home/me/Videos", ...want });
  });
});
