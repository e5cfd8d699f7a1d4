import { describe, expect, it } from "vitest";
import { duration, groupSteps, groupSummary, type Step } from "./steps";

const tool = (tool: string, text = tool): Step => ({ kind: "tool", tool, text });

describe("transcript steps", () => {
  it("gathers tool calls between other steps, dropping the bookkeeping ones", () => {
    const steps: Step[] = [
      tool("inspect"),
      { kind: "tool", tool: "x", text: "TodoWrite list" },
      tool("edit"),
      { kind: "text", text: "Done", time: "2026-01-01T00:00:05Z" },
      tool("look"),
    ];
    const items = groupSteps(steps, 99);
    expect(items.map((i) => (i.kind === "group" ? `group ${i.steps.length} ${i.end}` : i.step.kind))).toEqual([
      `group 2 ${Date.parse("2026-01-01T00:00:05Z")}`,
      "text",
      "group 1 99",
    ]);
  });

  it.each([
    ["three reads and an edit", [tool("inspect"), tool("inspect"), tool("inspect"), tool("edit")], "Read the project 3 times and made 1 edit"],
    ["one step of a tool without a phrase", [tool("settings", "settings: fps")], "Settings: fps"],
    ["two such steps", [tool("settings"), tool("keep")], "Took 2 steps"],
    ["agents sent out and others", [tool("x", "Task: look"), tool("x", "Agent: cut"), tool("run"), tool("keep")], "Sent out 2 agents, ran 1 script, and 1 other step"],
  ])("summarises %s", (_, steps, want) => {
    expect(groupSummary(steps, false)).toBe(want);
  });

  it.each([
    [42_000, "42s"],
    [185_000, "3m 5s"],
    [3_840_000, "1h 4m"],
    [-5, "0s"],
  ])("writes %i ms as %s", (ms, want) => {
    expect(duration(ms)).toBe(want);
  });
});
