// The messages a Claude Code process reads through the maker's SDK (its
// streamed prompt), handed over as they come.
export function inbox() {
  const items = [];
  let wake = null;
  return {
    push(item) {
      items.push(item);
      if (wake) wake();
    },
    async *[Symbol.asyncIterator]() {
      for (;;) {
        while (items.length) yield items.shift();
        await new Promise((resolve) => (wake = resolve));
        wake = null;
      }
    },
  };
}
