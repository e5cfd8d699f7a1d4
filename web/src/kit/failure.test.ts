import { describe, expect, it } from "vitest";
import { ApiError, PlainError } from "../state/requests";
import { errorDetail, errorSentence, errorTitle, messageText, sentence } from "./failure";

const stopped = "The editor stopped answering.";
const unreachable = "Couldn’t reach tulvolabs. Check your internet connection.";

describe("failure texts", () => {
  it.each([
    ["Failed to fetch", stopped],
    ["load failed", stopped],
    ["NetworkError when attempting to fetch resource.", stopped],
    ["fetch failed", stopped],
    ["Failed to fetch the thing", "Failed to fetch the thing"],
    ['Get "https://x.example/a": dial tcp: refused', unreachable],
    ["unexpected EOF", unreachable],
    ["no such host", unreachable],
    ["clip not found", "clip not found"],
    ["analyse.mix has nothing to run it here", "This editor can’t do that yet."],
    ["the mix has nothing to run it here", "the mix has nothing to run it here"],
  ])("message text of %j", (text, shown) => {
    expect(messageText(text)).toBe(shown);
  });

  it.each([
    [new TypeError("Failed to fetch"), stopped, "", stopped],
    [new ApiError("bad gateway", 502), unreachable, "", unreachable],
    [new PlainError("Pick a file first."), "Pick a file first.", "", "Pick a file first."],
    [new ApiError("timeline t9 not found", 404), "Fallback.", "Timeline t9 not found.", "Fallback. Timeline t9 not found."],
    [new ApiError("fallback", 500), "Fallback.", "", "Fallback."],
    [new ApiError("Method Not Allowed", 405, undefined, true), "Fallback.", "This editor can’t do that yet.", "Fallback. This editor can’t do that yet."],
    [new ApiError("404 page not found", 404, undefined, true), "Fallback.", "The editor couldn’t find that.", "Fallback. The editor couldn’t find that."],
    [new ApiError("disk full", 500, undefined, true), "Fallback.", "Disk full.", "Fallback. Disk full."],
    ["it's gone", "Fallback.", "It’s gone.", "Fallback. It’s gone."],
    [new Error("analyse.mix has nothing to run it here"), "Fallback.", "This editor can’t do that yet.", "Fallback. This editor can’t do that yet."],
  ])("title, detail and sentence of %s", (error, title, detail, whole) => {
    expect(errorTitle(error, "Fallback.")).toBe(title);
    expect(errorDetail(error, title)).toBe(detail);
    expect(errorSentence(error, "Fallback.")).toBe(whole);
  });

  it.each([
    ["  disk full ", "Disk full."],
    ["done!", "Done!"],
    ["wait…", "Wait…"],
    ["can't open", "Can’t open."],
    ["'quoted'", "'quoted'."],
    ["", ""],
  ])("sentence of %j", (text, out) => {
    expect(sentence(text)).toBe(out);
  });
});
