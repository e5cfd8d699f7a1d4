import { describe, expect, it } from "vitest";
import { englishName, systemChoice } from "./languages";

describe("system's choice", () => {
  it.each([
    [["en_AU"], "en-GB"],
    [["en-150"], "en-US"],
    [["en-IN"], "en-GB"],
    [["en-Latn-GB"], "en-GB"],
    [["en"], "en-US"],
    [["pt-PT"], "pt-BR"],
    [["tl-PH"], "fil"],
    [["fil"], "fil"],
    [["in-ID"], "id"],
    [["de-DE", "ja-JP"], "ja"],
    [["de-DE"], "en-US"],
    [["KO_kr"], "ko"],
    [[], "en-US"],
  ])("%j gives %s", (tags, want) => {
    expect(systemChoice(tags)).toBe(want);
  });

  it("english names, with English for an unknown code", () => {
    expect(englishName("vi")).toBe("Vietnamese");
    expect(englishName("xx")).toBe("English");
  });
});
