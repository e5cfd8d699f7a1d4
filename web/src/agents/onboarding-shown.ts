// Whether the onboarding covers the window: the editor's own set-up card
// waits while it does.
import { useSyncExternalStore } from "react";

let shown = false;
const watchers = new Set<() => void>();

export function setOnboardingShown(next: boolean): void {
  if (next === shown) return;
  shown = next;
  for (const watcher of watchers) watcher();
}

export function onboardingShown(): boolean {
  return shown;
}

export function useOnboardingShown(): boolean {
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => shown,
  );
}
