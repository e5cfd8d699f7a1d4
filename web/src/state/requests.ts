// The request function: relative to the page address, with the generation
// guard that drops answers meant for a project the page has left.

// `plain` marks an answer without a JSON body: the frame's own status words
// rather than a handler's sentence.
export class ApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly code?: string,
    readonly plain = false,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

// The frame's answer for an address or method the backend has no route for:
// something this backend does not offer.
export function missingRoute(error: unknown): boolean {
  return error instanceof ApiError && error.plain && (error.status === 404 || error.status === 405);
}

// A failure whose message is already a sentence for the artist.
export class PlainError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "PlainError";
  }
}

// An answer meant for a project the page has left. Callers drop it quietly:
// the page of the new project asks again for what it shows.
export class ProjectSwitched extends Error {
  constructor() {
    super("the page moved to another project");
    this.name = "ProjectSwitched";
  }
}

export const leftProject = (error: unknown): boolean => error instanceof ProjectSwitched;

let generation = 0;

export function requestGeneration(): number {
  return generation;
}

export function raiseGeneration(): void {
  generation++;
}

export async function failure(response: Response): Promise<ApiError> {
  const text = await response.text().catch(() => "");
  try {
    const body = JSON.parse(text);
    if (body && typeof body === "object") {
      const message = typeof body.error === "string" ? body.error : text;
      return new ApiError(message, response.status, typeof body.code === "string" ? body.code : undefined);
    }
  } catch {
    // Not JSON: the text itself is the message.
  }
  return new ApiError(text || response.statusText, response.status, undefined, true);
}

export async function request<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
  const asked = generation;
  const init: RequestInit = { method };
  if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  let response: Response;
  try {
    response = await fetch(`api/${path}`, init);
  } catch (error) {
    if (generation !== asked) throw new ProjectSwitched();
    throw error;
  }
  if (generation !== asked) throw new ProjectSwitched();
  if (!response.ok) throw await failure(response);
  if (response.status === 204) return undefined as T;
  const answer = (await response.json()) as T;
  if (generation !== asked) throw new ProjectSwitched();
  return answer;
}

export const get = <T = unknown>(path: string) => request<T>("GET", path);
export const post = <T = unknown>(path: string, value: unknown) => request<T>("POST", path, value);

// A read of a list the backend may not offer: nothing when it has no route.
export async function getOffered<T = unknown>(path: string): Promise<T | undefined> {
  try {
    return await get<T>(path);
  } catch (error) {
    if (missingRoute(error)) return undefined;
    throw error;
  }
}

// Uploads send a form as it is and skip the generation guard.
export async function upload<T = unknown>(path: string, form: FormData): Promise<T> {
  const response = await fetch(`api/${path}`, { method: "POST", body: form });
  if (!response.ok) throw await failure(response);
  return (response.status === 204 ? undefined : await response.json()) as T;
}

// Runs a job at most once at a time; a call during a run asks for one more.
export interface Reloader<T> {
  (): Promise<T>;
  forget(): void;
}

const reloaders = new Set<Reloader<unknown>>();

export function coalescing<T>(job: () => Promise<T>): Reloader<T> {
  let running: Promise<T> | undefined;
  let again = false;
  let epoch = 0;
  const run = (): Promise<T> => {
    if (running) {
      again = true;
      return running;
    }
    const mine = epoch;
    const go = async (): Promise<T> => {
      try {
        let result = await job();
        while (again && mine === epoch) {
          again = false;
          result = await job();
        }
        return result;
      } finally {
        if (mine === epoch) running = undefined;
      }
    };
    running = go();
    return running;
  };
  const reloader = Object.assign(run, {
    forget() {
      epoch++;
      running = undefined;
      again = false;
    },
  });
  reloaders.add(reloader as Reloader<unknown>);
  return reloader;
}

export function forgetReloaders(): void {
  for (const r of reloaders) r.forget();
}

// Each task starts when the one before settled; a failure reaches only its caller.
export class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.tail.then(() => task());
    this.tail = result.catch(() => undefined);
    return result;
  }
}

let queue = new SerialQueue();

export function queued<T>(task: () => Promise<T>): Promise<T> {
  return queue.run(task);
}

export function newQueue(): void {
  queue = new SerialQueue();
}
