// Lookup by the US-English text, with {name} placeholders, context keys and
// plural forms. A Translator is one language's table and locale.

export type Table = Readonly<Record<string, string>>;
export type Values = Readonly<Record<string, unknown>>;

// Replaces every {name} that the values name; others stay as written.
export function fill(text: string, values?: Values): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(values, name)) return whole;
    const value = values[name];
    return value === undefined || value === null ? "" : String(value);
  });
}

const pluralRules = new Map<string, Intl.PluralRules>();
const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function kept<T>(cache: Map<string, T>, key: string, make: () => T): T {
  let found = cache.get(key);
  if (!found) {
    found = make();
    cache.set(key, found);
  }
  return found;
}

function numberFormat(locale: string, options?: Intl.NumberFormatOptions): Intl.NumberFormat {
  return kept(numberFormats, locale + JSON.stringify(options ?? {}), () => new Intl.NumberFormat(locale, options));
}

function dateFormat(locale: string, options?: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  return kept(dateFormats, locale + JSON.stringify(options ?? {}), () => new Intl.DateTimeFormat(locale, options));
}

function validDate(value: Date | number | string): Date | undefined {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

export class Translator {
  constructor(
    readonly locale: string,
    private readonly words: Table,
  ) {}

  translate(text: string, values?: Values): string {
    return fill(this.words[text] || text, values);
  }

  translateIn(context: string, text: string, values?: Values): string {
    return fill(this.words[`${context}|${text}`] || text, values);
  }

  plural(count: number, one: string, other: string, values?: Values): string {
    const rules = kept(pluralRules, this.locale, () => new Intl.PluralRules(this.locale));
    const useOne = count === 1 || (rules.select(count) === "one" && one.includes("{n}"));
    return this.translate(useOne ? one : other, { ...values, n: this.number(count) });
  }

  // Makes the locale's plural rules and number format, whose first making
  // loads its data.
  warm(): void {
    kept(pluralRules, this.locale, () => new Intl.PluralRules(this.locale));
    this.number(0);
  }

  number(value: number, options?: Intl.NumberFormatOptions): string {
    return numberFormat(this.locale, options).format(value);
  }

  fixed(value: number, digits: number): string {
    return this.number(value, { minimumFractionDigits: digits, maximumFractionDigits: digits });
  }

  signed(value: number, digits: number): string {
    return numberFormat(this.locale, {
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
      signDisplay: "exceptZero",
    }).format(value);
  }

  short(value: number): string {
    return this.number(value, { maximumFractionDigits: 3 });
  }

  date(value: Date | number | string, options?: Intl.DateTimeFormatOptions): string {
    const date = validDate(value);
    return date ? dateFormat(this.locale, options).format(date) : "";
  }

  time(value: Date | number | string): string {
    return this.date(value, { hour: "2-digit", minute: "2-digit" });
  }
}
