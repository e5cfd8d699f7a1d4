import { describe, expect, it } from "vitest";
import type { Proposal } from "../state/store";
import { clip, timeline, title } from "../lib/records.fixture";
import { looseProposals } from "./proposal-card";
import { agentName, barSummary, discardTip, effectsSummary, keepTip, misfitCount, misfitList, shownReasons } from "./summary";

// Ten plain clips c0…c9 of sources s0…s9, a title t1, a motion m1 and an
// adjustment layer a1, at 25 frames a second.
const clips = [
  ...Array.from({ length: 10 }, (_, i) => clip({ id: `c${i}`, src: `s${i}`, track: "V1", at: i * 10, len: 10 })),
  clip({ id: "t1", track: "V2", title: title({ text: "Hello\nworld" }) }),
  clip({ id: "m1", track: "V2", motion: { name: "Lower third" } as never }),
  clip({ id: "a1", track: "V3", adjustment: true }),
];
const live = timeline({ id: "t", fps: 25, clips: [...clips, clip({ id: "gone", src: "old" })] });
const after = timeline({ id: "t", fps: 25, clips });
const proposal = (effects: object, more: Partial<Proposal> = {}): Proposal => ({ id: "p", after, effects, ...more });

describe("effects summary", () => {
  it.each([
    ["seven moved clips are a ripple, not names", { changed: ["c0"], moved: ["c1", "c2", "c3", "c4", "c5", "c6", "c7"] },
      "touches s0 · length unchanged · what follows moves with it"],
    ["six moved clips are named", { moved: ["c1", "c2", "c3"] }, "touches s1, s2, s3 · length unchanged"],
    ["four names are counted", { added: ["c0", "c1"], changed: ["c2"], removed: ["gone"] }, "touches 4 shots · length unchanged"],
    ["three names are listed in order: added, changed, removed", { removed: ["gone"], changed: ["c2"], added: ["c1"] },
      "touches s1, s2, old · length unchanged"],
    ["a name is taken once", { added: ["c1"], changed: ["c1"] }, "touches s1 · length unchanged"],
    ["titles, motions and adjustment layers by what they are", { changed: ["t1", "m1", "a1"] },
      "touches the title “Hello”, the motion graphic “Lower third”, the adjustment layer · length unchanged"],
    ["clips not found give nothing", { changed: ["nowhere"], duration: 0 }, ""],
    ["a second shorter at 25 fps, with a real minus sign", { changed: ["c0"], duration: -25 }, "touches s0 · \u221200:00:01:00"],
    ["longer", { duration: 30 }, "+00:00:01:05"],
    ["markers added", { markers: 2 }, "2 markers added"],
    ["one marker removed", { markers: -1 }, "1 marker removed"],
  ])("%s", (_, effects, want) => {
    expect(effectsSummary(proposal(effects), live)).toBe(want);
  });

  it("counts at 29.97 without a loaded timeline", () => {
    expect(effectsSummary({ id: "p", effects: { duration: 30 } }, undefined)).toBe("+00:00:01:00");
  });

  it("the bar adds the artist's edits on it", () => {
    const by = (...who: string[]) => who.map((b, n) => ({ n, by: b, label: "Trim" }));
    expect(barSummary(proposal({ changed: ["c0"] }, { batches: by("agent", "you") }), live)).toBe("touches s0 · length unchanged · with your edit");
    expect(barSummary(proposal({}, { batches: by("you", "you", "agent") }), live)).toBe("with your 2 edits");
    expect(keepTip(proposal({}, { batches: by("you", "you") }))).toBe("Keep the proposal, with your 2 edits on it");
    expect(discardTip(proposal({}))).toBe("Discard the proposal");
  });
});

describe("reasons", () => {
  it("hides repeats and the lines that mostly say the label again", () => {
    const why = ["Tighten the intro.", "tighten  the INTRO", "The pace drags in the first ten seconds", "Tighten the intro cut", "!!!"];
    expect(shownReasons(why, "Tighten the intro")).toEqual(["The pace drags in the first ten seconds", "!!!"]);
  });
});

describe("misfits", () => {
  const misfits = [
    { label: "Trim c1", kind: "gone", clip: "c1" },
    { label: "Move c2", kind: "locked" },
    { label: "Add b-roll", kind: "room" },
    { label: "Cut", kind: "other" },
    { label: "Fade", kind: "gone" },
  ];

  it("lists three and counts the rest", () => {
    const p = proposal({}, { status: "stale", misfits });
    expect(misfitList(p)).toEqual(["Trim c1 · c1 is gone", "Move c2 · its track is locked", "Add b-roll · there is no room for it now", "and 2 more"]);
    expect(misfitCount(p)).toBe("5 edits no longer fit");
  });

  it("says what no longer fits without a list", () => {
    expect(misfitCount(proposal({}, { misfits: [misfits[4]] }))).toBe("1 edit no longer fits");
    expect(misfitCount(proposal({}, { status: "stale" }))).toBe("no longer fits the cut");
    expect(misfitList(proposal({}, { misfits: [misfits[4], misfits[3]] }))).toEqual(["Fade · the clip it changes is gone", "Cut · it no longer fits the cut"]);
  });
});

it("names who made it: its agent, else its run's agent by name, else by id", () => {
  const runs = [{ id: "r1", agent: "ada" }, { id: "r2", agent: "bob" }];
  const harnesses = [{ id: "ada", name: "Ada Agent" }];
  expect(agentName({ id: "p", agent: "Claude", run: "r1" }, runs, harnesses)).toBe("Claude");
  expect(agentName({ id: "p", run: "r1" }, runs, harnesses)).toBe("Ada Agent");
  expect(agentName({ id: "p", run: "r2" }, runs, harnesses)).toBe("bob");
  expect(agentName({ id: "p" }, runs, harnesses)).toBe("");
});

it("loose proposals are the active script proposals of the timeline on screen that no run made", () => {
  const tl = timeline({ id: "t1" });
  const proposals: Proposal[] = [
    { id: "loose", timeline: "t1", status: "open" },
    { id: "stale", timeline: "t1", status: "stale" },
    { id: "kept", timeline: "t1", status: "kept" },
    { id: "draft", timeline: "t1", status: "open", draft: true },
    { id: "other", timeline: "t2", status: "open" },
    { id: "ran", timeline: "t1", status: "open", run: "r1" },
    { id: "named", timeline: "t1", status: "open" },
  ];
  expect(looseProposals({ proposals, runs: [{ id: "r2", proposal: "named" }], tl }).map((p) => p.id)).toEqual(["loose", "stale"]);
});
