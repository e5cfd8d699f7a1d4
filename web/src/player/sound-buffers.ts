// Decoded sound kept by address, least recently used dropped first once the
// bytes pass the cap. Buffers of the play under way are held: dropping one
// would not free it while it sounds, and it is needed again at once.
export interface SoundBuffer {
  readonly duration: number;
  readonly length: number;
  readonly numberOfChannels: number;
}

export const soundCap = 512 * 1024 * 1024;

interface Entry<B> {
  buffer: B;
  reversed?: B;
  bytes: number;
}

const bytesOf = (b: SoundBuffer) => b.length * b.numberOfChannels * 4;

export class SoundBuffers<B extends SoundBuffer> {
  private readonly entries = new Map<string, Entry<B>>();
  private held = new Set<string>();
  bytes = 0;

  constructor(readonly cap = soundCap) {}

  get(address: string): B | undefined {
    const entry = this.entries.get(address);
    if (!entry) return undefined;
    // Map order is use order: a read moves the entry to the young end.
    this.entries.delete(address);
    this.entries.set(address, entry);
    return entry.buffer;
  }

  put(address: string, buffer: B): void {
    this.drop(address);
    const entry = { buffer, bytes: bytesOf(buffer) };
    this.entries.set(address, entry);
    this.bytes += entry.bytes;
    this.trim(address);
  }

  // The reversed copy is made once and counted with its buffer.
  reversed(address: string, make: (buffer: B) => B): B | undefined {
    const entry = this.entries.get(address);
    if (!entry) return undefined;
    if (!entry.reversed) {
      entry.reversed = make(entry.buffer);
      entry.bytes += bytesOf(entry.reversed);
      this.bytes += bytesOf(entry.reversed);
      this.trim(address);
    }
    return entry.reversed;
  }

  // The addresses the play under way sounds; none once it stops.
  hold(addresses: Iterable<string>): void {
    this.held = new Set(addresses);
    this.trim();
  }

  has(address: string): boolean {
    return this.entries.has(address);
  }

  private drop(address: string): void {
    const entry = this.entries.get(address);
    if (!entry) return;
    this.entries.delete(address);
    this.bytes -= entry.bytes;
  }

  // The newest buffer stays too: it was decoded to be played.
  private trim(newest?: string): void {
    for (const address of [...this.entries.keys()]) {
      if (this.bytes <= this.cap) return;
      if (!this.held.has(address) && address !== newest) this.drop(address);
    }
  }
}
