// Turns of the built-in agent as the chat makes them, through the release
// backend (POST /api/agent/runs with agent "claude", to the run's done event
// on the event stream), the script (agent/agent.mjs) driving the stand-in
// Claude Code found on the PATH with the editor's prompt and tools, against
// the floor: the same stand-in driven directly by the maker's agent SDK in
// one Node process. Both sides run the same turns (one text message each,
// one thread) on one Claude Code process.
//
//   node bench/builtin_agent_bench.mjs [TURNS] [WARM]
//
// TULVO_BACKEND names the backend (default build/release's).
//
// Three more sides show where a turn's time goes: the script driven bare
// (no MCP server, no editor prompt) with plain JSON lines; the SDK again,
// its stand-in behind a relay process that only copies bytes both ways; and
// an agent on both SDKs and the script's transport that only forwards
// (testdata/acp_forwarder.mjs), driven as the bare script is.
//
// The sides take turns, turn by turn, the first WARM (20) of each left out:
// the script's JIT takes a few thousand turns to settle, so WARM=3000 gives
// the steady turn. Prints on one line the backend's turn, the SDK's and
// their ratio first, then the p99s, the other sides and the processor time
// per turn of the script the backend runs (its own, without Claude Code's).
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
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

// Processor milliseconds of a live process so far, from the kernel's ticks.
function cpuOf(pid) {
  const f = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return ((Number(f[11]) + Number(f[12])) * 1000) / ticks;
}

// The live children of a process, by their ids.
function childrenOf(pid) {
  const out = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`))
    out.push(...fs.readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").split(" ").filter(Boolean).map(Number));
  return out;
}

// The release backend with a new project, its built-in agent the script and
// Claude Code the stand-in on its PATH; each turn continues the first's thread.
async function backendSide() {
  const program = process.env.TULVO_BACKEND || path.join(root, "build/release/cmd/tulvo-backend/tulvo-backend");
  const data = path.join(bin, "data");
  const free = await new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
  fs.mkdirSync(path.join(bin, "home"), { recursive: true });
  const backend = spawn(
    program,
    ["-data", data, "-addr", `127.0.0.1:${free}`, "-projects", path.join(bin, "projects"), "-agent-cmd", process.execPath, "-agent-script", path.join(agentDir, "agent.mjs")],
    { env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, HOME: path.join(bin, "home") }, stdio: ["ignore", "ignore", fs.openSync(path.join(bin, "backend.log"), "w")] },
  );
  let host = null;
  for (let i = 0; i < 400 && !host?.token; i++) {
    try {
      host = JSON.parse(fs.readFileSync(path.join(data, "host.json"), "utf8"));
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  if (!host?.token) throw new Error("the backend did not start");
  const { hostname, port } = new URL(host.url);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const headers = { Authorization: `Bearer ${host.token}`, "Content-Type": "application/json" };
  const ask = (method, target, body) =>
    new Promise((resolve, reject) => {
      const req = http.request({ hostname, port, path: target, method, headers, agent }, (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (d) => (text += d));
        res.on("end", () => (res.statusCode === 200 ? resolve(JSON.parse(text)) : reject(new Error(`${target}: ${res.statusCode} ${text}`))));
      });
      req.on("error", reject);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  const made = await ask("POST", "/api/projects", { name: "Bench" });
  const runs = `/api/agent/runs?project=${made.id}`;
  // The project's run events, each run's end told to whoever waits for it.
  const waits = new Map();
  const ended = new Map();
  await new Promise((resolve, reject) => {
    http
      .get({ hostname, port, path: `/api/events?project=${made.id}`, headers }, (res) => {
        let pending = "";
        res.setEncoding("utf8");
        res.on("data", (d) => {
          pending += d;
          for (let end; (end = pending.indexOf("\n\n")) >= 0; pending = pending.slice(end + 2)) {
            const event = pending.slice(0, end);
            if (event.startsWith(": hello")) resolve();
            if (!event.startsWith('data: {"type":"run"')) continue;
            const { run } = JSON.parse(event.slice(6));
            if (run.status === "running") continue;
            // A run may end before the answer that named it is read.
            if (waits.has(run.id)) waits.get(run.id)(run);
            else ended.set(run.id, run);
          }
        });
      })
      .on("error", reject);
  });
  let thread = "";
  return {
    async turn(i) {
      const t0 = performance.now();
      const started = await ask("POST", runs, { prompt: `turn ${i}`, agent: "claude", ...(thread ? { thread } : {}) });
      const run = ended.get(started.id) || (await new Promise((resolve) => waits.set(started.id, resolve)));
      waits.delete(started.id);
      ended.delete(started.id);
      if (run.status !== "done") throw new Error(`the turn ended ${run.status}: ${run.error || ""}`);
      if (!thread) thread = started.id;
      return performance.now() - t0;
    },
    close: () => {
      agent.destroy();
      backend.kill();
    },
    // The processor milliseconds of the script the backend runs.
    cpu() {
      const script = childrenOf(backend.pid).find((pid) => {
        try {
          return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("agent.mjs");
        } catch {
          return false;
        }
      });
      if (!script) throw new Error("the backend runs no agent script");
      return cpuOf(script);
    },
  };
}

// The sides take turns, the first of each round moving on, so none
// always meets the machine as another left it.
const sides = {
  backend: await backendSide(),
  script: await scriptSide(path.join(agentDir, "agent.mjs")),
  sdk: sdkSide(claude),
  relayed: sdkSide(relay),
  forwarder: await scriptSide(path.join(agentDir, "testdata/acp_forwarder.mjs")),
};
const names = Object.keys(sides);
const times = Object.fromEntries(names.map((n) => [n, []]));
let cpu0 = 0;
for (let i = 0; i < turns; i++) {
  if (i === warm) cpu0 = sides.backend.cpu();
  for (let k = 0; k < names.length; k++) {
    const name = names[(i + k) % names.length];
    const ms = await sides[name].turn(i);
    if (i >= warm) times[name].push(ms);
  }
}
const scriptCpu = (sides.backend.cpu() - cpu0) / (turns - warm);
for (const side of Object.values(sides)) side.close();
fs.rmSync(bin, { recursive: true, force: true });
const p50 = Object.fromEntries(names.map((n) => [n, at(times[n], 0.5)]));
const result = {
  backend_p50_ms: p50.backend,
  sdk_p50_ms: p50.sdk,
  ratio_p50: p50.backend / p50.sdk,
  turns: turns - warm,
  backend_p99_ms: at(times.backend, 0.99),
  sdk_p99_ms: at(times.sdk, 0.99),
  bare_script_p50_ms: p50.script,
  bare_script_ratio_p50: p50.script / p50.sdk,
  backend_minus_bare_script_ms: p50.backend - p50.script,
  sdk_relayed_p50_ms: p50.relayed,
  hop_ratio_p50: p50.relayed / p50.sdk,
  forwarder_p50_ms: p50.forwarder,
  forwarder_ratio_p50: p50.forwarder / p50.sdk,
  script_cpu_ms: scriptCpu,
};
console.log(JSON.stringify(result));
