// Page entry: the language is chosen and its table and script fonts loaded
// before anything is drawn; then the page is chosen by origin alone. The
// shell's own copy shows the start-up page until the shell moves the window
// to the backend. A project page asks for what its first picture needs
// beside all of that, and runs the editor's code once its media is asked
// for and the first frame drawn early is painted.
import { currentLocale, startLanguage, warmFormats } from "./i18n/language";
import { onShellOrigin } from "./lib/shell";
import { loadLanguageFonts, loadScriptFonts } from "./styles/script-fonts";
import { startEarlyReads } from "./loading/early-reads";

let spoken = () => undefined as void;
const language = new Promise<void>((done) => (spoken = done));
const early = onShellOrigin()
  ? undefined
  : startEarlyReads(() => import("./player/first-frame").then((code) => code.askFirstFrame), undefined, {
      ready: language,
      load: (show) =>
        import("./player/early-viewer")
          .then((code) => code.startEarlyViewer(show))
          .catch(() => undefined),
    });
await startLanguage();
await loadLanguageFonts(currentLocale());
spoken();
if (onShellOrigin()) {
  await import("./startup/start");
  void loadScriptFonts();
} else {
  await early;
  const editor = import("./app/editor");
  // In a task of its own: the editor's code is sent for only once this task
  // ends, and the locale's first formats hold the thread for a while.
  setTimeout(warmFormats);
  await editor;
}
