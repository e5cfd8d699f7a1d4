// The open fonts of the scripts the page's own fonts lack (the families
// --font-scripts names). Each face list runs to a hundred subsets, so none is
// in the first style sheet: a language's own list comes before the first
// drawing, the others once the page is drawn, for names and text in those
// scripts. A font file itself loads only when letters of its range are shown.
import type { LanguageCode } from "../i18n/languages";

const faceLists = {
  sc: () => import("@fontsource-variable/noto-sans-sc/wght.css"),
  jp: () => import("@fontsource-variable/noto-sans-jp/wght.css"),
  kr: () => import("@fontsource-variable/noto-sans-kr/wght.css"),
  devanagari: () => import("@fontsource-variable/noto-sans-devanagari/wght.css"),
};

type Script = keyof typeof faceLists;

const scriptOf: Partial<Record<LanguageCode, Script>> = { ja: "jp", ko: "kr", hi: "devanagari" };

// A list that fails to load leaves the system's fonts to draw those letters.
async function load(script: Script): Promise<void> {
  try {
    await faceLists[script]();
  } catch {
    // Nothing more to do: the stacks go on to the system's fonts.
  }
}

export function loadLanguageFonts(locale: LanguageCode): Promise<void> {
  const script = scriptOf[locale];
  return script ? load(script) : Promise.resolve();
}

export function loadScriptFonts(): Promise<void> {
  return Promise.all(Object.keys(faceLists).map((script) => load(script as Script))).then(() => undefined);
}
