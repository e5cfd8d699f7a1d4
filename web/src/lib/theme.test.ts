import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A controllable system colour scheme, installed before the module loads.
let prefersDark = true;
const schemeListeners: Array<() => void> = [];

function installMatchMedia() {
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query.includes("dark") ? prefersDark : false;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => schemeListeners.push(listener),
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
}

function flipSystemScheme(dark: boolean) {
  prefersDark = dark;
  for (const listener of schemeListeners) listener();
}

async function freshTheme(stored?: string) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem("tulvo-editor:theme", stored);
  return import("./theme");
}

const shellCalls: Array<[string, unknown]> = [];

beforeEach(() => {
  prefersDark = true;
  schemeListeners.length = 0;
  shellCalls.length = 0;
  installMatchMedia();
  (window as unknown as { __tulvoShell: unknown }).__tulvoShell = {
    invoke: async (command: string, args: unknown) => {
      shellCalls.push([command, args]);
    },
  };
});

afterEach(() => {
  delete (window as unknown as { __tulvoShell?: unknown }).__tulvoShell;
});

describe("stored theme at start", () => {
  it.each([
    ['{"theme":"light"}', "light", "light"],
    ['{"theme":"system"}', "system", "dark"],
    ['{"theme":"dark"}', "dark", "dark"],
    ['{"theme":"sepia"}', "dark", "dark"],
    ["not json", "dark", "dark"],
    [undefined, "dark", "dark"],
  ])("record %s gives choice %s drawn %s", async (stored, choice, shown) => {
    const theme = await freshTheme(stored);
    expect(theme.themeChoice()).toBe(choice);
    expect(theme.shownTheme()).toBe(shown);
    expect(document.documentElement.dataset.theme).toBe(shown);
  });
});

describe("system choice", () => {
  it("follows a change of the system's scheme at once and tells the shell each time", async () => {
    const theme = await freshTheme('{"theme":"system"}');
    shellCalls.length = 0;
    flipSystemScheme(false);
    expect(theme.shownTheme()).toBe("light");
    expect(document.documentElement.dataset.theme).toBe("light");
    flipSystemScheme(true);
    expect(theme.shownTheme()).toBe("dark");
    expect(shellCalls).toEqual([
      ["set_theme", { theme: "system", shown: "light" }],
      ["set_theme", { theme: "system", shown: "dark" }],
    ]);
  });

  it("a fixed choice ignores the system's scheme", async () => {
    const theme = await freshTheme('{"theme":"light"}');
    flipSystemScheme(true);
    expect(theme.shownTheme()).toBe("light");
  });
});

describe("set theme", () => {
  it("stores the record and redraws", async () => {
    const theme = await freshTheme();
    theme.setTheme("light");
    expect(JSON.parse(localStorage.getItem("tulvo-editor:theme")!)).toEqual({ theme: "light" });
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(shellCalls.at(-1)).toEqual(["set_theme", { theme: "light", shown: "light" }]);
  });
});
