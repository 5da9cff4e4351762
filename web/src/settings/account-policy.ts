// The three team-policy answers the account and privacy tabs read. Until a
// workspace policy is known, the personal space allows everything.
export interface AccountPolicy {
  personalSyncAllowed: boolean;
  localHistoryAllowed: boolean;
  aggregateMetricsAllowed: boolean;
}

export const OPEN_ACCOUNT_POLICY: AccountPolicy = { personalSyncAllowed: true, localHistoryAllowed: true, aggregateMetricsAllowed: true };

export const HELP_PATHS = { helpCenter: "/support/", privacy: "/privacy/", terms: "/terms/" } as const;
