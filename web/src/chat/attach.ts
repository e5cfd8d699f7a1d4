// Pictures the artist attaches to a message: read as data URLs, scaled so
// the longer side is at most 1280 pixels, and sent as JPEG.
import { translate } from "../i18n/language";

export const maxPictures = 4;
const longest = 1280;

export function scaledSize(w: number, h: number): [number, number] {
  const f = Math.min(1, longest / Math.max(w, h));
  return [Math.max(1, Math.round(w * f)), Math.max(1, Math.round(h * f))];
}

export function readFile(file: File): Promise<string> {
  return new Promise((done, fail) => {
    const reader = new FileReader();
    reader.onload = () => done(String(reader.result));
    reader.onerror = () => fail(new Error(translate("That file could not be read")));
    reader.readAsDataURL(file);
  });
}

export function shrunk(address: string): Promise<string> {
  return new Promise((done, fail) => {
    const image = new Image();
    image.onload = () => {
      const [w, h] = scaledSize(image.naturalWidth, image.naturalHeight);
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext("2d");
      if (!context) return fail(new Error(translate("That picture could not be read")));
      context.drawImage(image, 0, 0, w, h);
      done(canvas.toDataURL("image/jpeg", 0.85));
    };
    image.onerror = () => fail(new Error(translate("That picture could not be read")));
    image.src = address;
  });
}

export const imageFiles = (files: Iterable<File>) => [...files].filter((f) => f.type.startsWith("image/"));
