// Every text the page shows must be in every table; this lists the gaps.
import { describe, expect, it } from "vitest";
import { languages } from "./languages";

const sources = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});
const tables = import.meta.glob<Record<string, string>>("./tables/*.json", { import: "default", eager: true });
const literal = String.raw`"((?:[^"\\]|\\.)*)"`;
const calls = [
  new RegExp(String.raw`\btranslate\(\s*${literal}`, "g"),
  new RegExp(String.raw`\btranslateIn\(\s*${literal}\s*,\s*${literal}`, "g"),
  new RegExp(String.raw`\bplural\([^,"]+,\s*${literal}\s*,\s*${literal}`, "g"),
];

// The keys the page looks up: texts, and context keys as "context|text".
function usedKeys(): Set<string> {
  const keys = new Set<string>();
  for (const text of Object.values(sources)) {
    for (const m of text.matchAll(calls[0])) keys.add(JSON.parse(`"${m[1]}"`));
    for (const m of text.matchAll(calls[1])) keys.add(`${JSON.parse(`"${m[1]}"`)}|${JSON.parse(`"${m[2]}"`)}`);
    for (const m of text.matchAll(calls[2])) {
      keys.add(JSON.parse(`"${m[1]}"`));
      keys.add(JSON.parse(`"${m[2]}"`));
    }
  }
  return keys;
}

const table = (code: string): Record<string, string> => tables[`./tables/${code}.json`];

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

// British English differs from US English only in these spellings.
const american = /color|center|stabiliz|normaliz/i;

const translated = languages.map((l) => l.code).filter((c) => c !== "en-US" && c !== "en-GB");

describe("translation tables", () => {
  const used = usedKeys();

  it("the scan finds the page's texts", () => {
    expect(used.has("no timeline")).toBe(true);
  });

  it.each(translated)("%s has every text the page shows", (code) => {
    const words = table(code);
    const lacking = [...used].filter((key) => !words[key]);
    expect(lacking, `${code} lacks these keys`).toEqual([]);
  });

  it("en-GB has every text spelt differently in British English", () => {
    const words = table("en-GB");
    const lacking = [...used].filter((key) => american.test(key) && !words[key]);
    expect(lacking, "en-GB lacks these keys").toEqual([]);
  });

  // Words a panel shows side by side for different things.
  const apart = [
    ["Freeze", "frame|Hold"],
    ["Deliver", "Hand off"],
  ];
  it.each(translated)("%s tells apart the words shown side by side", (code) => {
    const words = table(code);
    const same = apart.filter(([a, b]) => words[a] === words[b]);
    expect(same, `${code} says these alike`).toEqual([]);
  });

  it.each([...translated, "en-GB"])("%s carries exactly the placeholders of each key", (code) => {
    const wrong = Object.entries(table(code)).filter(
      ([key, text]) => placeholders(key.replace(/^[a-z]+\|/, "")).join() !== placeholders(text).join(),
    );
    expect(wrong).toEqual([]);
  });
});
