// The page's language: chosen once per load before the first drawing,
// changed only by reloading the page.
import { useSyncExternalStore } from "react";
import { reloadPage } from "../lib/reload";
import { systemLanguages, setShellLanguage } from "../lib/shell";
import { englishName as nameOf, isLanguageCode, systemChoice, type LanguageCode } from "./languages";
import { Translator, type Table, type Values } from "./translator";

export const languageKey = "tulvo-editor:language";

export type LanguagePref = LanguageCode | "system";

interface LanguageState {
  pref: LanguagePref;
  locale: LanguageCode;
}

let state: LanguageState = { pref: "system", locale: "en-US" };
let systemTags: readonly string[] = [];
let current = new Translator("en-US", {});
const listeners = new Set<() => void>();

function setState(next: LanguageState): void {
  if (next.pref === state.pref && next.locale === state.locale) return;
  state = next;
  for (const listener of listeners) listener();
}

const tableFiles = import.meta.glob<Table>("./tables/*.json", { import: "default" });

// A table that cannot be loaded counts as empty; en-US has no table.
export async function loadTable(code: LanguageCode): Promise<Table> {
  const load = tableFiles[`./tables/${code}.json`];
  if (!load) return {};
  try {
    return await load();
  } catch {
    return {};
  }
}

export function readPref(storage: Storage | undefined = globalThis.localStorage): LanguagePref {
  try {
    const record = JSON.parse(storage?.getItem(languageKey) ?? "null");
    return isLanguageCode(record?.language) ? record.language : "system";
  } catch {
    return "system";
  }
}

function browserTags(): string[] {
  if (typeof navigator === "undefined") return [];
  if (navigator.languages?.length) return [...navigator.languages];
  return navigator.language ? [navigator.language] : [];
}

// Picks the language and loads its table; the first drawing waits for it.
export async function startLanguage(): Promise<void> {
  const pref = readPref();
  const early = pref === "system" ? undefined : loadTable(pref);
  const fromShell = await systemLanguages();
  systemTags = fromShell && fromShell.length > 0 ? fromShell : browserTags();
  const locale = pref === "system" ? systemChoice(systemTags) : pref;
  document.documentElement.lang = locale;
  setShellLanguage(locale);
  const words = await (early ?? loadTable(locale));
  current = new Translator(locale, words);
  setState({ pref, locale });
  window.addEventListener("storage", (event) => {
    if (event.key === languageKey) reloadPage();
  });
}

export function translate(text: string, values?: Values): string {
  return current.translate(text, values);
}

export function translateIn(context: string, text: string, values?: Values): string {
  return current.translateIn(context, text, values);
}

export function plural(count: number, one: string, other: string, values?: Values): string {
  return current.plural(count, one, other, values);
}

// Made while the page waits for its code, not in its first drawing.
export function warmFormats(): void {
  current.warm();
}

export const formats = {
  number: (value: number, options?: Intl.NumberFormatOptions) => current.number(value, options),
  fixed: (value: number, digits: number) => current.fixed(value, digits),
  signed: (value: number, digits: number) => current.signed(value, digits),
  short: (value: number) => current.short(value),
  date: (value: Date | number | string, options?: Intl.DateTimeFormatOptions) => current.date(value, options),
  time: (value: Date | number | string) => current.time(value),
};

export function currentLocale(): LanguageCode {
  return state.locale;
}

export function currentSystemChoice(): LanguageCode {
  return systemChoice(systemTags);
}

export function englishName(code: string = state.locale): string {
  return nameOf(code);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useLanguagePref(): LanguagePref {
  return useSyncExternalStore(subscribe, () => state.pref);
}

// Stores the choice; reloads only when the locale in use changes.
export function setLanguage(choice: LanguagePref, beforeReload?: () => void): void {
  try {
    if (choice === "system") localStorage.removeItem(languageKey);
    else localStorage.setItem(languageKey, JSON.stringify({ language: choice }));
  } catch {
    // Storage may be unavailable; the choice still holds for this page.
  }
  const locale = choice === "system" ? currentSystemChoice() : choice;
  const inUse = current.locale;
  setState({ pref: choice, locale });
  if (locale !== inUse) {
    beforeReload?.();
    reloadPage();
  }
}
