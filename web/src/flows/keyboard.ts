// The window's keyboard dispatch: first whether a key belongs to what has
// the focus, then the window-wide keys, then in Lite the Lite page's keys,
// in Pro the page, undo and timeline keys.
import { projectId } from "../state/address";
import {
  dissolveAtEdit, removeSelectedOrMarked, splitAtPlayhead, toggleClipsOff, toggleLink, trimOrNudge,
} from "../edits/clip-edits";
import { addMarker } from "../edits/marker-edits";
import { editFromSource, matchFrame, replaceFromSource } from "../edits/source-edits";
import { gotoEdit, markClip, pickNearestEdge, selectClipAtPlayhead, switchEdgeSide } from "../edits/timeline-moves";
import { stepProject } from "../app/project-rows";
import { discardWithConfirmation, keepable, keepWithNotice } from "../app/proposal-actions";
import { merge, readNow } from "../state/store";
import { redoEdit, undoEdit } from "../loading/timelines";
import { liteOneTimeline, liteWithProject } from "../sheets/one-timeline";
import { openSheet } from "../sheets/sheet-store";
import { importMediaDialog, importTimelineDialog } from "./file-flows";
import { openProjectDialog } from "./open-project";
import { openSwitcher } from "./projects-switcher";
import { timelineZoom } from "../timeline/zoom-handle";
import { showChat, toggleChat } from "../view/dock";
import { focusComposer } from "../chat/composer-hooks";
import { clearMarks, markIn, markOut } from "../view/marks";
import { setView, viewNow, type PageName } from "../view/view";
import { transportKeys } from "./transport-keys";
import { liteKeys } from "../lite/lite-keys";
import { cutToAngle } from "../sheets/multicam";

export interface KeyContext {
  key: string;
  mod: boolean;
  prevented: boolean;
  typing: boolean;
  covered: boolean;
  pressable: boolean;
  steered: boolean;
}

// Shift with these physical keys opens a page.
export const pageKeys: Readonly<Record<string, PageName>> = {
  Digit2: "media",
  Digit3: "edit",
  Digit4: "edit",
  Digit8: "deliver",
};

const angleKey = (code: string) => /^Digit[1-9]$/.test(code);

const steeringKeys = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);
const coveringRoles = '[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]';
const openModal =
  '[role="dialog"][data-open]:not([aria-modal="false"]), [role="menu"][data-open], [role="listbox"][data-open], [aria-modal="true"]';
const pressables = [
  "button", "a[href]", "summary",
  ...["button", "checkbox", "switch", "tab", "radio", "menuitem", "menuitemcheckbox", "menuitemradio", "option", "combobox"].map(
    (role) => `[role="${role}"]`,
  ),
].join(", ");
const steeredRoles = [
  "tablist", "tab", "radiogroup", "radio", "slider", "spinbutton", "combobox", "listbox", "option", "menu", "menuitem",
  "tree", "treeitem", "grid",
].map((role) => `[role="${role}"]`).join(", ");

// A control just clicked with the mouse does not take Space or Enter; one
// reached with Tab does.
let lastPointerDown: Element | undefined;

export function trackPointer(target: EventTarget | null): void {
  lastPointerDown = target instanceof Element ? target : undefined;
}

export function forgetPointer(): void {
  lastPointerDown = undefined;
}

export function readKeyContext(event: KeyboardEvent): KeyContext {
  const target = event.target instanceof Element ? event.target : undefined;
  const typing =
    target !== undefined &&
    ((target instanceof HTMLElement && target.isContentEditable) || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName));
  const covered = Boolean(target?.closest(coveringRoles)) || document.querySelector(openModal) !== null;
  const pressable =
    target !== undefined &&
    target.closest(pressables) !== null &&
    target.matches(":focus-visible") &&
    !(lastPointerDown !== undefined && target.contains(lastPointerDown));
  return {
    key: event.key,
    mod: event.ctrlKey || event.metaKey || event.altKey,
    prevented: event.defaultPrevented,
    typing,
    covered,
    pressable,
    steered: Boolean(target?.closest(steeredRoles)),
  };
}

export function leaveToFocus(context: KeyContext): boolean {
  if (context.covered || context.prevented || context.typing) return true;
  if (!context.mod && (context.key === " " || context.key === "Enter") && context.pressable) return true;
  return steeringKeys.has(context.key) && context.steered;
}

function handled(event: KeyboardEvent): void {
  event.preventDefault();
}

export function dispatchKey(event: KeyboardEvent): void {
  const context = readKeyContext(event);
  if (context.covered) return;
  const ctrl = event.ctrlKey || event.metaKey;
  // Before the focus test, so that it works while typing too.
  const lite = readNow().app?.mode === "lite";
  if (ctrl && !event.altKey && event.code === "KeyK") {
    if (lite) {
      liteKeys(event);
      return;
    }
    handled(event);
    if (event.shiftKey) toggleChat();
    else {
      showChat();
      // The panel may mount only now.
      requestAnimationFrame(() => focusComposer());
    }
    return;
  }
  if (ctrl && handleUndoKeys(event, context)) return;
  if (leaveToFocus(context)) return;
  if (event.shiftKey && !ctrl && !event.altKey && event.code === "Digit1") {
    handled(event);
    openSwitcher();
    return;
  }
  if (ctrl && event.shiftKey && !event.altKey && (event.code === "BracketRight" || event.code === "BracketLeft")) {
    handled(event);
    stepProject(event.code === "BracketRight" ? 1 : -1);
    return;
  }
  if (ctrl && event.altKey && !event.shiftKey && event.code === "KeyN") {
    handled(event);
    openSheet("new-project");
    return;
  }
  if (ctrl && !event.altKey && !event.shiftKey && event.key === ",") {
    handled(event);
    openSheet("app");
    return;
  }
  if (ctrl && (!event.altKey || event.code === "KeyI") && handleFileKeys(event)) return;
  if (lite) {
    liteKeys(event);
    return;
  }
  if (projectId() === undefined) return;
  const page = pageKeys[event.code];
  if (event.shiftKey && !ctrl && !event.altKey && page) {
    handled(event);
    setView({ page });
    return;
  }
  if (ctrl && handleProposalKeys(event)) return;
  const shown = viewNow().page;
  if (shown !== "edit" && shown !== "media") return;
  if (!ctrl && !event.altKey && !event.shiftKey && angleKey(event.code) && cutToAngle(Number(event.code.slice(5)) - 1)) {
    handled(event);
    return;
  }
  if (ctrl) ctrlTimelineKeys(event);
  else if (event.altKey) altTimelineKeys(event);
  else timelineKeys(event);
}

// The file keys, Ctrl held; whether the key was one of them.
function handleFileKeys(event: KeyboardEvent): boolean {
  if (event.code === "KeyO" && !event.shiftKey) {
    handled(event);
    void openProjectDialog();
    return true;
  }
  if (event.code === "KeyN" && !event.shiftKey) {
    handled(event);
    if (liteWithProject()) liteOneTimeline();
    else openSheet(projectId() === undefined ? "new-project" : "new-timeline");
    return true;
  }
  if (event.code === "KeyI" && projectId() !== undefined) {
    handled(event);
    if (!event.shiftKey && !event.altKey) void importMediaDialog();
    else if (liteWithProject()) liteOneTimeline();
    else void importTimelineDialog();
    return true;
  }
  return false;
}

// The flip between the timeline and the proposal on it, and keeping or
// discarding that proposal; whether the key was one of them.
function handleProposalKeys(event: KeyboardEvent): boolean {
  const s = readNow();
  if (event.key === "'" && (s.proposal || s.draft)) {
    handled(event);
    merge({ original: !s.original });
    return true;
  }
  // Keep and discard act on the proposal on screen, never on a draft.
  if ((event.key === "Enter" || event.key === "Backspace") && !event.shiftKey && !event.altKey && s.onScreen === s.proposal && s.proposal) {
    handled(event);
    const ready = keepable(s);
    if (ready && event.key === "Enter") void keepWithNotice(ready.id);
    else if (ready) discardWithConfirmation(ready.id);
    return true;
  }
  return false;
}

// Inputs that take no typed text: undo belongs to the timeline on them.
const textlessInputs = new Set(["range", "checkbox", "radio", "button", "submit", "reset", "color", "file", "image"]);

function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.tagName === "TEXTAREA") return true;
  return target instanceof HTMLInputElement && !textlessInputs.has(target.type);
}

// Undo and redo, Ctrl held, wherever the focus is but in a text field,
// which undoes its own typing; whether the key was one of them.
function handleUndoKeys(event: KeyboardEvent, context: KeyContext): boolean {
  if (context.prevented || inTextField(event.target) || projectId() === undefined) return false;
  if (event.key === "z" || event.key === "Z") {
    handled(event);
    void (event.shiftKey ? redoEdit() : undoEdit());
    return true;
  }
  if (event.key === "y") {
    handled(event);
    void redoEdit();
    return true;
  }
  return false;
}

function ctrlTimelineKeys(event: KeyboardEvent): void {
  if (event.altKey && event.code === "KeyL") {
    handled(event);
    toggleLink();
  } else if (event.key === "\\" || event.key === "b") {
    handled(event);
    splitAtPlayhead();
  } else if (event.code === "KeyT" && !event.shiftKey) {
    handled(event);
    dissolveAtEdit();
  } else if (event.key === "=" || event.key === "+") {
    handled(event);
    timelineZoom.by(1.5);
  } else if (event.key === "-") {
    handled(event);
    timelineZoom.by(1 / 1.5);
  }
}

const clearedBy: Readonly<Record<string, "in" | "out" | "both">> = { KeyI: "in", KeyO: "out", KeyX: "both" };

// Alt without Ctrl goes by the physical key, which Alt does not change.
function altTimelineKeys(event: KeyboardEvent): void {
  if (event.code === "Comma" || event.code === "Period") {
    handled(event);
    trimOrNudge((event.code === "Comma" ? -1 : 1) * (event.shiftKey ? 5 : 1), true);
    return;
  }
  const which = clearedBy[event.code];
  if (which === undefined) return;
  handled(event);
  clearMarks(which);
}

function timelineKeys(event: KeyboardEvent): void {
  if (transportKeys(event)) return;
  switch (event.key) {
    case "ArrowUp":
    case "ArrowDown":
      handled(event);
      gotoEdit(event.key === "ArrowUp" ? -1 : 1);
      return;
    case "q":
    case "Q":
      setView((v) => ({ active: v.active === "source" ? "record" : "source" }));
      return;
    case "i":
    case "I":
      markIn();
      return;
    case "o":
    case "O":
      markOut();
      return;
    case "x":
    case "X":
      markClip();
      return;
    case "F9":
    case "F10":
    case "F12":
      handled(event);
      void editFromSource(event.key === "F9" ? "insert" : event.key === "F10" ? "overwrite" : "top");
      return;
    case "F11":
      handled(event);
      replaceFromSource();
      return;
    case "f":
    case "F":
      matchFrame();
      return;
    case "Backspace":
    case "Delete":
      handled(event);
      void removeSelectedOrMarked(event.key === "Delete" || event.shiftKey);
      return;
    case "d":
    case "D":
      toggleClipsOff();
      return;
    case "m":
    case "M":
      addMarker(event.shiftKey);
      return;
    case "v":
      pickNearestEdge();
      return;
    case "V":
      selectClipAtPlayhead();
      return;
    case "u":
    case "U":
      switchEdgeSide();
      return;
    case ",":
    case "<":
    case ".":
    case ">":
      handled(event);
      trimOrNudge((event.key === "," || event.key === "<" ? -1 : 1) * (event.shiftKey ? 5 : 1), false);
      return;
    case "a":
    case "A":
      setView({ tool: "select" });
      return;
    case "t":
    case "T":
      setView({ tool: "trim" });
      return;
    case "b":
    case "B":
      setView({ tool: "blade" });
      return;
    case "n":
    case "N":
      setView((v) => ({ snap: !v.snap }));
      return;
    case "Z":
      timelineZoom.fit();
      return;
    case "Escape":
      setView({ sel: [], edge: undefined });
  }
}

const dockTab = ".dv-tab";

// The window's listeners: every key-down goes to the dispatch unless the
// window is covered; Backspace and Delete on a dock tab never reach the dock,
// which would close the tab; a press outside the tabs takes the focus off one.
export function installKeyRouting(covered: () => boolean): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!covered()) dispatchKey(event);
  };
  const onKeyCapture = (event: KeyboardEvent) => {
    if (event.key === "Tab") forgetPointer();
    const target = event.target instanceof Element ? event.target : null;
    if ((event.key === "Backspace" || event.key === "Delete") && target?.closest(dockTab)) {
      event.stopPropagation();
      if (!covered()) dispatchKey(event);
    }
  };
  const onPointerCapture = (event: PointerEvent) => {
    trackPointer(event.target);
    const focused = document.activeElement;
    const target = event.target instanceof Element ? event.target : null;
    if (focused instanceof HTMLElement && focused.closest(dockTab) && !target?.closest(dockTab)) focused.blur();
  };
  window.addEventListener("keydown", onKey);
  window.addEventListener("keydown", onKeyCapture, true);
  window.addEventListener("pointerdown", onPointerCapture, true);
  return () => {
    window.removeEventListener("keydown", onKey);
    window.removeEventListener("keydown", onKeyCapture, true);
    window.removeEventListener("pointerdown", onPointerCapture, true);
  };
}
