// Turns through the built-in agent script (agent/agent.mjs) over ACP, as
// the backend drives it, against the floor: the same stand-in Claude Code
// driven directly by the maker's agent SDK in one Node process. Both sides
// run the same turns (one text message each) on one Claude Code process.
//
//   node bench/builtin_agent_bench.mjs [TURNS]
//
// The script's side is driven with plain JSON lines, as the backend does, so
// that the client's own decoding is not what is measured.
//
// A third side measures the hop the script adds: the SDK again, its stand-in
// behind a relay process that only copies bytes both ways.
//
// Prints the per-turn medians and p99s and the ratios.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..");
const agentDir = path.join(root, "agent");
const modules = (p) => pathToFileURL(path.join(agentDir, "node_modules", p)).href;
const { query } = await import(modules("@anthropic-ai/claude-agent-sdk/sdk.mjs"));
const { acpLines } = await import(pathToFileURL(path.join(agentDir, "testdata/acp_lines.mjs")).href);

const turns = Number(process.argv[2] || 200);
const warm = 20;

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

const at = (v, q) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(q * v.length))];

async function peer(program) {
  const items = [];
  let wake = null;
  const input = {
    async *[Symbol.asyncIterator]() {
      for (;;) {
        while (items.length) yield items.shift();
        await new Promise((r) => (wake = r));
      }
    },
  };
  const q = query({ prompt: input, options: { pathToClaudeCodeExecutable: program, cwd: bin, includePartialMessages: true } });
  const it = q[Symbol.asyncIterator]();
  const times = [];
  for (let i = 0; i < turns; i++) {
    const t0 = performance.now();
    items.push({ type: "user", message: { role: "user", content: [{ type: "text", text: `turn ${i}` }] }, parent_tool_use_id: null, session_id: "" });
    wake?.();
    for (;;) {
      const { value, done } = await it.next();
      if (done) throw new Error("Claude Code stopped");
      if (value.type === "result") break;
    }
    times.push(performance.now() - t0);
  }
  q.close();
  return times.slice(warm);
}

// The backend's side of ACP: JSON lines written and read, nothing more.
async function script() {
  const agent = spawn(process.execPath, [path.join(agentDir, "agent.mjs")], {
    env: { ...process.env, EDITOR_CLAUDE_PATH: claude },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const request = acpLines(agent);
  await request("initialize", { protocolVersion: 1, clientCapabilities: {} });
  const { result } = await request("session/new", { cwd: bin, mcpServers: [] });
  const times = [];
  for (let i = 0; i < turns; i++) {
    const t0 = performance.now();
    const answer = await request("session/prompt", { sessionId: result.sessionId, prompt: [{ type: "text", text: `turn ${i}` }] });
    if (answer.error) throw new Error(answer.error.message);
    times.push(performance.now() - t0);
  }
  agent.kill();
  return times.slice(warm);
}

const floor = await peer(claude);
const hop = await peer(relay);
const ours = await script();
fs.rmSync(bin, { recursive: true, force: true });
const result = {
  turns: turns - warm,
  script_p50_ms: at(ours, 0.5),
  script_p99_ms: at(ours, 0.99),
  sdk_p50_ms: at(floor, 0.5),
  sdk_p99_ms: at(floor, 0.99),
  sdk_relayed_p50_ms: at(hop, 0.5),
};
result.ratio_p50 = result.script_p50_ms / result.sdk_p50_ms;
result.ratio_to_relayed_p50 = result.script_p50_ms / result.sdk_relayed_p50_ms;
console.log(JSON.stringify(result, null, 2));
