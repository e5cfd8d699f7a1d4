// The players whose pictures the shell's native viewer shows: while there is
// one, the window's moves that no observer sees (a resize, a pointer or key
// let go, the page shown again) make each of them look at its canvas anew.

interface Looker {
  look(): void;
}

const native = new Set<Looker>();
const events = ["resize", "pointerup", "keyup", "visibilitychange"] as const;

function lookAll(): void {
  for (const player of native) player.look();
}

export function watchNativePlayers(player: Looker, on: boolean): void {
  const was = native.size;
  if (on) native.add(player);
  else native.delete(player);
  if (was === 0 && native.size === 1) for (const e of events) window.addEventListener(e, lookAll, true);
  else if (was > 0 && native.size === 0) for (const e of events) window.removeEventListener(e, lookAll, true);
}
