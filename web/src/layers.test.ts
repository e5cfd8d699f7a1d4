// The page's layers, lowest first: a file imports only its own layer and the
// layers below, outside them only the base folders (the app, on top, puts the
// panels together and may import any), and no files import each other in a
// circle. Tests are left out: nothing imports them, and they may
// drive what sits above what they test.
import { describe, expect, it } from "vitest";

const layers = ["state", "loading", "view", "edits", "app"];
// Folders free of the page's state, which any layer may use.
const base = ["lib", "kit", "i18n"];

interface Source {
  file: string;
  text: string;
}

const files = import.meta.glob<string>(["./*/*.{ts,tsx}", "!./**/*.test.{ts,tsx}"], { query: "?raw", import: "default", eager: true });

const stem = (file: string) => file.replace(/\.tsx?$/, "");
const folderOf = (path: string) => path.split("/")[0];

function readLayers(): Source[] {
  return Object.entries(files)
    .map(([path, text]) => ({ file: path.slice(2), text }))
    .filter((source) => layers.includes(folderOf(source.file)));
}

// A path under src from a relative import in `folder`.
function joined(folder: string, spec: string): string {
  const parts = folder.split("/");
  for (const part of spec.split("/")) {
    if (part === "..") parts.pop();
    else if (part !== ".") parts.push(part);
  }
  return parts.join("/");
}

const specifier = /(?:\bfrom|\bimport)\s*\(?\s*["'](\.{1,2}\/[^"']+)["']/g;

// Each file's imports of the page's own files, as paths under src without
// their extension.
function importsOf(source: Source): string[] {
  const folder = folderOf(source.file);
  return [...source.text.matchAll(specifier)].map((m) => joined(folder, m[1]).replace(/\.tsx?$/, ""));
}

// The imports against the order, each as "importer → imported".
function againstOrder(sources: Source[]): string[] {
  return sources.flatMap((source) => {
    const rank = layers.indexOf(folderOf(source.file));
    return importsOf(source)
      .filter((path) => {
        const folder = folderOf(path);
        if (base.includes(folder) || path.endsWith(".css")) return false;
        const at = layers.indexOf(folder);
        return at < 0 ? rank < layers.length - 1 : at > rank;
      })
      .map((path) => `${stem(source.file)} → ${path}`);
  });
}

// One circle of imports among the sources, or undefined.
function circle(sources: Source[]): string[] | undefined {
  const edges = new Map(sources.map((s) => [stem(s.file), importsOf(s)]));
  const done = new Set<string>();
  const path: string[] = [];
  const visit = (node: string): string[] | undefined => {
    const back = path.indexOf(node);
    if (back >= 0) return [...path.slice(back), node];
    if (done.has(node) || !edges.has(node)) return undefined;
    path.push(node);
    for (const next of edges.get(node) ?? []) {
      const found = visit(next);
      if (found) return found;
    }
    path.pop();
    done.add(node);
    return undefined;
  };
  for (const node of edges.keys()) {
    const found = visit(node);
    if (found) return found;
  }
  return undefined;
}

describe("the page's layers", () => {
  const sources = readLayers();

  it("import only downwards and the base folders", () => {
    expect(sources.length).toBeGreaterThan(30);
    expect(againstOrder(sources)).toEqual([]);
  });

  it("hold no circle of imports", () => {
    expect(circle(sources)).toBeUndefined();
  });

  it("the check finds a wrong-way import, a foreign folder and a circle", () => {
    const fixture: Source[] = [
      { file: "state/store.ts", text: `import { x } from "../loading/events";\nimport "../lib/records";` },
      { file: "loading/events.ts", text: `import { y } from "./load";\nimport type { Z } from "../chat/turn";` },
      { file: "loading/load.ts", text: `import { dispatch } from "./events";\nimport { merge } from "../state/store";` },
      { file: "app/root.tsx", text: `import "./top-bar.module.css";\nimport { a } from "../edits/clip-edits";\nimport "../chat/chat-panel";` },
    ];
    expect(againstOrder(fixture)).toEqual(["state/store → loading/events", "loading/events → chat/turn"]);
    expect(circle(fixture)).toEqual(["loading/events", "loading/load", "loading/events"]);
  });
});
