// Pictures from outside (the agent's steps, a run's images) are drawn only
// from these addresses: encoded PNG, JPEG, WebP or GIF, or the backend's
// own frames.
const picture = /^data:image\/(?:png|jpeg|webp|gif)[;,]/i;

export function safePicture(address: unknown): string | undefined {
  if (typeof address !== "string") return undefined;
  if (picture.test(address) || address.startsWith("api/frame?")) return address;
  return undefined;
}
