import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { readSummary } from "../app/project-rows";
import { WorkList, workCount, workRows } from "./work-list";

const promo = readSummary({
  id: "p1", name: "Promo", turns: 2, renders: 2, render: 0.456, imports: 1, needs: 1,
  runs: [{ id: "r1", title: "Cut the intro", waiting: true }, { id: "r2", title: "" }],
});
const trip = readSummary({ id: "p2", name: "Trip", renders: 1, imports: 3 });
const quiet = readSummary({ id: "p3", name: "Quiet", needs: 0 });

afterEach(cleanup);

describe("work rows", () => {
  it("lists each project's conversations, then its renders, then its imports", () => {
    expect(workRows([promo, trip, quiet])).toEqual([
      { key: "r1", text: "Cut the intro", project: "Promo", mark: "needs" },
      { key: "r2", text: "A conversation", project: "Promo", mark: "working" },
      { key: "p1:r", text: "2 renders", project: "Promo", mark: "rendering", progress: 0.456 },
      { key: "p1:i", text: "Importing a file", project: "Promo", mark: "working" },
      { key: "p2:r", text: "A render", project: "Trip", mark: "rendering", progress: 0 },
      { key: "p2:i", text: "Importing 3 files", project: "Trip", mark: "working" },
    ]);
  });

  it.each([
    [[], 0],
    [[quiet], 0],
    [[trip], 4],
    [[promo, trip, quiet], 9],
  ])("workCount sums turns, renders and imports (%#)", (summaries, n) => {
    expect(workCount(summaries)).toBe(n);
  });

  it("shows each row's mark, text and project, with the render's progress ring", () => {
    render(<WorkList open={[promo]} />);
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual(["Cut the introPromo", "A conversationPromo", "2 rendersPromo", "Importing a filePromo"]);
    within(rows[0]).getByRole("img", { name: "Needs you" });
    within(rows[2]).getByRole("img", { name: "Rendering 46%" });
  });
});
