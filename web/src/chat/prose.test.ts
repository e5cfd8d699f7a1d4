import { describe, expect, it } from "vitest";
import { inlineSpans, proseBlocks } from "./prose";

describe("prose blocks", () => {
  it.each([
    ["a table with its separator row", "| a | b |\n|---|:-:|\n| 1 | 2 |", [{ kind: "table", head: ["a", "b"], rows: [["1", "2"]] }]],
    ["a table without a separator row is a paragraph", "| a | b |\n| 1 | 2 |", [{ kind: "paragraph", lines: ["| a | b |", "| 1 | 2 |"] }]],
    ["bullets with a continuation", "- one\n  more\n* two", [{ kind: "bullets", items: ["one more", "two"] }]],
    ["numbers", "1. one\n2) two", [{ kind: "numbers", items: ["one", "two"] }]],
    ["mixed markers are a paragraph", "- one\n2. two", [{ kind: "paragraph", lines: ["- one", "2. two"] }]],
    ["a heading alone on its line", "## Plan\nText", [{ kind: "paragraph", lines: ["## Plan", "Text"] }]],
    ["a heading", "### Plan\n\nText", [{ kind: "heading", text: "Plan" }, { kind: "paragraph", lines: ["Text"] }]],
    ["code keeps its lines and drops the language", "Look:\n```js\nx\n\n  y\n```\nAfter", [
      { kind: "paragraph", lines: ["Look:"] },
      { kind: "code", lines: ["x", "", "  y"] },
      { kind: "paragraph", lines: ["After"] },
    ]],
    ["a change of kind ends the block", "Intro\n- a", [{ kind: "paragraph", lines: ["Intro"] }, { kind: "bullets", items: ["a"] }]],
  ])("%s", (_, text, want) => {
    expect(proseBlocks(text)).toEqual(want);
  });

  it("marks bold and code, and leaves links and markup as text", () => {
    expect(inlineSpans("**Cut** the `intro` [here](javascript:x) <b>")).toEqual([
      { kind: "bold", text: "Cut" },
      { kind: "text", text: " the " },
      { kind: "code", text: "intro" },
      { kind: "text", text: " [here](javascript:x) <b>" },
    ]);
    expect(inlineSpans("**** and ``")).toEqual([{ kind: "text", text: "**** and ``" }]);
  });
});
