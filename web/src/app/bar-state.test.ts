import { describe, expect, it } from "vitest";
import { importPill, renderPill, versionName } from "./bar-state";

describe("progress pills", () => {
  it.each([
    ["nothing active", [{ status: "done" }], undefined],
    ["two imports, one working", [{ status: "working", progress: 0.42, name: "a.mov", step: "Copying" }, { status: "queued" }],
      { text: "Importing 2 files", pct: 42, tip: "a.mov · Copying" }],
    ["one queued import", [{ status: "queued", name: "b.mov" }], { text: "Importing", pct: 0, tip: "Waiting to import" }],
    ["a working import without a step", [{ status: "working", progress: 0.1, name: "c.wav" }], { text: "Importing", pct: 10, tip: "c.wav" }],
  ])("imports: %s", (_, imports, pill) => {
    expect(importPill(imports)).toEqual(pill);
  });

  it.each([
    ["one running, two queued", [{ status: "queued" }, { status: "running", progress: 0.5 }, { status: "queued" }], "Rendering 50% · 2 waiting", 50],
    ["only queued", [{ status: "queued" }, { status: "queued", progress: 0.3 }], "Rendering 0% · 1 waiting", 0],
    ["checking", [{ status: "checking", progress: 0.9 }], "Checking", 0],
    ["finished jobs do not count", [{ status: "done" }, { status: "running", progress: 0.254 }], "Rendering 25%", 25],
  ])("renders: %s", (_, jobs, text, pct) => {
    expect(renderPill(jobs)).toEqual({ text, pct });
  });
});

describe("new version names", () => {
  it.each([
    ["Cut", ["Cut"], "Cut · v2"],
    ["Cut · v2", ["Cut", "Cut · v2"], "Cut · v3"],
    ["Cut", ["Cut", "Cutaway"], "Cut · v3"],
    ["Intro · v12", ["Intro · v12", "Outro"], "Intro · v2"],
  ])("%s among %j", (name, names, next) => {
    expect(versionName(name, names.map((n) => ({ name: n })))).toBe(next);
  });
});
