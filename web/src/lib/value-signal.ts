// One observable value, for what changes every frame (a player's clock):
// followers subscribe instead of re-rendering the page. Free of React, so
// the code drawn before the editor can hold one.
export interface ValueSignal<T> {
  get(): T;
  set(value: T): void;
  // Calls the listener now with the current value; returns the unsubscribe.
  on(listener: (value: T) => void): () => void;
}

export function valueSignal<T>(initial: T): ValueSignal<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();
  return {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      for (const listener of [...listeners]) listener(value);
    },
    on(listener) {
      listeners.add(listener);
      listener(value);
      return () => listeners.delete(listener);
    },
  };
}
