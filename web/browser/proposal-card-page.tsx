// A bare page for the proposal cards' screenshots: the page's style sheets,
// the cards of an open, a stale and a kept proposal, and the theme the
// address names.
import "../src/styles/fonts.css";
import "../src/styles/colours.css";
import "../src/styles/tokens.css";
import "../src/styles/base.css";
import "../src/styles/kit.css";
import "../src/styles/app.css";
import { createRoot } from "react-dom/client";
import { merge, type Proposal } from "../src/state/store";
import type { Timeline } from "../src/lib/records";
import { ProposalCard } from "../src/proposal/proposal-card";

document.documentElement.dataset.theme = new URLSearchParams(location.search).get("theme") ?? "dark";

const clip = (id: string, src: string, at: number) => ({ id, track: "V1", src, at, in: 0, len: 50 });
const live: Timeline = { id: "t1", name: "Cut", fps: 25, tracks: [{ id: "V1", kind: "video", name: "V1" }], clips: [clip("c1", "interview", 0), clip("c2", "street", 50)] } as never;
const after: Timeline = { ...live, clips: [clip("c1", "interview", 0), clip("c2", "street", 40), clip("c3", "skyline", 90)] } as never;

const open: Proposal = {
  id: "p1", timeline: "t1", run: "r1", status: "open", label: "Tighten the open", after,
  why: ["The first shot holds too long", "Tighten the open."],
  effects: { duration: -10, added: ["c3"], changed: ["c2"], removed: [], moved: [], markers: 1 },
  batches: [{ n: 1, by: "agent", label: "Trim street" }, { n: 2, by: "you", label: "Fade the skyline out" }],
  checks: { new: [{ id: "f1", msg: "A 3 frame flash on V1 at 01:00:03:15" }] },
};
const stale: Proposal = {
  id: "p2", timeline: "t1", run: "r2", status: "stale", label: "Add b-roll", after,
  misfits: [
    { label: "Cover the cut", kind: "gone", clip: "c9" },
    { label: "Move the street shot", kind: "locked" },
    { label: "Add the skyline", kind: "room" },
    { label: "Trim the tail", kind: "other" },
  ],
};
const kept: Proposal = { id: "p3", timeline: "t1", run: "r3", status: "kept", label: "Colour match", after };

merge({
  tl: live, app: { mode: "pro" },
  runs: [
    { id: "r1", thread: "th1", agent: "claude", status: "failed" },
    { id: "r2", thread: "th2", agent: "claude", status: "done" },
    { id: "r3", thread: "th3", agent: "claude", status: "done" },
  ],
  harnesses: [{ id: "claude", name: "Claude Code" }],
  history: { revision: 4, steps: [], back: [], undo: "Colour match" },
});

createRoot(document.getElementById("root")!).render(
  <div style={{ width: 380, padding: 16, display: "flex", flexDirection: "column", gap: 12, background: "var(--panel)" }}>
    <ProposalCard proposal={open} unfinished fallbackName="The agent" />
    <ProposalCard proposal={stale} fallbackName="The agent" />
    <ProposalCard proposal={kept} fallbackName="The agent" />
  </div>,
);
(window as unknown as { ready: boolean }).ready = true;
