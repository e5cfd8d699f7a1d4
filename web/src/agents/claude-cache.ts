// Claude Code's state shared by the page's windows: a window that reads it
// writes it here, and the others use it while it is fresh.
import { get } from "../state/requests";
import type { ClaudeState } from "./agent-labels";

export const claudeCacheKey = "tulvo-editor:claude-setup";
export const claudeFreshMs = 28_000;

interface Cached {
  at: number;
  claude: ClaudeState;
}

export function cachedClaude(now: number): ClaudeState | undefined {
  try {
    const saved = JSON.parse(localStorage.getItem(claudeCacheKey) ?? "null") as Cached | null;
    if (!saved || typeof saved.at !== "number" || !saved.claude || typeof saved.claude !== "object") return undefined;
    return now - saved.at < claudeFreshMs && now >= saved.at ? saved.claude : undefined;
  } catch {
    return undefined;
  }
}

function keep(claude: ClaudeState, at: number): void {
  try {
    localStorage.setItem(claudeCacheKey, JSON.stringify({ at, claude } satisfies Cached));
  } catch {
    // Without storage each window reads for itself.
  }
}

// A fresh cached state unless forced; else the backend's, kept for the others.
export async function readClaudeState(force: boolean): Promise<ClaudeState> {
  const cached = force ? undefined : cachedClaude(Date.now());
  if (cached) return cached;
  const claude = await get<ClaudeState>("claude");
  keep(claude, Date.now());
  return claude;
}
