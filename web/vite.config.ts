import type { Rolldown } from "vite";
import { defineConfig, type Plugin } from "vitest/config";
import react from "@vitejs/plugin-react";

type Bundle = Rolldown.OutputBundle;
type Chunk = Rolldown.OutputChunk;

const firstPictureRoots = ["/src/player/first-frame.ts", "/src/player/early-viewer.ts", "/src/view/early-dock.ts"];

// The code that runs before a project's first picture: the entry's, and
// that of the first picture with what it imports and its style sheets.
// `listed` are the files the entry does not already import.
function firstPictureFiles(bundle: Bundle): { chunks: Chunk[]; listed: string[] } {
  const all = Object.values(bundle).flatMap((c) => (c.type === "chunk" ? [c] : []));
  const byName = new Map(all.map((c) => [c.fileName, c]));
  const chunks: Chunk[] = [];
  const listed: string[] = [];
  const add = (file: string, list: boolean) => {
    const chunk = byName.get(file);
    if (!chunk || chunks.includes(chunk)) return;
    chunks.push(chunk);
    for (const imported of chunk.imports) add(imported, list);
    if (list) listed.push(...[...(chunk.viteMetadata?.importedCss ?? [])].filter((css) => !listed.includes(css)), file);
  };
  for (const entry of all.filter((c) => c.isEntry)) add(entry.fileName, false);
  for (const root of firstPictureRoots) {
    const chunk = all.find((c) => c.facadeModuleId?.endsWith(root));
    if (!chunk) throw new Error(`no chunk holds ${root}`);
    add(chunk.fileName, true);
  }
  return { chunks, listed };
}

// A project's page sends for the first picture's code from its first lines,
// listed where the page's head holds `var code = [];`. That code is marked
// for V8 to compile whole as it loads, off the page's thread: it all runs
// before the first picture, and compiling each function at its first call
// held the page's thread for a third of that time.
// Other pages built from this folder (the test pages) are left as they are.
function firstPictureCode(): Plugin {
  const marker = "var code = [];";
  let page = "";
  const buildsPage = (bundle: Bundle) => Object.values(bundle).some((c) => c.type === "chunk" && c.isEntry && c.facadeModuleId === page);
  return {
    name: "tulvo-first-picture-code",
    apply: "build",
    enforce: "post",
    configResolved(config) {
      page = `${config.root}/index.html`;
    },
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        if (ctx.filename !== page) return html;
        if (!html.includes(marker)) throw new Error("the page's head lists no first-picture code");
        const { listed } = firstPictureFiles(ctx.bundle ?? {});
        return html.replace(marker, `var code = ${JSON.stringify(listed.map((f) => `/${f}`))};`);
      },
    },
    generateBundle: {
      order: "post",
      handler(_options, bundle) {
        if (!buildsPage(bundle)) return;
        // Read only as a file's first line; the build writes no source maps to shift.
        for (const chunk of firstPictureFiles(bundle).chunks) chunk.code = `//# allFunctionsCalledOnLoad\n${chunk.code}`;
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), firstPictureCode()],
  build: { outDir: "dist", emptyOutDir: true },
  test: { environment: "jsdom", include: ["src/**/*.test.{ts,tsx}"] },
});
