import { describe, expect, it } from "vitest";
import { source } from "../lib/records.fixture";
import type { Source } from "../lib/records";
import { clipFacts } from "./clip-facts";

const media = (...labels: string[]) => labels.map((label, v) => ({ key: label, kind: "video", label, v, url: "" }));

const cases: Array<[string, Partial<Source>, Record<string, string>]> = [
  [
    "a still: no frame rate, Still as its length, no sound",
    { still: true, fps: 25, frames: 1, w: 1920, h: 1080, original: "/m/a.png", media: media("Original") },
    { File: "/m/a.png", Duration: "Still", Frame: "1920 × 1080", Sound: "None" },
  ],
  [
    "an HDR camera file with time code, shot changes and two versions",
    {
      fps: 25, frames: 250, w: 3840, h: 2160, codec: "hevc", transfer: "pq", tc: 3600.5, camera: "A cam", shot: "A001_C003",
      audio: "a.wav", channels: 1, index: { caption: "", luma: { mean: 0, lo: 0, hi: 0 }, cuts: [40, 120] }, media: media("Original", "Proxy"),
    },
    {
      Duration: "00:00:10:00", Frame: "3840 × 2160", "Frame rate": "25 fps", Codec: "hevc", Color: "HDR (PQ)", Timecode: "01:00:00:13",
      Camera: "A cam", Shot: "A001_C003", "Shot changes": "2", Sound: "1 channel", Versions: "Original, Proxy",
    },
  ],
  [
    "a variable-rate phone film: three fraction digits, another transfer is SDR, sound without a count",
    { fps: 23.976023, frames: 48, vfr: true, transfer: "bt709", audio: "a.wav", media: media("Original") },
    { Duration: "00:00:02:00", "Frame rate": "23.976 fps (variable)", Color: "SDR", Sound: "Yes" },
  ],
  [
    "an HLG film with two channels of sound",
    { fps: 50, frames: 100, transfer: "hlg", audio: "a.wav", channels: 2 },
    { Duration: "00:00:02:00", "Frame rate": "50 fps", Color: "HDR (HLG)", Sound: "2 channels" },
  ],
];

describe("clip facts", () => {
  it.each(cases)("%s", (_, fields, expected) => {
    const facts = clipFacts(source({ id: "s1", name: "a", ...fields }));
    expect(Object.fromEntries(facts.map((f) => [f.label, f.value]))).toEqual(expected);
  });

  it("keeps the panel's order", () => {
    const facts = clipFacts(source({ fps: 25, frames: 25, w: 2, h: 2, codec: "h264", original: "/a.mov", tc: 1, camera: "c", shot: "s" }));
    expect(facts.map((f) => f.label)).toEqual(["File", "Duration", "Frame", "Frame rate", "Codec", "Timecode", "Camera", "Shot", "Sound"]);
  });
});
