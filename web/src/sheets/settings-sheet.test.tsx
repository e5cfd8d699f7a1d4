import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { initialState, merge, readNow, type Json } from "../state/store";
import { setProject } from "../state/address";
import { dispatchKey } from "../flows/keyboard";
import { languageKey, startLanguage } from "../i18n/language";
import { currentNotices, dismiss } from "../kit/notices";
import { reloadPage } from "../lib/reload";
import { SheetHost } from "./sheet-host";
import { resetAccount, setAccountState } from "../account/account-store";
import { openSheet, openSheetNow, settingsAgainKey } from "./sheet-store";

vi.mock("../lib/reload", () => ({ reloadPage: vi.fn() }));
// The agent list reads the backend on its own; its tests are beside it.
vi.mock("../agents/agent-list", () => ({ AgentList: () => <ul aria-label="Agents" /> }));

let backend: ReturnType<typeof fakeBackend>;

beforeAll(() => import("../app/later-parts"));

// The sheet's code is loaded the first time it opens.
async function showSettings(app: Json, runtime: Json[] = []): Promise<void> {
  merge({ ...initialState(), app, runtime });
  render(<SheetHost />);
  await act(async () => openSheet("app"));
}

const toggle = (name: string) => screen.queryByRole("checkbox", { name: new RegExp(name) }) as HTMLInputElement | null;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.mocked(reloadPage).mockClear();
  openSheet(undefined);
  setProject(undefined);
  localStorage.clear();
  sessionStorage.clear();
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("editor", () => {
  const card = (name: string) => within(screen.getByRole("group", { name: "Editor" })).getByRole("button", { name: new RegExp(`^${name}`) });

  it("choosing the mode already set only closes the sheet", async () => {
    await showSettings({ mode: "pro" });
    fireEvent.click(card("Pro"));
    expect(openSheetNow()).toBeUndefined();
    await new Promise((done) => setTimeout(done, 0));
    expect(backend.calls).toHaveLength(0);
  });

  it("another mode closes the sheet, shows at once and is sent", async () => {
    await showSettings({ mode: "pro" });
    fireEvent.click(card("Lite"));
    expect(openSheetNow()).toBeUndefined();
    expect(readNow().app!.mode).toBe("lite");
    const [call] = await backend.requests(1);
    expect([call.method, call.url, call.body]).toEqual(["PATCH", "api/app", { mode: "lite" }]);
    call.answer(204);
  });
});

describe("notifications", () => {
  it("the toggle shows the change before the backend answers, then sends it", async () => {
    await showSettings({ mode: "pro" });
    expect(toggle("Tell me when work is done")!.checked).toBe(true);
    fireEvent.click(toggle("Tell me when work is done")!);
    expect(readNow().app!.notify).toBe(false);
    expect(toggle("Tell me when work is done")!.checked).toBe(false);
    const [call] = await backend.requests(1);
    expect([call.method, call.url, call.body]).toEqual(["PATCH", "api/app", { notify: false }]);
    call.answer(204);
  });

  it("a failed change says so and keeps the value shown", async () => {
    await showSettings({ mode: "pro", notify: false });
    fireEvent.click(toggle("Tell me when work is done")!);
    (await backend.requests(1))[0].answer(500, { error: "disk full" });
    await waitFor(() => expect(currentNotices()[0]?.title).toBe("That did not work"));
    expect(currentNotices()[0].description).toBe("Disk full.");
    expect(readNow().app!.notify).toBe(true);
    expect(toggle("Tell me when work is done")!.checked).toBe(true);
  });
});

describe("language", () => {
  async function choose(label: string): Promise<void> {
    fireEvent.click(screen.getByRole("combobox", { name: "Language" }));
    const option = await screen.findByRole("option", { name: label });
    fireEvent.pointerDown(option, { pointerType: "mouse" });
    fireEvent.mouseDown(option);
    fireEvent.pointerUp(option, { pointerType: "mouse" });
    fireEvent.mouseUp(option);
    fireEvent.click(option, { detail: 1 });
  }

  it("the system's own language only stores the choice; another one reloads back into Settings", async () => {
    vi.stubGlobal("navigator", { ...navigator, languages: ["en-US"], platform: "Linux x86_64" });
    localStorage.setItem(languageKey, JSON.stringify({ language: "en-US" }));
    await startLanguage();
    await showSettings({ mode: "pro" });
    expect(screen.getByRole("combobox", { name: "Language" }).querySelector(".select-value")?.textContent).toBe("English (US)");

    await choose("As this computer is set (English (US))");
    await waitFor(() => expect(localStorage.getItem(languageKey)).toBeNull());
    expect(reloadPage).not.toHaveBeenCalled();
    expect(sessionStorage.getItem(settingsAgainKey)).toBeNull();

    await choose("日本語");
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(JSON.parse(localStorage.getItem(languageKey)!)).toEqual({ language: "ja" });
    expect(sessionStorage.getItem(settingsAgainKey)).toBe("1");
  });

  it("the session key opens Settings once at the next start", async () => {
    sessionStorage.setItem(settingsAgainKey, "1");
    vi.resetModules();
    expect((await import("./sheet-store")).openSheetNow()).toBe("app");
    expect(sessionStorage.getItem(settingsAgainKey)).toBeNull();
    vi.resetModules();
    expect((await import("./sheet-store")).openSheetNow()).toBeUndefined();
  });
});

describe("the Installed section", () => {
  const ffmpeg = { name: "ffmpeg", state: "ready", version: "7.1-3", size: 5_000_000, modes: ["lite", "pro"] };
  const heading = () => screen.queryByRole("heading", { name: "Installed" });

  it.each<[string, Json, Json[], boolean, boolean | undefined]>([
    ["absent in Lite", { mode: "lite", managed: true, machine_tools: true }, [ffmpeg], false, undefined],
    ["only the note when unmanaged and off", { mode: "pro", managed: false }, [], true, undefined],
    ["the toggle when the machine's tools are on", { mode: "pro", managed: false, machine_tools: true }, [], true, true],
    ["the list and the toggle when managed", { mode: "pro", managed: true }, [ffmpeg], true, false],
  ])("%s", async (_, app, runtime, shown, tools) => {
    await showSettings(app, runtime);
    expect(heading() !== null).toBe(shown);
    expect(toggle("Use tools found on this machine")?.checked).toBe(tools);
    expect(screen.queryByText("From the next start the editor runs the FFmpeg, Node and Python on this machine.") !== null).toBe(tools === true);
    if (!shown) return;
    const listed = app.managed === true && runtime.length > 0;
    expect(screen.queryByRole("list", { name: "Components" }) !== null).toBe(listed);
    expect(screen.queryByText("FFmpeg, Node and Python come from this computer.") !== null).toBe(!listed);
  });

  it("the tools toggle shows its new state once the app has been read again", async () => {
    serve(backend, { "PATCH api/app": () => ({}), "GET api/app": () => ({ mode: "pro", managed: true, machine_tools: true }) });
    await showSettings({ mode: "pro", managed: true }, [ffmpeg]);
    fireEvent.click(toggle("Use tools found on this machine")!);
    expect(toggle("Use tools found on this machine")!.checked).toBe(false);
    await waitFor(() => expect(toggle("Use tools found on this machine")!.checked).toBe(true));
    expect(backend.calls.map((c) => [c.method, c.url, c.body])).toEqual([
      ["PATCH", "api/app", { machine_tools: true }],
      ["GET", "api/app", undefined],
    ]);
  });
});

describe("Ctrl+,", () => {
  const press = (init: KeyboardEventInit, target: EventTarget = document.body) => {
    const event = new KeyboardEvent("keydown", { key: ",", code: "Comma", ctrlKey: true, cancelable: true, bubbles: true, ...init });
    Object.defineProperty(event, "target", { value: target });
    dispatchKey(event);
    return event;
  };

  it.each<[string, KeyboardEventInit, boolean, string | undefined]>([
    ["with a project", {}, true, "app"],
    ["without a project", {}, false, "app"],
    ["with Command on a Mac", { ctrlKey: false, metaKey: true }, false, "app"],
    ["not with Shift", { shiftKey: true }, true, undefined],
    ["not with Alt", { altKey: true }, true, undefined],
  ])("%s", (_, init, project, sheet) => {
    merge({ ...initialState(), app: { mode: "pro" } });
    setProject(project ? "p1" : undefined);
    const event = press(init);
    expect(openSheetNow()).toBe(sheet);
    expect(event.defaultPrevented).toBe(sheet !== undefined);
  });

  it("leaves the key to a text field being typed in", () => {
    merge({ ...initialState(), app: { mode: "pro" } });
    press({}, document.createElement("input"));
    expect(openSheetNow()).toBeUndefined();
  });
});

describe("the Account section", () => {
  it("shows once the account is known and sign-in is set up in this build", async () => {
    setAccountState({ account: { state: "off", configured: false, signed_in: false } });
    await showSettings({ mode: "pro" });
    expect(screen.queryByRole("heading", { name: "Account" })).toBeNull();
    act(() => setAccountState({ account: { state: "signed_out", configured: true, signed_in: false } }));
    expect(screen.getByRole("heading", { name: "Account" })).toBeTruthy();
    expect(screen.getByText("Not signed in")).toBeTruthy();
    resetAccount();
  });
});
