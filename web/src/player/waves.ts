// A source's wave peaks, fetched once per address for the page's life; a
// wave that cannot be read stays none and is not asked for again.
export interface WavePeaks {
  rate: number;
  peaks: number[];
}

const waves = new Map<string, Promise<WavePeaks | undefined>>();

async function fetchWave(address: string): Promise<WavePeaks | undefined> {
  try {
    const answer = await fetch(address);
    if (!answer.ok) return undefined;
    const body = (await answer.json()) as Partial<WavePeaks>;
    return typeof body?.rate === "number" && Array.isArray(body.peaks) ? { rate: body.rate, peaks: body.peaks } : undefined;
  } catch {
    return undefined;
  }
}

export function loadWave(address: string): Promise<WavePeaks | undefined> {
  let wave = waves.get(address);
  if (!wave) {
    wave = fetchWave(address);
    waves.set(address, wave);
  }
  return wave;
}
