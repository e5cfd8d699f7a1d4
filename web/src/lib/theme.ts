// The theme store: the artist's choice and what is drawn. Switching the theme
// changes the root's data-theme attribute and nothing else.
import { useSyncExternalStore } from "react";
import { onShellOrigin, setShellTheme } from "./shell";

export const themeKey = "tulvo-editor:theme";

export type ThemeChoice = "dark" | "light" | "system";
export type ShownTheme = "dark" | "light";

export function readTheme(storage: Storage | undefined = globalThis.localStorage): ThemeChoice {
  try {
    const theme = JSON.parse(storage?.getItem(themeKey) ?? "null")?.theme;
    return theme === "light" || theme === "system" ? theme : "dark";
  } catch {
    return "dark";
  }
}

const darkQuery = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  try {
    const query = window.matchMedia?.(darkQuery);
    return query ? query.matches : true;
  } catch {
    return true;
  }
}

let theme: ThemeChoice = readTheme();
let shown: ShownTheme = "dark";
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of listeners) listener();
}

export function applyTheme(): void {
  const next: ShownTheme = theme === "system" ? (systemPrefersDark() ? "dark" : "light") : theme;
  if (next !== shown) {
    shown = next;
    changed();
  }
  document.documentElement.dataset.theme = shown;
  if (!onShellOrigin()) setShellTheme(theme, shown);
}

export function setTheme(choice: ThemeChoice): void {
  try {
    localStorage.setItem(themeKey, JSON.stringify({ theme: choice }));
  } catch {
    // The choice still holds for this page.
  }
  if (choice !== theme) {
    theme = choice;
    changed();
  }
  applyTheme();
}

export function themeChoice(): ThemeChoice {
  return theme;
}

export function shownTheme(): ShownTheme {
  return shown;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useThemeChoice(): ThemeChoice {
  return useSyncExternalStore(subscribe, () => theme);
}

export function useShownTheme(): ShownTheme {
  return useSyncExternalStore(subscribe, () => shown);
}

// Canvases read their colours this way so they follow the theme too.
export function tokenValue(name: string, element: Element = document.documentElement): string {
  return getComputedStyle(element).getPropertyValue(name).trim();
}

if (typeof window !== "undefined") {
  applyTheme();
  window.matchMedia?.(darkQuery).addEventListener?.("change", applyTheme);
}
