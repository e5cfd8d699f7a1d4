// The sample film button of the projects home in chromium against the real
// backend: with no project yet it makes the sample project and opens it here.
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";

startSuite();

describe("the sample film button", () => {
  test("on an empty projects home it makes the sample film at 1920 × 1080, 25 fps, and opens it", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/?home`);
    const projects = page.getByRole("region", { name: "Projects" });
    await projects.getByText("Projects you open or make show here.").waitFor();
    await projects.getByRole("button", { name: "Try with sample footage" }).click();
    await expect.poll(() => page.url(), { timeout: 30_000 }).toMatch(/\/p\/[^/]+\/$/);
    await page.getByRole("button", { name: "Sample film", exact: true }).waitFor();
    const open = await backend.api("GET", "/api/projects/open");
    expect(open.map((p: { name: string }) => p.name)).toEqual(["Sample film"]);
    const id = page.url().match(/\/p\/([^/]+)\//)![1];
    const { project } = await backend.api("GET", `/api/project?project=${id}`);
    expect([project.w, project.h, project.fps]).toEqual([1920, 1080, 25]);
    await context.close();
  });
});
