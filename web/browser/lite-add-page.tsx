// A bare page with the Lite Add panel at the Lite page's left column width
// and the export sheet, over the project the address names; Vite hands
// `api/` on to the real backend. `window.pick` selects clips, as the Lite
// timeline would.
import "../src/styles/fonts.css";
import "../src/styles/colours.css";
import "../src/styles/tokens.css";
import "../src/styles/base.css";
import "../src/styles/kit.css";
import "../src/styles/app.css";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { currentLocale, startLanguage } from "../src/i18n/language";
import { loadLanguageFonts } from "../src/styles/script-fonts";
import { setProject } from "../src/state/address";
import { loadApp } from "../src/loading/load";
import { setView } from "../src/view/view";
import { Button, TipHost } from "../src/kit/controls";
import { NoticeStack } from "../src/kit/notice-stack";
import { LiteAddPanel } from "../src/lite/add/add-panel";
import { LiteExportSheet } from "../src/lite/export/export-sheet";

const query = new URLSearchParams(location.search);
document.documentElement.dataset.theme = "dark";
await startLanguage();
await loadLanguageFonts(currentLocale());
setProject(query.get("project") ?? undefined);
await loadApp();

function Page() {
  const [exporting, setExporting] = useState(query.has("export"));
  return (
    <TipHost>
      <div style={{ display: "flex", gap: 8, height: "100vh", background: "var(--bg)" }}>
        <section aria-label="Add" style={{ width: "clamp(240px, 20vw, 300px)", flex: "none", height: "100%" }}>
          <LiteAddPanel />
        </section>
        <div>
          <Button onClick={() => setExporting(true)}>Open export</Button>
        </div>
      </div>
      <LiteExportSheet open={exporting} onClose={() => setExporting(false)} />
      <NoticeStack />
    </TipHost>
  );
}

Object.assign(window, { pick: (ids: string[]) => setView({ sel: ids }) });
createRoot(document.getElementById("root")!).render(<Page />);
(window as unknown as { ready: boolean }).ready = true;
