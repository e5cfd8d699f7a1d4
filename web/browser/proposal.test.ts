// An agent's proposal over the timeline in chromium against the real
// backend: the test agent (a real ACP agent) is added as the artist's own
// agent, its run edits through the thread's MCP endpoint, and the bar keeps
// or discards what it made.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, pageServer, screens, startSuite, until, writtenLines } from "./backend";
import { film, openEdit } from "./films";

startSuite();

const testAgent = resolve(import.meta.dirname, "../../internal/server/agent/acp/testagent/agent.mjs");

interface Clip {
  id: string;
  track: string;
  src: string;
  at: number;
  len: number;
}
interface Track {
  id: string;
}

// A project with red at 0 and blue at 100 on V1/A1.
async function madeProject(name: string) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film(`${name}-red`, { colour: "red", tone: 440 }), film(`${name}-blue`, { colour: "blue", tone: 440 })] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).filter((s: { frames: number; media: unknown[] }) => s.frames > 0 && s.media.length > 0).length === 2,
    "the imports",
  );
  const sources: Array<{ id: string; name: string }> = listed.sources ?? listed.project.sources;
  const red = sources.find((s) => s.name.includes("red"))!;
  const blue = sources.find((s) => s.name.includes("blue"))!;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
  await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you",
    ops: [
      { op: "overwrite", src: red.id, in: 0, len: 50, at: 0, v: "V1", a: "A1" },
      { op: "overwrite", src: blue.id, in: 0, len: 50, at: 100, v: "V1", a: "A1" },
    ],
  });
  const live = async () => (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline as { clips: Clip[]; tracks: Track[] };
  return { id: made.id as string, q, tl, red, blue, live };
}

type Made = Awaited<ReturnType<typeof madeProject>>;

// The test agent's script: each turn waits until it is stopped, so the test
// edits while the run goes on.
function agentFiles(name: string, folder = backend.data) {
  mkdirSync(folder, { recursive: true });
  const script = join(folder, `${name}-script.json`);
  const record = join(folder, `${name}-record.jsonl`);
  writeFileSync(script, JSON.stringify({ http: true, prompts: [[{ stall: true }], [{ stall: true }]] }));
  writeFileSync(record, "");
  return { script, record };
}

function recorded(record: string): Array<{ event: string; params?: any }> {
  return writtenLines(record);
}

const sessionsIn = (record: string) => recorded(record).filter((e) => e.event === "session/new" || e.event === "session/load");

// One edit of the run through its thread's MCP endpoint, as the agent sends
// it; the MCP server the editor gave the session after the first `seen`.
async function agentEdit(record: string, seen: number, args: object): Promise<any> {
  const sessions = await until(async () => sessionsIn(record), (s) => s.length > seen, "the agent's session");
  const mcp = sessions[sessions.length - 1].params.mcpServers[0];
  const headers: Record<string, string> = { "Content-Type": "application/json", Accept: "application/json, text/event-stream" };
  for (const h of mcp.headers ?? []) headers[h.name] = h.value;
  const answer = await fetch(mcp.url, {
    method: "POST",
    headers,
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "edit", arguments: args } }),
  });
  expect(answer.status).toBe(200);
  return answer.json();
}

// A run of the agent that edits once and is then stopped, leaving its
// proposal open.
async function proposalBy(p: Made, agent: string, record: string, args: object, thread = ""): Promise<any> {
  const seen = sessionsIn(record).length;
  const run = await backend.api("POST", `/api/agent/runs${p.q}`, { prompt: "Tighten it", timeline: p.tl, thread, agent });
  const told = await agentEdit(record, seen, args);
  expect(told.error, JSON.stringify(told)).toBeUndefined();
  expect(told.result?.isError, JSON.stringify(told)).toBe(false);
  await backend.api("POST", `/api/agent/runs/${run.id}/cancel${p.q}`, {});
  await until(async () => (await backend.api("GET", `/api/agent/runs${p.q}`)).find((r: any) => r.id === run.id)?.status,
    (s) => s === "cancelled", "the run's end");
  const listed = await until(async () => (await backend.api("GET", `/api/proposals${p.q}&all=1`)) as any[],
    (l) => l.some((x) => x.run === run.id && x.status === "open"), "the proposal");
  return { run, proposal: listed.find((x) => x.run === run.id) };
}

const canonical = (tl: { clips: Clip[]; tracks: Track[] }) => JSON.stringify({ clips: tl.clips, tracks: tl.tracks });

describe("a proposal over the timeline", () => {
  test("the bar shows it, Ctrl+' flips to the original, Ctrl+Enter keeps it; a second one is discarded after its question", async () => {
    const p = await madeProject("Proposal");
    const files = agentFiles("keep");
    const added = await backend.api("POST", "/api/agents", { name: "Test agent", command: "node", args: [testAgent, files.script, files.record] });
    const start = await p.live();
    const blueV = start.clips.find((c) => c.src === p.blue.id && c.track === "V1")!;
    const { proposal } = await proposalBy(p, added.id, files.record, {
      name: "Close the gap",
      ops: [{ op: "clip.move", clip: blueV.id, at: 50, reason: "No black between the shots" }],
    });

    const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const bar = page.getByRole("region", { name: "Proposal" });
    await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toContain("Proposal");
    const text = (await bar.textContent()) ?? "";
    // The agent by its name once the agent list is read, else by its id.
    expect(text).toMatch(/Test agent|test-agent/);
    expect(text).toContain("Close the gap");
    expect(text).toContain(`touches ${p.blue.id}`);
    const panel = page.getByRole("region", { name: "Timeline" });
    await expect.poll(() => panel.locator(`[data-clip="${blueV.id}"] [data-proposed]`).count(), { timeout: 10_000 }).toBeGreaterThan(0);
    await page.screenshot({ path: join(screens, "proposal-bar-dark.png"), clip: { x: 0, y: 420, width: 1600, height: 300 } });

    // The original and back: the blue clip's place follows.
    const blueX = async () => (await panel.locator(`[data-clip="${blueV.id}"]`).boundingBox())!.x;
    const proposed = await blueX();
    await page.keyboard.press("Control+'");
    await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toContain("Original");
    await expect.poll(blueX).toBeGreaterThan(proposed);
    await page.keyboard.press("Control+'");
    await expect.poll(blueX).toBe(proposed);

    await page.keyboard.press("Control+Enter");
    await expect.poll(() => page.getByText("Kept. Undo takes it back.").count(), { timeout: 10_000 }).toBeGreaterThan(0);
    const kept = await until(p.live, (t) => t.clips.find((c) => c.id === blueV.id)?.at === 50, "the kept proposal");
    expect(canonical(kept)).toBe(canonical(proposal.after));
    await expect.poll(() => bar.count(), { timeout: 10_000 }).toBe(0);

    // A second proposal, with an edit of the artist's riding on it.
    const second = await proposalBy(p, added.id, files.record, {
      name: "Red tail",
      ops: [{ op: "timeline.insert", src: p.red.id, in: 0, len: 25, at: 100, a: "-", reason: "End on red" }],
    });
    const agents = second.proposal.effects.added[0] as string;
    // The artist's fade on the clip the agent added rides on the proposal.
    const liveBefore = JSON.stringify(await p.live());
    const yours = await backend.api("POST", `/api/timelines/${p.tl}/edit${p.q}`, {
      over: second.proposal.id, by: "you", ops: [{ op: "clip.fade", clip: agents, fade_out: 5 }],
    });
    expect(yours.result?.into).toBe("proposal");
    await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toContain("with your edit");
    await page.screenshot({ path: join(screens, "proposal-bar-yours-dark.png"), clip: { x: 0, y: 420, width: 1600, height: 300 } });
    await bar.getByRole("button", { name: "Discard" }).click();
    const ask = page.getByRole("dialog", { name: "Discard the proposal and your edit on it?" });
    await ask.waitFor();
    await expect.poll(() => ask.textContent()).toContain("Your edits on the timeline itself stay.");
    await ask.getByRole("button", { name: "Discard" }).click();
    await until(async () => (await backend.api("GET", `/api/proposals${p.q}&all=1`)) as any[],
      (l) => l.find((x) => x.id === second.proposal.id)?.status === "discarded", "the discard");
    await expect.poll(() => bar.count(), { timeout: 10_000 }).toBe(0);
    expect(JSON.stringify(await p.live())).toBe(liveBefore);
    await context.close();
  }, 180_000);

  test("the bar in the light theme", async () => {
    const p = await madeProject("Light");
    const files = agentFiles("light");
    const added = await backend.api("POST", "/api/agents", { name: "Light agent", command: "node", args: [testAgent, files.script, files.record] });
    const blueV = (await p.live()).clips.find((c) => c.src === p.blue.id && c.track === "V1")!;
    await proposalBy(p, added.id, files.record, {
      name: "Close the gap",
      ops: [{ op: "clip.move", clip: blueV.id, at: 50, reason: "No black between the shots" }],
    });
    const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
    const page = await context.newPage();
    await openEdit(page, p.id, { theme: "light" });
    const bar = page.getByRole("region", { name: "Proposal" });
    await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toContain("Close the gap");
    await page.screenshot({ path: join(screens, "proposal-bar-light.png"), clip: { x: 0, y: 420, width: 1600, height: 300 } });
    await context.close();
  }, 120_000);

  test("\"Add your own agent\" adds the test agent's command as its words, and a run starts it with them", async () => {
    // Vite serves the dialog on a bare page and hands its requests to the backend.
    const server = await pageServer(["/browser/api"], (path) => path.replace(/^\/browser/, ""));
    try {
      const files = agentFiles("dialog", join(backend.data, "my agents"));
      const page = await browser.newPage({ viewport: { width: 900, height: 600 } });
      await page.goto(`${server.resolvedUrls!.local[0]}browser/add-agent-page.html`);
      const dialog = page.getByRole("dialog", { name: "Add your own agent" });
      await dialog.getByLabel("Name").fill("Dialog agent");
      await dialog.getByLabel("Command").fill(`node  '${testAgent}' "${files.script}" ${files.record.replaceAll(" ", "\\ ")}`);
      await dialog.getByRole("button", { name: "Add" }).click();
      await expect.poll(() => page.getByText("Dialog agent added").count(), { timeout: 10_000 }).toBe(1);
      await expect.poll(() => dialog.count()).toBe(0);

      const p = await madeProject("Dialog");
      await backend.api("POST", `/api/agent/runs${p.q}`, { prompt: "Hello", timeline: p.tl, thread: "", agent: "dialog-agent" });
      const started = await until(async () => recorded(files.record).filter((e) => e.event === "start"), (s) => s.length > 0, "the agent's start");
      expect((started[0] as { argv?: string[] }).argv).toEqual([files.script, files.record]);
      await page.close();
    } finally {
      await server.close();
    }
  }, 120_000);
});
