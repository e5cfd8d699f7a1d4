// The timeline checks' messages as the page words them, and the one toast
// line an edit's new findings make.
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

// What was already told, by project folder and message, for the page's life.
const told = new Set<string>();

export function firstNewCheck(findings: ReadonlyArray<{ msg?: unknown }>): string {
  const project = readNow().path;
  const fresh: string[] = [];
  for (const finding of findings) {
    if (typeof finding.msg !== "string") continue;
    const text = checkWording(finding.msg);
    const key = `${project}\n${text}`;
    if (fresh.includes(text) || told.has(key)) continue;
    fresh.push(text);
  }
  for (const text of fresh) told.add(`${project}\n${text}`);
  if (fresh.length === 0) return "";
  return fresh.length > 1 ? `${fresh[0]} (+${fresh.length - 1})` : fresh[0];
}
