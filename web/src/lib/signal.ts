// One observable value, for what changes every frame (a player's clock):
// followers subscribe instead of re-rendering the page.
import { useEffect, useRef } from "react";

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

// Subscribes the listener while the component is mounted, and again when
// the signal or a dependency changes; nothing without a signal.
export function useSignal<T>(
  signal: ValueSignal<T> | undefined,
  listener: (value: T) => void,
  dependencies: readonly unknown[] = [],
): void {
  const latest = useRef(listener);
  latest.current = listener;
  useEffect(() => {
    if (!signal) return undefined;
    return signal.on((value) => latest.current(value));
  }, [signal, ...dependencies]);
}
