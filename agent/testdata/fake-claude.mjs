#!/usr/bin/env node
// A stand-in for Claude Code in tests: it speaks the stream-JSON protocol
// that the maker's agent SDK drives, without any model behind it.
//
// Linked or copied into a folder as "claude", it reads fake-claude.json from
// that folder (every key may be left out) and records what it is given in
// claude.jsonl there, one JSON object a line:
//   {"event": "start", "argv", "env", "pid"}
//   {"event": "in", "message"}             every message read on standard input
//   {"event": "mcp", "tool", "answer"}     the editor's answer to the tool call
//
// fake-claude.json:
//   {
//     "text": "Marked the drop.",           // the assistant's text of each turn
//     "tool": {"name": "edit", "arguments": {...}} | null,  // one call to the editor's MCP server
//     "models": [ModelInfo], "account": {AccountInfo},     // the initialize answer
//     "uses": [{"tool": "AskUserQuestion", "input": {...}}],  // Claude Code's own tools, each
//                                             asked for first; {"event": "permission", "tool", "answer"}
//     "loggedIn": true,                       // what "auth status" prints
//     "hold": false                           // each turn waits for an interrupt
//   }
//
// "--version" prints a version; "auth status" prints {"loggedIn": ...}.
//
// With ANTHROPIC_BASE_URL set, each turn's text comes from a streamed
// Messages API request there, sent as Claude Code sends it (the key from
// ANTHROPIC_AUTH_TOKEN as a bearer token, else ANTHROPIC_API_KEY as
// x-api-key; the lines of ANTHROPIC_CUSTOM_HEADERS; the model of
// ANTHROPIC_MODEL), and its events are passed on as stream events;
// {"event": "model", "status", "text"} records the answer. An answer that is
// not 200 ends the turn with Claude Code's "API Error" result.
import fs from "node:fs";
import path from "node:path";
import { randomUUID } from "node:crypto";

const here = path.dirname(process.argv[1]);
const configPath = path.join(here, "fake-claude.json");
const config = fs.existsSync(configPath) ? JSON.parse(fs.readFileSync(configPath, "utf8")) : {};
const recordPath = path.join(here, "claude.jsonl");
const record = (o) => fs.appendFileSync(recordPath, JSON.stringify(o) + "\n");

const args = process.argv.slice(2);
if (args[0] === "--version") {
  console.log("2.1.328 (Claude Code)");
  process.exit(0);
}
if (args[0] === "auth" && args[1] === "status") {
  console.log(JSON.stringify({ loggedIn: config.loggedIn !== false }));
  process.exit(0);
}
record({ event: "start", argv: args, env: process.env, pid: process.pid });

const models = config.models || [
  { value: "default", displayName: "Default (recommended)", description: "The model for most work" },
  { value: "opus", displayName: "Opus", description: "The most capable", supportedEffortLevels: ["low", "high"] },
];
const account = config.account || { email: "artist@example.com", subscriptionType: "max", tokenSource: "claude.ai" };
const text = config.text ?? "Marked the drop.";
const tool =
  config.tool === undefined
    ? { name: "edit", arguments: { ops: [{ op: "timeline.marker_add", at: 0, name: "Drop", reason: "Mark the drop" }] } }
    : config.tool;

const sessionId = randomUUID();
let mcpServers = {};
let model = "default";
let sequence = 0;
const waiting = new Map(); // request id -> resolve of our control requests
let interrupted = null; // resolves the held turn
const turns = [];
let turning = false;

const send = (msg) => process.stdout.write(JSON.stringify(msg) + "\n");
const answer = (requestId, response) =>
  send({ type: "control_response", response: { subtype: "success", request_id: requestId, response } });

function ask(request) {
  const requestId = `fake-${++sequence}`;
  send({ type: "control_request", request_id: requestId, request });
  return new Promise((resolve) => waiting.set(requestId, resolve));
}

// One JSON-RPC call to the editor's HTTP MCP server.
async function mcp(server, body) {
  const res = await fetch(server.url, {
    method: "POST",
    headers: { "Content-Type": "application/json", Accept: "application/json", ...(server.headers || {}) },
    body: JSON.stringify({ jsonrpc: "2.0", ...body }),
  });
  const got = await res.text();
  return got ? JSON.parse(got) : null;
}

async function callTool(toolUseId) {
  const server = mcpServers.editor;
  if (!server) return { error: "no editor MCP server" };
  await mcp(server, {
    id: 1,
    method: "initialize",
    params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "fake-claude", version: "1" } },
  });
  await mcp(server, { method: "notifications/initialized" });
  const got = await mcp(server, { id: 2, method: "tools/call", params: { name: tool.name, arguments: tool.arguments || {} } });
  record({ event: "mcp", tool: tool.name, toolUseId, answer: got });
  return got;
}

// The model's answer to the turn's message: its text, or the API error.
async function askModel(message) {
  const headers = { "content-type": "application/json", accept: "application/json", "anthropic-version": "2023-06-01" };
  if (process.env.ANTHROPIC_AUTH_TOKEN) headers.authorization = `Bearer ${process.env.ANTHROPIC_AUTH_TOKEN}`;
  else if (process.env.ANTHROPIC_API_KEY) headers["x-api-key"] = process.env.ANTHROPIC_API_KEY;
  for (const line of (process.env.ANTHROPIC_CUSTOM_HEADERS || "").split("\n")) {
    const colon = line.indexOf(":");
    if (colon > 0) headers[line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
  }
  const res = await fetch(process.env.ANTHROPIC_BASE_URL.replace(/\/+$/, "") + "/v1/messages", {
    method: "POST",
    headers,
    body: JSON.stringify({
      model: process.env.ANTHROPIC_MODEL || model,
      max_tokens: Number(process.env.CLAUDE_CODE_MAX_OUTPUT_TOKENS || 32000),
      stream: true,
      messages: [{ role: "user", content: message?.message?.content ?? "" }],
    }),
  });
  if (res.status !== 200) {
    const body = await res.text();
    record({ event: "model", status: res.status, body });
    return { error: `API Error: ${res.status} ${body}` };
  }
  let said = "";
  let pending = "";
  const decoder = new TextDecoder();
  for await (const chunk of res.body) {
    pending += decoder.decode(chunk, { stream: true });
    for (let nl; (nl = pending.indexOf("\n")) >= 0; pending = pending.slice(nl + 1)) {
      const line = pending.slice(0, nl).replace(/\r$/, "");
      if (!line.startsWith("data:")) continue;
      const event = JSON.parse(line.slice(5).trim());
      send({ type: "stream_event", event, parent_tool_use_id: null, uuid: randomUUID(), session_id: sessionId });
      if (event.type === "content_block_delta" && event.delta?.type === "text_delta") said += event.delta.text;
    }
  }
  record({ event: "model", status: res.status, text: said });
  return { text: said };
}

function apiError(message) {
  send({
    type: "result",
    subtype: "success",
    is_error: true,
    duration_ms: 1,
    duration_api_ms: 1,
    num_turns: 1,
    result: message,
    stop_reason: null,
    total_cost_usd: 0,
    usage: { input_tokens: 0, output_tokens: 0 },
    modelUsage: {},
    permission_denials: [],
    errors: [],
    uuid: randomUUID(),
    session_id: sessionId,
  });
}

function assistant(content) {
  send({
    type: "assistant",
    message: { id: `msg_${randomUUID()}`, type: "message", role: "assistant", model, content, stop_reason: null, usage: { input_tokens: 10, output_tokens: 5 } },
    parent_tool_use_id: null,
    uuid: randomUUID(),
    session_id: sessionId,
  });
}

async function turn(message) {
  send({
    type: "system",
    subtype: "init",
    apiKeySource: "none",
    claude_code_version: "2.1.328",
    cwd: process.cwd(),
    tools: ["Read", "Bash", ...(mcpServers.editor ? ["mcp__editor__inspect", "mcp__editor__edit"] : [])],
    mcp_servers: Object.keys(mcpServers).map((name) => ({ name, status: "connected" })),
    model,
    permissionMode: "default",
    slash_commands: [],
    output_style: "default",
    uuid: randomUUID(),
    session_id: sessionId,
  });
  let stopped = false;
  if (config.hold) stopped = await new Promise((resolve) => (interrupted = resolve));
  for (const use of stopped ? [] : config.uses || []) {
    const id = `toolu_${++sequence}`;
    assistant([{ type: "tool_use", id, name: use.tool, input: use.input || {} }]);
    const got = await ask({ subtype: "can_use_tool", tool_name: use.tool, input: use.input || {}, tool_use_id: id });
    record({ event: "permission", tool: use.tool, answer: got });
    send({
      type: "user",
      message: { role: "user", content: [{ type: "tool_result", tool_use_id: id, content: "ok", is_error: got?.behavior !== "allow" }] },
      parent_tool_use_id: null,
      uuid: randomUUID(),
      session_id: sessionId,
    });
  }
  let said = text;
  if (!stopped && process.env.ANTHROPIC_BASE_URL) {
    const got = await askModel(message);
    if (got.error) return apiError(got.error);
    said = got.text;
  }
  if (!stopped && said) assistant([{ type: "text", text: said }]);
  if (!stopped && tool) {
    const id = `toolu_${++sequence}`;
    const input = tool.arguments || {};
    const name = `mcp__editor__${tool.name}`;
    assistant([{ type: "tool_use", id, name, input }]);
    const allowed = await ask({ subtype: "can_use_tool", tool_name: name, input, tool_use_id: id });
    const ok = allowed?.behavior === "allow";
    const got = ok ? await callTool(id) : null;
    send({
      type: "user",
      message: { role: "user", content: [{ type: "tool_result", tool_use_id: id, content: JSON.stringify(got?.result ?? "refused"), is_error: !ok || !!got?.error }] },
      parent_tool_use_id: null,
      uuid: randomUUID(),
      session_id: sessionId,
    });
  }
  send({
    type: "result",
    subtype: stopped ? "error_during_execution" : "success",
    is_error: stopped,
    duration_ms: 1,
    duration_api_ms: 1,
    num_turns: 1,
    result: stopped ? "" : said,
    stop_reason: stopped ? null : "end_turn",
    total_cost_usd: 0,
    usage: { input_tokens: 120, cache_read_input_tokens: 30, cache_creation_input_tokens: 0, output_tokens: 12, server_tool_use: { web_search_requests: 0 } },
    modelUsage: { [model]: { inputTokens: 120, outputTokens: 12, cacheReadInputTokens: 30, cacheCreationInputTokens: 0, webSearchRequests: 0, costUSD: 0, contextWindow: 200000 } },
    permission_denials: [],
    errors: [],
    uuid: randomUUID(),
    session_id: sessionId,
  });
}

async function drain() {
  if (turning) return;
  turning = true;
  while (turns.length) await turn(turns.shift());
  turning = false;
}

function take(msg) {
  if (msg.type === "control_response") {
    const resolve = waiting.get(msg.response?.request_id);
    waiting.delete(msg.response?.request_id);
    if (resolve) resolve(msg.response.response);
    return;
  }
  if (msg.type === "control_request") {
    const req = msg.request || {};
    if (req.subtype === "initialize") {
      mcpServers = req.mcpServers || {};
      answer(msg.request_id, {
        commands: [],
        agents: [],
        output_style: "default",
        available_output_styles: ["default"],
        models,
        account,
        claude_code_version: "2.1.328",
        ...(req.mcpServers ? { mcp_servers_applied: true } : {}),
      });
      return;
    }
    if (req.subtype === "set_model") model = req.model || "default";
    if (req.subtype === "interrupt" && interrupted) {
      interrupted(true);
      interrupted = null;
    }
    answer(msg.request_id, {});
    return;
  }
  if (msg.type === "user") {
    turns.push(msg);
    drain();
  }
}

let pending = "";
process.stdin.on("data", (d) => {
  pending += d.toString("utf8");
  for (let nl; (nl = pending.indexOf("\n")) >= 0; pending = pending.slice(nl + 1)) {
    const line = pending.slice(0, nl);
    if (!line.trim()) continue;
    let msg;
    try {
      msg = JSON.parse(line);
    } catch {
      continue;
    }
    record({ event: "in", message: msg });
    take(msg);
  }
});
process.stdin.on("end", () => process.exit(0));
