// A stand-in renderer for the drawing tests. It does what act.json in the
// plan's work folder says, notes each run there (run-N holds its pid) and
// starts a helper of its own, as a browser would be, in its group:
//   stalls: how many runs first fall silent for good
//   talk: say a log line every 200 ms and never finish
//   hold: milliseconds to wait before drawing
import { spawn } from "node:child_process";
import { copyFileSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

let text = "";
for await (const piece of process.stdin) text += piece;
const plan = JSON.parse(text);
const act = JSON.parse(readFileSync(join(plan.work, "act.json"), "utf8"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Claimed by an exclusive create: two renderers starting together would
// otherwise count the same runs and both take one number.
let run = readdirSync(plan.work).filter((n) => n.startsWith("run-")).length + 1;
for (;; run++) {
  try {
    writeFileSync(join(plan.work, `run-${run}`), String(process.pid), { flag: "wx" });
    break;
  } catch (e) {
    if (e.code !== "EEXIST") throw e;
  }
}
const helper = spawn("sleep", ["1000"], { stdio: "ignore" });

if (run <= (act.stalls ?? 0)) await sleep(1e9);
if (act.talk) {
  for (;;) {
    process.stdout.write("still drawing\n");
    await sleep(200);
  }
}
await sleep(act.hold ?? 0);
for (const [from, to] of plan.ranges) {
  for (let f = from; f < to; f++) {
    copyFileSync(act.png, join(plan.out, String(f).padStart(6, "0") + ".png"));
    process.stdout.write(JSON.stringify({ frame: f, sum: "same" }) + "\n");
  }
}
process.stdout.write(JSON.stringify({ done: true, ms: 1 }) + "\n");
helper.kill("SIGKILL");
