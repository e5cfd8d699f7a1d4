// Getting an agent ready, in chromium against the real backend on a machine
// without Claude Code, Codex or Gemini CLI: the card that offers to install
// Claude Code, the chat's notice, and the Settings sheet's agent list.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

describe("getting an agent ready", () => {
  test("the card offers Claude Code, the chat says why it can't start, and Settings lists the agents", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Setup" });
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();

    const card = page.getByRole("region", { name: "Set up the agent" });
    await card.getByRole("heading", { name: "Set up the agent" }).waitFor();
    expect(await card.getByRole("button").allTextContents()).toEqual(["", "Install Claude Code", "Later"]);
    // Read once, and kept for the page's other windows.
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem("tulvo-editor:claude-setup") ?? "null"));
    expect(kept.claude).toMatchObject({ installed: false, signed_in: false });

    const chat = page.getByRole("region", { name: "Chat" });
    const notice = chat.getByRole("status").filter({ hasText: "Claude Code is not on this computer." });
    await notice.waitFor();
    await page.screenshot({ path: join(screens, "agent-setup-card.png") });

    await card.getByRole("button", { name: "Later" }).click();
    await expect.poll(() => card.count()).toBe(0);

    // Open Settings lands on the Agents section: under the sheet's head, or
    // as near as the sections below it let the sheet scroll.
    await notice.getByRole("button", { name: "Open Settings" }).click();
    const sheet = page.getByRole("dialog", { name: "Settings" });
    const agents = sheet.getByRole("list", { name: "Agents" });
    await agents.waitFor();
    const rows = agents.getByRole("listitem");
    await expect.poll(() => rows.count()).toBe(3);
    const texts = await rows.allTextContents();
    // The letter marks stand in for the makers' logos.
    expect(texts).toEqual([
      "CClaude CodeDefaultYour Claude accountInstall",
      "CCodexYour ChatGPT accountInstall",
      "GGemini CLIA paid Gemini API key or Google Cloud plan, not a personal Google accountInstall",
    ]);
    const placed = () =>
      sheet.locator(".sheet-body").evaluate((body) => {
        const section = [...body.querySelectorAll("section")].find((s) => s.querySelector("h3")?.textContent === "Agents")!;
        const wanted = Math.min(section.offsetTop, body.scrollHeight - body.clientHeight);
        return wanted > 0 && Math.abs(body.scrollTop - wanted) <= 1;
      });
    await expect.poll(placed).toBe(true);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(screens, "settings-agents.png") });
    await context.close();
  });
});
