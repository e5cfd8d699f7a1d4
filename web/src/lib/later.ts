// A component whose code is loaded the first time it is drawn, so the page's
// first load does not carry it; drawn inside a Suspense boundary.
import { lazy, type LazyExoticComponent } from "react";
import { listen } from "../loading/events";

// A component of whatever props, as lazy takes it.
type Loadable = Awaited<ReturnType<Parameters<typeof lazy>[0]>>["default"];

export const loadAgainAfterMs = 5_000;

// A load that fails (the backend gone for a moment, or restarting) is tried
// again once the backend is back, or after a while: a lazy part that rejects
// takes the whole window down, while one still waiting shows its fallback.
export function later<C extends Loadable>(load: () => Promise<C>): LazyExoticComponent<C> {
  return lazy(() => loadUntilDone(load).then((component) => ({ default: component })));
}

async function loadUntilDone<T>(load: () => Promise<T>): Promise<T> {
  for (;;) {
    try {
      return await load();
    } catch {
      await backOrAfter(loadAgainAfterMs);
    }
  }
}

function backOrAfter(ms: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      stop();
      resolve();
    };
    const timer = setTimeout(done, ms);
    const stop = listen((event) => {
      if (event.type === "back") done();
    });
  });
}
