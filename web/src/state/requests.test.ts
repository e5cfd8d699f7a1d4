import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle } from "../fakes/fake-backend";
import { currentNotices, notifyFailure } from "../kit/notices";
import { ApiError, coalescing, get, getOffered, leftProject, missingRoute, post, raiseGeneration, SerialQueue } from "./requests";

type Call = Awaited<ReturnType<ReturnType<typeof fakeBackend>["requests"]>>[number];

let backend: ReturnType<typeof fakeBackend>;
beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});
afterEach(() => vi.unstubAllGlobals());

describe("request function", () => {
  it.each([
    ["JSON error with code", 409, { error: "project is held", code: "project_held" }, "project is held", "project_held", false],
    ["JSON without error", 400, { nope: 1 }, '{"nope":1}', undefined, false],
    ["plain text", 500, "disk full", "disk full", undefined, false],
    ["empty body", 404, undefined, "Not Found", undefined, true],
    ["the frame's 404", 404, "404 page not found", "404 page not found", undefined, true],
    ["the frame's 405", 405, "Method Not Allowed", "Method Not Allowed", undefined, true],
    ["a handler's JSON 404", 404, { error: "no such timeline" }, "no such timeline", undefined, false],
  ])("%s", async (_, status, body, message, code, missing) => {
    const asked = get("thing");
    (await backend.requests(1))[0].answer(status, body);
    const error = (await asked.catch((e: unknown) => e)) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, code });
    expect(error.message).toBe(message);
    expect(missingRoute(error)).toBe(missing);
  });

  it("a list read answers nothing for a missing route and fails for anything else", async () => {
    const missing = getOffered("jobs");
    (await backend.requests(1))[0].answer(404, "404 page not found");
    expect(await missing).toBeUndefined();
    const held = getOffered("jobs");
    (await backend.requests(2))[1].answer(409, { error: "held" });
    expect(await held.catch((e: unknown) => e)).toMatchObject({ status: 409, message: "held" });
  });

  it("sends JSON relative to the page address and reads 204 as nothing", async () => {
    const asked = post("projects/close", { stop: true });
    const [call] = await backend.requests(1);
    expect(call).toMatchObject({ method: "POST", url: "api/projects/close", body: { stop: true } });
    call.answer(204);
    expect(await asked).toBeUndefined();
  });

  it.each([
    ["an answer", (call: Call) => call.answer(200, { project: { name: "Old" } })],
    ["a failure", (call: Call) => call.answer(500, "disk full")],
  ])("%s that arrives after the generation rose fails as a switch, told nowhere", async (_, answer) => {
    const asked = get("project");
    const [call] = await backend.requests(1);
    raiseGeneration();
    answer(call);
    const error = await asked.catch((e: unknown) => e);
    expect(leftProject(error)).toBe(true);
    expect(notifyFailure(error, "That failed")).toBe(0);
    expect(currentNotices()).toEqual([]);
  });
});

describe("serial queue", () => {
  it("starts each task after the one before settled; failures stay with their caller", async () => {
    const queue = new SerialQueue();
    const order: string[] = [];
    let release!: () => void;
    const first = queue.run(async () => {
      order.push("first starts");
      await new Promise<void>((r) => (release = r));
      throw new Error("first failed");
    });
    const second = queue.run(async () => {
      order.push("second starts");
      return 2;
    });
    await settle();
    expect(order).toEqual(["first starts"]);
    release();
    await expect(first).rejects.toThrow("first failed");
    expect(await second).toBe(2);
    expect(order).toEqual(["first starts", "second starts"]);
  });
});

describe("coalescing reloader", () => {
  it("a burst during a run costs one more run, and the callers share the answer", async () => {
    let runs = 0;
    let release: Array<() => void> = [];
    const reload = coalescing(async () => {
      runs++;
      await new Promise<void>((r) => release.push(r));
      return runs;
    });
    const a = reload();
    const b = reload();
    const c = reload();
    expect(a).toBe(b);
    expect(b).toBe(c);
    release.shift()!();
    await settle();
    expect(runs).toBe(2);
    release.shift()!();
    expect(await a).toBe(2);
    reload();
    expect(runs).toBe(3);
  });

  it("forgetting drops the running promise and the mark", async () => {
    let runs = 0;
    const release: Array<() => void> = [];
    const reload = coalescing(async () => {
      runs++;
      await new Promise<void>((r) => release.push(r));
    });
    const old = reload();
    reload();
    reload.forget();
    const fresh = reload();
    expect(fresh).not.toBe(old);
    expect(runs).toBe(2);
    release.forEach((r) => r());
    await settle();
    expect(runs).toBe(2);
  });
});

describe("network failures", () => {
  it("reach the caller, unless the page switched project meanwhile", async () => {
    let fail!: (e: Error) => void;
    vi.stubGlobal("fetch", () => new Promise((_, reject) => (fail = reject)));
    const now = get("app");
    fail(new TypeError("Failed to fetch"));
    await expect(now).rejects.toThrow("Failed to fetch");
    const late = get("app");
    raiseGeneration();
    fail(new TypeError("Failed to fetch"));
    expect(leftProject(await late.catch((e: unknown) => e))).toBe(true);
  });
});
