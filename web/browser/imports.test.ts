// Imports in chromium against the real backend: the top bar follows the
// file being brought in, and one that cannot come in says so by its name.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";

startSuite();

describe("imports in chromium", () => {
  test("a failed import shows its name and sentence while the top bar shows the next one's progress", async () => {
    const broken = join(backend.data, "broken.mov");
    writeFileSync(broken, "this is no film");
    const film = join(backend.data, "long.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
      "-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", film]);
    const made = await backend.api("POST", "/api/projects", { name: "Imports" });

    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("navigation", { name: "Pages" }).waitFor();

    await backend.api("POST", `/api/imports?project=${made.id}`, { paths: [broken, film] });
    const notice = page.getByRole("alert").filter({ hasText: "broken.mov could not be imported" });
    await notice.waitFor();
    expect(await notice.locator(".notice-line").textContent()).toBe("Can’t be read as picture or sound.");
    const pill = page.getByRole("button", { name: "Importing", exact: true });
    await pill.waitFor();
    // The film may still wait its turn just as the broken file fails.
    await expect.poll(() => pill.getAttribute("data-tip"), { timeout: 30_000 }).toMatch(/^long\.mp4 · /);
    const ring = pill.locator("span").first();
    const shown = async () => Number(await ring.evaluate((e) => e.style.getPropertyValue("--p")));
    await expect.poll(shown, { timeout: 30_000 }).toBeGreaterThan(0);
    expect(await page.locator(".notice").allTextContents()).toHaveLength(1);
    await backend.api("POST", `/api/imports/stop?project=${made.id}`, {});
    await context.close();
  });
});
