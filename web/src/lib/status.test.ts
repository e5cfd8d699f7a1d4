import { describe, expect, it } from "vitest";
import { isActive, isFinal, machines, renderBusy, runOver, workGoing } from "./status";

describe("status machines", () => {
  it.each([
    ["render", "running", true, false],
    ["render", "paused", false, false],
    ["render", "cancelled", false, true],
    ["import", "queued", true, false],
    ["import", "skipped", false, true],
    ["proposal", "stale", true, false],
    ["proposal", "kept", false, false],
    ["card", "waiting", false, false],
    ["card", "expired", false, true],
    ["part", "unpacking", true, false],
    ["render", "exploded", false, false],
  ] as const)("%s %s: active %s, final %s", (machine, word, active, final) => {
    expect(isActive(machine, word)).toBe(active);
    expect(isFinal(machine, word)).toBe(final);
  });

  it("every listed state, move target, active and final word is declared", () => {
    for (const [name, m] of Object.entries(machines)) {
      const declared = new Set<string>(m.states);
      const used = [...m.active, ...m.final, ...Object.keys(m.to), ...Object.values(m.to).flat()];
      expect(used.filter((s) => !declared.has(s)), name).toEqual([]);
    }
  });

  it.each([
    [renderBusy, "checking", true],
    [renderBusy, "queued", false],
    [runOver, "failed", true],
    [runOver, "paused", false],
    [workGoing, "running", true],
    [workGoing, "queued", true],
    [workGoing, "done", false],
  ] as const)("%o(%s) is %s", (question, word, answer) => {
    expect(question(word)).toBe(answer);
  });
});
