// "@" and a few letters before the caret list the project's sources by name.
export interface Mention {
  q: string;
  at: number;
  i: number;
}

export function mentionAt(text: string, caret: number): Mention | undefined {
  const m = /(^|\s)@([^\s@]*)$/.exec(text.slice(0, caret));
  if (!m) return undefined;
  return { q: m[2], at: caret - m[2].length - 1, i: 0 };
}

export function mentionRows(names: Iterable<string>, q: string): string[] {
  const seen = new Set<string>();
  const wanted = q.toLowerCase();
  const out: string[] = [];
  for (const name of names) {
    if (seen.has(name)) continue;
    seen.add(name);
    if (name.toLowerCase().includes(wanted)) out.push(name);
    if (out.length === 7) break;
  }
  return out;
}

// The text with the name put in at the "@", and where the caret goes.
export function withMention(text: string, at: number, caret: number, name: string): { text: string; caret: number } {
  const rest = text.slice(caret);
  const after = rest.startsWith(" ") ? rest : " " + rest;
  return { text: text.slice(0, at) + "@" + name + after, caret: at + name.length + 2 };
}
