// Texts that spill out of their box, or boxes past the root's right edge;
// names and folders are cut with an ellipsis by design. Run in the page.
export function spills(root: Element): string[] {
  const edge = root.getBoundingClientRect().right + 1;
  const out: string[] = [];
  for (const el of root.querySelectorAll<HTMLElement>("h2, h3, p, button, label, output, [role=tab], [role=tablist]")) {
    if (el.closest("[class*=cname], [class*=dir], [class*=madeFile]") || el.offsetParent === null) continue;
    if (el.scrollWidth > el.clientWidth + 1 || el.getBoundingClientRect().right > edge) out.push(el.textContent || el.getAttribute("aria-label") || el.tagName);
  }
  return out;
}
