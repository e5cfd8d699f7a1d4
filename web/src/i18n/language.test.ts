import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { languages } from "./languages";

vi.mock("../lib/reload", () => ({ reloadPage: vi.fn() }));

type Module = typeof import("./language");
const shellCalls: Array<[string, unknown]> = [];

async function fresh(options: { stored?: string; shellTags?: unknown; browser?: string[] } = {}): Promise<Module> {
  vi.resetModules();
  localStorage.clear();
  if (options.stored !== undefined) localStorage.setItem("tulvo-editor:language", options.stored);
  if ("shellTags" in options) {
    (window as unknown as { __tulvoShell: unknown }).__tulvoShell = {
      invoke: async (command: string, args: unknown) => {
        shellCalls.push([command, args]);
        if (command === "system_languages") {
          if (options.shellTags instanceof Error) throw options.shellTags;
          return options.shellTags;
        }
      },
    };
  }
  vi.spyOn(navigator, "languages", "get").mockReturnValue(options.browser ?? ["en-US"]);
  const language = await import("./language");
  await language.startLanguage();
  return language;
}

async function reloads() {
  return vi.mocked((await import("../lib/reload")).reloadPage);
}

beforeEach(() => {
  shellCalls.length = 0;
});
afterEach(() => {
  delete (window as unknown as { __tulvoShell?: unknown }).__tulvoShell;
  vi.restoreAllMocks();
});

describe("picking the language at load", () => {
  it.each([
    ["a stored choice", { stored: '{"language":"ja"}', browser: ["ko-KR"] }, "ja", "ja", "タイムラインがありません"],
    ["the shell's tags", { shellTags: ["tl-PH"], browser: ["ja"] }, "system", "fil", "walang timeline"],
    ["an empty shell answer falls back to the browser", { shellTags: [], browser: ["vi-VN"] }, "system", "vi", "không có dòng thời gian"],
    ["a failing shell falls back to the browser", { shellTags: new Error("gone"), browser: ["pt-PT"] }, "system", "pt-BR", "nenhuma linha do tempo"],
    ["an unknown stored code counts as system", { stored: '{"language":"xx"}', browser: ["en_AU"] }, "system", "en-GB", "no timeline"],
    ["an unreadable record counts as system", { stored: "{", browser: ["de"] }, "system", "en-US", "no timeline"],
  ])("%s", async (_, options, pref, locale, text) => {
    const language = await fresh(options);
    expect(language.currentLocale()).toBe(locale);
    expect(document.documentElement.lang).toBe(locale);
    expect(language.translate("no timeline")).toBe(text);
    expect(language.translate("A text no table has, {name}", { name: "Ana" })).toBe("A text no table has, Ana");
    expect(renderHook(() => language.useLanguagePref()).result.current).toBe(pref);
  });

  it("tells the shell the locale in use", async () => {
    await fresh({ shellTags: ["ko-KR"] });
    expect(shellCalls).toEqual([["system_languages", undefined], ["set_language", { lang: "ko" }]]);
  });

  it("every language but US English has a table that loads", async () => {
    const { loadTable } = await import("./language");
    for (const { code } of languages) {
      const table = await loadTable(code);
      expect(typeof table, code).toBe("object");
    }
    expect(await loadTable("en-US")).toEqual({});
  });
});

describe("set language", () => {
  it("the language already in use is stored without a reload", async () => {
    const language = await fresh({ stored: '{"language":"ko"}', browser: ["ko"] });
    const reload = await reloads();
    reload.mockClear();
    const before = vi.fn();
    language.setLanguage("system", before);
    expect(localStorage.getItem("tulvo-editor:language")).toBeNull();
    expect(before).not.toHaveBeenCalled();
    expect(reload).not.toHaveBeenCalled();
  });

  it("another language runs the callback, then reloads", async () => {
    const language = await fresh({ browser: ["en-US"] });
    const reload = await reloads();
    reload.mockClear();
    const order: string[] = [];
    const before = vi.fn(() => order.push("callback"));
    reload.mockImplementation(() => void order.push("reload"));
    language.setLanguage("hi", before);
    expect(JSON.parse(localStorage.getItem("tulvo-editor:language")!)).toEqual({ language: "hi" });
    expect(order).toEqual(["callback", "reload"]);
  });

  it("another page changing the stored choice reloads this one", async () => {
    await fresh({ browser: ["en-US"] });
    const reload = await reloads();
    reload.mockClear();
    window.dispatchEvent(new StorageEvent("storage", { key: "tulvo-editor:theme" }));
    expect(reload).not.toHaveBeenCalled();
    window.dispatchEvent(new StorageEvent("storage", { key: "tulvo-editor:language" }));
    expect(reload).toHaveBeenCalled();
  });
});
