// What the mounted composer lets others do: focus it, or fill it with a
// text. Before a composer mounts these do nothing.
export const composerHooks: { focus: () => void; fill: (text: string) => void } = {
  focus: () => undefined,
  fill: () => undefined,
};

export function focusComposer(): void {
  composerHooks.focus();
}

export function fillComposer(text: string): void {
  composerHooks.fill(text);
}
