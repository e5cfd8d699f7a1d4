// The agent's text as blocks of simple Markdown. Only structure is read: the
// text itself is drawn as text, links included.
export type Block =
  | { kind: "code"; lines: string[] }
  | { kind: "heading"; text: string }
  | { kind: "table"; head: string[]; rows: string[][] }
  | { kind: "bullets" | "numbers"; items: string[] }
  | { kind: "paragraph"; lines: string[] };

type LineKind = "list" | "table" | "text";

const listLine = /^\s*(?:[-*]|\d+[.)]) /;
const tableLine = /^\s*\|.*\|\s*$/;
const separatorRow = /^\s*\|[\s:|-]+\|\s*$/;
const bullet = /^\s*[-*] /;
const numbered = /^\s*\d+[.)] /;

function kindOf(line: string, previous: LineKind | undefined): LineKind {
  if (listLine.test(line)) return "list";
  if (previous === "list" && /^ {2,}\S/.test(line)) return "list";
  if (tableLine.test(line)) return "table";
  return "text";
}

const cells = (line: string) => line.trim().replace(/^\|/, "").replace(/\|$/, "").split("|").map((c) => c.trim());

// Items with their indented continuations joined on after one space.
function items(lines: string[], marker: RegExp): string[] | undefined {
  const out: string[] = [];
  for (const line of lines) {
    if (marker.test(line)) out.push(line.replace(marker, "").trim());
    else if (out.length > 0 && !listLine.test(line)) out[out.length - 1] += " " + line.trim();
    else return undefined;
  }
  return out;
}

function drawn(kind: LineKind, lines: string[]): Block {
  const heading = lines.length === 1 ? /^#{1,4} (.*)$/.exec(lines[0].trim()) : null;
  if (heading) return { kind: "heading", text: heading[1] };
  if (kind === "table" && lines.length >= 2 && separatorRow.test(lines[1])) {
    return { kind: "table", head: cells(lines[0]), rows: lines.slice(2).map(cells) };
  }
  if (kind === "list") {
    const bullets = items(lines, bullet);
    if (bullets) return { kind: "bullets", items: bullets };
    const numbers = items(lines, numbered);
    if (numbers) return { kind: "numbers", items: numbers };
  }
  return { kind: "paragraph", lines };
}

export function proseBlocks(text: string): Block[] {
  const blocks: Block[] = [];
  let current: { kind: LineKind; lines: string[] } | undefined;
  let code: string[] | undefined;
  const end = () => {
    if (current && current.lines.length > 0) blocks.push(drawn(current.kind, current.lines));
    current = undefined;
  };
  for (const line of text.trim().split("\n")) {
    if (code) {
      if (line.trimStart().startsWith("```")) {
        blocks.push({ kind: "code", lines: code });
        code = undefined;
      } else code.push(line);
      continue;
    }
    if (line.trimStart().startsWith("```")) {
      end();
      code = [];
      continue;
    }
    if (line.trim() === "") {
      end();
      continue;
    }
    const kind = kindOf(line, current?.kind);
    if (current && current.kind !== kind) end();
    if (!current) current = { kind, lines: [] };
    current.lines.push(line);
  }
  if (code) blocks.push({ kind: "code", lines: code });
  end();
  return blocks;
}

export type Span = { kind: "text" | "bold" | "code"; text: string };

// **bold** (more than four characters with the asterisks) and `code` (more
// than two with the backticks); everything else stays as written.
export function inlineSpans(text: string): Span[] {
  const out: Span[] = [];
  const pattern = /\*\*(.+?)\*\*|`([^`]+)`/g;
  let at = 0;
  for (const m of text.matchAll(pattern)) {
    const index = m.index ?? 0;
    if (index > at) out.push({ kind: "text", text: text.slice(at, index) });
    out.push(m[1] !== undefined ? { kind: "bold", text: m[1] } : { kind: "code", text: m[2] });
    at = index + m[0].length;
  }
  if (at < text.length) out.push({ kind: "text", text: text.slice(at) });
  return out;
}
