// The timeline records as the backend sends them (fields the page reads).

export interface Key {
  f: number;
  v: number;
  ease?: string;
}

export type Anim = Record<string, Key[] | undefined>;

export interface Layer {
  opacity?: number;
  scale?: number;
  x?: number;
  y?: number;
  rot?: number;
  rot_x?: number;
  rot_y?: number;
  persp?: number;
  pin?: number[];
}

export interface Effect {
  kind: string;
  amount?: number;
  speed?: number;
}

export interface Clip {
  id: string;
  track: string;
  src?: string;
  at: number;
  in: number;
  len: number;
  link?: string;
  off?: boolean;
  dissolve?: number;
  title?: unknown;
  motion?: unknown;
  adjustment?: boolean;
  layer?: Layer;
  anim?: Anim;
  fx?: Effect[];
  speed?: number;
  freeze?: boolean;
  [field: string]: unknown;
}

export interface Track {
  id: string;
  kind?: string;
  off?: boolean;
  [field: string]: unknown;
}

export interface Line {
  in: number;
  out: number;
  text: string;
}

export interface Source {
  id?: string;
  frames?: number;
  fps?: number;
  still?: boolean;
  lines?: Line[];
  [field: string]: unknown;
}

export interface Timeline {
  id?: string;
  name?: string;
  tracks: Track[];
  clips: Clip[];
  fps?: number;
  start?: number;
  [field: string]: unknown;
}

export interface Grade {
  exposure?: number;
  temp?: number;
  tint?: number;
  hue?: number;
  saturation?: number;
  contrast?: number;
}
