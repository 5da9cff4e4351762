// What the host offers: its capabilities, its microphones and the network.
import { useCallback, useEffect, useState } from "react";
import { type MicrophoneAvailability, NO_CAPABILITIES, type RuntimeCapabilities } from "../readiness/model";
import type { NativeCommands } from "../shell";
import type { Journal } from "../shell/ports";

function isCapabilities(value: unknown): value is RuntimeCapabilities {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.platform === "string" && typeof v.localWhisper === "boolean" && typeof v.cloudCapture === "boolean";
}

export function useHost({ native, journal, onLinuxHost }: { native: NativeCommands; journal: Journal; onLinuxHost(linux: boolean): void }) {
  const [capabilities, setCapabilities] = useState<RuntimeCapabilities | null>(null);
  const [microphone, setMicrophone] = useState<MicrophoneAvailability>("checking");
  const [inputDevices, setInputDevices] = useState<Array<{ id: string; name: string }>>([]);
  const [network, setNetwork] = useState<"online" | "offline">(() => (navigator.onLine === false ? "offline" : "online"));

  // Network state.
  useEffect(() => {
    const online = () => setNetwork("online");
    const offline = () => setNetwork("offline");
    window.addEventListener("online", online);
    window.addEventListener("offline", offline);
    return () => {
      window.removeEventListener("online", online);
      window.removeEventListener("offline", offline);
    };
  }, []);

  // The input devices, at start and whenever the settings ask again.
  const listDevices = useCallback(() => {
    native.listInputDevices().then(
      (devices) => {
        const listed = Array.isArray(devices)
          ? devices.filter((d): d is { id: string; name: string } => typeof d?.id === "string" && typeof d?.name === "string")
          : [];
        setInputDevices(listed);
        setMicrophone(listed.length > 0 ? "available" : "unavailable");
      },
      (error: unknown) => {
        journal.error("list_input_devices", error);
        setInputDevices([]);
        setMicrophone("unavailable");
      },
    );
  }, [native, journal]);
  useEffect(() => listDevices(), [listDevices]);

  // What this host can do.
  useEffect(() => {
    native.runtimeCapabilities().then(
      (answer) => {
        const caps = isCapabilities(answer) ? { ...NO_CAPABILITIES, ...answer } : NO_CAPABILITIES;
        onLinuxHost(caps.platform === "linux");
        setCapabilities(caps);
      },
      (error: unknown) => {
        journal.error("runtime_capabilities", error);
        setCapabilities(NO_CAPABILITIES);
      },
    );
  }, [native, journal, onLinuxHost]);

  return { capabilities, microphone, inputDevices, listDevices, network };
}
