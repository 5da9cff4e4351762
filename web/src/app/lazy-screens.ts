// Pages whose code is fetched on their first visit, so that the start bundle
// holds only what the first screen needs. One line a page, for example
//   export const MeetingsScreen = lazyScreen(() => import("../meetings/MeetingsPage").then((m) => m.MeetingsPage));
// and the root hands `<MeetingsScreen … />` to the shell's `screens`.
import { type ComponentType, lazy } from "react";

export function lazyScreen<P extends object>(load: () => Promise<ComponentType<P>>) {
  return lazy(async () => ({ default: await load() }));
}

export const TeamScreen = lazyScreen(() => import("../team/TeamPage").then((m) => m.TeamPage));
