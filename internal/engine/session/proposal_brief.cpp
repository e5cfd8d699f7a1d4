// Writing and marking the brief of a proposal.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/engine/session/proposal_table.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

// Both methods check a request in full before they touch the stored proposal, so an error leaves
// its brief as it was. setBrief replaces the whole list and passes it through CheckBrief with the
// laid timeline, as relay and carried do again when the live timeline moves on. markBrief then
// records a state and a reason on items of kind note.
errs::Result<Proposal> ProposalTable::setBrief(const std::string& id,
                                               std::vector<BriefItem> items) {
  if (errs::Status s = ValidBrief(items); !s) return s.error();
  engine::Proposal* p = find(id);
  if (!p)
    return errs::Error(id.empty() ? "no open proposal to write the brief on"
                                  : fmt::format("no proposal {}", id));
  if (!IsLive(p->status))
    return errs::Error(fmt::format("the proposal is {}: a brief goes on an open one", p->status));
  // Overwrites whatever numbers the caller sent, so an item's number is its slot plus one, which
  // markBrief relies on.
  for (size_t i = 0; i < items.size(); ++i) items[i].item = static_cast<int64_t>(i + 1);
  p->brief = CheckBrief(record_.sources(), p->after ? &*p->after : nullptr, items);
  p->updated = textfmt::NowRFC3339Nano();
  // A failed write isn't returned here: save hands its status to the folder, and the change stays
  // in memory.
  save(*p);
  announce(*p, "", "");
  return *p;
}

errs::Result<Proposal> ProposalTable::markBrief(const std::string& id,
                                                const std::vector<BriefMark>& marks) {
  engine::Proposal* p = find(id);
  if (!p) return errs::Error(fmt::format("no proposal {}", id));
  // Marks go onto a copy, so they land all or none: with three notes, marks for items 2 and 9 fail
  // at 9 and item 2 stays unmarked.
  std::vector<BriefItem> brief = p->brief;
  std::vector<std::string> notes;
  for (size_t i = 0; i < brief.size(); ++i)
    if (brief[i].kind == "note") notes.push_back(fmt::format("{} ({})", i + 1, brief[i].text));
  const std::string phrase = notes.empty()
                                 ? "it has no notes to mark: the editor checks every item itself"
                                 : fmt::format("its notes are items {}", fmt::join(notes, ", "));
  for (const BriefMark& m : marks) {
    // Checked before the cast, which would turn item 0 into a huge index; item 3 is brief[2].
    if (m.item < 1 || m.item > static_cast<int64_t>(brief.size()))
      return errs::Error(
          fmt::format("the brief has no item {}: items count from 1, and {}", m.item, phrase));
    BriefItem& b = brief[static_cast<size_t>(m.item - 1)];
    if (b.kind != "note")
      return errs::Error(
          fmt::format("item {} ({}) is checked by the editor itself, so it isn't marked; {}",
                      m.item, b.text, phrase));
    if (m.state != "met" && m.state != "missed")
      return errs::Error(fmt::format(
          "a mark is {{item, state: \"met\" or \"missed\", note: why}}; item {} has state {}",
          m.item, textfmt::Quote(m.state)));
    std::string why = textfmt::TrimSpace(m.note);
    if (why.empty()) why = textfmt::TrimSpace(m.why);
    if (why.empty()) return errs::Error(fmt::format("say why item {} is {}", m.item, m.state));
    b.state = m.state;
    b.note = std::move(why);
  }
  p->brief = std::move(brief);
  p->updated = textfmt::NowRFC3339Nano();
  save(*p);
  announce(*p, "", "");
  return *p;
}

}  // namespace tulvo::engine
