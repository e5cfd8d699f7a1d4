// The editor's vocabulary from the backend (looks, fonts, motions,
// transitions, effects, title ins, outs and emphases), asked once a page.
import { useEffect, useState } from "react";
import { translate } from "../i18n/language";
import { get } from "./requests";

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

let asked: Promise<Catalog> | undefined;
let known: Catalog | undefined;

// One request for every caller; after a failure the next caller asks again.
function askCatalog(): Promise<Catalog> {
  asked ??= get<Catalog>("catalog").then(
    (c) => (known = c),
    (error) => {
      asked = undefined;
      throw error;
    },
  );
  return asked;
}

export function useCatalog(): Catalog | null {
  const [catalog, setCatalog] = useState<Catalog | undefined>(known);
  useEffect(() => {
    if (catalog) return undefined;
    let current = true;
    askCatalog().then(
      (c) => current && setCatalog(c),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [catalog]);
  return catalog ?? null;
}

// For tests: forget what was asked.
export function forgetCatalog(): void {
  asked = undefined;
  known = undefined;
}

const named: Record<string, string> = { rgb_split: "RGB split", ken_burns: "Ken Burns" };

// The label of a catalog id: its words with a capital first letter.
export function catalogLabel(id: string | undefined): string {
  if (!id) return translate("None");
  const formed = named[id] ?? id.charAt(0).toUpperCase() + id.slice(1).replace(/[_-]/g, " ");
  return translate(formed);
}

const fullStrength = new Set(["mono", "invert", "halftone", "color_pop", "edges", "ink", "photocopy", "outline"]);

// The amount a newly added picture effect starts with.
export const effectDefaultAmount = (kind: string) => (fullStrength.has(kind) ? 1 : 0.5);
