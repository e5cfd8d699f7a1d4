// The languages the page speaks, and how a system's language tags map onto them.

export type LanguageCode = "en-US" | "en-GB" | "hi" | "pt-BR" | "id" | "fil" | "ja" | "ko" | "vi";

export interface Language {
  code: LanguageCode;
  name: string;
  english: string;
}

export const languages: readonly Language[] = [
  { code: "en-US", name: "English (US)", english: "English (US)" },
  { code: "en-GB", name: "English (UK)", english: "English (UK)" },
  { code: "hi", name: "हिन्दी", english: "Hindi" },
  { code: "pt-BR", name: "Português (Brasil)", english: "Portuguese (Brazil)" },
  { code: "id", name: "Bahasa Indonesia", english: "Indonesian" },
  { code: "fil", name: "Filipino", english: "Filipino" },
  { code: "ja", name: "日本語", english: "Japanese" },
  { code: "ko", name: "한국어", english: "Korean" },
  { code: "vi", name: "Tiếng Việt", english: "Vietnamese" },
];

export function isLanguageCode(code: unknown): code is LanguageCode {
  return languages.some((l) => l.code === code);
}

export function englishName(code: string): string {
  return languages.find((l) => l.code === code)?.english ?? "English";
}

const britishRegions = new Set(["GB", "UK", "IE", "AU", "NZ", "IN", "ZA", "SG", "HK", "MT", "PK", "NG", "KE"]);

function fromTag(tag: string): LanguageCode | undefined {
  const parts = tag.replace(/_/g, "-").split("-");
  const language = parts[0].toLowerCase();
  const region = parts.slice(1).find((p) => /^([A-Za-z]{2}|[0-9]{3})$/.test(p))?.toUpperCase();
  switch (language) {
    case "en":
      return region && britishRegions.has(region) ? "en-GB" : "en-US";
    case "pt":
      return "pt-BR";
    case "id":
    case "in":
      return "id";
    case "fil":
    case "tl":
      return "fil";
    case "hi":
    case "ja":
    case "ko":
    case "vi":
      return language;
    default:
      return undefined;
  }
}

// The language the system's tags (in order of preference) ask for.
export function systemChoice(tags: readonly string[]): LanguageCode {
  for (const tag of tags) {
    const code = fromTag(tag);
    if (code) return code;
  }
  return "en-US";
}
