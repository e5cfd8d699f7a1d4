// The floor of an agent turn: the ACP SDK's own client making the same
// exchange with the same agent as the backend does, plus the two thread-file
// writes a turn makes, each written whole and renamed into place.
//
//   node acp_peer.mjs SDK_DIR AGENT.mjs SCRIPT.json RECORD.jsonl FOLDER TURNS
//
// Prints one JSON array: each turn's milliseconds.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Readable, Writable } from "node:stream";
import { pathToFileURL } from "node:url";

const [sdkDir, agentPath, scriptPath, recordPath, folder, turnsText] = process.argv.slice(2);
const { client, ndJsonStream } = await import(
  pathToFileURL(path.join(sdkDir, "node_modules/@agentclientprotocol/sdk/dist/v1/stable/acp.js")).href
);

const agent = spawn(process.execPath, [agentPath, scriptPath, recordPath], { stdio: ["pipe", "pipe", "inherit"] });
const stream = ndJsonStream(Writable.toWeb(agent.stdin), Readable.toWeb(agent.stdout));

// Written as the thread store writes: a temp file, synced, renamed.
function writeWhole(file, text) {
  const tmp = `${file}.tmp`;
  const fd = fs.openSync(tmp, "w");
  fs.writeSync(fd, text);
  fs.fsyncSync(fd);
  fs.closeSync(fd);
  fs.renameSync(tmp, file);
}

const times = [];
await client({ name: "peer" }).connectWith(stream, async (ctx) => {
  await ctx.request("initialize", { protocolVersion: 1, clientCapabilities: {} });
  const session = await ctx.buildSession(folder).start();
  const thread = { id: "t", steps: [] };
  for (let i = 0; i < Number(turnsText); i++) {
    const t0 = performance.now();
    await session.prompt([{ type: "text", text: `turn ${i}` }]);
    for (;;) {
      const m = await session.nextUpdate();
      if (m.kind === "stop") break;
      if (m.update.sessionUpdate === "agent_message_chunk") thread.steps.push(m.update.content.text);
    }
    writeWhole(path.join(folder, "thread.json"), JSON.stringify(thread));
    writeWhole(path.join(folder, "runs.json"), JSON.stringify([thread.id]));
    times.push(performance.now() - t0);
  }
});
agent.kill();
process.stdout.write(JSON.stringify(times) + "\n");
