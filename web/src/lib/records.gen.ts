// The records as the backend writes them, generated from its field tables by
// tulvo-records; `make records` writes this file again. Do not edit it.

export interface Timeline {
  id: string;
  name: string;
  project: string;
  fps: number;
  w: number;
  h: number;
  start: number;
  tracks: Track[];
  clips: Clip[];
  markers: Marker[];
  next: number;
  updated: string;
  parent?: Parent;
}

export interface Track {
  id: string;
  kind: string;
  name: string;
  lock?: boolean;
  mute?: boolean;
  off?: boolean;
  gain?: number;
  solo?: boolean;
  pan?: number;
  fx?: AudioFX[];
}

export interface AudioFX {
  kind: string;
  freq?: number;
  gain?: number;
  q?: number;
  threshold?: number;
  ratio?: number;
  attack?: number;
  release?: number;
  makeup?: number;
  amount?: number;
  size?: number;
  mix?: number;
  ms?: number;
  feedback?: number;
  semitones?: number;
  target?: number;
}

export interface Clip {
  id: string;
  track: string;
  src: string;
  media?: string;
  at: number;
  in: number;
  len: number;
  link?: string;
  afx?: AudioFX[];
  pan?: number;
  route?: number[];
  angles?: Angle[];
  angle?: number;
  gain?: number;
  off?: boolean;
  fade_in?: number;
  fade_out?: number;
  dissolve?: number;
  grade?: Grade;
  title?: Title;
  motion?: Motion;
  adjustment?: boolean;
  layer?: Layer;
  anim?: Record<string, Key[] | undefined>;
  fx?: Effect[];
  speed?: number;
  freeze?: boolean;
  held_from?: number;
  masks?: Mask[];
  secondaries?: Secondary[];
  versions?: GradeVersion[];
  version?: string;
  filter?: string;
  filter_refused?: string;
  ofx?: PluginFX[];
  sound_plugins?: PluginFX[];
}

export interface Angle {
  src: string;
  offset: number;
  name?: string;
}

export interface Grade {
  exposure?: number;
  contrast?: number;
  saturation?: number;
  temp?: number;
  tint?: number;
  hue?: number;
  lift?: [number, number, number];
  gamma?: [number, number, number];
  gain?: [number, number, number];
  curves?: Curves;
  lut?: string;
  lut_mix?: number;
}

export interface Curves {
  m?: ([number, number])[];
  r?: ([number, number])[];
  g?: ([number, number])[];
  b?: ([number, number])[];
}

export interface Title {
  text: string;
  look?: string;
  size: number;
  y: number;
  x?: number;
  color: string;
  bold?: boolean;
  band?: boolean;
  font?: string;
  align?: string;
  width?: number;
  upper?: boolean;
  tracking?: number;
  leading?: number;
  stroke?: number;
  stroke_color?: string;
  shadow?: number;
  shadow_color?: string;
  shadow_hard?: boolean;
  glow?: number;
  glow_color?: string;
  box?: string;
  box_color?: string;
  box_opacity?: number;
  box_radius?: number;
  box_pad?: number;
  highlight?: string;
  words?: number[];
  fill?: string;
  fill_to?: string;
  fill_angle?: number;
  fill_radial?: boolean;
  in?: string;
  out?: string;
  in_len?: number;
  out_len?: number;
  by?: string;
  stagger?: number;
  path?: ([number, number])[];
  path_start?: number;
  path_keys?: Key[];
  per?: UnitMove[];
  karaoke?: boolean;
  word_at?: number[];
  emphasis?: string;
}

export interface Key {
  f: number;
  v: number;
  ease?: string;
}

export interface UnitMove {
  units?: number[];
  stagger?: number;
  prop: string;
  keys: Key[];
}

export interface Motion {
  name: string;
  template?: string;
  params?: Record<string, unknown | undefined>;
  keys?: Record<string, Key[] | undefined>;
  seed?: number;
  size?: string;
  inputs?: Record<string, string | undefined>;
  aspect?: string;
}

export interface Layer {
  opacity: number;
  blend?: string;
  scale: number;
  x?: number;
  y?: number;
  crop_l?: number;
  crop_r?: number;
  crop_t?: number;
  crop_b?: number;
  radius?: number;
  tile?: boolean;
  rot?: number;
  rot_x?: number;
  rot_y?: number;
  persp?: number;
  pin?: number[];
  matte?: string;
}

export interface Effect {
  kind: string;
  amount: number;
  size?: number;
  angle?: number;
  speed?: number;
  color?: string;
  low?: number;
  high?: number;
  invert?: boolean;
  choke?: number;
  matte_blur?: number;
  no_spill?: boolean;
  show_matte?: boolean;
}

export interface Mask {
  shape: string;
  x?: number;
  y?: number;
  w?: number;
  h?: number;
  s?: number;
  rot?: number;
  points?: ([number, number])[];
  feather?: number;
  invert?: boolean;
  mode?: string;
  opacity?: number;
}

export interface Secondary {
  grade: Grade;
  key?: Qualifier;
  masks?: Mask[];
  invert?: boolean;
  mode?: string;
  mix?: number;
  off?: boolean;
  label?: string;
}

export interface Qualifier {
  hue?: number;
  hue_width?: number;
  sat_lo?: number;
  sat_hi?: number;
  luma_lo?: number;
  luma_hi?: number;
  soft?: number;
}

export interface GradeVersion {
  name: string;
  grade?: Grade;
  nodes?: Secondary[];
}

export interface PluginFX {
  plugin: string;
  params?: Record<string, unknown | undefined>;
  off?: boolean;
}

export interface Marker {
  id: string;
  at: number;
  len?: number;
  name: string;
  note?: string;
  color?: string;
  by?: string;
  agent?: boolean;
}

export interface Parent {
  id: string;
  rev: number;
}

export interface Project {
  id: string;
  name: string;
  fps: number;
  fps_from_footage?: boolean;
  w: number;
  h: number;
  created?: string;
  proxy?: number;
  agent_access?: string;
  autonomy?: string;
  ask_me?: string;
  colour_space?: string;
  working?: string;
  engine?: string;
  recording_names?: string;
  recording_hide?: string[];
  recording_with?: string;
  sources: Source[];
  bins: Bin[];
  stills?: Still[];
}

export interface Source {
  recipe?: Recipe;
  id: string;
  name: string;
  frames: number;
  fps: number;
  poster: string;
  strip: string;
  audio?: string;
  wave?: string;
  media: Media[];
  index: Index;
  lines: Line[];
  shots?: Shot[];
  heard?: string;
  imported?: boolean;
  original?: string;
  w?: number;
  h?: number;
  still?: boolean;
  matrix?: string;
  transfer?: string;
  colour?: string;
  codec?: string;
  camera?: string;
  shot?: string;
  tc?: number;
  vfr?: boolean;
  channels?: number;
  stamp?: string;
  gap?: number;
  proxy?: number;
  compound?: string;
  stacked?: boolean;
}

export interface Recipe {
  code?: string;
  generator?: string;
  params?: Record<string, unknown | undefined>;
  seed?: number;
}

export interface Media {
  key: string;
  kind: string;
  label: string;
  v: number;
  url: string;
}

export interface Index {
  caption: string;
  luma: Luma;
  cuts?: number[];
  ready?: boolean;
  sound?: SoundBrief;
}

export interface Luma {
  mean: number;
  lo: number;
  hi: number;
}

export interface SoundBrief {
  level_db: number;
  pauses: number;
  bpm?: number;
  tempo_sure?: number;
}

export interface Line {
  in: number;
  out: number;
  text: string;
  words?: Word[];
  speaker?: string;
}

export interface Word {
  in: number;
  out: number;
  text: string;
  conf?: number;
}

export interface Shot {
  from: number;
  to: number;
  text: string;
  faces?: Box[];
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Bin {
  id: string;
  name: string;
  sources: string[];
}

export interface Still {
  id: string;
  name: string;
  grade?: Grade;
  nodes?: Secondary[];
  from?: string;
  timeline?: string;
  at: number;
  made?: string;
}

export interface Op {
  op: string;
  clip?: string;
  clips?: string[];
  src?: string;
  media?: string;
  in?: number;
  len?: number;
  at?: number;
  v?: string;
  a?: string;
  from?: number;
  to?: number;
  track?: string;
  tracks?: string[];
  edge?: string;
  delta?: number;
  ripple?: boolean;
  gain?: number;
  off?: boolean;
  lock?: boolean;
  mute?: boolean;
  kind?: string;
  marker?: string;
  name?: string;
  note?: string;
  color?: string;
  by?: string;
  agent?: boolean;
  fade_in?: number;
  fade_out?: number;
  dissolve?: number;
  exposure?: number;
  contrast?: number;
  saturation?: number;
  temp?: number;
  tint?: number;
  text?: string;
  size?: number;
  y?: number;
  bold?: boolean;
  band?: boolean;
  opacity?: number;
  blend?: string;
  scale?: number;
  pos_x?: number;
  pos_y?: number;
  crop_l?: number;
  crop_r?: number;
  crop_t?: number;
  crop_b?: number;
  radius?: number;
  tile?: boolean;
  anim?: Record<string, Key[] | undefined>;
  fx?: Effect[];
  speed?: number;
  freeze?: boolean;
  hold_at?: number;
  motion?: Motion;
  look?: string;
  style?: Record<string, unknown | undefined>;
  path?: PathPoint[];
  afx?: AudioFX[];
  pan?: number;
  route?: number[];
  sound_plugins?: PluginFX[];
  solo?: boolean;
  linked?: boolean;
  items?: Clip[];
  angles?: Angle[];
  angle?: number;
  sound?: boolean;
  target?: string;
  plate?: string;
  zoom?: number;
  amount?: number;
  dir?: string;
  value?: string;
  key?: Key;
  effect?: Effect;
  remove?: boolean;
  grade?: Grade;
  masks?: Mask[];
  secondaries?: Secondary[];
  versions?: GradeVersion[];
  version?: string;
  matte?: string;
  rot?: number;
  rot_x?: number;
  rot_y?: number;
  persp?: number;
  pin?: number[];
  filter?: string;
  ofx?: PluginFX[];
  whole?: Clip;
  whole_track?: Track;
  width?: number;
  height?: number;
  fps?: number;
}

export interface PathPoint {
  in: number;
  x: number;
  y: number;
  s?: number;
  rot?: number;
  corners?: number[];
  conf?: number;
}

export interface History {
  revision: number;
  steps: StepInfo[];
  undo?: string;
  redo?: string;
  back: number[];
}

export interface StepInfo {
  rev: number;
  label: string;
  by: string;
  agent?: string;
  time: string;
  ops?: Op[];
  undo?: boolean;
  yours?: number;
}

// Where the desktop shell serves its own copy of the page: the scheme as
// URL.protocol gives it, and the host name it uses over http.
export const shellScheme = "tulvo:";
export const shellHost = "tulvo.localhost";
