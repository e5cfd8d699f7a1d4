import { describe, expect, it } from "vitest";
import { deviceLine, deviceName, displayName, initialOf, siteOf, welcomeName } from "./account-words";

describe("code page", () => {
  it.each([
    [{ page: "https://tulvo.example/code/", user_code: "AB CD" }, "tulvo.example/code", "https://tulvo.example/code/?c=AB%20CD"],
    [{ page: "http://x.test/code" }, "x.test/code", ""],
    [{ url: "https://id.example/device/?user_code=AB#top" }, "id.example/device", "https://id.example/device/?user_code=AB#top"],
    [{ url: "https://id.example/activate/" }, "id.example/activate", "https://id.example/activate/"],
  ])("%o shows %s and links %s", (pending, shown, link) => {
    expect(siteOf({ method: "code", ...pending })).toEqual({ shown, link });
  });
});

describe("names", () => {
  it.each([
    [{ name: "Ada Lovelace", email: "ada@x.y" }, "Ada Lovelace", "A", "Ada"],
    [{ email: "ada@x.y" }, "ada@x.y", "A", "ada@x.y"],
    [{ name: "  émile zola " }, "  émile zola ", "É", "émile"],
    [{}, "Signed in", "?", ""],
    [undefined, "Signed in", "?", ""],
  ])("%o", (user, shown, initial, welcome) => {
    expect([displayName(user), initialOf(user), welcomeName(user)]).toEqual([shown, initial, welcome]);
  });
});

describe("devices", () => {
  it("name and line fall back through the system's name", () => {
    expect(deviceName({ id: "1", os: "darwin" })).toBe("Mac");
    expect(deviceName({ id: "1", os: "plan9" })).toBe("Computer");
    expect(deviceLine({ id: "1", os: "linux", app_version: "1.2.0", last_seen_at: "2026-12-03T10:00:00Z" })).toBe("Linux · tulvolabs 1.2.0 · last seen Dec 3");
    expect(deviceLine({ id: "1", os: "plan9" })).toBe("plan9");
  });
});
