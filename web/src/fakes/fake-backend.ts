// A stand-in for the backend in unit tests: records each request and lets the
// test answer it when it chooses, so ordering and timing can be shown.
import { readNow } from "../state/store";

const statusTexts: Record<number, string> = { 404: "Not Found", 405: "Method Not Allowed", 500: "Internal Server Error" };

export interface Call {
  method: string;
  url: string;
  body: unknown;
  answer(status: number, body?: unknown): void;
}

export function fakeBackend() {
  const calls: Call[] = [];
  const waiters: Array<() => void> = [];
  const fetchStub = (url: string, init: RequestInit = {}) =>
    new Promise<Response>((resolve) => {
      calls.push({
        method: init.method ?? "GET",
        url,
        body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
        answer(status, body) {
          const text = body === undefined ? null : typeof body === "string" ? body : JSON.stringify(body);
          resolve(new Response(status === 204 ? null : text, { status, statusText: statusTexts[status] ?? "" }));
        },
      });
      waiters.splice(0).forEach((w) => w());
    });
  // Resolves once at least n requests were made.
  const requests = async (n: number): Promise<Call[]> => {
    while (calls.length < n) await new Promise<void>((r) => waiters.push(r));
    return calls;
  };
  return { calls, fetch: fetchStub as unknown as typeof fetch, requests };
}

// Lets every pending promise callback run.
export const settle = () => new Promise((r) => setTimeout(r, 0));

// A route's answer with a status other than 200.
export class Reply {
  constructor(
    readonly status: number,
    readonly body?: unknown,
  ) {}
}

// Answers every request from a route table keyed by "METHOD path" prefixes;
// the first matching prefix wins, an unknown route gets the backend's plain 404.
export function serve(backend: ReturnType<typeof fakeBackend>, routes: Record<string, (call: Call) => unknown>): void {
  let answered = 0;
  const pump = async () => {
    for (;;) {
      const call = (await backend.requests(answered + 1))[answered++];
      const route = Object.keys(routes).find((r) => `${call.method} ${call.url}`.startsWith(r));
      if (!route) call.answer(404, "404 page not found");
      else {
        const answer = routes[route](call);
        if (answer instanceof Reply) call.answer(answer.status, answer.body);
        else call.answer(200, answer);
      }
    }
  };
  void pump();
}

// An apply that lands: the batch's ops go into `applied`, and the answer is
// the store's own timeline a revision on.
export function landApply(applied: unknown[][]): (call: Call) => unknown {
  return (call) => {
    applied.push((call.body as { ops: unknown[] }).ops);
    return { status: "ok", new_revision: readNow().rev + 1, timeline: readNow().tl };
  };
}
