import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keyDown } from "../fakes/pick";
import { setProject } from "../state/address";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { setChooser } from "../lib/dialogs";
import { openSheet, openSheetNow } from "../sheets/sheet-store";
import { setView, viewNow } from "../view/view";
import { installKeyRouting, leaveToFocus, readKeyContext, type KeyContext } from "./keyboard";

let backend: ReturnType<typeof fakeBackend>;
let stop: () => void;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  serve(backend, { "POST api/timelines/t1/": () => ({ status: "ok" }) });
  setProject("p1");
  merge({ ...initialState(), tl: { id: "t1", tracks: [], clips: [] } as never, rev: 1 });
  setView({ page: "media" });
  stop = installKeyRouting(() => false);
});
afterEach(() => {
  stop();
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

const none: KeyContext = { key: "x", mod: false, prevented: false, typing: false, covered: false, pressable: false, steered: false };

describe("what belongs to the focus", () => {
  it.each([
    ["a key while typing", { typing: true }, true],
    ["a key already taken", { prevented: true }, true],
    ["anything under a modal", { covered: true }, true],
    ["Space on a button reached with Tab", { key: " ", pressable: true }, true],
    ["Ctrl+Enter on that button", { key: "Enter", pressable: true, mod: true }, false],
    ["Space on a button just clicked", { key: " " }, false],
    ["an arrow in a slider", { key: "ArrowLeft", steered: true }, true],
    ["an arrow elsewhere", { key: "ArrowLeft" }, false],
    ["a letter in a tab list", { key: "q", steered: true }, false],
  ])("%s: %s", (_name, fields, leave) => {
    expect(leaveToFocus({ ...none, ...fields })).toBe(leave);
  });

  it("reads typing, open modals and steering widgets from the document", () => {
    document.body.innerHTML = `<input id="f"><div role="tablist"><button id="t" role="tab">A</button></div>`;
    const field = document.getElementById("f")!;
    const read = (target: Element) => {
      let context: KeyContext | undefined;
      target.addEventListener("keydown", (e) => (context = readKeyContext(e as KeyboardEvent)), { once: true });
      keyDown({ key: "a" }, target);
      return context!;
    };
    expect(read(field)).toMatchObject({ typing: true, covered: false, steered: false });
    expect(read(document.getElementById("t")!)).toMatchObject({ typing: false, steered: true });
    document.body.insertAdjacentHTML("beforeend", `<div role="dialog" data-open aria-modal="true"></div>`);
    expect(read(field).covered).toBe(true);
  });
});

describe("window keys", () => {
  it.each([
    ["Digit2", "media"],
    ["Digit3", "edit"],
    ["Digit4", "edit"],
    ["Digit8", "deliver"],
  ])("Shift with %s opens the %s page", (code, page) => {
    setView({ page: code === "Digit2" ? "deliver" : "media" });
    const event = keyDown({ code, key: "@", shiftKey: true });
    expect(viewNow().page).toBe(page);
    expect(event.defaultPrevented).toBe(true);
  });

  it("page keys do nothing without a project, while typing or under a modal", () => {
    setProject(undefined);
    keyDown({ code: "Digit8", shiftKey: true });
    setProject("p1");
    document.body.innerHTML = `<textarea></textarea>`;
    keyDown({ code: "Digit8", shiftKey: true }, document.querySelector("textarea")!);
    document.body.innerHTML = `<div role="menu" data-open></div>`;
    keyDown({ code: "Digit8", shiftKey: true });
    expect(viewNow().page).toBe("media");
  });

  it("Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, also on the deliver page", async () => {
    setView({ page: "deliver" });
    keyDown({ key: "z", code: "KeyZ", ctrlKey: true });
    keyDown({ key: "Z", code: "KeyZ", ctrlKey: true, shiftKey: true });
    keyDown({ key: "y", code: "KeyY", metaKey: true });
    await backend.requests(3);
    expect(backend.calls.map((c) => c.url)).toEqual(["api/timelines/t1/undo", "api/timelines/t1/redo", "api/timelines/t1/redo"]);
  });

  it.each<[string, string, boolean]>([
    ["a slider", `<input type="range">`, true],
    ["a check box", `<input type="checkbox">`, true],
    ["a drop-down", `<select><option>a</option></select>`, true],
    ["a text field", `<input type="text">`, false],
    ["a number field", `<input type="number">`, false],
    ["a text area", `<textarea></textarea>`, false],
    ["editable text", `<div contenteditable="true"></div>`, false],
  ])("Ctrl+Z with the focus in %s undoes the timeline: %s", async (_name, html, undoes) => {
    document.body.innerHTML = html;
    const target = document.body.firstElementChild as HTMLElement;
    // jsdom does not derive isContentEditable from the attribute.
    if (target.hasAttribute("contenteditable")) Object.defineProperty(target, "isContentEditable", { value: true });
    const event = keyDown({ key: "z", code: "KeyZ", ctrlKey: true }, target);
    expect(event.defaultPrevented).toBe(undoes);
    if (undoes) await backend.requests(1);
    expect(backend.calls.map((c) => c.url)).toEqual(undoes ? ["api/timelines/t1/undo"] : []);
  });

  it("Ctrl+' flips between the timeline and the proposal on it, only while one is open", () => {
    keyDown({ key: "'", code: "Quote", ctrlKey: true });
    expect(readNow().original).toBe(false);
    merge({ proposals: [{ id: "p1", timeline: "t1", status: "open", after: { id: "t1", tracks: [], clips: [] } as never }] });
    keyDown({ key: "'", code: "Quote", ctrlKey: true });
    expect(readNow().original).toBe(true);
    keyDown({ key: "'", code: "Quote", ctrlKey: true });
    expect(readNow().original).toBe(false);
  });

  it.each([
    ["Enter keeps the proposal on screen", "Enter", {}, ["POST api/proposals/p1/keep"]],
    ["Backspace discards it", "Backspace", {}, ["POST api/proposals/p1/discard"]],
    ["nothing is kept while its run goes on", "Enter", { runs: [{ id: "r1", status: "running" }] }, []],
    ["nothing is kept while the original is shown", "Enter", { original: true }, []],
    ["nothing is kept while a draft is open", "Enter", { drafts: [{ id: "d1", timeline: "t1", status: "open", draft: true, after: { id: "t1", tracks: [], clips: [] } as never }] }, []],
  ])("Ctrl+%s", async (_, key, more, want) => {
    merge({ proposals: [{ id: "p1", timeline: "t1", status: "open", run: "r1", after: { id: "t1", tracks: [], clips: [] } as never }], ...more });
    keyDown({ key, ctrlKey: true });
    await new Promise((r) => setTimeout(r, 0));
    expect(backend.calls.map((c) => `${c.method} ${c.url}`).filter((c) => c.includes("proposals/p1"))).toEqual(want);
  });

  it("Ctrl+Alt+N opens the new project sheet, also without a project, but not with Shift or while typing", () => {
    setProject(undefined);
    keyDown({ key: "n", code: "KeyN", ctrlKey: true, altKey: true, shiftKey: true });
    document.body.innerHTML = `<input>`;
    keyDown({ key: "n", code: "KeyN", ctrlKey: true, altKey: true }, document.querySelector("input")!);
    expect(openSheetNow()).toBeUndefined();
    const event = keyDown({ key: "n", code: "KeyN", ctrlKey: true, altKey: true });
    expect(openSheetNow()).toBe("new-project");
    expect(event.defaultPrevented).toBe(true);
    openSheet(undefined);
    setProject("p1");
  });

  it("Ctrl+O asks for a project, also without a project open, but not with Shift or Alt", async () => {
    setProject(undefined);
    const asked: string[] = [];
    const stopChooser = setChooser(async (request) => (asked.push(request.title), null));
    expect(keyDown({ key: "O", code: "KeyO", ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(false);
    expect(keyDown({ key: "o", code: "KeyO", ctrlKey: true, altKey: true }).defaultPrevented).toBe(false);
    expect(keyDown({ key: "o", code: "KeyO", metaKey: true }).defaultPrevented).toBe(true);
    await Promise.resolve();
    expect(asked).toEqual(["Open a project"]);
    stopChooser();
    setProject("p1");
  });

  it("Ctrl+I imports media, with Shift or Alt a timeline, and does nothing without a project", async () => {
    const asked: string[] = [];
    const stopChooser = setChooser(async (request) => (asked.push(request.title), null));
    keyDown({ key: "i", code: "KeyI", ctrlKey: true });
    keyDown({ key: "I", code: "KeyI", ctrlKey: true, shiftKey: true });
    keyDown({ key: "i", code: "KeyI", ctrlKey: true, altKey: true });
    setProject(undefined);
    expect(keyDown({ key: "i", code: "KeyI", ctrlKey: true }).defaultPrevented).toBe(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(asked).toEqual(["Import media", "Import a timeline", "Import a timeline"]);
    stopChooser();
    setProject("p1");
  });

  it("Ctrl+K is taken even while typing; other keys in a field are left to it", () => {
    document.body.innerHTML = `<input>`;
    const field = document.querySelector("input")!;
    expect(keyDown({ key: "k", code: "KeyK", ctrlKey: true }, field).defaultPrevented).toBe(true);
    expect(keyDown({ key: "z", code: "KeyZ", ctrlKey: true }, field).defaultPrevented).toBe(false);
  });

  it("Backspace on a dock tab never reaches the dock; a press outside the tabs blurs the tab", () => {
    document.body.innerHTML = `<div class="dv-tab" tabindex="0"><span>Timeline</span></div><div id="out"></div>`;
    const tab = document.querySelector<HTMLElement>(".dv-tab")!;
    const dock = vi.fn();
    tab.addEventListener("keydown", dock);
    keyDown({ key: "Backspace" }, tab.firstElementChild!);
    expect(dock).not.toHaveBeenCalled();
    tab.focus();
    tab.firstElementChild!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    expect(document.activeElement).toBe(tab);
    document.getElementById("out")!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    expect(document.activeElement).not.toBe(tab);
  });

  it("a covered window dispatches nothing", () => {
    stop();
    stop = installKeyRouting(() => true);
    keyDown({ code: "Digit8", shiftKey: true });
    expect(viewNow().page).toBe("media");
  });
});
