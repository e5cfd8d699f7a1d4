import { describe, expect, it } from "vitest";
import { folderHints } from "./project-folders";

const cut = (...paths: string[]) => paths.map((path) => ({ name: "Cut", path }));

describe("what tells projects of one name apart", () => {
  it.each([
    ["folders named as the project: the folders above", cut("/films/a/Cut", "/films/b/Cut"), ["a", "b"]],
    ["the same folder name higher up: as far up as differs, here the whole path", cut("/x/work/Cut", "/y/work/Cut"), ["/x/work", "/y/work"]],
    ["folders of their own name", cut("/films/Cut", "/films/Cut 2"), ["Cut", "Cut 2"]],
    ["three, two of them in one folder, each its whole path", cut("/a/Cut", "/b/Cut", "/b/Cut 2"), ["/a/Cut", "/b/Cut", "/b/Cut 2"]],
    ["one at the top of the disk", cut("/Cut", "/x/Cut"), ["/", "/x"]],
    ["Windows paths", cut("C:\\films\\Cut", "D:\\films\\Cut"), ["C:\\films", "D:\\films"]],
  ])("%s", (_name, projects, hints) => {
    const found = folderHints(projects);
    expect(projects.map((p) => found.get(p.path))).toEqual(hints);
  });

  it("a name of its own, or the same project listed twice, needs no hint", () => {
    const found = folderHints([{ name: "Promo", path: "/films/promo" }, ...cut("/films/Cut", "/films/Cut"), { name: "cut", path: "/x/cut" }]);
    expect(found.size).toBe(0);
  });
});
