// The records as the backend sends them. Their types are generated from the
// backend's field tables into records.gen.ts (`make records`).
import type { Clip } from "./records.gen";

export type * from "./records.gen";

// Keys by value name.
export type Anim = NonNullable<Clip["anim"]>;
