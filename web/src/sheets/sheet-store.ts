// Which sheet the page shows, by name; none when nothing is open.
import { useSyncExternalStore } from "react";

let open: string | undefined;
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
