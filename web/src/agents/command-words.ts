// The artist's agent command as one argument vector: words split on white
// space, with quotes and backslashes keeping spaces in a word as a shell
// would. Nothing here is ever run through a shell.

// The words, or undefined when a quote is left open or a backslash ends it.
export function commandWords(text: string): string[] | undefined {
  const words: string[] = [];
  let word = "";
  let inWord = false;
  let quote: "'" | '"' | undefined;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quote === "'") {
      if (c === "'") quote = undefined;
      else word += c;
      continue;
    }
    if (quote === '"') {
      if (c === '"') quote = undefined;
      else if (c === "\\" && i + 1 < text.length && '"\\$`'.includes(text[i + 1])) word += text[++i];
      else word += c;
      continue;
    }
    if (/\s/.test(c)) {
      if (inWord) words.push(word);
      word = "";
      inWord = false;
      continue;
    }
    inWord = true;
    if (c === "'" || c === '"') quote = c;
    else if (c === "\\") {
      if (i + 1 >= text.length) return undefined;
      word += text[++i];
    } else word += c;
  }
  if (quote) return undefined;
  if (inWord) words.push(word);
  return words;
}
