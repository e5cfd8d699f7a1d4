// The page's copy of the backend's declared status machines, and the
// questions the page asks of a status word. Unknown words are never refused.

export interface Machine {
  states: readonly string[];
  active: readonly string[];
  final: readonly string[];
  to: Readonly<Record<string, readonly string[]>>;
}

const cardStates = [
  "waiting", "answered", "timed_out", "approved", "edited", "rejected",
  "allow_once", "allow_always", "reject_once", "reject_always", "expired",
];

export const machines = {
  account: {
    states: ["off", "signed_out", "waiting", "failed", "signed_in"],
    active: ["waiting"],
    final: [],
    to: {
      off: ["signed_out", "signed_in"],
      signed_out: ["waiting", "signed_in"],
      waiting: ["signed_in", "failed", "signed_out"],
      failed: ["waiting", "signed_out", "signed_in"],
      signed_in: ["signed_out", "waiting"],
    },
  },
  browser: {
    states: ["missing", "downloading", "ready", "failed"],
    active: ["downloading"],
    final: [],
    to: {
      missing: ["downloading", "ready"],
      downloading: ["ready", "failed"],
      ready: ["downloading"],
      failed: ["downloading", "ready"],
    },
  },
  card: {
    states: cardStates,
    active: [],
    final: cardStates.slice(1),
    to: { waiting: cardStates.slice(1) },
  },
  import: {
    states: ["queued", "working", "done", "failed", "skipped"],
    active: ["queued", "working"],
    final: ["done", "failed", "skipped"],
    to: { queued: ["working", "failed", "skipped"], working: ["done", "failed"] },
  },
  part: {
    states: ["missing", "waiting", "downloading", "unpacking", "ready", "failed"],
    active: ["waiting", "downloading", "unpacking"],
    final: [],
    to: {
      missing: ["waiting"],
      waiting: ["downloading", "unpacking", "ready", "failed"],
      downloading: ["unpacking", "failed"],
      unpacking: ["ready", "failed", "downloading"],
      ready: ["missing"],
      failed: ["waiting"],
    },
  },
  pause: {
    states: ["paused", "resumed"],
    active: [],
    final: ["resumed"],
    to: { paused: ["resumed"] },
  },
  proposal: {
    states: ["open", "stale", "kept", "undone", "discarded"],
    active: ["open", "stale"],
    final: ["discarded"],
    to: {
      open: ["stale", "kept", "discarded"],
      stale: ["open", "discarded"],
      kept: ["open", "undone"],
      undone: ["kept"],
    },
  },
  render: {
    states: ["queued", "running", "checking", "paused", "done", "failed", "cancelled"],
    active: ["queued", "running", "checking"],
    final: ["done", "failed", "cancelled"],
    to: {
      queued: ["running", "cancelled", "paused"],
      running: ["checking", "done", "failed", "cancelled", "paused"],
      checking: ["done", "failed", "cancelled", "paused"],
      paused: ["queued", "failed"],
    },
  },
  run: {
    states: ["running", "paused", "done", "failed", "cancelled"],
    active: ["running"],
    final: ["done", "failed", "cancelled"],
    to: { running: ["done", "failed", "cancelled", "paused"], paused: ["running", "failed"] },
  },
  script: {
    states: ["running", "done", "failed"],
    active: ["running"],
    final: ["done", "failed"],
    to: { running: ["done", "failed"] },
  },
  step: {
    states: ["running", "pending", "in_progress", "completed", "failed", "done"],
    active: ["running", "pending", "in_progress"],
    final: ["completed", "failed", "done"],
    to: {
      running: ["pending", "in_progress", "completed", "failed", "done"],
      pending: ["in_progress", "running", "completed", "failed"],
      in_progress: ["completed", "failed"],
    },
  },
  turn: {
    states: ["starting", "prompting", "landing", "over"],
    active: ["starting", "prompting", "landing"],
    final: ["over"],
    to: { starting: ["prompting", "landing"], prompting: ["landing"], landing: ["over"] },
  },
  update: {
    states: ["off", "idle", "checking", "downloading", "ready", "failed"],
    active: ["checking", "downloading"],
    final: [],
    to: {
      off: ["idle", "checking", "downloading", "ready", "failed"],
      idle: ["checking", "downloading", "ready", "failed", "off"],
      checking: ["idle", "downloading", "failed", "off"],
      downloading: ["ready", "failed", "idle", "off"],
      ready: ["checking", "downloading", "idle", "failed", "off"],
      failed: ["idle", "checking", "downloading", "off"],
    },
  },
} satisfies Record<string, Machine>;

export type MachineName = keyof typeof machines;

export function isActive(machine: MachineName, status: string | undefined): boolean {
  return status !== undefined && (machines[machine].active as readonly string[]).includes(status);
}

export function isFinal(machine: MachineName, status: string | undefined): boolean {
  return status !== undefined && (machines[machine].final as readonly string[]).includes(status);
}

export const renderWorking = (status?: string) => isActive("render", status);
export const renderBusy = (status?: string) => status === "running" || status === "checking";
export const importWorking = (status?: string) => isActive("import", status);
export const proposalLive = (status?: string) => isActive("proposal", status);
export const runGoing = (status?: string) => isActive("run", status);
export const runOver = (status?: string) => isFinal("run", status);
export const workGoing = (status?: string) => isActive("render", status) || isActive("script", status);
export const cardWaiting = (status?: string) => status === "waiting";
export const failed = (status?: string) => status === "failed";
export const partBusy = (status?: string) => isActive("part", status);
