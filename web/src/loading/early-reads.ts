// The reads on the way to a project's first picture, asked for by the page's
// entry while the editor's own code still loads: the app, the project, the
// timeline it opens on and that timeline's first frame's media. The first
// load takes each once; any later load asks again.
import type { Source, Timeline } from "../lib/records";
import type { Json } from "../state/store";
import { idFromPath } from "../state/address";
import { get, requestGeneration } from "../state/requests";

export interface ProjectAnswer {
  project?: Json;
  path?: string;
  timelines?: Json[];
  problems?: string[];
  sources?: Source[];
}

export interface TimelineAnswer {
  timeline: Timeline;
  revision: number;
}

interface EarlyTimeline {
  id: string;
  answer: Promise<TimelineAnswer>;
}

const lastTimelineKey = "tulvo-editor:timeline:";

export function rememberTimeline(folder: string, id: string): void {
  try {
    localStorage.setItem(lastTimelineKey + folder, id);
  } catch {
    // Only a convenience for the next load.
  }
}

export function rememberedTimeline(folder: string): string | undefined {
  try {
    return localStorage.getItem(lastTimelineKey + folder) ?? undefined;
  } catch {
    return undefined;
  }
}

// The remembered timeline of the project's folder if it still has it, else its first.
export function pickTimeline(path: string, timelines: Json[]): string | undefined {
  const remembered = rememberedTimeline(path);
  if (remembered && timelines.some((t) => t.id === remembered)) return remembered;
  const first = timelines[0]?.id;
  return typeof first === "string" ? first : undefined;
}

export function sourcesById(answer: ProjectAnswer): Record<string, Source> {
  const list = answer.sources ?? (answer.project?.sources as Source[] | undefined) ?? [];
  return Object.fromEntries(list.map((s) => [s.id, s]));
}

let app: Promise<Json> | undefined;
let project: Promise<ProjectAnswer> | undefined;
let timeline: Promise<EarlyTimeline | undefined> | undefined;
let askedIn = 0;

// Failures are heard by whoever takes the read; until then they are kept quiet.
function quiet<T>(read: Promise<T>): Promise<T> {
  read.catch(() => undefined);
  return read;
}

// The longest the editor's code waits for the first frame's media to be
// asked for: a timeline slow to read is not worth holding the page back.
const askWait = 100;

// Asks for the media of a timeline's first frame; the page's entry hands in
// the player's.
export type AskFirstFrame = (tl: Timeline, sources: Record<string, Source>) => unknown;

// Settles once the first frame's media was asked for, or could not be.
async function askEarly(answer: Promise<ProjectAnswer>, asker: Promise<AskFirstFrame>): Promise<void> {
  const early = await timeline;
  if (!early) return;
  const [{ timeline: tl }, ask, listed] = await Promise.all([early.answer, asker, answer]);
  ask(tl, sourcesById(listed));
}

async function openEarly(answer: Promise<ProjectAnswer>): Promise<EarlyTimeline | undefined> {
  const { path = "", timelines = [] } = await answer;
  const id = pickTimeline(path, timelines);
  if (id === undefined) return undefined;
  return { id, answer: quiet(get<TimelineAnswer>(`timelines/${encodeURIComponent(id)}`)) };
}

// Asks for them when the page's address names a project; a page without one
// (the projects home) reads nothing early. Settles once the first frame's
// media is asked for, or could not be, or after askWait: the editor's code
// is best run after that, as it holds the page's thread for a while.
// `asker` loads what asks for the media, beside the reads.
export function startEarlyReads(asker: () => Promise<AskFirstFrame>, pathname = window.location.pathname): Promise<void> {
  if (idFromPath(pathname) === undefined) return Promise.resolve();
  const ask = quiet(asker());
  askedIn = requestGeneration();
  app = quiet(get<Json>("app"));
  project = quiet(get<ProjectAnswer>("project"));
  timeline = quiet(openEarly(project));
  const asked = askEarly(project, ask).catch(() => undefined);
  return Promise.race([asked, new Promise<void>((done) => setTimeout(done, askWait))]);
}

// After a switch of project they were asked of the one left.
function fresh(): boolean {
  return requestGeneration() === askedIn;
}

export function takeEarlyApp(): Promise<Json> | undefined {
  const taken = fresh() ? app : undefined;
  app = undefined;
  return taken;
}

export function takeEarlyProject(): Promise<ProjectAnswer> | undefined {
  const taken = fresh() ? project : undefined;
  project = undefined;
  return taken;
}

// The early read of the timeline with this id, if it was the one asked for.
export async function takeEarlyTimeline(id: string): Promise<EarlyTimeline | undefined> {
  const taken = fresh() ? timeline : undefined;
  timeline = undefined;
  const early = await taken?.catch(() => undefined);
  return early?.id === id ? early : undefined;
}
