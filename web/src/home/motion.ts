import { useEffect, useState } from "react";

// Whether animations may run: not without the media-query facility, not when
// the user asked for less motion.
export function motionAllowed(): boolean {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return false;
  return !window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

// A state advanced every 50 ms by 0.05 s while `running`; restarted from
// `start` whenever one of `restartOn` changes.
export function useTicking<S>(start: S, advance: (state: S, step: number) => S, running: boolean, restartOn: readonly unknown[]): [S, (s: S) => void] {
  const [state, setState] = useState(start);
  useEffect(() => {
    setState(start);
    if (!running) return;
    const timer = window.setInterval(() => setState((s) => advance(s, 0.05)), 50);
    return () => window.clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- restarts on the caller's restartOn only; start and advance are read at restart
  }, [running, ...restartOn]);
  return [state, setState];
}
