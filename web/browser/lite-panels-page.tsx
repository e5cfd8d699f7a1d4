// A bare page with the Lite picture panel over the Lite timeline, for tests
// that drive them against the real backend (Vite hands the project's `api/`
// on to it). The address names the project (`?project=`) and the language
// is the one stored, as on the page.
import "../src/styles/fonts.css";
import "../src/styles/colours.css";
import "../src/styles/tokens.css";
import "../src/styles/base.css";
import "../src/styles/kit.css";
import "../src/styles/app.css";
import { createRoot } from "react-dom/client";
import { currentLocale, startLanguage } from "../src/i18n/language";
import { TipHost } from "../src/kit/controls";
import { NoticeStack } from "../src/kit/notice-stack";
import { loadApp } from "../src/loading/load";
import { setProject } from "../src/state/address";
import { readNow } from "../src/state/store";
import { players } from "../src/view/view";
import { loadLanguageFonts } from "../src/styles/script-fonts";
import { LitePicturePanel } from "../src/lite/picture/picture-panel";
import { LiteTimeline } from "../src/lite/timeline/lite-timeline";

document.documentElement.dataset.theme = "dark";
const project = new URLSearchParams(location.search).get("project") ?? "";
(window as unknown as { __tulvo: unknown }).__tulvo = { players, getState: readNow };

await startLanguage();
await loadLanguageFonts(currentLocale());
setProject(project);
createRoot(document.getElementById("root")!).render(
  <TipHost>
    <div style={{ display: "grid", gridTemplateRows: "1fr 34vh", gap: 4, height: "100vh", background: "var(--bg)" }}>
      <section aria-label="Picture" style={{ minHeight: 0, overflow: "hidden" }}>
        <LitePicturePanel live chat />
      </section>
      <section aria-label="Timeline" style={{ minHeight: 0, overflow: "hidden" }}>
        <LiteTimeline />
      </section>
    </div>
    <NoticeStack />
  </TipHost>,
);
await loadApp();
(window as unknown as { ready: boolean }).ready = true;
