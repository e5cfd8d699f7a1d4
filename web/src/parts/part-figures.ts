// What the set-up screens work out from the runtime parts: which parts every
// mode needs, how far they are, and the words for time and rate.
import { formats, translate } from "../i18n/language";
import type { Json } from "../state/store";

export const mebibyte = 1_048_576;

export const text = (value: unknown) => (typeof value === "string" ? value : "");
export const bytes = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const modesOf = (part: Json): string[] => (Array.isArray(part.modes) ? (part.modes as string[]) : []);

// FFmpeg and Node with the built-in lock: the parts both modes list.
export function coreParts(parts: readonly Json[]): Json[] {
  return parts.filter((p) => modesOf(p).includes("lite") && modesOf(p).includes("pro"));
}

// Whether every part both modes need is in; the computer's own tools count
// as in, and a manager that has not said yet does not.
export function prepared(app: Json | undefined, parts: readonly Json[]): boolean {
  if (app?.managed === false) return true;
  if (app?.managed === undefined || parts.length === 0) return false;
  return coreParts(parts).every((p) => p.state === "ready");
}

export function percent(done: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.floor((100 * Math.max(0, done)) / total));
}

// The parts the ready strip shows: not ready, and either of this mode or
// not merely "when needed".
export function stripParts(parts: readonly Json[], mode: string): Json[] {
  return parts.filter((p) => p.state !== "ready" && (modesOf(p).includes(mode) || p.state !== "missing"));
}

export function partNames(parts: readonly Json[]): string[] {
  return parts.map((p) => text(p.name));
}

export interface ShowcaseFigures {
  total: number;
  have: number;
  allReady: boolean;
  problem?: Json;
  settingUp: boolean;
  reconnecting: boolean;
}

export function showcaseFigures(parts: readonly Json[]): ShowcaseFigures {
  const core = coreParts(parts);
  const total = core.reduce((sum, p) => sum + bytes(p.size), 0);
  const have = core.reduce((sum, p) => sum + (p.state === "ready" || p.state === "unpacking" ? bytes(p.size) : bytes(p.done)), 0);
  const allReady = core.length > 0 && core.every((p) => p.state === "ready");
  const problem = core.find((p) => p.state === "failed") ?? core.find((p) => p.state === "waiting" && p.retrying && p.error);
  const settingUp = !allReady && !problem && core.length > 0 && core.every((p) => p.state === "ready" || p.state === "unpacking");
  const reconnecting = !problem && core.some((p) => p.retrying);
  return { total, have, allReady, problem, settingUp, reconnecting };
}

export function showcasePercent(figures: ShowcaseFigures, shown: number): number {
  if (figures.allReady || figures.settingUp) return 100;
  return Math.min(99, percent(shown, figures.total));
}

export interface RateSample {
  at: number;
  have: number;
  rate: number;
}

// Mixes the speed since the last sample into the rate, but only over
// intervals of 0.4 s or more, so the time left does not flicker.
export function nextRate(last: RateSample | undefined, at: number, have: number): RateSample {
  if (!last) return { at, have, rate: 0 };
  const seconds = (at - last.at) / 1000;
  if (seconds < 0.4) return last;
  const speed = Math.max(0, (have - last.have) / seconds);
  return { at, have, rate: last.rate === 0 ? speed : 0.7 * last.rate + 0.3 * speed };
}

export function timeLeftText(seconds: number | undefined): string {
  if (seconds === undefined || !Number.isFinite(seconds)) return translate("Working out the time left");
  if (seconds < 5) return translate("A few seconds left");
  if (seconds < 60) return translate("About {n} s left", { n: formats.number(Math.ceil(seconds)) });
  return translate("About {n} min left", { n: formats.number(Math.ceil(seconds / 60)) });
}

export function rateText(bytesPerSecond: number): string {
  return `${formats.fixed(bytesPerSecond / mebibyte, 1)} ${translate("MB/s")}`;
}

// What "Copy details" puts on the clipboard for the failed parts.
export function detailsText(failed: readonly Json[], os: string): string {
  const pieces = os ? [`tulvolabs on ${os}`] : [];
  for (const p of failed) {
    const why = [text(p.cause), text(p.detail) || text(p.error)].filter(Boolean).join(" ");
    pieces.push(`${text(p.name)} ${text(p.version)}: ${why}`.trim());
  }
  return pieces.filter(Boolean).join(" ");
}
