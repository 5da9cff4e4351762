// One loadable part of the team snapshot: its loading line, its failure with
// a retry, nothing when skipped, else what the caller draws from its data.
import type { ReactNode } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { failureText } from "./policy";
import type { Loadable } from "./snapshot";

export function ResourceState<T>({ resource, reload, ready }: { resource: Loadable<T>; reload(): void; ready(data: T): ReactNode }): ReactNode {
  const { t } = useLanguage();
  if (resource.status === "loading") return <p>{t("team.state.loading")}</p>;
  if (resource.status === "error")
    return (
      <p role="alert">
        {t("team.error.load", { detail: failureText(t, resource.failure) })}{" "}
        <button type="button" onClick={reload}>
          {t("action.button.retry")}
        </button>
      </p>
    );
  if (resource.status === "skipped") return null;
  return ready(resource.data);
}
