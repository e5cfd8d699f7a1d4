import { describe, expect, it } from "vitest";
import { spokenWords } from "./spoken";

describe("spoken words", () => {
  const run = {
    status: "running",
    steps: [
      { kind: "text", text: "**Cut** the [intro](https://x) | now" },
      { kind: "tool", text: "inspect" },
      { kind: "question", questions: [{ question: "Pace?" }, { question: "Music?" }] },
      { kind: "text", text: "Still writ" },
    ],
  };
  it("counts a text still being written as not said yet", () => {
    expect(spokenWords(run, undefined).count).toBe(3);
    expect(spokenWords({ ...run, status: "done" }, undefined).count).toBe(4);
  });
  it("reads the new steps' words, links as their text and markup as spaces", () => {
    expect(spokenWords(run, 0).words).toEqual(["Cut the intro now", "Pace? Music?"]);
    expect(spokenWords(run, 3).words).toEqual([]);
  });
});
