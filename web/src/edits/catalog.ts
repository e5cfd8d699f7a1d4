// The editor's vocabulary as the page shows it: the catalogue the backend
// serves (one request for every view), the labels of its ids, a look's
// default strength, and running a named op for the artist.
import { useEffect, useState } from "react";
import { translate } from "../i18n/language";
import { notifyFailure, notifyRefused } from "../kit/notices";
import { get, post } from "../state/requests";
import { readNow, type Json } from "../state/store";
import { openTimeline } from "../loading/timelines";

export interface CatalogEntry {
  id: string;
  doc: string;
}

export interface Catalog {
  looks: CatalogEntry[];
  fonts: CatalogEntry[];
  motions: CatalogEntry[];
  transitions: CatalogEntry[];
  fx: CatalogEntry[];
  ins: string[];
  outs: string[];
  emphases: string[];
}

let asked: Promise<Catalog | undefined> | undefined;
let known: Catalog | undefined;

// One request serves every view; a failed one lets the next mount ask again.
export function readCatalog(): Promise<Catalog | undefined> {
  asked ??= get<Catalog>("catalog").then(
    (answer) => (known = answer),
    () => {
      asked = undefined;
      return undefined;
    },
  );
  return asked;
}

export function forgetCatalog(): void {
  asked = undefined;
  known = undefined;
}

export function useCatalog(): Catalog | undefined {
  const [catalog, setCatalog] = useState<Catalog | undefined>(known);
  useEffect(() => {
    if (catalog) return undefined;
    let live = true;
    void readCatalog().then((answer) => live && setCatalog(answer));
    return () => {
      live = false;
    };
  }, [catalog]);
  return catalog;
}

// The translated label of each catalogue id the page knows.
const labels: Record<string, () => string> = {
  blur: () => translate("Blur"), bold_caption: () => translate("Bold caption"), boxed: () => translate("Boxed"),
  chroma_key: () => translate("Chroma key"), cinematic: () => translate("Cinematic"), clean: () => translate("Clean"),
  color_pop: () => translate("Color pop"), comic: () => translate("Comic"), dip: () => translate("Dip"),
  dissolve: () => translate("Dissolve"), drift: () => translate("Drift"), drop: () => translate("Drop"), echo: () => translate("Echo"),
  edges: () => translate("Edges"), elegant: () => translate("Elegant"), fade: () => translate("Fade"), fill_blur: () => translate("Fill blur"),
  flare: () => translate("Flare"), flash: () => translate("Flash"), flicker: () => translate("Flicker"), float: () => translate("Float"),
  glitch: () => translate("Glitch"), glow: () => translate("Glow"), grain: () => translate("Grain"), halation: () => translate("Halation"),
  halftone: () => translate("Halftone"), headline: () => translate("Headline"), impact: () => translate("Impact"), ink: () => translate("Ink"),
  invert: () => translate("Invert"), karaoke: () => translate("Karaoke"), ken_burns: () => translate("Ken Burns"), kicker: () => translate("Kicker"),
  lower_third: () => translate("Lower third"), luma_key: () => translate("Luma key"), marker: () => translate("Marker"), mono: () => translate("Mono"),
  motion_blur: () => translate("Motion blur"), neon: () => translate("Neon"), none: () => translate("None"), outline: () => translate("Outline"),
  photocopy: () => translate("Photocopy"), pop: () => translate("Pop"), poster: () => translate("Poster"), pull_out: () => translate("Pull out"),
  pulse: () => translate("Pulse"), punch_in: () => translate("Punch in"), push: () => translate("Push"), push_in: () => translate("Push in"),
  rgb_split: () => translate("RGB split"), rise: () => translate("Rise"), roll: () => translate("Roll"), scanlines: () => translate("Scanlines"),
  shadow: () => translate("Shadow"), shake: () => translate("Shake"), slam: () => translate("Slam"), slide_down: () => translate("Slide down"),
  slide_left: () => translate("Slide left"), slide_right: () => translate("Slide right"), slide_up: () => translate("Slide up"),
  smooth_slow: () => translate("Smooth slow"), spin: () => translate("Spin"), spin_in: () => translate("Spin in"), sport: () => translate("Sport"),
  steps: () => translate("Steps"), trail: () => translate("Trail"), typewriter: () => translate("Typewriter"), vignette: () => translate("Vignette"),
  whip: () => translate("Whip"), whip_in: () => translate("Whip in"), whip_out: () => translate("Whip out"), zoom: () => translate("Zoom"),
  zoom_blur: () => translate("Zoom blur"), zoom_out: () => translate("Zoom out"),
};

// An id the page does not know reads with spaces and a capital, untranslated.
export function catalogLabel(id: string | undefined): string {
  if (!id) return translate("None");
  const known = labels[id];
  if (known) return known();
  const spaced = id.replace(/[_-]/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

const fullStrength = new Set(["mono", "invert", "halftone", "color_pop", "edges", "ink", "photocopy", "outline"]);

export const lookStrength = (kind: string) => (fullStrength.has(kind) ? 1 : 0.5);

// The op's result ({} without one), or none after telling why not.
export async function runNamedOp(name: string, args: Json = {}, reload = true): Promise<Json | undefined> {
  const tl = readNow().tl;
  try {
    const answer = await post<{ status?: string; error?: string; result?: Json }>(`ops/${encodeURIComponent(name)}`, {
      ...(tl?.id ? { timeline: tl.id } : {}), by: "you", ...args,
    });
    if (answer?.status !== "ok") {
      notifyRefused(translate("That could not be done"), answer?.error);
      return undefined;
    }
    if (reload && tl?.id) await openTimeline(tl.id);
    return answer.result ?? {};
  } catch (error) {
    notifyFailure(error, translate("That could not be done"));
    return undefined;
  }
}
