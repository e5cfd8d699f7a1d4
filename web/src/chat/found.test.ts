import { describe, expect, it } from "vitest";
import { briefRows } from "./found";

describe("brief rows", () => {
  it("groups items by their plain text, takes the worst state, and lists missed ones first", () => {
    const rows = briefRows([
      { text: "30 seconds long", state: "met" },
      { text: "Opens on the harbour", state: "open" },
      { text: "30 Seconds  long.", state: "missed", note: "It runs 41 s" },
      { text: "30 seconds long", state: "missed", found: "it runs 41 s." },
      { text: "Ends on the logo", state: "met" },
    ]);
    expect(rows).toEqual([
      { text: "30 seconds long", state: "missed", reason: "It runs 41 s" },
      { text: "Opens on the harbour", state: "open", reason: "" },
      { text: "Ends on the logo", state: "met", reason: "" },
    ]);
  });
});
