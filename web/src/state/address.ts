// The page's address names the project it shows; every request is made
// relative to it, so the backend serves the right project.

const projectPath = /^\/p\/([^/]+)\//;

export function idFromPath(pathname: string): string | undefined {
  const found = projectPath.exec(pathname);
  if (!found) return undefined;
  try {
    return decodeURIComponent(found[1]);
  } catch {
    return found[1];
  }
}

let current: string | undefined = typeof window === "undefined" ? undefined : idFromPath(window.location.pathname);
let home = typeof window === "undefined" ? false : current === undefined && new URLSearchParams(window.location.search).has("home");

export function projectId(): string | undefined {
  return current;
}

export function isHome(): boolean {
  return home;
}

function pathOf(id: string | undefined): string {
  return id === undefined ? "/?home" : `/p/${encodeURIComponent(id)}/`;
}

export function setProject(id: string | undefined): void {
  current = id;
  home = id === undefined;
  window.history.replaceState(window.history.state, "", pathOf(id) + window.location.hash);
}

export function pageAddress(id: string | undefined): string {
  return new URL(pathOf(id), window.location.origin).href;
}
