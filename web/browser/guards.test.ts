// Closing a project from the shell's File menu in chromium against the real
// backend, and the close and quit questions in each theme. The real backend
// runs no render or agent turn yet, so the questions are reached by adding
// work to the project summaries the page reads, from the app state and from
// the event stream's project and activity messages alike.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";

startSuite();

type Summary = { id: string; [field: string]: unknown };
// Fields added to one project's summary, and to every other's.
type Work = { id: string; mine: Partial<Summary>; others: Partial<Summary> };

const withWork = (w: Work) => (s: Summary): Summary => ({ ...s, ...(s.id === w.id ? w.mine : w.others) });

// A page on the project; `work` adds fields to the summaries the page reads.
async function projectPage(id: string, theme = "dark", work?: Work): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
  if (work) {
    // The stream tells each change of the summaries: the same fields go on them there.
    await context.addInitScript((w: Work) => {
      const Real = window.EventSource;
      window.EventSource = class extends Real {
        set onmessage(take: (m: MessageEvent<string>) => void) {
          super.onmessage = (m: MessageEvent<string>) => {
            const event = JSON.parse(m.data);
            if ((event.type === "projects" || event.type === "activity") && Array.isArray(event.open))
              event.open = event.open.map((s: Summary) => ({ ...s, ...(s.id === w.id ? w.mine : w.others) }));
            take(new MessageEvent("message", { data: JSON.stringify(event) }));
          };
        }
      };
    }, work);
  }
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  if (work) {
    await page.route(/\/api\/app$/, async (route) => {
      const answer = await route.fetch();
      const app = await answer.json();
      app.open = (app.open ?? []).map(withWork(work));
      await route.fulfill({ response: answer, json: app });
    });
    // Lists this backend does not serve yet; empty, so no failure toast covers the picture.
    await page.route(/\/api\/jobs$/, (route) => route.fulfill({ json: { jobs: [], presets: [] } }));
    await page.route(/\/api\/imports$/, (route) => route.fulfill({ json: [] }));
  }
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("navigation", { name: "Pages" }).waitFor();
  return page;
}

const menu = (page: Page, id: string) => page.evaluate((m) => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu(m), id);
const openIds = async () => ((await backend.api("GET", "/api/app")).open as Summary[]).map((p) => p.id);

describe("closing a project in chromium", () => {
  test("File > Close on a project without work closes it and the window shows the projects home", async () => {
    const id = (await backend.api("POST", "/api/projects", { name: "Harbour cut" })).id;
    const page = await projectPage(id);
    expect(await openIds()).toContain(id);
    await menu(page, "file.close");
    await page.getByRole("region", { name: "Projects" }).waitFor();
    expect(new URL(page.url()).search).toBe("?home");
    expect(await openIds()).not.toContain(id);
    await page.context().close();
  });

  test("the close and quit questions in each theme", async () => {
    const id = (await backend.api("POST", "/api/projects", { name: "Rough cut" })).id;
    const other = (await backend.api("POST", "/api/projects", { name: "Promo" })).id;
    const work: Work = {
      id,
      mine: { state: "rendering", renders: 1, render: 0.62, turns: 1, runs: [{ id: "r1", thread: "t1", title: "Tighten the interview", waiting: false }] },
      others: { state: "needs", turns: 1, needs: 1, imports: 3, runs: [{ id: "r2", thread: "t2", title: "", waiting: true }] },
    };
    for (const theme of ["dark", "light"]) {
      const page = await projectPage(id, theme, work);
      await menu(page, "file.close");
      const question = page.getByRole("dialog", { name: "Rough cut is still working" });
      await question.waitFor();
      expect(await question.getByRole("listitem").allTextContents()).toEqual(["Tighten the interviewRough cut", "A renderRough cut"]);
      await page.screenshot({ path: join(screens, `guards-close-${theme}.png`) });
      await question.getByRole("button", { name: "Keep it open" }).click();
      await question.waitFor({ state: "detached" });

      await page.evaluate(() => (window as unknown as { __tulvoQuit: () => void }).__tulvoQuit());
      const quit = page.getByRole("dialog", { name: "6 things are still working" });
      await quit.waitFor();
      await page.screenshot({ path: join(screens, `guards-quit-${theme}.png`) });
      await page.keyboard.press("Escape");
      await quit.waitFor({ state: "detached" });
      await page.context().close();
    }
    expect(await openIds()).toEqual(expect.arrayContaining([id, other]));
  });
});
