// Making a project: the request the New project sheet sends, and going to
// the new project once it is made.
import { loadApp } from "../loading/load";
import { switchProject } from "../loading/project";
import { post } from "../state/requests";
import type { Json } from "../state/store";
import { liteFrames, type Frame, type LiteFrameId } from "./frames";
import { timelineName } from "./settings-choices";

export interface NewProjectBody {
  name: string;
  location: string;
  w: number;
  h: number;
  fps: number;
  fps_from_footage?: boolean;
}

export interface NewProjectForm {
  name: string;
  location: string;
  lite: boolean;
  liteFrame: LiteFrameId;
  frame: Frame;
}

// The body for the form, or undefined when the name is empty. A Lite
// project always starts at 30 fps and takes its rate from its footage.
export function newProjectBody(form: NewProjectForm): NewProjectBody | undefined {
  const name = form.name.trim();
  if (!name) return undefined;
  if (form.lite) {
    const frame = liteFrames.find((f) => f.id === form.liteFrame) ?? liteFrames[0];
    return { name, location: form.location, w: frame.width, h: frame.height, fps: 30, fps_from_footage: true };
  }
  return { name, location: form.location, w: form.frame.w, h: form.frame.h, fps: form.frame.fps };
}

// The folder the backend would make for the project, asked without making
// it: the name made safe for a file name and numbered when taken.
export async function projectFolder(body: NewProjectBody): Promise<string> {
  const answer = await post<Json>("projects", { ...body, dry_run: true });
  return typeof answer?.path === "string" ? answer.path : "";
}

// Makes the project (or, at "projects/sample", the sample film) and opens it
// here; its first timeline is named in the page's language.
export async function createProject(body: NewProjectBody, path = "projects"): Promise<void> {
  const answer = await post<Json>(path, { timeline: timelineName(1), ...body });
  if (typeof answer?.id !== "string") throw new Error("no project id");
  switchProject(answer.id);
  await loadApp();
}
