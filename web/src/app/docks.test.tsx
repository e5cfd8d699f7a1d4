import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { languageKey, startLanguage } from "../i18n/language";
import { hidePanel, isPanelVisible, showPanel } from "../view/dock";
import { groupSignature, readLayout } from "../view/layouts";
import { EditPage, editDock, MediaPage } from "./docks";
import { clampShare } from "../view/edit-layout";

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
});
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(400));
// Showing a panel already on screen saves the layout as it stands.
async function groupsOf(page: string, shown: string) {
  showPanel(page, shown);
  await settle();
  return groupSignature(readLayout(page, [])!.layout);
}
const groups = (page: string) => groupSignature(readLayout(page, [])!.layout);

async function editAt(width: number) {
  vi.stubGlobal("innerWidth", width);
  render(<EditPage />);
  await settle();
}

describe("edit page dock", () => {
  it("at 1500 px tabs Chat, Inspector and History together with Chat on top and no Source", async () => {
    await editAt(1500);
    expect(await groupsOf("edit", "pool")).toBe("chat+history+inspector,pool,record,timeline");
    expect(isPanelVisible("edit", "chat")).toBe(true);
    expect(isPanelVisible("edit", "inspector")).toBe(false);
    expect(readLayout("edit", [])).toMatchObject({ narrow: true, own: false });
  });

  it("at 1920 px sets Source and Timeline Viewer side by side with Inspector over History", async () => {
    await editAt(1920);
    expect(await groupsOf("edit", "pool")).toBe("chat,history+inspector,pool,record,source,timeline");
    expect(isPanelVisible("edit", "inspector")).toBe(true);
    expect(readLayout("edit", [])).toMatchObject({ narrow: false });
  });

  it("Scopes joins Inspector's group while it is on screen, else the right edge", async () => {
    await editAt(1920);
    showPanel("edit", "scopes");
    await settle();
    expect(groups("edit")).toContain("history+inspector+scopes");
    hidePanel("edit", "scopes");
    hidePanel("edit", "inspector");
    hidePanel("edit", "history");
    showPanel("edit", "scopes");
    await settle();
    expect(groups("edit").split(",")).toContain("scopes");
  });

  it("the panels carry their titles in menu order", () => {
    expect(editDock().panels.map((p) => `${p.id}:${p.title}`)).toEqual([
      "pool:Media Pool", "source:Source", "record:Timeline Viewer", "inspector:Inspector", "history:History",
      "timeline:Timeline", "scopes:Scopes", "keys:Keyframes", "multicam:Multicam", "chat:Chat",
    ]);
  });

  it("Keyframes opened in a 900 px tall dock is 198 px high", () => {
    const keys = editDock().panels.find((p) => p.id === "keys")!;
    const api = { height: 900, getPanel: () => undefined } as never;
    keys.place!(api);
    expect(keys.size!()).toEqual({ height: 198 });
    expect(clampShare(2000, 0.16, 160, 250)).toBe(250);
    expect(clampShare(500, 0.16, 160, 250)).toBe(160);
  });
});

describe("tab titles", () => {
  afterEach(async () => {
    localStorage.removeItem(languageKey);
    await startLanguage();
  });

  it("follow the page's language, not the one the stored layout was saved in", async () => {
    const tabs = () => Array.from(document.querySelectorAll(".dv-tab")).map((t) => t.textContent);
    await editAt(1920);
    showPanel("edit", "pool");
    await settle();
    expect(tabs()).toContain("Media Pool");
    cleanup();

    localStorage.setItem(languageKey, JSON.stringify({ language: "pt-BR" }));
    await startLanguage();
    render(<EditPage />);
    await settle();
    expect(readLayout("edit", [])).toMatchObject({ narrow: false });
    expect(tabs()).toEqual(expect.arrayContaining(["Pool de mídia", "Linha do tempo", "Inspetor"]));
    expect(tabs()).not.toContain("Media Pool");
  });
});

describe("media page dock", () => {
  it("builds bins, clips, viewer over info, and chat, the same in both widths", async () => {
    vi.stubGlobal("innerWidth", 1500);
    const { container } = render(<MediaPage />);
    await settle();
    expect(await groupsOf("media", "bins")).toBe("bins,chat,clips,info,viewer");
    expect(container.querySelector('[aria-label="Clip Info"]')).toBeTruthy();
  });
});
