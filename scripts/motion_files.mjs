// Lays out the script libraries and fonts that motion compositions may use,
// from the npm packages of internal/motion/files, under <out>/lib and
// <out>/fonts. three.js ships as a module that imports a second file; it is
// bundled here into one module so a page loads one file.
//   node scripts/motion_files.mjs <node_modules> <out>
import { copyFileSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const [modules, out] = process.argv.slice(2);
if (!modules || !out) {
  console.error("usage: motion_files.mjs <node_modules> <out>");
  process.exit(2);
}
const lib = join(out, "lib");
const fonts = join(out, "fonts");
mkdirSync(lib, { recursive: true });
mkdirSync(fonts, { recursive: true });

const copies = [
  ["gsap/dist/gsap.min.js", "lib/gsap.min.js"],
  ["gsap/dist/CustomEase.min.js", "lib/CustomEase.min.js"],
  ["gsap/dist/MotionPathPlugin.min.js", "lib/MotionPathPlugin.min.js"],
  ["gsap/dist/SplitText.min.js", "lib/SplitText.min.js"],
  ["animejs/dist/bundles/anime.umd.min.js", "lib/anime.min.js"],
  ["lottie-web/build/player/lottie.min.js", "lib/lottie.min.js"],
  ["d3/dist/d3.min.js", "lib/d3.min.js"],
  ["three/LICENSE", "lib/three.LICENSE.txt"],
  ["animejs/LICENSE.md", "lib/anime.LICENSE.txt"],
  ["lottie-web/LICENSE.md", "lib/lottie.LICENSE.txt"],
  ["d3/LICENSE", "lib/d3.LICENSE.txt"],
  ["geist/dist/fonts/geist-sans/Geist-Variable.woff2", "fonts/Geist.woff2"],
  ["geist/dist/fonts/geist-mono/GeistMono-Variable.woff2", "fonts/GeistMono.woff2"],
  ["geist/LICENSE.txt", "fonts/Geist.LICENSE.txt"],
];
for (const [from, to] of copies) copyFileSync(join(modules, from), join(out, to));

const require = createRequire(join(modules, "esbuild", "package.json"));
const esbuild = require("esbuild");
await esbuild.build({
  entryPoints: [join(modules, "three/build/three.module.js")],
  outfile: join(lib, "three.module.min.js"),
  bundle: true,
  minify: true,
  format: "esm",
  legalComments: "inline",
  logLevel: "error",
});
