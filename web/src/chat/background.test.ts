import { describe, expect, it } from "vitest";
import { shownItems, workItems } from "./background";

describe("background work", () => {
  const background = [
    { id: "b1", kind: "script", thread: "t1", label: "Sort the takes", status: "running", started: "2026-01-01T10:05:00Z" },
    { id: "b2", kind: "script", thread: "t1", status: "done", started: "2026-01-01T09:00:00Z", ended: "2026-01-01T09:01:00Z" },
    { id: "b3", kind: "script", thread: "t2", status: "running", started: "2026-01-01T10:00:00Z" },
  ];
  const jobs = [{ id: "j1", thread: "t1", name: "Reel", status: "done", created: "2026-01-01T10:01:00Z", finished: "2026-01-01T10:03:00Z" }];

  it("takes the thread's scripts and renders, newest first", () => {
    expect(workItems("t1", background, jobs).map((i) => [i.id, i.kind, i.label])).toEqual([
      ["b1", "script", "Sort the takes"],
      ["j1", "render", "Reel"],
      ["b2", "script", ""],
    ]);
  });

  it("keeps active items, drops cleared ones and those that ended before the newest turn", () => {
    const items = workItems("t1", background, jobs);
    expect(shownItems(items, new Set(), "2026-01-01T10:00:00Z").map((i) => i.id)).toEqual(["b1", "j1"]);
    expect(shownItems(items, new Set(["j1", "b1"]), "2026-01-01T10:00:00Z").map((i) => i.id)).toEqual(["b1"]);
  });
});
