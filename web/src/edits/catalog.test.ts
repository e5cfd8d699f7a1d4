import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNotices, dismiss } from "../kit/notices";
import { timeline } from "../lib/records.fixture";
import { catalogLabel, forgetCatalog, lookStrength, readCatalog, runNamedOp } from "./catalog";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";

let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  forgetCatalog();
  merge({ ...initialState(), tl: timeline({ id: "t1" }), rev: 2 });
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => vi.unstubAllGlobals());

describe("catalogue labels", () => {
  it.each([
    ["rgb_split", "RGB split"],
    ["ken_burns", "Ken Burns"],
    ["slide_left", "Slide left"],
    ["paper_tear-fast", "Paper tear fast"],
    [undefined, "None"],
  ])("%s reads %s", (id, label) => {
    expect(catalogLabel(id)).toBe(label);
  });

  it.each([["mono", 1], ["outline", 1], ["grain", 0.5]])("the look %s starts at %s", (kind, amount) => {
    expect(lookStrength(kind)).toBe(amount);
  });
});

describe("the catalogue", () => {
  it("is asked once for views that mount together, and again after a failure", async () => {
    let fail = true;
    serve(backend, { "GET api/catalog": () => (fail ? new Reply(500, { error: "busy" }) : { looks: [] }) });
    expect(await Promise.all([readCatalog(), readCatalog()])).toEqual([undefined, undefined]);
    fail = false;
    expect(await Promise.all([readCatalog(), readCatalog()])).toEqual([{ looks: [] }, { looks: [] }]);
    expect(backend.calls.filter((c) => c.url === "api/catalog")).toHaveLength(2);
  });
});

describe("running a named op", () => {
  it("sends the timeline and reads it again on ok, unless told not to", async () => {
    serve(backend, {
      "POST api/ops/template.list": () => ({ status: "ok", result: { templates: [] } }),
      "POST api/ops/clip.nudge": () => ({ status: "ok" }),
      "GET api/timelines/t1": () => ({ timeline: timeline({ id: "t1" }), revision: 3 }),
    });
    expect(await runNamedOp("template.list", {}, false)).toEqual({ templates: [] });
    expect(backend.calls.map((c) => c.url)).toEqual(["api/ops/template.list"]);
    expect(await runNamedOp("clip.nudge", { clip: "c1" })).toEqual({});
    expect(backend.calls[1].body).toEqual({ timeline: "t1", by: "you", clip: "c1" });
    expect(backend.calls[2].url).toBe("api/timelines/t1");
  });

  it("tells a refusal and a failure, answering none", async () => {
    serve(backend, { "POST api/ops/a.b": () => ({ status: "error", error: "a.b is not built here yet" }), "POST api/ops/c.d": () => new Reply(500, { error: "broke" }) });
    expect(await runNamedOp("a.b")).toBeUndefined();
    expect(await runNamedOp("c.d")).toBeUndefined();
    expect(currentNotices().map((n) => [n.title, n.description]).reverse()).toEqual([
      ["That could not be done", "A.b is not built here yet."],
      ["That could not be done", "Broke."],
    ]);
  });
});
