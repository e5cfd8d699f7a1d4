// The timeline checks' messages as the page words them, and the one toast
// an edit's new findings make.
import { translate } from "../i18n/language";
import { readNow } from "../state/store";

const trackWords = / on [VA]\d+\b/g;
const framesAfter = /(^|[^\w.])([-+]?\d+) frames?\b/g;
const frameBefore = /\bframe (\d+)\b/g;

function seconds(frames: number, rate: number): string {
  const s = frames / rate;
  const digits = s !== 0 && Math.abs(s) < 1 ? 2 : 1;
  return `${s.toFixed(digits)} s`;
}

// Lite counts seconds and has no track names; everywhere apostrophes
// between letters turn typographic.
export function checkWording(message: string, lite = readNow().app?.mode === "lite", rate = readNow().tl?.fps): string {
  let text = message;
  if (lite) {
    text = text.replace(trackWords, "");
    if (rate) {
      text = text.replace(framesAfter, (_, before: string, n: string) => before + seconds(Number(n), rate));
      text = text.replace(frameBefore, (_, n: string) => seconds(Number(n), rate));
    }
  }
  return text.replace(/(\w)'(\w)/g, "$1’$2");
}

// The page's name for what a check found, in the page's language; the
// backend's message, in English, stays beside it as the detail.
export function checkTitle(check: unknown): string | undefined {
  switch (check) {
    case "gaps":
      return translate("Black between clips");
    case "flash":
      return translate("A flash frame");
    case "offline":
      return translate("Offline media");
    case "overlap":
      return translate("Clips overlap");
    case "mid-line":
      return translate("Cut mid-line");
    case "sync":
      return translate("Out of sync");
    case "dissolve":
      return translate("A dissolve short of handles");
    case "shot-change":
      return translate("A shot change inside a clip");
    case "font":
      return translate("A font that isn’t here");
    case "title-time":
      return translate("A title too short to read");
    case "safe-area":
      return translate("A title outside the safe area");
    case "repeat":
      return translate("The same frames again");
    case "face-edge":
      return translate("A face cut off at the edge");
    case "filter":
      return translate("A filter taken off");
    case "sound":
      return translate("The mix could not be listened to");
    case "shot-length":
      return translate("A shot far from the usual length");
  }
  return undefined;
}

export interface CheckFinding {
  check?: unknown;
  msg?: unknown;
}

// The page's title and the backend's words of a finding; a check the page
// has no name for is its words alone.
export function checkText(finding: CheckFinding): { title: string; detail: string } {
  const words = checkWording(typeof finding.msg === "string" ? finding.msg : "");
  const title = checkTitle(finding.check);
  return title ? { title, detail: words } : { title: words, detail: "" };
}

// A finding on one line, as the lists show it.
export function checkLine(finding: CheckFinding): string {
  const { title, detail } = checkText(finding);
  return detail ? `${title} · ${detail}` : title;
}

// What was already told, by project folder and message, for the page's life.
const told = new Set<string>();

// The toast of the findings an edit brought in that were not told before.
export function firstNewCheck(findings: readonly CheckFinding[]): { title: string; line?: string } | undefined {
  const project = readNow().path;
  const fresh: CheckFinding[] = [];
  const words = (f: CheckFinding) => checkWording(String(f.msg));
  for (const finding of findings) {
    if (typeof finding.msg !== "string") continue;
    const text = words(finding);
    if (fresh.some((f) => words(f) === text) || told.has(`${project}\n${text}`)) continue;
    fresh.push(finding);
  }
  for (const finding of fresh) told.add(`${project}\n${words(finding)}`);
  if (fresh.length === 0) return undefined;
  const { title, detail } = checkText(fresh[0]);
  return { title: fresh.length > 1 ? `${title} (+${fresh.length - 1})` : title, line: detail || undefined };
}
