import { act } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { currentNotices, dismiss } from "../kit/notices";
import { colourInputs, setSourceColour, shotInOptions, type ColourInput } from "./colour-inputs";

let backend: ReturnType<typeof fakeBackend>;
beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  currentNotices().forEach((n) => dismiss(n.id));
});

const inputs: ColourInput[] = [
  { id: "rec709", label: "Rec. 709" },
  { id: "slog3", label: "S-Log3", maker: "Sony" },
  { id: "logc4", label: "LogC4", maker: "ARRI" },
  { id: "srgb", label: "sRGB" },
  { id: "slog2", label: "S-Log2", maker: "Sony" },
];

describe("shot in choices", () => {
  it("lists as the file says, then Video, then each maker in the order it first comes", () => {
    const options = shotInOptions(inputs, undefined);
    expect(options).toEqual([
      { value: "auto", label: "As the file says (Rec. 709)" },
      { group: "Video", options: [{ value: "rec709", label: "Rec. 709" }, { value: "srgb", label: "sRGB" }] },
      { group: "Sony", options: [{ value: "slog3", label: "S-Log3" }, { value: "slog2", label: "S-Log2" }] },
      { group: "ARRI", options: [{ value: "logc4", label: "LogC4" }] },
    ]);
  });

  it.each([
    ["pq", "As the file says (HDR (PQ))"],
    ["hlg", "As the file says (HDR (HLG))"],
    ["bt709", "As the file says (SDR)"],
  ])("names a %s file's own colour", (transfer, label) => {
    expect(shotInOptions([], transfer)).toEqual([{ value: "auto", label }]);
  });
});

describe("the input colours", () => {
  it("shares one request, answers nothing when it fails, and asks again after", async () => {
    serve(backend, { "GET api/colour/inputs": () => new Reply(500, { error: "down" }) });
    const failed = await Promise.all([colourInputs(), colourInputs()]);
    expect(failed).toEqual([[], []]);
    expect(backend.calls).toHaveLength(1);
    serve(backend, { "GET api/colour/inputs": () => ({ inputs, views: [], config: "" }) });
    expect(await colourInputs()).toEqual(inputs);
    expect(await colourInputs()).toEqual(inputs);
    expect(backend.calls).toHaveLength(2);
  });
});

describe("setting a source's colour", () => {
  it("sends an empty input for as the file says, and tells a refusal in a toast", async () => {
    serve(backend, { "POST api/ops/media.colour": () => ({ status: "error", error: "no input colour" }) });
    await act(() => setSourceColour(["s1"], "auto"));
    await act(settle);
    expect(backend.calls.map((c) => [c.url, c.body])).toEqual([["api/ops/media.colour", { srcs: ["s1"], input: "" }]]);
    expect(currentNotices()[0].title).toBe("The color could not be set");
  });
});
