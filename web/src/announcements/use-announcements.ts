// The announcements of the configured web service: fetched at start and on
// each change of its address; dismissed ones stay hidden for this run.
import { useCallback, useEffect, useState } from "react";
import type { Fetcher } from "../account/backend-client";
import { type Announcement, fetchAnnouncements, visibleAnnouncements } from "./feed";

// `fetcher`: the account's (journaled) fetch.
export function useAnnouncements(backendUrl: string | null, fetcher: Fetcher) {
  const [stored, setStored] = useState<Announcement[]>([]);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => {
    if (backendUrl === null) return;
    let current = true;
    // A refused address is not caught: it reaches the journal as a rejected
    // promise and the list stays as it was. An answer for an address that
    // changed meanwhile is dropped.
    void fetchAnnouncements(backendUrl, fetcher).then((list) => {
      if (current) setStored(list);
    });
    return () => {
      current = false;
    };
  }, [backendUrl, fetcher]);
  const dismiss = useCallback((id: string) => setDismissed((ids) => new Set([...ids, id])), []);
  return { announcement: visibleAnnouncements(stored, dismissed, new Date())[0] ?? null, dismiss };
}
