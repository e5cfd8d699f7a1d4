// Frame timings for the page's benchmarks. Entries are written only while a
// benchmark sets `__tulvoMeasure`, so a long session keeps no growing buffer.
export function measuring(): boolean {
  return (globalThis as { __tulvoMeasure?: boolean }).__tulvoMeasure === true;
}

export function measureSince(name: string, start: number): void {
  performance.measure(name, { start, end: performance.now() });
}
