// The tables the preview's grades and colour flow read from the backend:
// LUT samples and baked colour transforms, fetched once per name. A failure
// is told once and asked again when the owner says the timeline changed.
import { failure } from "../state/requests";

export interface LutData {
  n: number;
  data: Float32Array;
}

export interface ColourTable {
  n: number;
  top: number;
  tex: WebGLTexture;
}

interface Handlers<T> {
  address: (key: string) => string;
  read: (response: Response) => Promise<T>;
  arrived: () => void;
  failed: (key: string, error: unknown) => void;
}

export class TableFetcher<T> {
  // None while being fetched or after a failure.
  private readonly entries = new Map<string, { value?: T; failed: boolean }>();
  private readonly told = new Set<string>();

  constructor(private readonly on: Handlers<T>) {}

  get(key: string): T | undefined {
    const known = this.entries.get(key);
    if (known) return known.value;
    const entry: { value?: T; failed: boolean } = { failed: false };
    this.entries.set(key, entry);
    void this.fetch(key, entry);
    return undefined;
  }

  // Failed tables are fetched again at their next use.
  askAgain(): void {
    for (const [key, entry] of this.entries) if (entry.failed) this.entries.delete(key);
  }

  private async fetch(key: string, entry: { value?: T; failed: boolean }): Promise<void> {
    try {
      const response = await fetch(this.on.address(key));
      if (!response.ok) throw await failure(response);
      entry.value = await this.on.read(response);
    } catch (error) {
      entry.failed = true;
      if (this.told.has(key)) return;
      this.told.add(key);
      this.on.failed(key, error);
      return;
    }
    this.told.delete(key);
    this.on.arrived();
  }
}

const floatsOf = async (response: Response) => new Float32Array(await response.arrayBuffer());

// n³ RGB triples, red fastest.
function sized(n: number, data: Float32Array, what: string): number {
  if (!(n >= 2) || data.length !== n * n * n * 3) throw new Error(`the ${what} holds no ${n}³ table`);
  return n;
}

export const lutAddress = (name: string) => `api/lut?name=${encodeURIComponent(name)}`;
export const colourAddress = (query: string) => `api/colour?${query}`;

export async function readLut(response: Response): Promise<LutData> {
  const data = await floatsOf(response);
  return { n: sized(Number(response.headers.get("X-Size")), data, "LUT"), data };
}

// The top of a table's input domain: the second number of X-Domain.
export function domainTop(header: string | null): number {
  const top = Number((header ?? "0,1").split(",")[1]);
  return top > 0 ? top : 1;
}
