// The reads on the way to a project's first picture, asked for by the page's
// entry while the editor's own code still loads: the app, the project, the
// timeline it opens on and that timeline's first frame's media. The first
// load takes each once; any later load asks again.
import type { Source, Timeline } from "../lib/records";
import type { Json } from "../state/store";
import { idFromPath } from "../state/address";
import { get, requestGeneration } from "../state/requests";
import { inShell } from "../lib/shell";
import { storedPage } from "../state/stored-page";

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
// And for the first frame drawn before it, once asked for.
const drawWait = 250;

// How the first frame is drawn before the editor's code runs: whether its
// pictures are turned into the project's working colour space.
export interface EarlyShow {
  colour: boolean;
}

// Asks for the media of a timeline's first frame; the page's entry hands in
// the player's. With `show`, it may draw the frame on the page, and what it
// answers settles once it has, or will not.
export type AskFirstFrame = (tl: Timeline, sources: Record<string, Source>, show: Promise<EarlyShow | undefined>) => unknown;

// The first frame is drawn early only on the page the editor opens with it:
// a Pro project's Edit page past onboarding, not in the shell, whose own
// viewer draws the picture.
async function earlyShow(answer: Promise<ProjectAnswer>, ready: Promise<unknown>): Promise<EarlyShow | undefined> {
  const [settings, listed] = await Promise.all([app, answer, ready]);
  if (!settings || settings.mode === "lite" || settings.onboarded === false || storedPage() !== "edit" || inShell()) return undefined;
  return { colour: listed.project?.working === "acescct" };
}

// Settles once the first frame's media was asked for, or could not be; the
// second once the frame drawn early is painted, or will not be.
async function askEarly(answer: Promise<ProjectAnswer>, asker: Promise<AskFirstFrame>, show: Promise<EarlyShow | undefined>): Promise<[void, Promise<unknown>]> {
  const early = await timeline;
  if (!early) return [undefined, Promise.resolve()];
  const [{ timeline: tl }, ask, listed] = await Promise.all([early.answer, asker, answer]);
  return [undefined, Promise.resolve(ask(tl, sourcesById(listed), show))];
}

// What drawing the first frame early waits for: the page's language, and
// the code that draws it, loaded at once and told whether the page opens on
// the picture once that is known.
export interface EarlyPicture {
  ready?: Promise<unknown>;
  load?: (show: Promise<EarlyShow | undefined>) => unknown;
}

async function openEarly(answer: Promise<ProjectAnswer>): Promise<EarlyTimeline | undefined> {
  const { path = "", timelines = [] } = await answer;
  const id = pickTimeline(path, timelines);
  if (id === undefined) return undefined;
  return { id, answer: quiet(get<TimelineAnswer>(`timelines/${encodeURIComponent(id)}`)) };
}

const waited = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

// Asks for them when the page's address names a project; a page without one
// (the projects home) reads nothing early. Settles once the first frame's
// media is asked for, or could not be, or after askWait, and then once the
// frame drawn early is painted, or after drawWait: the editor's code is best
// run after that, as it holds the page's thread for a while. `asker` loads
// what asks for the media, beside the reads.
export function startEarlyReads(asker: () => Promise<AskFirstFrame>, pathname = window.location.pathname, picture: EarlyPicture = {}): Promise<void> {
  if (idFromPath(pathname) === undefined) return Promise.resolve();
  askedIn = requestGeneration();
  // The reads before the code: the page's few connections serve them first.
  app = quiet(get<Json>("app"));
  project = quiet(get<ProjectAnswer>("project"));
  timeline = quiet(openEarly(project));
  const ask = quiet(asker());
  const show = earlyShow(project, picture.ready ?? Promise.resolve()).catch(() => undefined);
  picture.load?.(show);
  const asked = askEarly(project, ask, show).catch((): [void, Promise<unknown>] => [undefined, Promise.resolve()]);
  return Promise.race([asked, waited(askWait)]).then((done) => done && Promise.race([done[1].catch(() => undefined), waited(drawWait)]).then(() => undefined));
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
