// Whether the onboarding covers the window: the editor's own set-up card
// waits while it does.
import { useSyncExternalStore } from "react";

// Counted, since the sign-in overlay and the onboarding each set it while
// mounted and one may go while the other stays.
let holders = 0;
let shown = false;
const watchers = new Set<() => void>();

export function setOnboardingShown(next: boolean): void {
  holders = Math.max(0, holders + (next ? 1 : -1));
  if (holders > 0 === shown) return;
  shown = holders > 0;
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
