// Files from the system into the project's media: by path when the backend
// can name the dropped files' paths, else uploaded into its Media folder.
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { post, upload } from "../state/requests";
import type { Json } from "../state/store";
import { announceImports, keepImports } from "../flows/import-news";

function keep(records: unknown): Json[] {
  const list = keepImports(records);
  announceImports(list);
  return list;
}

export async function uploadFiles(files: File[]): Promise<Json[]> {
  if (files.length === 0) return [];
  const form = new FormData();
  for (const file of files) form.append("file", file, file.name);
  try {
    return keep(await upload("imports", form));
  } catch (error) {
    notifyFailure(error, translate("Those files could not be imported"));
    return [];
  }
}

async function pathsOf(files: File[]): Promise<string[] | undefined> {
  const answer = await fetch("api/drag-paths", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ names: files.map((f) => f.name) }),
  });
  const body = (await answer.json()) as { paths?: unknown };
  const paths = body?.paths;
  return Array.isArray(paths) && paths.length === files.length && paths.every((p) => typeof p === "string") ? paths : undefined;
}

export async function importDroppedFiles(files: File[]): Promise<Json[]> {
  if (files.length === 0) return [];
  try {
    const paths = await pathsOf(files);
    if (paths) return keep(await post("imports", { paths }));
  } catch {
    // Any failure on the road by path falls back to the upload, unannounced.
  }
  return uploadFiles(files);
}
