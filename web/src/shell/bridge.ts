// The channel that carries a command to the native side. The page-side shell
// installs the real one at start-up; tests install a fake.
export interface Bridge {
  call(command: string, payload: unknown): Promise<unknown>;
}

let current: Bridge | null = null;

export function installBridge(bridge: Bridge | null): void {
  current = bridge;
}

export function activeBridge(): Bridge {
  if (!current) throw new Error("Le pont natif n’est pas disponible.");
  return current;
}
