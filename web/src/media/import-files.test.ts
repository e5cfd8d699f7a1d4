import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { importDroppedFiles, uploadFiles } from "./import-files";

let backend: ReturnType<typeof fakeBackend>;
const files = [new File(["a"], "a.mov"), new File(["b"], "b.wav")];
const record = { id: "i1", name: "a.mov", status: "queued" };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), imports: [{ id: "i0" }] });
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => vi.unstubAllGlobals());

describe("dropped files", () => {
  it.each([
    ["paths for fewer files than dropped", { paths: ["/m/a.mov"] }],
    ["an answer that is not JSON", "<html>"],
    ["no paths at all", {}],
  ])("%s are uploaded instead, without a fault told", async (_name, answer) => {
    serve(backend, { "POST api/drag-paths": () => answer, "POST api/imports": () => [record] });
    expect(await importDroppedFiles(files)).toEqual([record]);
    const imports = backend.calls.filter((c) => c.url === "api/imports");
    expect(imports).toHaveLength(1);
    expect(imports[0].body).toBeUndefined();
    expect(readNow().imports).toEqual([{ id: "i0" }, record]);
    expect(currentNotices().map((n) => n.title)).toEqual(["Importing a.mov"]);
  });

  it("no files send nothing", async () => {
    expect(await importDroppedFiles([])).toEqual([]);
    expect(await uploadFiles([])).toEqual([]);
    expect(backend.calls).toEqual([]);
  });

  it.each([
    ["the backend's reason", 500, { error: "disk full" }, "Disk full."],
    ["the page's words for a backend without the route", 405, "Method Not Allowed", "This editor can’t do that yet."],
  ])("a failed upload says so with %s and starts nothing", async (_name, status, body, line) => {
    const pending = uploadFiles(files);
    (await backend.requests(1))[0].answer(status, body);
    expect(await pending).toEqual([]);
    expect(currentNotices()).toMatchObject([{ title: "Those files could not be imported", description: line, data: { bad: true } }]);
    expect(readNow().imports).toEqual([{ id: "i0" }]);
  });
});
