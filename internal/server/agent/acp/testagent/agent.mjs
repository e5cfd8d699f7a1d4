// A real ACP agent for the backend's tests, built on the official SDK.
//
//   node agent.mjs SCRIPT.json RECORD.jsonl
//
// SCRIPT.json (every key may be left out):
//   {
//     "initialize": "answer" | "ignore" | "exit",  // default "answer"
//     "exitAtStart": 3,             // exit with this code before reading anything
//     "initializeDelay": 500,       // ms to wait before answering initialize
//     "child": true,                // start a child process that sleeps, in the same group
//     "stderr": "text",             // written to standard error at the start
//     "loadSession": true,          // capabilities declared in the initialize answer
//     "http": true,                 //   (mcpCapabilities.http)
//     "image": true,                //   (promptCapabilities.image)
//     "ignoreCancel": true,         // session/cancel does not end a prompt
//     "authMethods": [{id, name, description}],  // listed in the initialize answer
//     "authRequired": true,         // session/new answers the protocol's auth_required error
//     "newSession": [{...step}],    // steps run inside session/new, before its answer
//     "prompts": [[{...step}], ...] // the Nth session/prompt follows the Nth list
//   }
// A step is one object with one of these keys:
//   {"text": "hi"}                          agent_message_chunk with that text
//   {"tool": {"id", "title", "status", "kind"}}  tool_call
//   {"toolUpdate": {"id", "status", "title"}}    tool_call_update
//   {"plan": [{"content", "status"}]}        plan
//   {"permission": {"title", "kind", "rawInput", "options": [{optionId, name, kind}], "_meta"}}
//                                           session/request_permission; the answer is recorded
//   {"request": {"method", "params"}}        any request to the editor; answer or error recorded
//   {"mcp": {"tool", "arguments"}}           tools/call on the editor's MCP server over HTTP
//                                           (needs "http"); {"event": "mcp", "tool", "answer"}
//   {"raw": "text"}                          that text and a line feed, as is, on standard output
//   {"rawBytes": N}                          one line of N "x" characters on standard output
//   {"flood": "junk" | "requests"}           lines that are no JSON, or requests with ids, on
//                                           standard output without end, never reading input
//   {"sleep": ms}
//   {"stall": true}                          waits until cancelled (forever with ignoreCancel)
//   {"exit": code}                           the program exits at once
//   {"throw": "text"}                        the prompt fails with an Error of that text
//   {"stop": "end_turn"}                     the prompt's stopReason (default "end_turn")
//
// RECORD.jsonl gets one JSON object a line, written as things happen:
//   {"event": "start", "cwd", "env", "argv", "pid", "childPid"}
//   {"event": "received", "line"} for every line read on standard input, as it came
//   {"event": "<method>", "params"} for every request and notification received
//   {"event": "answer", "method", "result"} or {"event": "answer", "method", "error"}
import { spawn } from "node:child_process";
import fs from "node:fs";
import { RequestError, agent, methods, ndJsonStream } from "@agentclientprotocol/sdk";

const [scriptPath, recordPath] = process.argv.slice(2);
const script = JSON.parse(fs.readFileSync(scriptPath, "utf8"));

function record(obj) {
  fs.appendFileSync(recordPath, JSON.stringify(obj) + "\n");
}

let childPid;
if (script.child) childPid = spawn(process.execPath, ["-e", "setTimeout(() => {}, 1e9)"], { stdio: "ignore" }).pid;
record({
  event: "start",
  cwd: process.cwd(),
  env: process.env,
  argv: process.argv.slice(2),
  pid: process.pid,
  childPid,
});
if (script.stderr) process.stderr.write(script.stderr + "\n");
if (script.exitAtStart !== undefined) process.exit(script.exitAtStart);

// Raw lines and the SDK's messages go through one synchronous writer, in order.
const out = new WritableStream({
  write(chunk) {
    return new Promise((resolve) => process.stdout.write(chunk, () => resolve()));
  },
});
const input = new ReadableStream({
  start(controller) {
    let pending = "";
    process.stdin.on("data", (d) => {
      pending += d.toString("utf8");
      for (let nl; (nl = pending.indexOf("\n")) >= 0; pending = pending.slice(nl + 1))
        record({ event: "received", line: pending.slice(0, nl) });
      controller.enqueue(new Uint8Array(d));
    });
    process.stdin.on("end", () => controller.close());
  },
});

const cancelled = new Map(); // session id -> function ending its stall
const mcpEntries = new Map(); // session id -> the editor's HTTP MCP entry of session/new
let sessions = 0;
let prompts = 0;

function update(client, sessionId, u) {
  return client.notify(methods.client.session.update, { sessionId, update: u });
}

async function ask(client, method, params) {
  try {
    const result = await client.request(method, params);
    record({ event: "answer", method, result });
    return result;
  } catch (e) {
    record({ event: "answer", method, error: { code: e.code, message: e.message } });
    return null;
  }
}

// One JSON-RPC call to the editor's MCP server, answered as JSON or as
// server-sent events.
async function callTool(sessionId, { tool, arguments: args }) {
  const entry = mcpEntries.get(sessionId);
  let answer;
  if (!entry) answer = { error: "no HTTP MCP server in session/new" };
  else {
    const headers = { "Content-Type": "application/json", Accept: "application/json, text/event-stream" };
    for (const h of entry.headers || []) headers[h.name] = h.value;
    const body = { jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: tool, arguments: args || {} } };
    try {
      const res = await fetch(entry.url, { method: "POST", headers, body: JSON.stringify(body) });
      const text = await res.text();
      const data = text.trimStart().startsWith("{") ? text : (text.match(/^data: (.*)$/m) || [])[1];
      answer = data ? JSON.parse(data) : { status: res.status, text };
    } catch (e) {
      answer = { error: String(e) };
    }
  }
  record({ event: "mcp", tool, answer });
}

// Writes lines in batches until the program is killed. The writes are
// synchronous, so the event loop, and the reading of standard input with
// it, never runs again.
function flood(kind) {
  const wait = new Int32Array(new SharedArrayBuffer(4));
  for (let id = 1; ; ) {
    let batch = "";
    for (let i = 0; i < 1000; i++, id++)
      batch +=
        kind === "junk"
          ? `not json ${id}\n`
          : JSON.stringify({ jsonrpc: "2.0", id, method: "fs/read_text_file", params: {} }) + "\n";
    const buf = Buffer.from(batch);
    for (let off = 0; off < buf.length; ) {
      try {
        off += fs.writeSync(1, buf, off);
      } catch (e) {
        if (e.code !== "EAGAIN") throw e;
        Atomics.wait(wait, 0, 0, 1);
      }
    }
  }
}

// Runs the steps; gives the stopReason.
async function run(steps, client, sessionId) {
  let stop = "end_turn";
  for (const s of steps || []) {
    if (s.text !== undefined)
      await update(client, sessionId, {
        sessionUpdate: "agent_message_chunk",
        content: { type: "text", text: s.text },
      });
    else if (s.tool)
      await update(client, sessionId, {
        sessionUpdate: "tool_call",
        toolCallId: s.tool.id,
        title: s.tool.title,
        status: s.tool.status || "pending",
        kind: s.tool.kind || "other",
      });
    else if (s.toolUpdate)
      await update(client, sessionId, {
        sessionUpdate: "tool_call_update",
        toolCallId: s.toolUpdate.id,
        status: s.toolUpdate.status,
        title: s.toolUpdate.title,
      });
    else if (s.plan)
      await update(client, sessionId, {
        sessionUpdate: "plan",
        entries: s.plan.map((e) => ({ content: e.content, status: e.status, priority: "medium" })),
      });
    else if (s.permission) {
      const p = s.permission;
      await ask(client, methods.client.session.requestPermission, {
        sessionId,
        toolCall: { toolCallId: p.id || "perm", title: p.title, kind: p.kind, rawInput: p.rawInput },
        options: p.options || [],
        ...(p._meta ? { _meta: p._meta } : {}),
      });
    } else if (s.request) await ask(client, s.request.method, s.request.params || {});
    else if (s.mcp) await callTool(sessionId, s.mcp);
    else if (s.raw !== undefined) process.stdout.write(s.raw + "\n");
    else if (s.rawBytes !== undefined) process.stdout.write("x".repeat(s.rawBytes) + "\n");
    else if (s.flood !== undefined) flood(s.flood);
    else if (s.sleep !== undefined) await new Promise((r) => setTimeout(r, s.sleep));
    else if (s.stall) {
      const ended = await new Promise((r) => cancelled.set(sessionId, r));
      if (ended) return "cancelled";
    } else if (s.exit !== undefined) process.exit(s.exit);
    else if (s.throw !== undefined) throw new Error(s.throw);
    else if (s.stop) stop = s.stop;
  }
  return stop;
}

const app = agent({ name: "tulvo-testagent" })
  .onRequest(methods.agent.initialize, async ({ params }) => {
    record({ event: "initialize", params });
    if (script.initialize === "exit") process.exit(4);
    if (script.initialize === "ignore") await new Promise(() => {});
    if (script.initializeDelay) await new Promise((r) => setTimeout(r, script.initializeDelay));
    return {
      protocolVersion: 1,
      agentCapabilities: {
        loadSession: !!script.loadSession,
        mcpCapabilities: { http: !!script.http, sse: false },
        promptCapabilities: { image: !!script.image, audio: false, embeddedContext: false },
      },
      authMethods: script.authMethods || [],
    };
  })
  .onRequest(methods.agent.session.new, async ({ params, client }) => {
    record({ event: "session/new", params });
    if (script.authRequired) throw RequestError.authRequired();
    const sessionId = `s${++sessions}`;
    const http = (params.mcpServers || []).find((m) => m.type === "http");
    if (http) mcpEntries.set(sessionId, http);
    await run(script.newSession, client, sessionId);
    return { sessionId };
  })
  .onRequest(methods.agent.session.load, async ({ params }) => {
    record({ event: "session/load", params });
    const http = (params.mcpServers || []).find((m) => m.type === "http");
    if (http) mcpEntries.set(params.sessionId, http);
    return {};
  })
  .onRequest(methods.agent.session.prompt, async ({ params, client }) => {
    record({ event: "session/prompt", params });
    const steps = (script.prompts || [])[prompts++];
    return { stopReason: await run(steps, client, params.sessionId) };
  })
  .onNotification(methods.agent.session.cancel, ({ params }) => {
    record({ event: "session/cancel", params });
    if (script.ignoreCancel) return;
    const end = cancelled.get(params.sessionId);
    if (end) end(true);
  });

const conn = app.connect(ndJsonStream(out, input));
conn.closed.then(() => process.exit(0));
