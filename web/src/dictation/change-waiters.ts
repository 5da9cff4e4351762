// Waits for a condition over state that changes in callbacks: each change
// calls wake(), which checks every pending wait again.
export class ChangeWaiters {
  private readonly checks = new Set<() => void>();

  // Resolves as soon as a change makes `condition` hold, or after `timeoutMs`.
  waitUntil(condition: () => boolean, timeoutMs: number): Promise<void> {
    if (condition()) return Promise.resolve();
    return new Promise<void>((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.checks.delete(check);
        resolve();
      };
      const check = () => {
        if (condition()) done();
      };
      const timer = setTimeout(done, timeoutMs);
      this.checks.add(check);
    });
  }

  wake(): void {
    for (const check of [...this.checks]) check();
  }
}
