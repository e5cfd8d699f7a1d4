// Makes each starter's poster.jpg from its page, drawn in Debian's chromium
// at a moment when it shows what it does. Run after a build of the test
// tree (the page's libraries and fonts come from it):
//   node scripts/motion_posters.mjs [starter...]
import { createRequire } from "node:module";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromiumArgs, openStarter, root, starters } from "./motion_pages.mjs";

const { chromium } = createRequire(join(root, "web/package.json"))("playwright-core");
// Most starters say most at their middle; those that build up, later.
const moment = { "chart-build": 0.7, "feature-list": 0.75, stat: 0.7, wipe: 0.45, "kinetic-title": 0.45 };
const names = process.argv.slice(2).length ? process.argv.slice(2) : readdirSync(starters).sort();
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: chromiumArgs(), headless: true,
});
for (const name of names) {
  const starter = await openStarter(browser, name, { width: 480, height: 270 });
  // Overlays are see-through: a dark ground shows them as they would sit on a picture.
  await starter.page.addStyleTag({ content: "html { background: #20242c !important; }" });
  const jpeg = await starter.shot(starter.meta.duration * (moment[name] ?? 0.5), "jpeg");
  if (starter.failures.length) throw new Error(`${name}: ${starter.failures.join("; ")}`);
  writeFileSync(join(starters, name, "poster.jpg"), jpeg);
  console.log(`${name}: ${jpeg.length} bytes`);
  await starter.page.close();
}
await browser.close();
