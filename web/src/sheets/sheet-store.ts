// Which sheet the page shows, by name; none when nothing is open.
import { useSyncExternalStore } from "react";

// Set just before a language change reloads the page, so that the artist
// lands back in Settings in the new language.
export const settingsAgainKey = "tulvo-editor:settings-again";

function takeSettingsAgain(): boolean {
  try {
    if (sessionStorage.getItem(settingsAgainKey) === null) return false;
    sessionStorage.removeItem(settingsAgainKey);
    return true;
  } catch {
    return false;
  }
}

export function reopenSettingsAfterReload(): void {
  try {
    sessionStorage.setItem(settingsAgainKey, "1");
  } catch {
    // Without session storage the page simply starts without the sheet.
  }
}

let open: string | undefined = typeof window !== "undefined" && takeSettingsAgain() ? "app" : undefined;
const listeners = new Set<() => void>();

export function openSheet(name: string | undefined): void {
  if (name === open) return;
  open = name;
  for (const listener of listeners) listener();
}

export function openSheetNow(): string | undefined {
  return open;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useOpenSheet(): string | undefined {
  return useSyncExternalStore(subscribe, openSheetNow);
}
