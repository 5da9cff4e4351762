// Mutes and unmutes the speakers around a dictation without overlapping
// calls: begin and end are requested from the start, the stop, the cancel,
// the failures and the completion without waiting, and an unmute must never
// overtake the mute it undoes.

export interface OutputMuteCommands {
  beginOutputMute(): Promise<unknown>;
  endOutputMute(): Promise<unknown>;
}

export class OutputMuteQueue {
  private muted = false;
  private chain: Promise<void> = Promise.resolve();

  constructor(
    private readonly commands: OutputMuteCommands,
    private readonly onError: (error: unknown) => void,
  ) {}

  get active(): boolean {
    return this.muted;
  }

  // Both answer once their queued turn has run, whether it succeeded or not.
  begin(): Promise<void> {
    return this.enqueue(async () => {
      if (this.muted) return;
      this.muted = true;
      try {
        await this.commands.beginOutputMute();
      } catch (error) {
        this.muted = false;
        this.onError(error);
      }
    });
  }

  end(): Promise<void> {
    return this.enqueue(async () => {
      if (!this.muted) return;
      this.muted = false;
      try {
        await this.commands.endOutputMute();
      } catch (error) {
        this.onError(error);
      }
    });
  }

  private enqueue(operation: () => Promise<void>): Promise<void> {
    const turn = this.chain.then(operation).catch((error: unknown) => this.onError(error));
    this.chain = turn;
    return turn;
  }
}
