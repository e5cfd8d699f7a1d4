// The script's own ACP transport: lines split however the pipe cuts them,
// and the answers a peer gets for what is no message or no prompt.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { PassThrough } from "node:stream";
import { lineSplitter, stdioStream } from "./stdio.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

test("lines come whole however the chunks cut them, and a line over the limit is refused", () => {
  const text = '{"a":"é"}\n\n{"b":2}\n{"c":"tail"}';
  const bytes = Buffer.from(text);
  const cuts = [[], [1], [7], [8], [9, 10], [...bytes.keys()].slice(1)]; // 7 cuts "é" in two
  for (const at of cuts) {
    const lines = [];
    const split = lineSplitter(64, (l) => lines.push(l));
    let from = 0;
    for (const to of [...at, bytes.length]) {
      split.push(bytes.subarray(from, to));
      from = to;
    }
    split.end();
    assert.deepEqual(lines, ['{"a":"é"}', "", '{"b":2}', '{"c":"tail"}'], `cut at ${at}`);
  }
  const split = lineSplitter(8, () => {});
  split.push(Buffer.from("12345678\n"));
  assert.throws(() => split.push(Buffer.from("12345")) || split.push(Buffer.from("6789\n")), { name: "MessageTooLargeError" });
  assert.throws(() => lineSplitter(8, () => {}).push(Buffer.from("123456789")), { name: "MessageTooLargeError" });
});

test("the connection reads messages in order, those before a failure first, then the failure or the end", async () => {
  const cases = [
    { tail: (input) => input.end('{"id":3}'), last: { value: { id: 3 }, done: false }, then: { value: undefined, done: true } },
    { tail: (input) => input.write("x".repeat(64)), fails: "MessageTooLargeError" },
    { tail: (input) => input.destroy(new Error("pipe broke")), fails: "Error" },
  ];
  for (const c of cases) {
    const input = new PassThrough();
    const output = new PassThrough();
    const { readable, writable } = stdioStream(input, output, 32);
    const reader = readable.getReader();
    const first = reader.read(); // waiting before anything came
    input.write('{"id":1}\n{"id"');
    input.write(':2}\nnot json\n');
    c.tail(input);
    await new Promise(setImmediate);
    assert.deepEqual(await first, { value: { id: 1 }, done: false });
    assert.deepEqual(await reader.read(), { value: { id: 2 }, done: false });
    if (c.fails) await assert.rejects(reader.read(), { name: c.fails });
    else {
      assert.deepEqual(await reader.read(), c.last);
      assert.deepEqual(await reader.read(), c.then);
    }
    assert.equal(JSON.parse(output.read().toString()).error.code, -32700);
    await writable.getWriter().write({ jsonrpc: "2.0", id: 9, result: { é: 1 } });
    assert.equal(output.read().toString(), '{"jsonrpc":"2.0","id":9,"result":{"é":1}}\n');
  }
});

test("the script answers a line that is no JSON, a batch and a prompt that is no prompt, and keeps serving", async () => {
  const child = spawn(process.execPath, [path.join(here, "agent.mjs")], { env: { ...process.env, EDITOR_CLAUDE_PATH: "" }, stdio: ["pipe", "pipe", "inherit"] });
  const answers = [];
  let pending = "";
  const got = new Promise((resolve) =>
    child.stdout.on("data", (d) => {
      pending += d;
      for (let nl; (nl = pending.indexOf("\n")) >= 0; pending = pending.slice(nl + 1)) answers.push(JSON.parse(pending.slice(0, nl)));
      if (answers.some((a) => a.id === 3)) resolve();
    }),
  );
  const init = JSON.stringify({ jsonrpc: "2.0", id: 4, method: "initialize", params: { protocolVersion: 1, clientCapabilities: {} } });
  const lines = [
    init,
    "not json",
    "[]",
    JSON.stringify({ jsonrpc: "2.0", id: 1, method: "session/prompt", params: { sessionId: "s", prompt: "Go" } }),
    JSON.stringify({ jsonrpc: "2.0", id: 2, method: "session/prompt", params: { sessionId: "s", prompt: [{ type: "text" }] } }),
    JSON.stringify({ jsonrpc: "2.0", id: 3, method: "session/prompt", params: { sessionId: "s", prompt: [{ type: "text", text: "Go" }] } }),
  ].join("\n");
  // Written a byte at a time, so no line comes in one piece.
  for (const b of Buffer.from(lines + "\n")) child.stdin.write(Buffer.of(b));
  await got;
  child.stdin.end();
  await new Promise((r) => child.on("exit", r));
  // The transport answers a broken line at once, the connection the rest in turn.
  const byId = (id) => answers.filter((a) => a.id === id).map((a) => a.error?.code ?? "ok");
  assert.deepEqual(byId(null).sort(), [-32600, -32700]);
  assert.deepEqual([4, 1, 2, 3].map(byId), [["ok"], [-32602], [-32602], [-32602]]);
  for (const id of [1, 2]) assert.match(answers.find((a) => a.id === id).error.message, /names its session/);
  assert.match(answers.find((a) => a.id === 3).error.message, /no such session/);
});
