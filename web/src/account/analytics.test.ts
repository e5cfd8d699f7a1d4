import { describe, expect, it, vi } from "vitest";
import { analyticsSetting, analyticsSwitch, type AnalyticsClient, type AnalyticsSetting } from "./analytics";

const setting: AnalyticsSetting = { key: "phc_1", host: "http://127.0.0.1:9", id: "user_1" };

function fakeClient(optedOut = false) {
  const calls: string[] = [];
  let out = optedOut;
  const client: AnalyticsClient = {
    has_opted_out_capturing: () => out,
    opt_in_capturing: () => {
      out = false;
      calls.push("in");
    },
    opt_out_capturing: () => {
      out = true;
      calls.push("out");
    },
    startSessionRecording: () => calls.push("record"),
    stopSessionRecording: () => calls.push("stop"),
    identify: (id: string) => calls.push("identify " + id),
    reset: () => calls.push("reset"),
  };
  return { client, calls };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("analytics setting", () => {
  it.each([
    ["no privacy yet", undefined, undefined],
    ["usage off", { usage: false, posthog: setting }, undefined],
    ["no key", { usage: true, posthog: { ...setting, key: "" } }, undefined],
    ["no host", { usage: true, posthog: { ...setting, host: "" } }, undefined],
    ["not a record", { usage: true, posthog: "phc_1" }, undefined],
    ["all set", { usage: true, posthog: setting }, setting],
  ])("%s", (_, privacy, want) => {
    expect(analyticsSetting(privacy)).toEqual(want);
  });
});

describe("analytics switch", () => {
  it("loads nothing until a setting appears, then loads once and starts with the latest", async () => {
    const { client } = fakeClient();
    const start = vi.fn(() => client);
    const load = vi.fn(async () => ({ start }));
    const sw = analyticsSwitch(load);
    sw.apply(undefined);
    expect(load).not.toHaveBeenCalled();
    sw.apply(setting);
    sw.apply({ ...setting, id: "user_2" });
    expect(load).toHaveBeenCalledTimes(1);
    await tick();
    expect(start).toHaveBeenCalledWith({ ...setting, id: "user_2" });
    expect(sw.loaded()).toBe(true);
  });

  it("does not start when the setting went while the module loaded", async () => {
    const start = vi.fn(() => fakeClient().client);
    const sw = analyticsSwitch(async () => ({ start }));
    sw.apply(setting);
    sw.apply(undefined);
    await tick();
    expect(start).not.toHaveBeenCalled();
    expect(sw.loaded()).toBe(false);
  });

  it("opts out and stops recording when the setting goes, and back in when it returns", async () => {
    const { client, calls } = fakeClient();
    const sw = analyticsSwitch(async () => ({ start: () => client }));
    sw.apply(setting);
    await tick();
    expect(calls).toEqual([]);
    sw.apply(undefined);
    sw.apply(undefined);
    expect(calls).toEqual(["stop", "out"]);
    sw.apply(setting);
    sw.apply(setting);
    expect(calls).toEqual(["stop", "out", "in", "record"]);
  });

  it("opts back in a client that an earlier page life left opted out", async () => {
    const { client, calls } = fakeClient(true);
    const sw = analyticsSwitch(async () => ({ start: () => client }));
    sw.apply(setting);
    await tick();
    expect(calls).toEqual(["in", "record"]);
  });

  it("follows a sign-in and a sign-out after it has loaded", async () => {
    const { client, calls } = fakeClient();
    const sw = analyticsSwitch(async () => ({ start: () => client }));
    sw.apply(setting);
    await tick();
    sw.apply(setting);
    sw.apply({ ...setting, id: "user_2" });
    sw.apply({ ...setting, id: "" });
    expect(calls).toEqual(["identify user_2", "reset"]);
  });

  it("tries the load again after a failure", async () => {
    const load = vi
      .fn()
      .mockRejectedValueOnce(new Error("offline"))
      .mockResolvedValue({ start: () => fakeClient().client });
    const sw = analyticsSwitch(load);
    sw.apply(setting);
    await tick();
    expect(sw.loaded()).toBe(false);
    sw.apply(setting);
    await tick();
    expect(load).toHaveBeenCalledTimes(2);
    expect(sw.loaded()).toBe(true);
  });
});
