// The clips' picture strips take their posters from one style rule per
// source: a zoom or scroll that draws many clips then parses and looks up no
// picture address per clip.
import { absoluteAddress } from "../kit/small";
import type { Source } from "../lib/records";

export interface PosterRules {
  css: string;
  // The number a strip names in its `data-poster`, by source id.
  numberOf: ReadonlyMap<string, number>;
}

export function posterRules(sources: Record<string, Source>, stripClass: string): PosterRules {
  const numberOf = new Map<string, number>();
  const rules: string[] = [];
  for (const [id, source] of Object.entries(sources)) {
    if (!source.poster) continue;
    numberOf.set(id, rules.length);
    // The address is quoted as a JSON string: every quote and backslash in it
    // is escaped, so it cannot end the CSS string it sits in.
    rules.push(`.${stripClass}[data-poster="${rules.length}"] { background-image: url(${JSON.stringify(absoluteAddress(source.poster))}); }`);
  }
  return { css: rules.join("\n"), numberOf };
}
