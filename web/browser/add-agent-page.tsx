// A bare page with the add-agent dialog open, for a test that adds an agent
// through it to the real backend (Vite hands `api/` on to it).
import "../src/styles/fonts.css";
import "../src/styles/colours.css";
import "../src/styles/tokens.css";
import "../src/styles/base.css";
import "../src/styles/kit.css";
import "../src/styles/app.css";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { AddAgentDialog } from "../src/agents/add-agent-dialog";
import { TipHost } from "../src/kit/controls";
import { NoticeStack } from "../src/kit/notice-stack";

document.documentElement.dataset.theme = "dark";

function Page() {
  const [open, setOpen] = useState(true);
  return (
    <TipHost>
      <AddAgentDialog open={open} close={() => setOpen(false)} />
      <NoticeStack />
    </TipHost>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
