import { describe, expect, it } from "vitest";
import { scaledSize } from "./attach";
import { mentionAt, mentionRows, withMention } from "./mentions";

describe("mentions", () => {
  it.each([
    ["@", 1, { q: "", at: 0, i: 0 }],
    ["Use @int", 8, { q: "int", at: 4, i: 0 }],
    ["mail@int", 8, undefined],
    ["9@", 2, undefined],
    ["@a b", 4, undefined],
  ])("%s with the caret at %i", (text, caret, want) => {
    expect(mentionAt(text, caret)).toEqual(want);
  });

  it("lists the first seven names once each, matching anywhere without case", () => {
    const names = ["Intro", "intro", "Outro", "Interview", "A", "B", "C", "D", "E", "F", "Intro"];
    expect(mentionRows(names, "")).toEqual(["Intro", "intro", "Outro", "Interview", "A", "B", "C"]);
    expect(mentionRows(names, "TRO")).toEqual(["Intro", "intro", "Outro"]);
  });

  it("puts the name in with one space after it", () => {
    expect(withMention("Use @in here", 4, 7, "Interview")).toEqual({ text: "Use @Interview here", caret: 15 });
    expect(withMention("Use @in", 4, 7, "Interview")).toEqual({ text: "Use @Interview ", caret: 15 });
  });
});

describe("attached pictures", () => {
  it.each([
    [3840, 2160, [1280, 720]],
    [640, 480, [640, 480]],
    [10000, 3, [1280, 1]],
  ])("%i×%i becomes %j", (w, h, want) => {
    expect(scaledSize(w, h)).toEqual(want);
  });
});
