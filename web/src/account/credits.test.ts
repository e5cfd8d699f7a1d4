import { describe, expect, it } from "vitest";
import { costNote, costPhrase, costSentence, creditsLeft, formatCredits, hasPaidPlan, normalUsage, shortOfCredits, type Guess } from "./credits";

const plan = { name: "Free", credits: 100, usd: 0 };
const usage = (left: number, more: Record<string, unknown> = {}) => normalUsage({ month: { credits: 100 - left, left }, plan, ...more });
const guess = (credits: number, from: Guess["from"]): Guess => ({ credits, low: 1, high: 9, turns: 5, from });

describe("usage record", () => {
  it("fills what the answer leaves out", () => {
    expect(normalUsage({})).toEqual({ used: 0, left: 0, since: "", resets: "", plan: undefined, plans: [], billing: undefined, extra: { left: 0 }, packs: undefined });
  });

  it("counts added credits in what is left, and a billing record as paying", () => {
    const u = normalUsage({ month: { left: 3 }, plan, extra: { left: 2.5 }, billing: { payment_failed: true } });
    expect(creditsLeft(u)).toBe(5.5);
    expect(hasPaidPlan(u)).toBe(true);
    expect(hasPaidPlan(usage(3))).toBe(false);
    expect(hasPaidPlan(normalUsage({ plan: { ...plan, usd: 8 } }))).toBe(true);
  });
});

describe("credits text", () => {
  it.each([
    [3.25, "3.3"], [12.6, "13"], [2.5, "2.5"], [12.4, "12"], [0, "0"], [10, "10"], [0.04, "0.0"],
  ])("%d credits read %s", (n, text) => {
    expect(formatCredits(n)).toBe(text);
  });
});

describe("out of credits", () => {
  it.each<[string, number, Guess | undefined, string | undefined]>([
    ["project guess above what is left", 2, guess(6, "project"), "Turns like this have used about 6 credits here, and 2 are left."],
    ["computer guess above what is left", 2.25, guess(6, "computer"), "Turns like this have used about 6 credits, and 2.3 are left."],
    ["enough left for the guess", 8, guess(6, "project"), undefined],
    ["no guess and less than a small change", 3, undefined, "A small change takes about 4 credits, and 3 are left."],
    ["no guess and a small change covered", 4, undefined, undefined],
  ])("%s", (_, left, g, text) => {
    expect(shortOfCredits(usage(left), g)).toBe(text);
  });

  it("none left names the plan's credits and the reset day in UTC", () => {
    expect(shortOfCredits(usage(0, { month: { left: 0, resets: "2027-02-01T00:00:00Z" } }))).toBe(
      "You’ve used this month’s 100 TulvoX credits. They come back on February 1. Your other agents still work.",
    );
    expect(shortOfCredits(usage(0))).toBe("You’ve used this month’s 100 TulvoX credits. Your other agents still work.");
  });

  it("says nothing without a plan or while the payment failed", () => {
    expect(shortOfCredits(normalUsage({ month: { left: 0 } }))).toBeUndefined();
    expect(shortOfCredits(usage(0, { billing: { payment_failed: true } }))).toBeUndefined();
  });
});

describe("cost phrases", () => {
  const project: Guess = { credits: 6, low: 3.25, high: 11, turns: 7, from: "project" };
  const computer: Guess = { ...project, from: "computer" };
  it.each<[string, Guess | undefined, string, string, string | undefined]>([
    ["no guess", undefined, "about 4 credits for a small change", "A small change, like a title, a trim or a fade, takes about 4 credits; an hour of Tulvo Edit at work, a whole film cut from raw footage, about 250.", undefined],
    ["project", project, "about 6 credits a turn here", "Turns like this used 3.3 to 11 credits in this project, over the last 7.", "About 6 credits a turn here."],
    ["computer", computer, "about 6 credits a turn", "Turns like this used 3.3 to 11 credits on this computer, over the last 7.", "About 6 credits a turn."],
  ])("%s", (_, g, phrase, sentence, note) => {
    expect([costPhrase(g), costSentence(g), costNote(g)]).toEqual([phrase, sentence, note]);
  });
});
