// Key labels: how a shortcut is shown, and its aria-keyshortcuts form.

export function onMac(where: Pick<Navigator, "platform" | "userAgent"> = navigator): boolean {
  return /Mac|iPhone|iPad/.test(where.platform || where.userAgent);
}

// The page's own machine does not change: asked once, since every tooltip asks.
let here: boolean | undefined;
const macHere = () => (here ??= onMac());

const macSymbols: Record<string, string> = { "Alt+": "⌥", "Shift+": "⇧", "Ctrl+": "⌘" };

export function shownKey(text: string, mac = macHere()): string {
  if (!mac) return text;
  const held = new Set<string>();
  let rest = text;
  for (let found = true; found; ) {
    found = false;
    for (const modifier of Object.keys(macSymbols)) {
      if (rest.startsWith(modifier) && rest.length > modifier.length) {
        held.add(modifier);
        rest = rest.slice(modifier.length);
        found = true;
      }
    }
  }
  return Object.keys(macSymbols).filter((m) => held.has(m)).map((m) => macSymbols[m]).join("") + rest;
}

const renamed: Record<string, string> = {
  Esc: "Escape", "↑": "ArrowUp", "↓": "ArrowDown", "←": "ArrowLeft", "→": "ArrowRight", "−": "-",
};
const named = new Set([
  "Space", "Enter", "Escape", "Backspace", "Delete", "Tab", "Home", "End", "PageUp", "PageDown",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
]);
const modifiers = new Set(["Meta", "Control", "Alt", "Shift"]);

function keyName(key: string): string | undefined {
  if (/^[A-Za-z0-9]$/.test(key)) return key.toUpperCase();
  if (/^F[1-9][0-9]?$/.test(key) || named.has(key)) return key;
  if (key.length === 1 && "-=,.'/;[]\\`".includes(key)) return key;
  return undefined;
}

export function keyShortcut(text: string | undefined, mac = macHere()): string | undefined {
  if (!text) return undefined;
  const parts = text.endsWith("++") ? [...text.slice(0, -2).split("+"), "+"] : text.split("+");
  const mapped = parts.map((p) => renamed[p] ?? (p === "Ctrl" ? (mac ? "Meta" : "Control") : p));
  const key = keyName(mapped[mapped.length - 1]);
  const held = mapped.slice(0, -1);
  if (key === undefined || !held.every((m) => modifiers.has(m))) return undefined;
  return [...held, key].join("+");
}
