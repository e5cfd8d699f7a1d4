// Bridge to the desktop shell. Every wrapper resolves instead of failing:
// outside the shell (a plain browser tab) the page simply gets no answer.

import { shellHost, shellScheme } from "./records.gen";

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

interface ShellBridge {
  invoke: Invoke;
  metadata?: { currentWindow?: { label?: string } };
}

// The attribute that makes an element a window-drag region for the shell;
// the value "deep" lets its children drag the window too.
export const shellDragAttribute = "data-shell-drag";

function bridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const found = (window as unknown as { __tulvoShell?: ShellBridge }).__tulvoShell;
  return found && typeof found.invoke === "function" ? found : undefined;
}

// The window event the shell sends once its backend has started again.
export const backendRestartedEvent = "tulvo-backend-restarted";

export function inShell(): boolean {
  return bridge() !== undefined;
}

export function onShellOrigin(where: Location | URL = window.location): boolean {
  return where.protocol === shellScheme || where.hostname === shellHost;
}

export async function invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  const shell = bridge();
  if (!shell) return undefined;
  try {
    return await shell.invoke(command, args);
  } catch {
    return undefined;
  }
}

// A command whose failure the caller hears about: outside the shell it
// rejects with "not in the app", inside with the shell's own error.
export async function shellCommand(command: string, args?: Record<string, unknown>): Promise<unknown> {
  const shell = bridge();
  if (!shell) throw new Error("not in the app");
  return shell.invoke(command, args);
}

function fireAndForget(command: string, args?: Record<string, unknown>): void {
  if (inShell()) void invoke(command, args);
}

// Language tags of the system, or nothing outside the shell or on failure.
export async function systemLanguages(): Promise<string[] | undefined> {
  if (!inShell()) return undefined;
  const answer = await invoke("system_languages");
  return Array.isArray(answer) ? answer.filter((t): t is string => typeof t === "string") : undefined;
}

export function setShellLanguage(lang: string): void {
  fireAndForget("set_language", { lang });
}

export function setShellTheme(theme: string, shown: string): void {
  fireAndForget("set_theme", { theme, shown });
}

export interface ServiceState {
  state: string;
  projects: number;
}

// An answer without a state word counts as none.
export async function serviceState(): Promise<ServiceState | undefined> {
  const answer = (await invoke("service_state")) as Partial<ServiceState> | null | undefined;
  if (!answer || typeof answer !== "object" || typeof answer.state !== "string" || answer.state === "") return undefined;
  return { state: answer.state, projects: typeof answer.projects === "number" ? answer.projects : 0 };
}

export async function serviceRestart(): Promise<void> {
  await invoke("service_restart");
}

export function openLogs(): void {
  fireAndForget("open_logs");
}

export function openWindow(project: string, url: string): void {
  if (inShell()) void invoke("window_open", { project, url });
  else window.open(url, "_blank", "noopener");
}

export async function focusWindow(label: string): Promise<boolean> {
  if (!inShell()) return false;
  return (await invoke("window_focus", { label })) === true;
}

export async function notify(title: string, body: string): Promise<boolean> {
  if (inShell()) return (await invoke("app_notify", { title, body })) === true;
  if (typeof Notification === "undefined") return false;
  try {
    let permission = Notification.permission;
    if (permission === "default") permission = await Notification.requestPermission().catch(() => "denied" as const);
    if (permission !== "granted") return false;
    new Notification(title, { body });
    return true;
  } catch {
    return false;
  }
}

export function setBadge(count: number): void {
  fireAndForget("app_badge", { count });
}

export function windowShows(project: string, title: string): void {
  fireAndForget("window_shows", { project, title });
}

export function quitAnswer(choice: "keep" | "stop" | "cancel"): void {
  delete (window as unknown as { __tulvoQuitAsked?: boolean }).__tulvoQuitAsked;
  fireAndForget("app_quit_answer", { choice });
}

const labelKey = "tulvo-editor:window";

// A plain browser tab keeps its label across reloads in session storage.
export function windowLabel(): string {
  const shellLabel = bridge()?.metadata?.currentWindow?.label;
  if (inShell() && shellLabel) return shellLabel;
  try {
    let label = sessionStorage.getItem(labelKey);
    if (!label) {
      label = "b-" + Math.random().toString(36).slice(2, 8);
      sessionStorage.setItem(labelKey, label);
    }
    return label;
  } catch {
    return "b-0";
  }
}
