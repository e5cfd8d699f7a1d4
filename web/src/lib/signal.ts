// A component's subscription to a value signal.
import { useEffect, useRef } from "react";
import type { ValueSignal } from "./value-signal";

export { valueSignal, type ValueSignal } from "./value-signal";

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
