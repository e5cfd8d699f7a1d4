// What the page reads of motion graphics: the built-in starters, the
// project's saved templates, a composition's description and files, and the
// parameters a composition declares.
import { useEffect, useState } from "react";
import type { Clip } from "../lib/records";
import { get } from "../state/requests";
import { runNamedOp } from "./catalog";

export interface Starter {
  name: string;
  title: string;
  about: string;
  // Seconds it runs, when it says.
  duration?: number;
}

export interface TemplateSlot {
  name: string;
  type: string;
}

export interface SavedTemplate {
  name: string;
  title: string;
  about: string;
  genre?: string;
  aspect?: string;
  poster?: string;
  slots?: TemplateSlot[];
  // Where its clips go, in frames at its own rate.
  fps?: number;
  places?: TemplatePlace[];
}

export interface TemplatePlace {
  track: string;
  at: number;
  len: number;
}

export interface ParamDecl {
  type?: string;
  label?: string;
  default?: unknown;
  min?: number;
  max?: number;
  step?: number;
  options?: unknown[];
}

// A built-in starter lists its files by path alone.
export type MotionFile = { path: string; size?: number } | string;

export interface MotionSource {
  name: string;
  files?: MotionFile[];
  inputs?: string[];
  params?: Record<string, ParamDecl>;
  order?: string[];
  schema_error?: string;
}

export interface MotionFileText {
  path?: string;
  text?: string;
}

export const motionPosterUrl = (name: string) => `api/motion/poster?template=${encodeURIComponent(name)}`;

export const motionFilePath = (file: MotionFile) => (typeof file === "string" ? file : file.path);

let startersAsked: Promise<Starter[] | undefined> | undefined;
let startersKnown: Starter[] | undefined;

// One request serves every grid; after a failure the next grid asks again.
function readStarters(): Promise<Starter[] | undefined> {
  startersAsked ??= get<{ templates?: Starter[] }>("motion/templates").then(
    (answer) => (startersKnown = answer.templates ?? []),
    () => {
      startersAsked = undefined;
      return undefined;
    },
  );
  return startersAsked;
}

export function forgetMotionLibrary(): void {
  startersAsked = undefined;
  startersKnown = undefined;
  sources.clear();
  sourcesAsked.clear();
}

export function useMotionStarters(): Starter[] | undefined {
  const [starters, setStarters] = useState(startersKnown);
  useEffect(() => {
    if (starters) return undefined;
    let live = true;
    void readStarters().then((answer) => live && answer && setStarters(answer));
    return () => {
      live = false;
    };
  }, [starters]);
  return starters;
}

// Asked again each time `open` becomes true; an empty list after a failure,
// which the op has already told.
export function useSavedTemplates(open: boolean): SavedTemplate[] | undefined {
  const [templates, setTemplates] = useState<SavedTemplate[]>();
  useEffect(() => {
    if (!open) return undefined;
    let live = true;
    void runNamedOp("template.list", {}, false).then((result) => {
      const list = (result as { templates?: unknown } | undefined)?.templates;
      if (live) setTemplates(Array.isArray(list) ? (list as SavedTemplate[]) : []);
    });
    return () => {
      live = false;
    };
  }, [open]);
  return templates;
}

const sources = new Map<string, MotionSource>();
const sourcesAsked = new Map<string, Promise<MotionSource | undefined>>();

function readSource(name: string): Promise<MotionSource | undefined> {
  let asked = sourcesAsked.get(name);
  if (!asked) {
    asked = get<MotionSource>(`motion/source?name=${encodeURIComponent(name)}`).then(
      (answer) => (sources.set(name, answer), answer),
      () => {
        sourcesAsked.delete(name);
        return undefined;
      },
    );
    sourcesAsked.set(name, asked);
  }
  return asked;
}

// A composition's description, asked once per name and kept; a failure is
// forgotten so the next request for that name asks again.
export function useMotionSource(name: string | undefined): MotionSource | undefined {
  const [shown, setShown] = useState<{ name: string; source: MotionSource }>();
  useEffect(() => {
    if (!name || sources.has(name)) return undefined;
    let live = true;
    void readSource(name).then((source) => live && source && setShown({ name, source }));
    return () => {
      live = false;
    };
  }, [name]);
  if (!name) return undefined;
  return sources.get(name) ?? (shown?.name === name ? shown.source : undefined);
}

export function readMotionFile(name: string, path: string): Promise<MotionFileText> {
  return get<MotionFileText>(`motion/source?name=${encodeURIComponent(name)}&path=${encodeURIComponent(path)}`);
}

export function motionParamList(source: Pick<MotionSource, "params" | "order"> | undefined): Array<[string, ParamDecl]> {
  const params = source?.params;
  if (!params) return [];
  const names = source.order ? source.order.filter((name) => Object.hasOwn(params, name)) : Object.keys(params);
  return names.map((name) => [name, params[name]]);
}

export function motionParamValue(clip: Clip, name: string, p: ParamDecl): unknown {
  const params = clip.motion?.params;
  return params && Object.hasOwn(params, name) && params[name] !== undefined ? params[name] : p.default;
}
