// The chat's choices kept on this computer: agent, model per agent, effort.
import { useSyncExternalStore } from "react";

export interface ChatPrefs {
  harness: string;
  model: Record<string, string>;
  effort: string;
  plan: boolean;
}

export const chatPrefsKey = "tulvo-editor:chat-prefs";

function defaults(): ChatPrefs {
  return { harness: "", model: {}, effort: "medium", plan: false };
}

export function parsePrefs(text: string | null): ChatPrefs {
  const out = defaults();
  if (!text) return out;
  try {
    const saved = JSON.parse(text);
    if (!saved || typeof saved !== "object") return out;
    if (typeof saved.harness === "string") out.harness = saved.harness;
    if (saved.model && typeof saved.model === "object") out.model = { ...saved.model };
    if (typeof saved.effort === "string") out.effort = saved.effort;
    if (typeof saved.plan === "boolean") out.plan = saved.plan;
  } catch {
    // An unreadable record leaves the defaults.
  }
  return out;
}

function load(): ChatPrefs {
  try {
    return parsePrefs(localStorage.getItem(chatPrefsKey));
  } catch {
    return defaults();
  }
}

let prefs = load();
const watchers = new Set<() => void>();

export function chatPrefs(): ChatPrefs {
  return prefs;
}

export function saveChatPrefs(change: Partial<ChatPrefs>): void {
  prefs = { ...prefs, ...change };
  try {
    localStorage.setItem(chatPrefsKey, JSON.stringify(prefs));
  } catch {
    // The choice still holds for this page's life.
  }
  for (const watcher of watchers) watcher();
}

export function useChatPref<K extends keyof ChatPrefs>(field: K): ChatPrefs[K] {
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => prefs[field],
  );
}
