// The chat panel in chromium against the real backend and the real ACP test
// agent (a custom agent of agents.json following a script per prompt): a
// message sent, the reply streaming in, and the agent's permission, question
// and plan cards answered.
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite, until, writtenLines } from "./backend";
import { film } from "./films";
import { expectPicture, recordStill, viewerIn } from "./picture";

startSuite();

const agentDir = resolve(import.meta.dirname, "../../internal/server/agent/acp/testagent");

const record = () => join(backend.data, "agent.jsonl");

// The test agent as the only ready agent, following these prompts' steps.
function agentWith(prompts: unknown[][]): void {
  const script = join(backend.data, "script.json");
  writeFileSync(script, JSON.stringify({ http: true, prompts }));
  writeFileSync(
    join(backend.data, "agents.json"),
    JSON.stringify({ default: "testagent", agents: [{ id: "testagent", name: "Test", command: "node", args: [join(agentDir, "agent.mjs"), script, record()] }] }),
  );
}

function prompts(): string[] {
  return writtenLines(record())
    .filter((e) => e.event === "session/prompt")
    .map((e) => e.params.prompt.map((p: { text?: string }) => p.text ?? "").join("\n"));
}

const editor = (e: unknown) => ({ permission: { title: "", kind: "other", _meta: { editor: e } } });

async function madeProject(name: string) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film(`${name}-red`, { colour: "red", seconds: 2 })] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).some((s: { frames: number; media: unknown[] }) => s.frames > 0 && s.media.length > 0),
    "the import",
  );
  const red = (listed.sources ?? listed.project.sources)[0];
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "overwrite", src: red.id, in: 0, len: 40, at: 0, v: "V1" }] });
  return { id: made.id as string, tl, q, red };
}

async function openChat(id: string, theme = "dark"): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().waitFor();
  await page.getByRole("textbox", { name: "Message to the agent" }).waitFor();
  return page;
}

const chat = (page: Page) => page.getByRole("region", { name: "Chat" });

describe("the chat", () => {
  test("a message sent with Enter streams its reply, and the edit card goes ahead", async () => {
    const chunks = ["Cutting ", "the ", "intro ", "now."].flatMap((text) => [{ text }, { sleep: 150 }]);
    const { id, q, red } = await madeProject("Chat");
    const insert = { op: "timeline.insert", src: red.id, at: 0, len: 10, reason: "Open on red" };
    agentWith([chunks, [{ text: "May I?" }, { mcp: { tool: "edit", arguments: { ops: [insert] } } }, { text: "Done." }]]);
    await backend.api("PATCH", `/api/project${q}`, { autonomy: "plan" });
    const page = await openChat(id);
    const box = page.getByRole("textbox", { name: "Message to the agent" });
    await box.fill("Tighten the intro");
    await box.press("Enter");
    await expect.poll(() => box.inputValue()).toBe("");
    const turn = chat(page).locator("article").first();
    await turn.getByText("Tighten the intro", { exact: true }).waitFor();
    // Streaming: a part of the reply shows before the whole.
    await turn.getByText(/Cutting the/).waitFor();
    await turn.getByText("Cutting the intro now.").waitFor();
    await chat(page).locator('article[data-status="done"]').waitFor();
    const sent = await until(async () => prompts(), (p) => p.length >= 1, "the agent's prompt");
    expect(sent[0]).toContain("The artist has the timeline “Timeline 1”");
    expect(sent[0]).toContain("The playhead is at 01:00:00:00 (record frame 0).");
    await expectPicture(viewerIn(page), { project: id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "chat-turn-dark.png") });

    await box.fill("Go on");
    await box.press("Enter");
    const card = chat(page).locator('[data-card="ask"]');
    const goAhead = card.getByRole("button", { name: "Go ahead" });
    await goAhead.waitFor();
    expect(await card.textContent()).toContain("Test is ready to change the timeline");
    await goAhead.click();
    await card.getByText("Went ahead").waitFor();
    const runs = await backend.api("GET", `/api/agent/runs${q}`);
    const asked = runs.flatMap((r: { steps?: Array<{ kind: string; status: string }> }) => r.steps ?? []).find((s: { kind: string }) => s.kind === "ask");
    expect(asked.status).toBe("allow_once");
    const called = await until(
      async () => writtenLines(record()).find((e) => e.event === "mcp"),
      (e) => e !== undefined,
      "the edit's answer",
    );
    expect(called.answer.result?.isError ?? false).toBe(false);

    // The agent picker: a row with a note grows to hold it, so no two rows overlap.
    await chat(page).getByRole("button", { name: /^Test/ }).first().click();
    const menu = page.getByRole("menu");
    await menu.waitFor();
    const rows = await menu.getByRole("menuitem").evaluateAll((items) => items.map((i) => {
      const box = i.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, spill: i.scrollHeight > i.clientHeight + 1 };
    }));
    expect(rows.length).toBeGreaterThan(2);
    expect(rows.filter((r) => r.spill)).toEqual([]);
    for (let i = 1; i < rows.length; i++) expect(rows[i].top).toBeGreaterThanOrEqual(rows[i - 1].bottom - 0.5);
    await menu.screenshot({ path: join(screens, "chat-agent-picker.png") });
    await page.keyboard.press("Escape");
    await page.context().close();
  });

  test("a question and a plan answered by keyboard alone; Ctrl+K and Tab reach the chat", async () => {
    agentWith([
      [
        editor({ kind: "question", questions: [{ question: "Pace?", header: "Pace", multiSelect: false, options: [
          { label: "Fast", description: "Quick cuts", preview: "<p>fast</p>" },
          { label: "Slow", description: "Long takes" },
        ] }] }),
        editor({ kind: "plan", plan: "1. Cut the intro\n2. Add a title" }),
        { text: "All set." },
      ],
    ]);
    const { id, q } = await madeProject("Cards");
    const page = await openChat(id, "light");
    await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().click();
    await page.keyboard.press("Control+KeyK");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message to the agent");
    await page.keyboard.type("Make a trailer");
    await page.keyboard.press("Enter");

    const question = chat(page).locator('[data-card="question"][data-open]');
    await question.waitFor();
    expect(await question.locator("iframe").getAttribute("sandbox")).toBe("");
    // Tab from the composer backwards reaches the card's buttons. Under load
    // the first round of keys can miss them: the keys go on round the page
    // until they come to them.
    const focused = () => page.evaluate(() => document.activeElement?.textContent ?? "");
    const backToSlow = async () => {
      if (!(await focused()).startsWith("Slow")) await page.keyboard.press("Shift+Tab");
      return (await focused()).startsWith("Slow");
    };
    await expect.poll(backToSlow, { timeout: 15_000 }).toBe(true);
    expect(await focused()).toContain("Slow");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Answer");
    await page.keyboard.press("Enter");
    await chat(page).locator('[data-card="question"]:not([data-open])').getByText("Slow").waitFor();

    const plan = chat(page).locator('[data-card="plan"][data-open]');
    await plan.getByRole("button", { name: "Approve" }).waitFor();
    await plan.getByRole("button", { name: "Approve" }).focus();
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Change it");
    await page.keyboard.press("Enter");
    // The field takes the focus as it opens: typed before then, the keys land elsewhere.
    const field = plan.getByRole("textbox", { name: "What to change" });
    await expect.poll(() => field.evaluate((f) => f === document.activeElement)).toBe(true);
    await page.keyboard.type("Shorter");
    await expect.poll(() => field.inputValue()).toBe("Shorter");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Send changes");
    await page.keyboard.press("Enter");
    await chat(page).getByText("Changes asked: Shorter").waitFor();
    await chat(page).locator("article").getByText("All set.").waitFor();
    await chat(page).locator('article[data-status="done"]').waitFor();
    const steps = (await backend.api("GET", `/api/agent/runs${q}`))[0].steps;
    expect(steps.map((s: { status?: string }) => s.status).slice(0, 2)).toEqual(["answered", "edited"]);

    await expectPicture(viewerIn(page), { project: id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "chat-turn-light.png") });

    // Every picker of the header and the composer is a Tab stop.
    const stops: string[] = [];
    await chat(page).locator("[data-chat-head] button").first().focus();
    for (let i = 0; i < 30; i++) {
      stops.push(await page.evaluate(() => document.activeElement?.getAttribute("aria-label") || document.activeElement?.textContent || ""));
      await page.keyboard.press("Tab");
    }
    for (const name of ["Conversations", "New conversation", "Message to the agent", "Copy the answer"]) expect(stops).toContain(name);
    expect(stops[0], "the agent picker comes first").toContain("Test");
    expect(stops.some((s) => ["Plan first", "Just edit", "Just do it"].includes(s)), stops.join(" | ")).toBe(true);
    await page.context().close();
  });
});
