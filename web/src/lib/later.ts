// A component whose code is loaded the first time it is drawn, so the page's
// first load does not carry it; drawn inside a Suspense boundary.
import { lazy, type ComponentType } from "react";

export function later<P extends object>(load: () => Promise<ComponentType<P>>) {
  return lazy(() => load().then((component) => ({ default: component })));
}
