import { describe, expect, it } from "vitest";
import { turnUnchanged, type TurnProps } from "./turn";

describe("turn memo", () => {
  const done = { id: "r1", status: "done", ended: "2026-01-01T00:00:09Z" };
  const running = { id: "r2", status: "running" };
  const props = (run: TurnProps["run"], clock: number): TurnProps => ({ run, clock, last: false });
  it.each([
    ["a finished turn on a tick", props(done, 1), props(done, 2), true],
    ["a running turn on a tick", props(running, 1), props(running, 2), false],
    ["a turn without an end on a tick", props({ id: "r3", status: "failed" }, 1), props({ id: "r3", status: "failed" }, 2), false],
    ["a finished turn whose run changed", props(done, 1), props({ ...done }, 1), false],
    ["a finished turn that is no longer last", { ...props(done, 1), last: true }, props(done, 1), false],
  ])("%s skips a redraw: %s", (_, a, b, same) => {
    expect(turnUnchanged(a, b)).toBe(same);
  });
});
