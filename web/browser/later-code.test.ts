// The code the page loads after its first picture, when its first load
// fails: the window stays up and the code is loaded again.
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";

startSuite();

describe("the later code in chromium", () => {
  test("a failed first load of the later code keeps the window up, and the projects window shows once it loads", async () => {
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    // Refused until the window has shown it stays up without it.
    let refusing = true;
    let asked = 0;
    await context.route(/\/assets\/later-parts-[^/]*\.js$/, (route) => {
      asked++;
      return refusing ? route.abort("connectionrefused") : route.continue();
    });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await expect.poll(() => asked).toBeGreaterThan(0);
    await page.waitForTimeout(1000);
    expect(await page.locator(".app-root").count()).toBe(1);
    expect(await page.getByRole("region", { name: "Projects" }).count()).toBe(0);
    refusing = false;
    await page.getByRole("region", { name: "Projects" }).waitFor({ timeout: 20_000 });
    expect(await page.locator(".app-root").count()).toBe(1);
    await context.close();
  });
});
