import { commands } from "../shell";

// The named secrets kept by the native side in the system keyring, never in
// the front end's store files. Keys are 1 to 200 characters, values at most
// 2,560 UTF-8 bytes; the native side checks both.
export interface SecretVault {
  // The stored value, or null when nothing is stored under the key.
  load(key: string): Promise<string | null>;
  save(key: string, value: string): Promise<void>;
  // Removing a key that holds nothing succeeds.
  remove(key: string): Promise<void>;
}

// The keys in use.
export const secretKeys = {
  authPkceVerifier: "auth-pkce-verifier",
  slackWebhook: "slack-webhook",
} as const;

// Each call rejects with the command's NativeError unchanged.
export const secretVault: SecretVault = {
  async load(key) {
    return await commands.readSecret({ key });
  },
  async save(key, value) {
    await commands.storeSecret({ key, value });
  },
  async remove(key) {
    await commands.deleteSecret({ key });
  },
};

// The same binding under the name the settings use.
export const secretStore: SecretVault = secretVault;
