import { describe, expect, it } from "vitest";
import { source } from "../lib/records.fixture";
import { posterRules } from "./poster-rules";

// The rules as the page reads them.
function parsed(css: string): CSSStyleRule[] {
  const style = document.createElement("style");
  style.textContent = css;
  document.head.append(style);
  const rules = [...style.sheet!.cssRules] as CSSStyleRule[];
  style.remove();
  return rules;
}

describe("the poster rules", () => {
  it("give each source with a poster one rule, by number, and none to a source without", () => {
    const { css, numberOf } = posterRules(
      { a: source({ id: "a", poster: "/p/1/cache/a/poster.jpg" }), b: source({ id: "b", poster: "" }), c: source({ id: "c", poster: "cache/c/poster.jpg" }) },
      "strip",
    );
    expect([...numberOf]).toEqual([["a", 0], ["c", 1]]);
    const rules = parsed(css);
    expect(rules.map((r) => r.selectorText)).toEqual(['.strip[data-poster="0"]', '.strip[data-poster="1"]']);
    expect(rules[1].style.backgroundImage).toContain(new URL("cache/c/poster.jpg", document.baseURI).href);
  });

  it("keep an address with quotes, brackets and backslashes inside its own rule", () => {
    // Not an address the page can resolve, so it is used as it stands.
    const { css } = posterRules({ x: source({ id: "x", poster: 'http://[x"); } body { color: red } .y { x: url("\\' }) }, "strip");
    const rules = parsed(css);
    expect(rules.map((r) => r.selectorText)).toEqual(['.strip[data-poster="0"]']);
    expect(rules[0].style.length).toBe(1);
  });
});
