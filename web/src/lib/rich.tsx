// Rich text: one part of a translated pattern between <b> and </b> shows bold.
// The pattern is split before the values are filled in, and every part
// becomes a text node, so outside text (names, messages) never acts as markup.
import { Fragment, type ReactNode } from "react";
import { fill, type Values } from "../i18n/translator";

const bold = /^([\s\S]*?)<b>([\s\S]*?)<\/b>([\s\S]*)$/;

export function richParts(pattern: string): { before: string; bold?: string; after: string } {
  const found = bold.exec(pattern);
  return found ? { before: found[1], bold: found[2], after: found[3] } : { before: pattern, after: "" };
}

export function RichText({ pattern, values }: { pattern: string; values?: Values }): ReactNode {
  const parts = richParts(pattern);
  return (
    <Fragment>
      {fill(parts.before, values)}
      {parts.bold !== undefined && <b>{fill(parts.bold, values)}</b>}
      {fill(parts.after, values)}
    </Fragment>
  );
}

// The same text without its tags, for titles and attributes.
export function plainText(pattern: string, values?: Values): string {
  const parts = richParts(pattern);
  return fill(parts.before + (parts.bold ?? "") + parts.after, values);
}
