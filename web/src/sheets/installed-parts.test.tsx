import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { initialState, merge, readNow, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { partStateText, sizeText } from "../parts/part-words";
import { InstalledParts } from "./installed-parts";

describe("part texts", () => {
  it.each([
    [5_000_000, "4.7 MB"],
    [0, "0 MB"],
    [-5, "0 MB"],
    [50_000, "0.0 MB"],
    [10_485_760, "10 MB"],
  ])("%d bytes show as %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));

  it.each<[string, Json, string]>([
    ["downloading", { state: "downloading", done: 1_048_576, size: 20_971_520 }, "1.0 MB of 20 MB"],
    ["a disk short of 1 byte", { state: "failed", cause: "disk", need: 1 }, "Free 1 MB on this disk to finish setting up."],
    ["retrying with an error", { state: "waiting", retrying: true, cause: "offline", where: "the download site", error: "x" },
      "Couldn’t reach the download site. Check the internet connection: setting up needs it once. · trying again"],
    ["retrying without an error", { state: "waiting", retrying: true }, "Reconnecting…"],
    ["a bare error", { state: "failed", error: "dial tcp 1.2.3.4: connection refused" }, "Couldn’t reach tulvolabs. Check your internet connection."],
    ["failed for no known reason", { state: "failed", cause: "strange" }, "Couldn’t finish the download. Try again."],
    ["an archive entry refused", { state: "failed", cause: "unsafe", where: "../x", error: "x", detail: "../x would land outside its folder" },
      "The download held “../x”, which isn’t safe to unpack. It was deleted; try again."],
    ["an archive past its caps", { state: "failed", cause: "toobig", error: "x" },
      "The download unpacks to far more than it should. It was deleted; try again."],
    ["ready while updating", { state: "ready", updating: true }, "Updating"],
  ])("%s", (_, part, text) => expect(partStateText(part)).toBe(text));
});

describe("the parts list", () => {
  let backend: ReturnType<typeof fakeBackend>;
  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    currentNotices().forEach((n) => dismiss(n.id));
  });

  const parts = [
    { name: "ffmpeg", state: "ready", version: "7.1-2", size: 5_000_000, path: "/rt/ffmpeg" },
    { name: "node", state: "failed", cause: "damaged", size: 0 },
    { name: "python", state: "missing", size: 0 },
    { name: "extra", state: "downloading", done: 1, size: 4 },
  ];

  it("shows each part with the one action its state allows", async () => {
    merge({ ...initialState(), app: { managed: true }, runtime: parts });
    render(<InstalledParts />);
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual([
      "FFmpeg 7.1Reads, plays and renders media · 4.7 MBReadyRemove",
      "NodeRuns the agent · 0 MBThe download was damaged. Try again.Try again",
      "Python toolsScripts, AAF and OTIO · 0 MBWhen neededGet",
      "extra0.0 MB0.0 MB of 0.0 MB",
    ]);
    expect(rows[0].title).toBe("/rt/ffmpeg");
    expect(rows[3].querySelector("[aria-hidden] > span")?.getAttribute("style")).toContain("width: 25%");

    fireEvent.click(screen.getByRole("button", { name: "Get" }));
    const [get] = await backend.requests(1);
    expect([get.url, get.body]).toEqual(["api/runtime/get", { names: ["python"] }]);
    get.answer(200, { components: [{ name: "python", state: "waiting" }, { name: "claude", kind: "agent" }] });
    await waitFor(() => expect(readNow().runtime).toEqual([{ name: "python", state: "waiting" }]));
  });

  it("a failed removal says so", async () => {
    merge({ ...initialState(), app: { managed: true }, runtime: parts.slice(0, 1) });
    render(<InstalledParts />);
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    const [remove] = await backend.requests(1);
    expect([remove.url, remove.body]).toEqual(["api/runtime/remove", { name: "ffmpeg" }]);
    remove.answer(409, { error: "it is in use" });
    await waitFor(() => expect(currentNotices()[0]?.title).toBe("That did not work"));
    expect(readNow().runtime).toEqual(parts.slice(0, 1));
  });
});
