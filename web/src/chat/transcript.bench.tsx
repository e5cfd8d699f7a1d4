// A clock tick in a transcript of 200 finished turns and one running,
// against the running turn alone: finished turns are memoised, so the two
// should cost about the same.
import { act, render } from "@testing-library/react";
import { Profiler } from "react";
import { bench, describe } from "vitest";
import type { Json } from "../app/store";
import { Transcript } from "./chat-panel";

const at = (s: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, s)).toISOString();

function run(i: number, running: boolean): Json {
  const steps = [
    { kind: "tool", tool: "inspect", text: "inspect timeline", time: at(i) },
    { kind: "tool", tool: "edit", text: "edit 3 ops", time: at(i + 1) },
    { kind: "text", text: `Turn ${i}: **tightened** the intro.\n- cut 2 s\n- moved the title`, time: at(i + 2) },
  ];
  return { id: `r${i}`, thread: "r0", prompt: `Ask ${i}`, status: running ? "running" : "done", started: at(i), ended: running ? undefined : at(i + 3), steps };
}

function ticker(runs: Json[]) {
  let spent = 0;
  const draw = (clock: number) => (
    <Profiler id="t" onRender={(_id, _phase, actual) => (spent += actual)}>
      <Transcript thread="r0" runs={runs} clock={clock} byRun={new Map()}>
        <span />
      </Transcript>
    </Profiler>
  );
  const view = render(draw(0));
  let clock = 0;
  return {
    tick() {
      clock += 1000;
      act(() => view.rerender(draw(clock)));
    },
    spent: () => spent,
  };
}

describe("clock tick", () => {
  const many = ticker([...Array.from({ length: 200 }, (_, i) => run(i, false)), run(200, true)]);
  const alone = ticker([run(200, true)]);
  bench("200 finished turns and one running", () => many.tick());
  bench("the running turn alone", () => alone.tick());
});
