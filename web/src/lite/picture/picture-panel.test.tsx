import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, merge } from "../../state/store";
import { clip, source, timeline, track } from "../../lib/records.fixture";
import { initialView, players, registerPlayer, setView, viewNow } from "../../view/view";
import { accountNow, setAccountState } from "../../account/account-store";
import { openSheet, openSheetNow } from "../../sheets/sheet-store";
import { LitePicturePanel, shapeChoices } from "./picture-panel";

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
const tracks = [track({ id: "V1", kind: "video" })];
const picture = (id: string) => source({ id, name: `${id}.mov`, poster: "p.jpg", fps: 25, frames: 100 });
beforeEach(() => {
  merge({ ...initialState(), tl: timeline({ id: "t1", fps: 25, w: 1920, h: 1080, tracks, clips: [] }) });
  setView(initialView());
});
afterEach(() => {
  cleanup();
  registerPlayer("record", undefined);
  openSheet(undefined);
  setAccountState({ asking: false });
});

const heading = () => screen.getByRole("heading");

describe("the start screen", () => {
  it.each([
    ["one picture and an agent named Codex", { a: picture("a") }, [{ id: "codex", name: "Codex", status: "ready" }], true, "Ask Codex ", "to cut this clip", "Start from one of the asks in the chat"],
    ["three pictures and no agents", { a: picture("a"), b: picture("b"), c: picture("c") }, [], false, "Ask the agent ", "to cut these 3 clips", "Drag a clip down to the timeline, or show the chat"],
    ["sound only", { s: source({ id: "s", name: "song.wav" }) }, [], false, "Start ", "your video", "Drop clips and music anywhere"],
  ])("%s", (_, sources, harnesses, chat, before, bold, line) => {
    merge({ sources, harnesses });
    render(<LitePicturePanel live chat={chat} />);
    expect(heading().firstChild?.textContent).toBe(before);
    expect(heading().querySelector("b")?.textContent).toBe(bold);
    expect(screen.getByText((text) => text.startsWith(line))).toBeTruthy();
  });

  it.each([
    ["Codex, not signed in, to its card in Settings", { id: "codex", name: "Codex", status: "signin" }, { a: picture("a") }, "Set up the agent", "agents", false],
    ["Tulvo Edit, not signed in, to signing in", { id: "tulvox", name: "Tulvo Edit", status: "signin" }, {}, "Ask the agent", undefined, true],
  ])("an offer to an agent that can't work yet leads %s", (_, agent, sources, button, sheet, signIn) => {
    merge({ sources, harnesses: [agent], defaultHarness: agent.id });
    render(<LitePicturePanel live chat />);
    if (Object.keys(sources).length > 0) expect(screen.getByText((text) => text.startsWith("Set the agent up first"))).toBeTruthy();
    act(() => screen.getByRole("button", { name: button }).click());
    expect(openSheetNow()).toBe(sheet);
    expect(accountNow().asking).toBe(signIn);
    expect(document.activeElement?.tagName).not.toBe("TEXTAREA");
  });

  it("an agent's name is shown as it is, never read as markup", () => {
    merge({ sources: { a: picture("a") }, harnesses: [{ id: "x", name: "<b>Bold</b>", status: "ready" }] });
    render(<LitePicturePanel live chat />);
    expect(heading().textContent).toBe("Ask <b>Bold</b> to cut this clip");
  });

  it("shows the picture's frame and no start screen once the timeline has clips", () => {
    merge({ tl: timeline({ id: "t1", fps: 25, w: 1080, h: 1920, tracks, clips: [clip({ track: "V1", at: 0, len: 50 })] }) });
    render(<LitePicturePanel live chat={false} />);
    expect(screen.queryByRole("heading")).toBeNull();
    expect(document.querySelector<HTMLElement>("[class*=frame]")!.style.getPropertyValue("--ar")).toBe("0.5625");
  });
});

describe("the video's shape", () => {
  it("names a matching shape, else offers the timeline's own size, disabled", () => {
    expect(shapeChoices(timeline({ w: 1920, h: 1080 })).value).toBe("16:9");
    const own = shapeChoices(timeline({ w: 1000, h: 700 }));
    expect(own.value).toBe("own");
    expect(own.options[0]).toEqual({ value: "own", label: "1000×700", disabled: true });
    expect(own.options.slice(1).map((o) => o.value)).toEqual(["16:9", "9:16", "1:1", "4:5", "4:3", "2.39:1", "2:1"]);
    expect(shapeChoices(undefined).options.map((o) => o.value)[0]).toBe("16:9");
  });
});

describe("the picture's player", () => {
  it("is the record player while the page is live, and stops and gives that up when it is not", () => {
    const { rerender } = render(<LitePicturePanel live chat={false} />);
    const player = players.record!;
    expect(player).toBeTruthy();
    expect(viewNow().active).toBe("record");
    const stop = vi.spyOn(player, "stop");
    rerender(<LitePicturePanel live={false} chat={false} />);
    expect(stop).toHaveBeenCalled();
    expect(players.record).toBeUndefined();
    rerender(<LitePicturePanel live chat={false} />);
    expect(players.record).toBe(player);
  });

  it("writes the position from the clock and the length as minutes and seconds", () => {
    merge({ tl: timeline({ id: "t1", fps: 25, tracks, clips: [clip({ track: "V1", at: 0, len: 25 * 75 + 13 })] }) });
    render(<LitePicturePanel live chat={false} />);
    act(() => players.record!.seek(25 * 61 + 24));
    expect(document.querySelector("[class*=tc]")!.textContent).toBe("1:01 / 1:16");
  });
});
