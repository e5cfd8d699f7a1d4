// The Lite page's own small state: whether the chat column shows, whether
// the export sheet is open, and the sizes dragged on its handles. The chat
// choice and the sizes survive reloads; storage that fails is ignored.
import { useSyncExternalStore } from "react";
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import { readNow } from "../state/store";

export const chatKey = "tulvo-editor:lite-chat";
export const sizesKey = "tulvo-editor:lite-sizes";

export type SashName = "left" | "right" | "track";
export type LiteSizes = Partial<Record<SashName, number>>;

interface LiteState {
  chat: boolean;
  exporting: boolean;
  sizes: LiteSizes;
}

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The choice then lasts for this page only.
  }
}

// Only whole pixel sizes of the three handles are taken from storage.
export function readSizes(text: string | null): LiteSizes {
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== "object" || parsed === null) return {};
    const sizes: LiteSizes = {};
    for (const name of ["left", "right", "track"] as const) {
      const value = (parsed as Record<string, unknown>)[name];
      if (typeof value === "number" && Number.isInteger(value)) sizes[name] = value;
    }
    return sizes;
  } catch {
    return {};
  }
}

function startState(): LiteState {
  return { chat: stored(chatKey) !== "off", exporting: false, sizes: readSizes(stored(sizesKey)) };
}

let state: LiteState = startState();
const listeners = new Set<() => void>();

function change(partial: Partial<LiteState>): void {
  state = { ...state, ...partial };
  for (const listener of listeners) listener();
}

export function liteNow(): LiteState {
  return state;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const useLite = <T>(pick: (s: LiteState) => T): T => useSyncExternalStore(subscribe, () => pick(state));

export function setLiteChat(on: boolean): void {
  store(chatKey, on ? "on" : "off");
  change({ chat: on });
}

export const useLiteChat = () => useLite((s) => s.chat);

export function setLiteSizes(sizes: LiteSizes): void {
  store(sizesKey, JSON.stringify(sizes));
  change({ sizes });
}

export const useLiteSizes = () => useLite((s) => s.sizes);

export function setExporting(open: boolean): void {
  change({ exporting: open });
}

export const useExporting = () => useLite((s) => s.exporting);

export function exportOrSay(): void {
  if ((readNow().tl?.clips.length ?? 0) > 0) setExporting(true);
  else notify(translate("Nothing to export yet"), { line: translate("Put a clip on the timeline first.") });
}
