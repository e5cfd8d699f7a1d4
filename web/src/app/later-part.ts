// One of the later parts, its code loaded with the others the first time
// any of them is drawn.
import { later } from "../lib/later";

type Parts = typeof import("./later-parts");

export function part<K extends keyof Parts>(name: K) {
  return later(() => import("./later-parts").then((parts) => parts[name]));
}
