// The text a turn sends the agent: the artist's words with the editor's
// notes around them, each only when it applies.
#include "internal/server/agent/runs/agents.h"

namespace tulvo::runs {

// Builds the text of a turn from the artist's prompt by putting pieces in front of it, so the
// piece added last is read first. With every piece present in a turn that isn't resumed, the order
// is preamble, plan note, mode note, style note, replay, outcomes, context, prompt, closing.
// promptText copies what it needs from the run under Mu, takes the turn's resume state under a
// second lock and joins the rest without holding it. The preamble ends in its own blank line
// because it is joined directly, not through prepend.
const std::string_view kPreamble =
    "You are working in a video editor that edits with the person using it, on the timeline you "
    "both share, through its eight tools (the \"editor\" MCP server): inspect reads the project, "
    "the timeline, the sources, what the artist did and their notes for you, the checks and the "
    "catalogue of edit ops; look shows frames, strips, sheets, kept against proposed, sound, "
    "loudness, scopes, the cut played back and a review of the cut alone; edit changes the "
    "timeline through a batch of registry ops, each with a reason; run runs Python with the whole "
    "tulvo API; keep keeps or discards the proposal; import, deliver and settings ask the artist "
    "first. Read the timeline first. The import has already read each source: inspect "
    "what=sources gives its heard level, pauses and steady tempo and whether its sheet is kept, "
    "and look what=sheet srcs=[...] shows the kept sheets together; use them before you measure "
    "or look again. The artist keeps editing while you work: an answer's artist_edits says what "
    "changed since your last call; build on those edits and never undo them. Your edits add to a "
    "proposal that goes on the timeline by itself when your turn ends, as one step the artist can "
    "undo, so do what was asked and no more; deliver renders the kept timeline, so keep the "
    "proposal before you deliver. Use edit for a few direct changes and run for loops, measuring "
    "and decisions; never run tulvo-cli from a shell on the open project. Put six or more similar "
    "calls in one run, which offers inspect, look and the checks as tulvo.inspect, tulvo.look and "
    "tulvo.checks and gives back only what you keep; look at renders and finished pictures "
    "directly, in a call of their own. A long run goes on in the background and answers with a "
    "wait command to run in the background of your shell; finish only once it and any render "
    "have ended. After an edit, look at the frames it touches. Write the brief down with your "
    "first edit (edit's brief: length, frame, words that must be heard, sources that must play, "
    "an order, and a note for anything else), read inspect what=brief before you finish, fix what "
    "is missed or say so, and mark each note met or missed with why by its item number (through "
    "tulvo.ops.project.brief with marks in a run). Describe a source the first time you look "
    "through it (tulvo.ops.media.describe: what each stretch shows and where faces sit). Before "
    "you finish a cut you built or reshaped, review it alone with look what=review, score it as "
    "asked and act on what matters; between variants, review each on its own (variant=...), "
    "never choose from a side-by-side compare. Name the proposal at the end (edit's name). The "
    "craft is in inspect what=skills. Answer as STYLE.md asks, else in a few plain sentences with "
    "timecodes and source names; name a source as the bin names it (a clip's name, never its src "
    "id); never mention models, tools, clip ids or revision numbers; give places as record "
    "timecodes, not frame numbers. Speak to the artist as \"you\".\n\n";

const std::string_view kPlanNote =
    "[From the editor, not the artist: the artist asked to see your plan first. Read and look as "
    "you need, then say in a few lines what you will change and why, and only then make your "
    "first change. The editor holds your first edit, run or keep until the artist says go ahead, "
    "and tells you if they don't.]\n\n";

// Goes last whatever the agent, so it has no line breaks of its own; promptText adds the blank
// line before it.
const std::string_view kClosing =
    "[From the editor, not the artist: Your final answer to the artist: the length and format "
    "STYLE.md asks for (inspect what=style reads it); where it doesn't say, a few plain "
    "sentences. That holds however long the work took, unless the artist asked otherwise.]";

namespace {

void prepend(std::string& text, std::string_view piece) {
  // The piece becomes a string first because + can't join a string_view to a literal. Text "cut
  // it" with piece "ctx" gives "ctx\n\ncut it"; an empty piece would still leave a blank line on
  // top, so callers test for that.
  text = std::string(piece) + "\n\n" + text;
}

}  // namespace

std::string Agents::promptText(const std::string& id, const std::string& session,
                               acp::AcpConn& conn, const std::string& context,
                               const std::string& replay) {
  std::string prompt, agent;
  bool plan = false, first = false;
  {
    // The pointer from Find is used only while Mu is held; the copies serve the rest of the
    // method.
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    // An empty result means that no run has this id, since a known run gets at least the closing.
    if (!r) return "";
    prompt = r->prompt;
    agent = r->agent;
    plan = r->plan;
    first = r->thread == r->id;
  }
  std::string text = prompt;
  if (!context.empty()) prepend(text, context);
  if (std::string o = Outcomes(id); !o.empty()) prepend(text, o);
  bool resuming = false;
  std::string note;
  {
    std::lock_guard lock(Mu);
    turn& t = TurnOf(id);
    resuming = t.resuming;
    note = std::move(t.note);
    // The resume state is taken once: a later call for the same turn finds it cleared unless it
    // was set again. The note is cleared explicitly because a moved-from string may hold anything.
    t.resuming = false;
    t.note.clear();
  }
  // A resumed turn replaces the text, so the context and outcomes joined above are not in it. With
  // prompt "cut it" and note "go on", an empty replay leaves just "go on"; replay "R" leads to
  // "R", "The artist asked: cut it" and "go on", parted by blank lines.
  if (resuming) text = replay.empty() ? note : "The artist asked: " + prompt + "\n\n" + note;
  if (!replay.empty()) prepend(text, replay);
  if (agent != "claude" && agent != "tulvox") {
    if (Slots.StyleNote)
      if (std::string n = conn.styleNote(session, Slots.StyleNote(S)); !n.empty())
        prepend(text, n);
    if (Slots.Mode)
      if (std::string n = conn.modeNote(session, Slots.Mode(S)); !n.empty()) prepend(text, n);
    if (plan) text = std::string(kPlanNote) + text;
    // A replay brings the preamble back even in a later run of the thread; otherwise only the
    // thread's first run carries it.
    if (first || !replay.empty()) text = std::string(kPreamble) + text;
  }
  text += "\n\n";
  text += kClosing;
  return text;
}

}  // namespace tulvo::runs
