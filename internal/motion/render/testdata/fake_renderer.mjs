// A stand-in renderer for the process tests: reads the plan and does what
// its "act" list says, one step after another.
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

let text = "";
for await (const piece of process.stdin) text += piece;
const plan = JSON.parse(text);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

for (const step of plan.act ?? []) {
  if (step.print !== undefined) process.stdout.write(step.print + "\n");
  if (step.long) await new Promise((ok) => process.stdout.write("x".repeat(step.long), ok));
  if (step.stderr !== undefined) process.stderr.write(step.stderr);
  if (step.echo) process.stdout.write(JSON.stringify({ done: true, probe: { plan, group: process.env.TULVO_MOTION_GROUP } }) + "\n");
  if (step.pidfile) writeFileSync(step.pidfile, String(process.pid));
  // A helper of its own, as a browser would be, in the renderer's group.
  if (step.child) spawn("sleep", ["1000"], { stdio: "ignore" });
  if (step.sleep) await sleep(step.sleep);
  if (step.every) {
    for (let i = 0; i < step.times; ++i) {
      process.stdout.write("a log line, not a record\n");
      await sleep(step.every);
    }
  }
  // Counts the renderers that run beside this one, halfway through its hold.
  if (step.hold) {
    const mine = join(step.hold, `run-${process.pid}`);
    mkdirSync(mine);
    await sleep(300);
    const beside = readdirSync(step.hold).filter((n) => n.startsWith("run-")).length;
    writeFileSync(join(step.hold, `seen-${process.pid}`), String(beside));
    await sleep(300);
    rmSync(mine, { recursive: true });
  }
  if (step.exit !== undefined) process.exit(step.exit);
}
