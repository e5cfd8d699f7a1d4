// What tells listed projects of the same name apart: the end of their folder
// paths, as short as still differs.

export interface NamedPath {
  name: string;
  path: string;
}

const segments = (path: string) => path.split(/[\\/]+/).filter((s) => s !== "");

function separatorOf(path: string): string {
  return path.includes("\\") && !path.includes("/") ? "\\" : "/";
}

// The folder part of each path whose name another listed project shares;
// projects with a name of their own get none.
export function folderHints(projects: readonly NamedPath[]): Map<string, string> {
  const byName = new Map<string, string[]>();
  for (const { name, path } of projects) {
    const paths = byName.get(name) ?? [];
    if (!paths.includes(path)) paths.push(path);
    byName.set(name, paths);
  }
  const hints = new Map<string, string>();
  for (const paths of byName.values()) {
    if (paths.length < 2) continue;
    const parts = paths.map(segments);
    const longest = Math.max(...parts.map((p) => p.length));
    let take = 1;
    while (take < longest && new Set(parts.map((p) => p.slice(-take).join("/"))).size < paths.length) take++;
    // A folder named as its project says nothing more; the folders above it do.
    const last = parts[0][parts[0].length - 1];
    const drop = parts.every((p) => p[p.length - 1] === last) ? 1 : 0;
    paths.forEach((path, i) => {
      const tail = parts[i].slice(-take, parts[i].length - drop);
      const whole = tail.length === parts[i].length - drop;
      const sep = separatorOf(path);
      hints.set(path, (whole && /^[\\/]/.test(path) ? sep : "") + tail.join(sep));
    });
  }
  return hints;
}
