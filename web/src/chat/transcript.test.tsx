import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Json } from "../state/store";

// Each drawn turn groups its steps once; counting the calls counts the draws.
const drawn = vi.hoisted(() => ({ n: 0 }));
vi.mock("./steps", async (original) => {
  const real = await original<typeof import("./steps")>();
  return { ...real, groupSteps: (...args: Parameters<typeof real.groupSteps>) => (drawn.n++, real.groupSteps(...args)) };
});
const { Transcript } = await import("./chat-panel");

const at = (s: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, s)).toISOString();
const run = (i: number, status: string): Json => ({
  id: `r${i}`,
  thread: "r0",
  prompt: `Ask ${i}`,
  status,
  started: at(i),
  ended: status === "running" ? undefined : at(i + 1),
  steps: [{ kind: "text", text: `Answer ${i}`, time: at(i) }],
});

describe("transcript", () => {
  it("a clock tick draws only the running turn, not the 200 finished ones", () => {
    const runs = [...Array.from({ length: 200 }, (_, i) => run(i, "done")), run(200, "running")];
    const byRun = new Map();
    const draw = (clock: number) => (
      <Transcript thread="r0" runs={runs} clock={clock} byRun={byRun}>
        <span />
      </Transcript>
    );
    const view = render(draw(0));
    expect(drawn.n).toBe(201);
    drawn.n = 0;
    for (let c = 1; c <= 5; c++) act(() => view.rerender(draw(c * 1000)));
    expect(drawn.n).toBe(5);
    expect(view.container.querySelectorAll("article")).toHaveLength(201);
  });
});
