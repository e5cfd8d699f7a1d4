// What the agent says, as words for a screen reader.
import type { Json } from "../state/store";

function clean(text: string): string {
  return text
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_`#>|]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

function wordsOf(step: Json): string {
  if (step.kind === "question" && Array.isArray(step.questions)) return step.questions.map((q) => String((q as Json).question ?? "")).join(" ");
  if (step.kind === "text" || step.kind === "ask") return String(step.text ?? "");
  return "";
}

// With `from` undefined: only how many steps count as said (all, less a
// text still being written). Otherwise the words of the steps from `from`.
export function spokenWords(run: Json, from: number | undefined): { words: string[]; count: number } {
  const steps = (Array.isArray(run.steps) ? run.steps : []) as Json[];
  const writing = run.status === "running" && steps[steps.length - 1]?.kind === "text";
  const count = writing ? steps.length - 1 : steps.length;
  if (from === undefined) return { words: [], count };
  const words = steps.slice(from, count).map((s) => clean(wordsOf(s))).filter(Boolean);
  return { words, count };
}
