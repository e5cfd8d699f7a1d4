// Draws the agent's prose as elements; its words never become markup.
import { memo, type ReactElement } from "react";
import { inlineSpans, proseBlocks, type Block } from "./prose";
import css from "./chat.module.css";

function Inline({ text }: { text: string }): ReactElement {
  return (
    <>
      {inlineSpans(text).map((s, i) =>
        s.kind === "bold" ? <strong key={i}>{s.text}</strong> : s.kind === "code" ? <code key={i}>{s.text}</code> : <span key={i}>{s.text}</span>,
      )}
    </>
  );
}

function BlockView({ block }: { block: Block }): ReactElement {
  switch (block.kind) {
    case "code":
      return <pre className={css.code}>{block.lines.join("\n")}</pre>;
    case "heading":
      return (
        <h4 className={css.heading}>
          <Inline text={block.text} />
        </h4>
      );
    case "table":
      return (
        <table className={css.table}>
          <thead>
            <tr>
              {block.head.map((c, i) => (
                <th key={i}>
                  <Inline text={c} />
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {block.rows.map((row, r) => (
              <tr key={r}>
                {row.map((c, i) => (
                  <td key={i}>
                    <Inline text={c} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
    case "bullets":
    case "numbers": {
      const List = block.kind === "bullets" ? "ul" : "ol";
      return (
        <List className={css.list}>
          {block.items.map((item, i) => (
            <li key={i}>
              <Inline text={item} />
            </li>
          ))}
        </List>
      );
    }
    case "paragraph":
      return (
        <p className={css.paragraph}>
          {block.lines.map((line, i) => (
            <span key={i}>
              {i > 0 && <br />}
              <Inline text={line} />
            </span>
          ))}
        </p>
      );
  }
}

export const Prose = memo(function Prose({ text }: { text: string }): ReactElement {
  return (
    <div className={css.prose}>
      {proseBlocks(text).map((b, i) => (
        <BlockView key={i} block={b} />
      ))}
    </div>
  );
});
