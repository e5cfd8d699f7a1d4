import { describe, expect, it } from "vitest";
import { fill, Translator } from "./translator";

describe("placeholders", () => {
  it.each([
    ["Welcome, {name}", { name: "Ana" }, "Welcome, Ana"],
    ["{a} and {a}", { a: 1 }, "1 and 1"],
    ["Left {kept}", { other: 1 }, "Left {kept}"],
    ["Gone {x}.", { x: null }, "Gone ."],
    ["Gone {x}.", { x: undefined }, "Gone ."],
    ["No values {n}", undefined, "No values {n}"],
    ["Zero {n}", { n: 0 }, "Zero 0"],
    ["Odd {name} stays {name", { name: "$&" }, "Odd $& stays {name"],
  ])("%s", (text, values, want) => {
    expect(fill(text, values)).toBe(want);
  });
});

describe("lookup", () => {
  const ja = new Translator("ja", {
    "Open": "開く",
    "state|Open": "オープン",
    "Rename {name}": "{name} の名前を変更",
    "Empty": "",
  });

  it("finds a text, fills its placeholders, and falls back to the text itself", () => {
    expect(ja.translate("Open")).toBe("開く");
    expect(ja.translate("Rename {name}", { name: "Cut 2" })).toBe("Cut 2 の名前を変更");
    expect(ja.translate("Missing {name}", { name: "Cut 2" })).toBe("Missing Cut 2");
    expect(ja.translate("Empty")).toBe("Empty");
  });

  it("context keys are separate from the plain text and never show as raw keys", () => {
    expect(ja.translateIn("state", "Open")).toBe("オープン");
    expect(ja.translateIn("key", "Open")).toBe("Open");
    expect(ja.translateIn("frame", "Hold")).toBe("Hold");
  });
});

describe("plural", () => {
  const one = "{n} clip";
  const other = "{n} clips";
  it.each([
    ["en-US", 1, one, other, "1 clip"],
    ["en-US", 0, one, other, "0 clips"],
    ["en-US", 21, one, other, "21 clips"],
    ["en-US", 1200, one, other, "1,200 clips"],
    // Filipino calls 21 "one": a one-form showing the number is used...
    ["fil", 21, one, other, "21 clip"],
    // ...but a one-form without the number means exactly one item.
    ["fil", 21, "A clip", other, "21 clips"],
    ["fil", 1, "A clip", other, "A clip"],
    ["hi", 0, one, other, "0 clip"],
  ])("%s %s", (locale, count, oneForm, otherForm, want) => {
    expect(new Translator(locale, {}).plural(count, oneForm, otherForm)).toBe(want);
  });

  it("translates the chosen form with the other values", () => {
    const pt = new Translator("pt-BR", { "{n} clips on {track}": "{n} clipes em {track}" });
    expect(pt.plural(1500, "{n} clip on {track}", "{n} clips on {track}", { track: "V1" })).toBe("1.500 clipes em V1");
  });
});

describe("formats", () => {
  it.each([
    ["fixed", (t: Translator) => t.fixed(2, 2), "en-US", "2.00"],
    ["fixed in pt-BR", (t: Translator) => t.fixed(1.5, 1), "pt-BR", "1,5"],
    ["signed positive", (t: Translator) => t.signed(0.25, 2), "en-US", "+0.25"],
    ["signed zero", (t: Translator) => t.signed(0, 1), "en-US", "0.0"],
    ["signed negative", (t: Translator) => t.signed(-3, 0), "en-US", "-3"],
    ["short", (t: Translator) => t.short(1 / 3), "en-US", "0.333"],
    ["short whole", (t: Translator) => t.short(4), "en-US", "4"],
    ["bad date", (t: Translator) => t.date("not a date"), "en-US", ""],
    ["bad time", (t: Translator) => t.time(Number.NaN), "en-US", ""],
    ["time", (t: Translator) => t.time(new Date(2026, 0, 2, 9, 5)), "en-GB", "09:05"],
  ])("%s", (_, format, locale, want) => {
    expect(format(new Translator(locale, {}))).toBe(want);
  });
});
