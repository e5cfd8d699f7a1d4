import { describe, expect, it } from "vitest";
import { idFromPath, pageAddress } from "./address";

describe("page address", () => {
  it.each([
    ["/p/abc/", "abc"],
    ["/p/a%20b/timeline", "a b"],
    ["/p/abc", undefined],
    ["/?home", undefined],
    ["/p//", undefined],
  ])("%s names %s", (path, id) => {
    expect(idFromPath(path)).toBe(id);
  });

  it("addresses a project or the projects window on the page's origin", () => {
    expect(pageAddress("a/b")).toBe(`${window.location.origin}/p/a%2Fb/`);
    expect(pageAddress(undefined)).toBe(`${window.location.origin}/?home`);
  });
});
