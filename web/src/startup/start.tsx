// The start-up page's module: the shared style sheets, the theme, and one
// screen rendered into #root.
import "../styles/fonts.css";
import "../styles/colours.css";
import "../styles/tokens.css";
import "../styles/base.css";
import "../styles/kit.css";
import "../lib/theme";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { StartupPage } from "./startup-page";

const element = document.getElementById("root");
if (element) {
  createRoot(element).render(
    <StrictMode>
      <StartupPage />
    </StrictMode>,
  );
}
