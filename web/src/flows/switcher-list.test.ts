import { describe, expect, it } from "vitest";
import { readSummary, type ProjectSummary, type RecentProject } from "../app/project-rows";
import { countWork, filterOpen, filterRecent, findKey, highlightedRow, movedIndex, rowKey, switcherRows, timeAgo } from "./switcher-list";

const project = (id: string, name: string, fields: Record<string, unknown> = {}): ProjectSummary =>
  readSummary({ id, name, path: `/films/${id}`, ...fields });
const run = (id: string, title: string) => ({ id, thread: `th-${id}`, title });

const rough = project("p1", "Rough cut", { runs: [run("r1", "Colour pass"), run("r2", "Music")] });
const promo = project("p2", "Promo", { runs: [run("r3", "Tighten the CUT"), run("r4", "Titles")] });
const other = project("p3", "Holiday", { runs: [run("r5", "Music")] });

describe("filtering the open projects", () => {
  it.each([
    ["", ["p1:r1,r2", "p2:r3,r4", "p3:r5"]],
    ["cut", ["p1:r1,r2", "p2:r3"]],
    ["MUSIC", ["p1:r2", "p3:r5"]],
    ["/films/p3", ["p3:r5"]],
    ["nothing", []],
  ])("the query %j keeps %j", (query, kept) => {
    const shown = filterOpen([rough, promo, other], query).map((p) => `${p.id}:${p.runs.map((r) => r.id).join(",")}`);
    expect(shown).toEqual(kept);
  });
});

describe("recent projects", () => {
  const recent: RecentProject[] = [
    { path: "/films/p1", name: "Rough cut" },
    { path: "/films/gone", name: "Gone", gone: true },
    ...Array.from({ length: 10 }, (_, i) => ({ path: `/old/${i}`, name: `Old ${i}` })),
  ];

  it("leave out the open and the gone ones and show at most eight", () => {
    const shown = filterRecent(recent, [rough], "");
    expect(shown.map((r) => r.path)).toEqual(Array.from({ length: 8 }, (_, i) => `/old/${i}`));
  });

  it("match by name or path", () => {
    expect(filterRecent(recent, [], "old 9").map((r) => r.name)).toEqual(["Old 9"]);
    expect(filterRecent(recent, [], "/OLD/3").map((r) => r.name)).toEqual(["Old 3"]);
    expect(filterRecent(recent, [], "gone")).toEqual([]);
  });
});

describe("rows and the highlight", () => {
  const rows = switcherRows(filterOpen([rough, promo], "cut"), [{ path: "/old/a", name: "A" }]);

  it("list each open project, then its runs, then the recent ones", () => {
    expect(rows.map((r) => `${r.kind}:${rowKey(r)}`)).toEqual(["open:p1", "run:r1", "run:r2", "open:p2", "run:r3", "recent:/old/a"]);
  });

  it.each([
    [0, 1, 1],
    [0, -1, 0],
    [5, 1, 5],
    [3, -1, 2],
    [9, -1, 5],
  ])("from %i a step of %i reaches %i", (index, step, next) => {
    expect(movedIndex(index, step, rows.length)).toBe(next);
  });

  it("an index past the end highlights the last row; no rows, none", () => {
    expect(rowKey(highlightedRow(rows, 40)!)).toBe("/old/a");
    expect(highlightedRow([], 0)).toBeUndefined();
    expect(movedIndex(0, 1, 0)).toBe(0);
  });

  it.each([
    [{ key: "ArrowDown" }, { move: 1 }],
    [{ key: "ArrowUp" }, { move: -1 }],
    [{ key: "Enter" }, { pick: true, newWindow: false }],
    [{ key: "Enter", ctrlKey: true }, { pick: true, newWindow: true }],
    [{ key: "Enter", metaKey: true }, { pick: true, newWindow: true }],
    [{ key: "a" }, undefined],
  ])("the key %j in the find field: %j", (key, action) => {
    expect(findKey({ ctrlKey: false, metaKey: false, ...key })).toEqual(action);
  });
});

describe("counting work", () => {
  it.each([
    ["a render of another project counts", [project("p2", "B", { renders: 1 })], { working: 1, needs: 0 }],
    ["a render and an import of this window's project do not", [project("p1", "A", { renders: 1, imports: 2 })], { working: 0, needs: 0 }],
    ["a waiting conversation adds to needs only", [project("p2", "B", { turns: 1, needs: 1 })], { working: 0, needs: 1 }],
    ["running turns of every project count", [project("p1", "A", { turns: 2 }), project("p2", "B", { turns: 1, imports: 1 })], { working: 4, needs: 0 }],
    ["a wait without a running turn takes nothing from the others", [project("p2", "B", { needs: 1 }), project("p3", "C", { turns: 1 })], { working: 1, needs: 1 }],
  ])("%s", (_name, summaries, counts) => {
    expect(countWork(summaries, "p1")).toEqual(counts);
  });
});

describe("time ago at the edges", () => {
  const now = Date.parse("2026-05-20T12:00:00Z");
  const ago = (seconds: number) => timeAgo(now - seconds * 1000, now);
  it("90 seconds is 2 min; 14 days is the date; an unreadable time is nothing", () => {
    expect(ago(89)).toBe("just now");
    expect(ago(90)).toBe("2 min ago");
    expect(ago(14 * 86400 - 1)).toBe("14 days ago");
    expect(ago(14 * 86400)).toBe(new Date(now - 14 * 86400_000).toLocaleDateString("en-US"));
    expect(timeAgo(undefined, now)).toBe("");
  });
});
