// The fetch every web-service and authentication call goes through: one
// journal line per request with its method, path and status. Headers, the
// query (it may hold a code) and bodies never reach the journal.
import type { Fetcher } from "./backend-client";

export function requestLine(url: string, init: RequestInit, outcome: number | "failed"): string {
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url.split(/[?#]/)[0] ?? "";
  }
  return `${(init.method ?? "GET").toUpperCase()} ${path} ${outcome}`;
}

export function createLoggingFetch(fetcher: Fetcher, write: (line: string) => void): Fetcher {
  return async (url, init) => {
    try {
      const response = await fetcher(url, init);
      write(requestLine(url, init, response.status));
      return response;
    } catch (error) {
      write(requestLine(url, init, "failed"));
      throw error;
    }
  };
}
