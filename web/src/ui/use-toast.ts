import { useCallback, useEffect, useRef, useState } from "react";
import type { PendingUndo } from "../library/undo";

export const TOAST_MS = 4200;

export interface ToastState {
  message: string;
  undo: PendingUndo | null;
}

export interface ToastControls {
  toast: ToastState;
  showToast(text: string): void;
  offerUndo(undo: PendingUndo): void;
  // Takes the pending undo if its token still matches; a second take finds none.
  takeUndo(token: string): PendingUndo | null;
  pendingUndo(): PendingUndo | null;
  dismiss(): void;
}

export function useToast(): ToastControls {
  const [message, setMessage] = useState("");
  const [undo, setUndo] = useState<PendingUndo | null>(null);
  const undoRef = useRef<PendingUndo | null>(null);

  useEffect(() => {
    if (message === "") return;
    const timer = window.setTimeout(() => setMessage(""), TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [message]);

  useEffect(() => {
    if (!undo) return;
    const timer = window.setTimeout(() => {
      if (undoRef.current?.token === undo.token) {
        undoRef.current = null;
        setUndo(null);
      }
    }, TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [undo]);

  const showToast = useCallback((text: string) => setMessage(text), []);
  const offerUndo = useCallback((next: PendingUndo) => {
    undoRef.current = next;
    setUndo(next);
  }, []);
  const takeUndo = useCallback((token: string) => {
    const pending = undoRef.current;
    if (!pending || pending.token !== token) return null;
    undoRef.current = null;
    setUndo(null);
    return pending;
  }, []);
  const pendingUndo = useCallback(() => undoRef.current, []);
  const dismiss = useCallback(() => {
    undoRef.current = null;
    setUndo(null);
    setMessage("");
  }, []);

  return { toast: { message, undo }, showToast, offerUndo, takeUndo, pendingUndo, dismiss };
}
