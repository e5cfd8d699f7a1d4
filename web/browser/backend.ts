// The built tulvo-backend on a free loopback port with a temporary data
// folder, serving the page build, and chromium driven by playwright-core.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type Browser } from "playwright-core";
import { createServer as createPageServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll } from "vitest";

const root = resolve(import.meta.dirname, "../..");
export const program = process.env.TULVO_BACKEND ?? join(root, "build/test/cmd/tulvo-backend/tulvo-backend");
export const dist = process.env.TULVO_DIST ?? join(root, "web/dist");

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// The JSON lines a peer has appended to a file so far. A read can land in
// the middle of a write: a last line not yet ended is left for the next read.
export function writtenLines(file: string): any[] {
  if (!existsSync(file)) return [];
  const lines = readFileSync(file, "utf8").split("\n");
  lines.pop();
  return lines.filter(Boolean).map((line) => JSON.parse(line));
}

// Reads until the value is as wanted, every 200 ms, for ms at the most.
export async function until<T>(read: () => Promise<T>, ok: (value: T) => boolean, what: string, ms = 60_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > end) throw new Error(`waited too long for ${what}`);
    await sleep(200);
  }
}

export class Backend {
  data = mkdtempSync(join(tmpdir(), "tulvo-browser-"));
  port = 0;
  token = "";
  private child: ChildProcess | undefined;

  // The app's mode is fixed at the first start, and onboarding done: these
  // tests drive the pages. "fresh" is a first start, as a new user has it.
  // `extra` are flags the test adds to the command line.
  constructor(
    mode: "lite" | "pro" | "fresh" = "pro",
    private extra: string[] = [],
  ) {
    if (mode === "fresh") return;
    writeFileSync(join(this.data, "mode.json"), JSON.stringify({ mode }));
    writeFileSync(join(this.data, "onboarded.json"), JSON.stringify({ onboarded: true }));
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  // Starts it; a restart keeps the port and hands the token on.
  async start(): Promise<void> {
    if (!this.port) this.port = await freePort();
    const env = { ...process.env, ...(this.token ? { TULVO_TAKEOVER_TOKEN: this.token } : {}) };
    const args = ["-data", this.data, "-addr", `127.0.0.1:${this.port}`, "-projects", join(this.data, "projects"), "-dist", dist, ...this.extra];
    this.child = spawn(program, args, { env, stdio: "ignore" });
    for (let i = 0; i < 400; i++) {
      try {
        const host = JSON.parse(readFileSync(join(this.data, "host.json"), "utf8"));
        if (host.pid === this.child.pid) {
          this.token = host.token;
          return;
        }
      } catch {
        // not written yet
      }
      await sleep(50);
    }
    throw new Error("the backend did not start");
  }

  async kill(): Promise<void> {
    const child = this.child;
    if (!child || child.exitCode !== null) return;
    const gone = new Promise((done) => child.once("exit", done));
    child.kill("SIGKILL");
    await gone;
  }

  async stop(): Promise<void> {
    await this.kill();
    rmSync(this.data, { recursive: true, force: true });
  }

  async api(method: string, path: string, body?: unknown): Promise<any> {
    const answer = await fetch(this.url + path, {
      method,
      headers: { Authorization: `Bearer ${this.token}`, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${await answer.text()}`);
    return answer.json();
  }
}

// The driver turns the back/forward cache off unless asked to keep it;
// `autoplay` lets sound start without a click, as the desktop shell does.
// A dev server's own dependency cache: test files run side by side, and
// servers sharing one would each rewrite it and reload the others' pages.
// Removed when the file's tests end, after its own hooks close the servers:
// its worker may be killed before the process's "exit" comes.
const viteCaches: string[] = [];
afterAll(() => {
  for (const dir of viteCaches.splice(0)) rmSync(dir, { recursive: true, force: true });
});

export function viteCache(): string {
  const dir = mkdtempSync(join(tmpdir(), "tulvo-vite-"));
  viteCaches.push(dir);
  return dir;
}

// The page's sources on a Vite dev server of their own, listening, which
// hands the requests whose paths match `routes` to the backend as its own
// page would send them: the gate takes only its own origin.
export async function pageServer(routes: string[], rewrite?: (path: string) => string): Promise<ViteDevServer> {
  const toBackend = { target: backend.url, changeOrigin: true, ws: true, rewrite, headers: { Authorization: `Bearer ${backend.token}`, Origin: backend.url } };
  const server = await createPageServer({
    root: resolve(import.meta.dirname, ".."),
    cacheDir: viteCache(),
    logLevel: "silent",
    server: { host: "127.0.0.1", port: 0, proxy: Object.fromEntries(routes.map((route) => [route, toBackend])) },
  });
  await server.listen();
  return server;
}

export function launch({ backForwardCache = false, autoplay = false } = {}): Promise<Browser> {
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  if (autoplay) args.push("--autoplay-policy=no-user-gesture-required");
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args,
    headless: true,
    ...(backForwardCache ? { ignoreDefaultArgs: ["--disable-back-forward-cache"] } : {}),
  });
}

export const screens = resolve(import.meta.dirname, "../../build/screens");

// The backend and browser a test file shares, set before its tests run.
export let backend: Backend;
export let browser: Browser;

// One backend and one browser for a test file: started before its tests,
// ended after them.
export function startSuite(mode: "lite" | "pro" | "fresh" = "pro", options: { autoplay?: boolean; args?: () => string[] } = {}): void {
  beforeAll(async () => {
    backend = new Backend(mode, options.args?.() ?? []);
    await backend.start();
    browser = await launch(options);
    mkdirSync(screens, { recursive: true });
  });
  afterAll(async () => {
    await browser?.close();
    await backend?.stop();
  });
}
