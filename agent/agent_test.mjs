// The built-in agent script over ACP, as the backend drives it, with the
// stand-in Claude Code of testdata: what Claude Code asks reaches the editor
// as session/request_permission and the editor's answers reach Claude Code.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { acpLines } from "./testdata/acp_lines.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// The script with Claude Code in a folder of its own; answer(params) answers
// each permission request.
async function withAgent(config, env, answer, run) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), "agent-test-"));
  fs.symlinkSync(path.join(here, "testdata/fake-claude.mjs"), path.join(bin, "claude"));
  fs.writeFileSync(path.join(bin, "fake-claude.json"), JSON.stringify(config));
  const child = spawn(process.execPath, [path.join(here, "agent.mjs")], {
    env: { ...process.env, EDITOR_CLAUDE_PATH: path.join(bin, "claude"), ...env },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const seen = { updates: [], asked: [] };
  const request = acpLines(child, (m) => {
    if (m.method === "session/update") seen.updates.push(m.params.update);
    if (m.method !== "session/request_permission") return {};
    seen.asked.push(m.params);
    return answer(m.params);
  });
  const recorded = (event) =>
    fs
      .readFileSync(path.join(bin, "claude.jsonl"), "utf8")
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l))
      .filter((r) => r.event === event);
  try {
    await request("initialize", { protocolVersion: 1, clientCapabilities: {} });
    await run({ request, seen, recorded });
  } finally {
    child.stdin.end();
    await new Promise((r) => child.on("exit", r));
    fs.rmSync(bin, { recursive: true, force: true });
  }
}

const question = {
  question: "Pace?",
  header: "Pace",
  options: [
    { label: "Fast (Recommended)", description: "Short shots" },
    { label: "Slow", description: "Long shots" },
  ],
  multiSelect: false,
};

test("questions, plans and tool permissions go to the editor and its answers to Claude Code", async () => {
  const cases = [
    {
      use: { tool: "AskUserQuestion", input: { questions: [question], metadata: { source: "style" } } },
      asked: (p) => {
        assert.equal(p._meta.editor.kind, "question");
        assert.deepEqual(p._meta.editor.questions, [question]);
        assert.equal(p._meta.editor.source, "style");
      },
      answer: { outcome: { outcome: "selected", optionId: "answer" }, _meta: { editor: { answers: { "Pace?": "Fast" }, annotations: {} } } },
      got: (a) => {
        assert.equal(a.behavior, "allow");
        assert.deepEqual(a.updatedInput.answers, { "Pace?": "Fast" });
      },
    },
    {
      use: { tool: "AskUserQuestion", input: { questions: [question] } },
      answer: { outcome: { outcome: "cancelled" } },
      got: (a) => assert.equal(a.behavior, "deny"),
    },
    {
      use: { tool: "ExitPlanMode", input: { plan: "1. Tighten the open" } },
      asked: (p) => {
        assert.equal(p._meta.editor.kind, "plan");
        assert.equal(p._meta.editor.plan, "1. Tighten the open");
      },
      answer: { outcome: { outcome: "selected", optionId: "edit" }, _meta: { editor: { note: "Keep the intro" } } },
      got: (a) => {
        assert.equal(a.behavior, "deny");
        assert.match(a.message, /Keep the intro/);
      },
    },
    {
      use: { tool: "ExitPlanMode", input: { plan: "1. Tighten the open" } },
      answer: { outcome: { outcome: "selected", optionId: "approve" }, _meta: { editor: { note: "" } } },
      got: (a) => assert.equal(a.behavior, "allow"),
    },
    {
      use: { tool: "Bash", input: { command: "ls" } },
      asked: (p) => {
        assert.equal(p.toolCall.kind, "execute");
        assert.equal(p.toolCall.title, "Run ls");
        assert.deepEqual(p.toolCall.rawInput, { command: "ls" });
        assert.deepEqual(p.options.map((o) => o.kind), ["allow_once", "allow_always", "reject_once"]);
      },
      answer: { outcome: { outcome: "selected", optionId: "reject" } },
      got: (a) => assert.equal(a.behavior, "deny"),
    },
  ];
  let n = 0;
  await withAgent({ text: "Done.", tool: null, uses: cases.map((c) => c.use) }, {}, () => cases[n++].answer, async ({ request, seen, recorded }) => {
    const session = await request("session/new", { cwd: os.tmpdir(), mcpServers: [] });
    const done = await request("session/prompt", { sessionId: session.result.sessionId, prompt: [{ type: "text", text: "Go" }] });
    assert.equal(done.result.stopReason, "end_turn");
    assert.equal(seen.asked.length, cases.length);
    const answers = recorded("permission");
    cases.forEach((c, i) => {
      c.asked?.(seen.asked[i]);
      c.got(answers[i].answer);
    });
    // Each use is a tool call that ends as its answer went; the text comes last.
    const calls = seen.updates.filter((u) => u.sessionUpdate === "tool_call");
    assert.equal(calls.length, cases.length);
    const ends = seen.updates.filter((u) => u.sessionUpdate === "tool_call_update").map((u) => u.status);
    assert.deepEqual(ends, ["completed", "failed", "failed", "completed", "failed"]);
    assert.equal(seen.updates.at(-1).content.text, "Done.");
  });
});

test("Claude Code gets only the variables it needs, the editor's MCP server and the prompt's text and images", async () => {
  await withAgent({ tool: null }, { TULVO_URL: "http://127.0.0.1:1", OTHER_SECRET: "x", ANTHROPIC_API_KEY: "k" }, () => ({}), async ({ request, recorded }) => {
    const mcp = { type: "http", name: "editor", url: "http://127.0.0.1:1/mcp/t1", headers: [{ name: "Authorization", value: "Bearer tok" }] };
    const session = await request("session/new", { cwd: os.tmpdir(), mcpServers: [mcp] });
    const prompt = [
      { type: "text", text: "Look" },
      { type: "image", mimeType: "image/png", data: "iVBO" },
      { type: "resource_link", uri: "file:///a.mov", name: "a.mov" },
    ];
    await request("session/prompt", { sessionId: session.result.sessionId, prompt, _meta: { editor: { ask_me: "never" } } });
    const said = recorded("in").find((r) => r.message.type === "user");
    assert.deepEqual(said.message.message.content, [
      { type: "text", text: "[From the editor: The artist asked not to be asked: decide for yourself and say what you chose.]" },
      { type: "text", text: "Look" },
      { type: "image", source: { type: "base64", media_type: "image/png", data: "iVBO" } },
    ]);
    const env = recorded("start")[0].env;
    assert.equal(env.OTHER_SECRET, undefined);
    assert.equal(env.EDITOR_CLAUDE_PATH, undefined);
    assert.equal(env.TULVO_URL, "http://127.0.0.1:1");
    assert.equal(env.ANTHROPIC_API_KEY, "k");
    const init = recorded("in").find((r) => r.message.request?.subtype === "initialize");
    assert.deepEqual(init.message.request.mcpServers, { editor: { type: "http", url: mcp.url, headers: { Authorization: "Bearer tok" } } });
  });
});

test("a session's Claude Code left idle ends, and the next turn resumes the conversation in a new one", async () => {
  await withAgent({ tool: null, text: "Done." }, { TULVO_AGENT_IDLE_MS: "300" }, () => ({}), async ({ request, recorded }) => {
    const alive = (pid) => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    const sessionId = (await request("session/new", { cwd: os.tmpdir(), mcpServers: [] })).result.sessionId;
    const turn = () => request("session/prompt", { sessionId, prompt: [{ type: "text", text: "Go" }] });
    assert.equal((await turn()).result.stopReason, "end_turn");
    const first = recorded("start")[0].pid;
    assert.ok(alive(first), "kept between turns that come soon");
    const deadline = Date.now() + 5000;
    while (alive(first) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.ok(!alive(first), "ended once idle");

    assert.equal((await turn()).result.stopReason, "end_turn");
    const starts = recorded("start");
    assert.equal(starts.length, 2);
    assert.ok(starts[1].argv.includes(`--resume=${sessionId}`), starts[1].argv.join(" "));
    // The resumed process is the session's own again: the next turn keeps it.
    assert.equal((await turn()).result.stopReason, "end_turn");
    assert.equal(recorded("start").length, 2);
  });
});

test("_editor/info tells Claude Code's models and account, or the house model's", async () => {
  await withAgent({}, {}, () => ({}), async ({ request }) => {
    const info = (await request("_editor/info", {})).result;
    assert.deepEqual(info.models.map((m) => m.id), ["default", "opus"]);
    assert.equal(info.current, "default");
    assert.deepEqual(info.account, { plan: "max", source: "login" });
  });
  await withAgent({}, { TULVO_HOUSE_MODEL: "1" }, () => ({}), async ({ request }) => {
    const info = (await request("_editor/info", {})).result;
    assert.deepEqual(info.models.map((m) => m.id), ["tulvox"]);
    assert.equal(info.current, "tulvox");
  });
});
