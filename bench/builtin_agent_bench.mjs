// Turns through the built-in agent script (agent/agent.mjs) over ACP, as
// the backend drives it, against the floor: the same stand-in Claude Code
// driven directly by the maker's agent SDK in one Node process. Both sides
// run the same turns (one text message each) on one Claude Code process.
//
//   node bench/builtin_agent_bench.mjs [TURNS] [WARM]
//
// The script's side is driven with plain JSON lines, as the backend does, so
// that the client's own decoding is not what is measured.
//
// A third side measures the hop the script adds: the SDK again, its stand-in
// behind a relay process that only copies bytes both ways. A fourth prices
// the ACP SDK's share: an agent on both SDKs and the script's transport that
// only forwards (testdata/acp_forwarder.mjs), driven as the script is.
//
// The sides take turns, turn by turn, the first WARM (20) of each left out:
// the script's JIT takes a few thousand turns to settle, so WARM=3000 gives
// the steady turn. Prints the per-turn medians and p99s, the ratios and the
// script's processor time per turn (its own, without Claude Code's), on one
// line; hop_ratio_p50 is the relayed SDK against the SDK alone, and
// script_minus_relayed_ms and script_minus_forwarder_ms what the script adds
// to a turn beyond the hop and beyond the forwarder.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..");
const agentDir = path.join(root, "agent");
const modules = (p) => pathToFileURL(path.join(agentDir, "node_modules", p)).href;
const { query } = await import(modules("@anthropic-ai/claude-agent-sdk/sdk.mjs"));
const { acpLines } = await import(pathToFileURL(path.join(agentDir, "testdata/acp_lines.mjs")).href);
const { inbox } = await import(pathToFileURL(path.join(agentDir, "inbox.mjs")).href);

const turns = Number(process.argv[2] || 200);
const warm = Number(process.argv[3] || 20);

const bin = fs.mkdtempSync(path.join(os.tmpdir(), "builtin-agent-bench-"));
fs.symlinkSync(path.join(agentDir, "testdata/fake-claude.mjs"), path.join(bin, "claude"));
fs.writeFileSync(path.join(bin, "fake-claude.json"), JSON.stringify({ text: "done", tool: null }));
const claude = path.join(bin, "claude");
const relay = path.join(bin, "relay");
fs.writeFileSync(
  relay,
  `#!${process.execPath}
const { spawn } = require("node:child_process");
const c = spawn(${JSON.stringify(claude)}, process.argv.slice(2), { stdio: ["pipe", "pipe", "inherit"] });
process.stdin.pipe(c.stdin);
c.stdout.pipe(process.stdout);
c.on("exit", (code) => process.exit(code ?? 1));
`,
  { mode: 0o755 },
);

const ticks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const at = (v, q) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(q * v.length))];

// The SDK driving its stand-in, the program, one turn at a time.
function sdkSide(program) {
  const input = inbox();
  const q = query({ prompt: input, options: { pathToClaudeCodeExecutable: program, cwd: bin, includePartialMessages: true } });
  const it = q[Symbol.asyncIterator]();
  return {
    async turn(i) {
      const t0 = performance.now();
      input.push({ type: "user", message: { role: "user", content: [{ type: "text", text: `turn ${i}` }] }, parent_tool_use_id: null, session_id: "" });
      for (;;) {
        const { value, done } = await it.next();
        if (done) throw new Error("Claude Code stopped");
        if (value.type === "result") break;
      }
      return performance.now() - t0;
    },
    close: () => q.close(),
  };
}

// The backend's side of ACP: JSON lines written and read, nothing more.
async function scriptSide(script) {
  const agent = spawn(process.execPath, [script], {
    env: { ...process.env, EDITOR_CLAUDE_PATH: claude },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const request = acpLines(agent);
  await request("initialize", { protocolVersion: 1, clientCapabilities: {} });
  const { result } = await request("session/new", { cwd: bin, mcpServers: [] });
  return {
    async turn(i) {
      const t0 = performance.now();
      const answer = await request("session/prompt", { sessionId: result.sessionId, prompt: [{ type: "text", text: `turn ${i}` }] });
      if (answer.error) throw new Error(answer.error.message);
      return performance.now() - t0;
    },
    close: () => agent.kill(),
    // Processor milliseconds so far, from the kernel's ticks.
    cpu() {
      const f = fs.readFileSync(`/proc/${agent.pid}/stat`, "utf8").split(") ")[1].split(" ");
      return ((Number(f[11]) + Number(f[12])) * 1000) / ticks;
    },
  };
}

// The sides take turns, the first of each round moving on, so none
// always meets the machine as another left it.
const sides = {
  script: await scriptSide(path.join(agentDir, "agent.mjs")),
  sdk: sdkSide(claude),
  relayed: sdkSide(relay),
  forwarder: await scriptSide(path.join(agentDir, "testdata/acp_forwarder.mjs")),
};
const names = Object.keys(sides);
const times = Object.fromEntries(names.map((n) => [n, []]));
let cpu0 = 0;
for (let i = 0; i < turns; i++) {
  if (i === warm) cpu0 = sides.script.cpu();
  for (let k = 0; k < names.length; k++) {
    const name = names[(i + k) % names.length];
    const ms = await sides[name].turn(i);
    if (i >= warm) times[name].push(ms);
  }
}
const scriptCpu = (sides.script.cpu() - cpu0) / (turns - warm);
for (const side of Object.values(sides)) side.close();
fs.rmSync(bin, { recursive: true, force: true });
const p50 = Object.fromEntries(names.map((n) => [n, at(times[n], 0.5)]));
const result = {
  turns: turns - warm,
  script_p50_ms: p50.script,
  sdk_p50_ms: p50.sdk,
  ratio_p50: p50.script / p50.sdk,
  script_p99_ms: at(times.script, 0.99),
  sdk_p99_ms: at(times.sdk, 0.99),
  sdk_relayed_p50_ms: p50.relayed,
  hop_ratio_p50: p50.relayed / p50.sdk,
  ratio_to_relayed_p50: p50.script / p50.relayed,
  script_minus_relayed_ms: p50.script - p50.relayed,
  forwarder_p50_ms: p50.forwarder,
  forwarder_ratio_p50: p50.forwarder / p50.sdk,
  script_minus_forwarder_ms: p50.script - p50.forwarder,
  script_cpu_ms: scriptCpu,
};
console.log(JSON.stringify(result));
