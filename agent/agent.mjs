// The built-in agent: an ACP agent on standard input and output that drives
// Claude Code (the program at EDITOR_CLAUDE_PATH) through its maker's agent
// SDK, one Claude Code process per ACP session.
//
// What it gives the editor: Claude Code's text, tool calls and to-do lists
// as session updates; its permission prompts, its questions (AskUserQuestion)
// and its plan (ExitPlanMode) as session/request_permission; the models and
// the account through _editor/info. With TULVO_HOUSE_MODEL=1 it runs the
// house model, whose requests the environment already sends to the relay.
import { randomUUID } from "node:crypto";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { RequestError, agent, methods } from "@agentclientprotocol/sdk";
import { query } from "@anthropic-ai/claude-agent-sdk";
import { claudeEnv } from "./env.mjs";
import { inbox } from "./inbox.mjs";
import { accountOf, contentOf, kindOf, modelsOf, stopOf, titleOf, usageOf } from "./mapping.mjs";
import { stdioStream } from "./stdio.mjs";

const house = process.env.TULVO_HOUSE_MODEL === "1";
const houseModel = { id: "tulvox", name: "TulvoX", efforts: ["low", "medium", "high", "max"] };
const plugin = path.join(path.dirname(fileURLToPath(import.meta.url)), "plugin");
const infoWait = 15000;
// A session's Claude Code that has had no turn for this long is ended; the
// next turn starts it again, resuming the conversation.
const idleEnd = Number(process.env.TULVO_AGENT_IDLE_MS) > 0 ? Number(process.env.TULVO_AGENT_IDLE_MS) : 10 * 60 * 1000;

const editorNote =
  "You work inside a video editor, beside the artist, through the editor's MCP server \"editor\". " +
  "Ask the artist with AskUserQuestion: each question becomes a card they answer. In plan mode, " +
  "hand over your plan with ExitPlanMode: the artist approves it, sends it back or rejects it.";

const askNotes = {
  never: "The artist asked not to be asked: decide for yourself and say what you chose.",
  start: "Put any questions to the artist at the start, in one AskUserQuestion, then work without asking.",
  unsure: "Ask the artist with AskUserQuestion only when you are unsure what they want.",
};

function claudePath() {
  const found = process.env.EDITOR_CLAUDE_PATH || "";
  if (!found) throw new Error("Claude Code is not on this computer: install it from its card in Settings");
  return found;
}

// ACP's server entries as the SDK takes them.
function mcpServersOf(entries) {
  const out = {};
  for (const e of entries || []) {
    const pairs = (list) => Object.fromEntries((list || []).map((p) => [p.name, p.value]));
    if (e.type === "http" || e.type === "sse") out[e.name] = { type: e.type, url: e.url, headers: pairs(e.headers) };
    else out[e.name] = { type: "stdio", command: e.command, args: e.args || [], env: pairs(e.env) };
  }
  return out;
}

let client = null; // the editor's side of the connection
const sessions = new Map();

function update(session, u) {
  return client.notify(methods.client.session.update, { sessionId: session.id, update: u }).catch(() => {});
}

// Claude Code's environment; the house model's requests name their session,
// under which the relay counts the credits they spend.
function envOf(session) {
  const env = claudeEnv(process.env);
  if (house) {
    const turn = `X-Tulvo-Turn: ${session.id}`;
    env.ANTHROPIC_CUSTOM_HEADERS = env.ANTHROPIC_CUSTOM_HEADERS ? `${env.ANTHROPIC_CUSTOM_HEADERS}\n${turn}` : turn;
  }
  return env;
}

function options(session, extra) {
  return {
    cwd: session.cwd,
    pathToClaudeCodeExecutable: claudePath(),
    env: envOf(session),
    mcpServers: session.mcp,
    permissionMode: "default",
    includePartialMessages: true,
    systemPrompt: { type: "preset", preset: "claude_code", append: editorNote },
    plugins: [{ type: "local", path: plugin }],
    ...(session.model && !house ? { model: session.model } : {}),
    canUseTool: (tool, input, opts) => permission(session, tool, input, opts),
    stderr: (d) => process.stderr.write(d),
    ...extra,
  };
}

// Starts the session's Claude Code and waits for its initialize answer.
async function open(session, extra) {
  session.input = inbox();
  session.q = query({ prompt: session.input, options: options(session, extra) });
  session.init = await session.q.initializationResult();
  session.dead = false;
  pump(session);
}

async function pump(session) {
  const q = session.q;
  try {
    for await (const m of q) take(session, m);
    end(session, q, new Error("Claude Code stopped"));
  } catch (e) {
    end(session, q, e);
  }
}

// A process ended after it was left idle may stop after the next turn has
// started another: only the session's own process ends it.
function end(session, q, err) {
  if (session.q !== q) return;
  clearTimeout(session.idle);
  session.dead = true;
  const turn = session.turn;
  session.turn = null;
  if (turn) turn.reject(err);
}

function text(session, t) {
  if (!t) return;
  const gap = session.said && session.last !== "text" ? "\n\n" : "";
  session.said = true;
  session.last = "text";
  update(session, { sessionUpdate: "agent_message_chunk", content: { type: "text", text: gap + t } });
}

// One message of Claude Code's, as session updates.
function take(session, m) {
  if (m.parent_tool_use_id) return; // a subagent's own work
  if (m.type === "stream_event") {
    const ev = m.event;
    if (ev?.type === "content_block_delta" && ev.delta?.type === "text_delta") {
      session.streamed = true;
      text(session, ev.delta.text);
    }
    return;
  }
  if (m.type === "assistant") {
    if (m.error === "authentication_failed") session.signIn = true;
    const usage = m.message?.usage;
    if (usage) session.context = (usage.input_tokens || 0) + (usage.cache_read_input_tokens || 0) + (usage.cache_creation_input_tokens || 0);
    for (const block of m.message?.content || []) {
      if (block.type === "text" && !session.streamed) text(session, block.text);
      else if (block.type === "tool_use") {
        session.last = "tool";
        if (block.name === "TodoWrite") {
          session.todos.add(block.id);
          const entries = (block.input?.todos || []).map((t) => ({ content: t.content, status: t.status, priority: "medium" }));
          update(session, { sessionUpdate: "plan", entries });
        } else
          update(session, {
            sessionUpdate: "tool_call",
            toolCallId: block.id,
            title: titleOf(block.name, block.input),
            kind: kindOf(block.name),
            status: "pending",
            rawInput: block.input,
          });
      }
    }
    session.streamed = false;
    return;
  }
  if (m.type === "user") {
    const content = Array.isArray(m.message?.content) ? m.message.content : [];
    for (const block of content)
      if (block.type === "tool_result" && !session.todos.has(block.tool_use_id))
        update(session, { sessionUpdate: "tool_call_update", toolCallId: block.tool_use_id, status: block.is_error ? "failed" : "completed" });
    return;
  }
  if (m.type === "result") {
    const turn = session.turn;
    session.turn = null;
    if (turn) turn.resolve(m);
  }
}

const allowOptions = [
  { optionId: "allow", name: "Allow", kind: "allow_once" },
  { optionId: "always", name: "Always allow", kind: "allow_always" },
  { optionId: "reject", name: "Don't allow", kind: "reject_once" },
];

async function ask(session, params) {
  try {
    return await client.request(methods.client.session.requestPermission, { sessionId: session.id, ...params });
  } catch {
    return { outcome: { outcome: "cancelled" } };
  }
}

// Claude Code's permission prompt, question or plan, put to the editor.
async function permission(session, tool, input, opts) {
  const toolCall = { toolCallId: opts.toolUseID || randomUUID(), title: titleOf(tool, input), kind: kindOf(tool), rawInput: input };
  if (tool === "AskUserQuestion") {
    const got = await ask(session, {
      toolCall,
      options: [{ optionId: "answer", name: "Answer", kind: "allow_once" }],
      _meta: { editor: { kind: "question", questions: input.questions || [], source: input.metadata?.source || "" } },
    });
    const ed = got._meta?.editor;
    if (got.outcome?.outcome !== "selected" || !ed) return { behavior: "deny", message: "The artist did not answer." };
    return { behavior: "allow", updatedInput: { ...input, answers: ed.answers || {}, annotations: ed.annotations || {} } };
  }
  if (tool === "ExitPlanMode") {
    const got = await ask(session, {
      toolCall,
      options: [
        { optionId: "approve", name: "Go ahead", kind: "allow_once" },
        { optionId: "edit", name: "Change it", kind: "reject_once" },
        { optionId: "reject", name: "Don't", kind: "reject_once" },
      ],
      _meta: { editor: { kind: "plan", plan: typeof input.plan === "string" ? input.plan : "" } },
    });
    const choice = got.outcome?.outcome === "selected" ? got.outcome.optionId : "";
    const note = got._meta?.editor?.note || "";
    if (choice === "approve") {
      session.approved = true;
      return { behavior: "allow", updatedInput: input };
    }
    if (choice === "edit") return { behavior: "deny", message: `The artist wants the plan changed: ${note}` };
    return { behavior: "deny", message: note ? `The artist rejected the plan: ${note}` : "The artist rejected the plan.", interrupt: !choice };
  }
  const got = await ask(session, { toolCall, options: allowOptions });
  const choice = got.outcome?.outcome === "selected" ? got.outcome.optionId : "";
  if (choice === "allow") return { behavior: "allow", updatedInput: input };
  if (choice === "always") return { behavior: "allow", updatedInput: input, updatedPermissions: opts.suggestions || [] };
  return { behavior: "deny", message: "The artist did not allow this." };
}

function sessionOf(id) {
  const session = sessions.get(id);
  if (!session) throw RequestError.invalidParams({ sessionId: id }, "no such session");
  return session;
}

function newSession(id, params) {
  const session = { id, cwd: params.cwd, mcp: mcpServersOf(params.mcpServers), todos: new Set(), model: "" };
  sessions.set(id, session);
  return session;
}

function modelsBlock(session) {
  const models = house ? [houseModel] : modelsOf(session.init?.models);
  const current = house ? houseModel.id : session.model || models[0]?.id || "";
  return {
    availableModels: models.map((m) => ({ modelId: m.id, name: m.name, description: m.note || null })),
    currentModelId: current,
  };
}

// A prompt's params, checked for what a turn reads of them, in place of the
// SDK's check against the whole schema, which cost a turn as much as the rest
// of its way to Claude Code.
function promptParams(p) {
  const content = contentOf(p?.prompt);
  if (typeof p?.sessionId !== "string" || !content)
    throw RequestError.invalidParams(undefined, "a prompt names its session and is a list of content blocks");
  return { ...p, content };
}

// Ends the session's Claude Code once it has had no turn for idleEnd.
function idleLater(session) {
  clearTimeout(session.idle);
  session.idle = setTimeout(() => {
    if (session.turn || !session.q || session.dead) return;
    session.dead = true;
    session.q.close();
  }, idleEnd);
  session.idle.unref();
}

async function prompt(session, params) {
  clearTimeout(session.idle);
  try {
    return await turnOf(session, params);
  } finally {
    idleLater(session);
  }
}

async function turnOf(session, params) {
  if (!session.q || session.dead) await open(session, { resume: session.id });
  const meta = params._meta || {};
  const editor = meta.editor || {};
  const q = session.q;
  if (editor.plan && !session.approved && session.mode !== "plan") {
    await q.setPermissionMode("plan").catch(() => {});
    session.mode = "plan";
  } else if ((!editor.plan || session.approved) && session.mode === "plan") {
    await q.setPermissionMode("default").catch(() => {});
    session.mode = "default";
  }
  if (meta.effort && meta.effort !== session.effort) {
    await q.applyFlagSettings({ effortLevel: meta.effort }).catch(() => {});
    session.effort = meta.effort;
  }
  const content = params.content;
  const askNote = askNotes[editor.ask_me];
  if (askNote && editor.ask_me !== session.askMe) content.unshift({ type: "text", text: `[From the editor: ${askNote}]` });
  session.askMe = editor.ask_me;
  session.said = false;
  session.last = "";
  session.cancelled = false;
  session.signIn = false;
  const result = await new Promise((resolve, reject) => {
    session.turn = { resolve, reject };
    session.input.push({ type: "user", message: { role: "user", content }, parent_tool_use_id: null, session_id: session.id });
  });
  if (session.signIn) throw RequestError.authRequired();
  const stopReason = stopOf(result, session.cancelled);
  if (!stopReason) throw new Error(result.result || (result.errors || []).join("; ") || "Claude Code did not finish the turn");
  return { stopReason, _meta: usageOf(result, session.context) };
}

// What _editor/info answers: from a session's Claude Code when one runs,
// else from one started only to be asked.
async function info() {
  if (house) return { models: [houseModel], current: houseModel.id, account: { plan: "", source: "house" } };
  let live = [...sessions.values()].find((s) => s.init && !s.dead);
  let probe = null;
  if (!live) {
    probe = { id: randomUUID(), cwd: process.cwd(), mcp: {}, todos: new Set(), model: "" };
    probe.input = inbox();
    probe.q = query({ prompt: probe.input, options: options(probe, { persistSession: false }) });
    let timer;
    try {
      probe.init = await Promise.race([
        probe.q.initializationResult(),
        new Promise((_, reject) => (timer = setTimeout(() => reject(new Error("Claude Code did not answer")), infoWait))),
      ]);
    } finally {
      clearTimeout(timer);
      probe.q.close();
    }
    live = probe;
  }
  const models = modelsOf(live.init.models);
  return { models, current: live.model || models[0]?.id || "", account: accountOf(live.init.account) };
}

const app = agent({ name: "tulvo-agent" })
  .onConnect((connection) => {
    client = connection.client;
  })
  // First, as the handlers are tried in order and prompts come most.
  .onRequest(methods.agent.session.prompt, promptParams, async ({ params }) => prompt(sessionOf(params.sessionId), params))
  .onRequest(methods.agent.initialize, async () => ({
    protocolVersion: 1,
    agentCapabilities: {
      loadSession: true,
      mcpCapabilities: { http: true, sse: false },
      promptCapabilities: { image: true, audio: false, embeddedContext: false },
    },
    authMethods: [],
  }))
  .onRequest(methods.agent.session.new, async ({ params }) => {
    const session = newSession(randomUUID(), params);
    try {
      await open(session, { sessionId: session.id });
    } catch (e) {
      sessions.delete(session.id);
      throw e;
    }
    idleLater(session);
    return { sessionId: session.id, models: modelsBlock(session) };
  })
  .onRequest(methods.agent.session.load, async ({ params }) => {
    const old = sessions.get(params.sessionId);
    clearTimeout(old?.idle);
    if (old?.q) old.q.close();
    newSession(params.sessionId, params);
    return {};
  })
  .onRequest("session/set_model", (p) => p, async ({ params }) => {
    const session = sessionOf(params.sessionId);
    if (house) return {};
    session.model = params.modelId;
    if (session.q && !session.dead) await session.q.setModel(params.modelId);
    return {};
  })
  .onRequest("_editor/info", (p) => p ?? {}, async () => info())
  .onNotification(methods.agent.session.cancel, ({ params }) => {
    const session = sessions.get(params.sessionId);
    if (!session?.q || !session.turn) return;
    session.cancelled = true;
    session.q.interrupt().catch(() => {});
  });

const conn = app.connect(stdioStream(process.stdin, process.stdout));
conn.closed.then(() => {
  for (const s of sessions.values()) s.q?.close();
  process.exit(0);
});
