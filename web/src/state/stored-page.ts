// The page a project opens on: the one shown last, kept for the next start.
export type PageName = "media" | "edit" | "deliver";

export const pageKey = "tulvo-editor:page";
const pages: readonly PageName[] = ["media", "edit", "deliver"];

export function storedPage(): PageName {
  try {
    const page = localStorage.getItem(pageKey);
    return pages.includes(page as PageName) ? (page as PageName) : "edit";
  } catch {
    return "edit";
  }
}
