// A bare page for the chat's clock-tick benchmark: a transcript of n
// finished turns and one running, ticked on demand.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import type { Json } from "../src/state/store";
import { Transcript } from "../src/chat/chat-panel";

const at = (s: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, s)).toISOString();

function run(i: number, running: boolean): Json {
  const steps = [
    { kind: "tool", tool: "inspect", text: "inspect timeline", time: at(i) },
    { kind: "tool", tool: "edit", text: "edit 3 ops", time: at(i + 1) },
    { kind: "text", text: `Turn ${i}: **tightened** the intro.\n- cut 2 s\n- moved the title`, time: at(i + 2) },
  ];
  return { id: `r${i}`, thread: "r0", prompt: `Ask ${i}`, status: running ? "running" : "done", started: at(i), ended: running ? undefined : at(i + 3), steps };
}

let root: Root | undefined;

// Mounts n finished turns and a running one, ticks `ticks` times, and gives
// the mean milliseconds of a tick's render, commit and layout.
function measure(n: number, ticks: number): number {
  root?.unmount();
  const host = document.getElementById("root")!;
  root = createRoot(host);
  const runs = [...Array.from({ length: n }, (_, i) => run(i, false)), run(n, true)];
  const byRun = new Map();
  const draw = (clock: number) => (
    <Transcript thread="r0" runs={runs} clock={clock} byRun={byRun}>
      <span />
    </Transcript>
  );
  flushSync(() => root!.render(draw(0)));
  let clock = 0;
  const tick = () => {
    clock += 1000;
    flushSync(() => root!.render(draw(clock)));
    void host.offsetHeight;
  };
  for (let i = 0; i < 50; i++) tick();
  const t0 = performance.now();
  for (let i = 0; i < ticks; i++) tick();
  return (performance.now() - t0) / ticks;
}

Object.assign(window, { measure, ready: true });
