// The shared-resources tab: the workspace's dictionary and snippets, which
// administrators add to and remove from.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsSection } from "../ui/blocks";
import { ResourceState } from "./ResourceState";
import type { TeamSnapshot } from "./snapshot";
import type { TeamPageModel } from "./use-team-page";

export function ResourcesPanel({ page, snapshot }: { page: TeamPageModel; snapshot: TeamSnapshot }) {
  const { t } = useLanguage();
  const { props, admin, busy, term, setTerm, snippet, setSnippet, setRemoval, act, reload } = page;
  const s = snapshot;
  return (
    <>
      <SettingsSection anchor="team-dictionary" icon="book" title={t("team.dictionary.title")} subtitle={t("team.dictionary.subtitle")}>
        {admin && (
          <button type="button" onClick={() => setTerm({ ...term, open: !term.open })}>
            {t("dictionary.empty.action")}
          </button>
        )}
        {admin && term.open && (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void act(
                (w, c) => c.saveDictionaryEntry(term.term.trim(), term.pronunciation.trim(), props.recognitionLanguage, w),
                t("team.message.dictionaryUpdated"),
              ).then((ok) => ok && setTerm({ open: false, term: "", pronunciation: "" }));
            }}
          >
            <p>{t("team.sharedTerm.sheet.detail")}</p>
            <input
              aria-label={t("team.sharedTerm.field.term")}
              placeholder={t("team.sharedTerm.field.term")}
              value={term.term}
              onChange={(e) => setTerm({ ...term, term: e.target.value })}
            />
            <input
              aria-label={t("team.sharedTerm.field.pronunciation")}
              placeholder={t("team.sharedTerm.field.pronunciation")}
              value={term.pronunciation}
              onChange={(e) => setTerm({ ...term, pronunciation: e.target.value })}
            />
            <button type="button" className="secondary" onClick={() => setTerm({ ...term, open: false })}>
              {t("action.button.cancel")}
            </button>
            <button type="submit" disabled={busy || term.term.trim() === ""}>
              {t("team.sharedTerm.sheet.confirm")}
            </button>
          </form>
        )}
        <ResourceState
          resource={s.dictionary}
          reload={reload}
          ready={(entries) =>
            entries.length === 0 ? (
              <p>{t(admin ? "team.dictionary.emptyAdmin" : "team.dictionary.emptyTitle")}</p>
            ) : (
              <ul>
                {entries.map((e) => (
                  <li key={e.id}>
                    {e.term}
                    {e.pronunciation ? ` · ${t("team.dictionary.pronounced", { pronunciation: e.pronunciation })}` : ""}
                    {admin && (
                      <button
                        type="button"
                        aria-label={t("team.dictionary.action.deleteAccessibility", { term: e.term })}
                        title={t("team.dictionary.action.deleteHelp", { term: e.term })}
                        onClick={() => setRemoval({ kind: "term", id: e.id, name: e.term })}
                      >
                        {t("action.button.delete")}
                      </button>
                    )}
                  </li>
                ))}
              </ul>
            )
          }
        />
      </SettingsSection>
      <SettingsSection anchor="team-snippets" icon="wand" title={t("team.snippets.title")} subtitle={t("team.snippets.subtitle")}>
        {admin && (
          <button type="button" onClick={() => setSnippet({ ...snippet, open: !snippet.open })}>
            {t("quickTexts.action.new")}
          </button>
        )}
        {admin && snippet.open && (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void act(
                (w, c) => c.saveSnippet(snippet.trigger.trim(), snippet.content.trim(), props.recognitionLanguage, w),
                t("workspace.team.snippets.updated"),
              ).then((ok) => ok && setSnippet({ open: false, trigger: "", content: "" }));
            }}
          >
            <p>{t("team.sharedSnippet.sheet.detail")}</p>
            <input
              aria-label={t("team.sharedSnippet.field.trigger")}
              title={t("team.sharedSnippet.field.triggerDetail")}
              value={snippet.trigger}
              onChange={(e) => setSnippet({ ...snippet, trigger: e.target.value })}
            />
            <textarea
              aria-label={t("team.sharedSnippet.field.content")}
              rows={4}
              value={snippet.content}
              onChange={(e) => setSnippet({ ...snippet, content: e.target.value })}
            />
            <button type="button" className="secondary" onClick={() => setSnippet({ ...snippet, open: false })}>
              {t("action.button.cancel")}
            </button>
            <button type="submit" disabled={busy || snippet.trigger.trim() === "" || snippet.content.trim() === ""}>
              {t("team.sharedSnippet.sheet.confirm")}
            </button>
          </form>
        )}
        <ResourceState
          resource={s.snippets}
          reload={reload}
          ready={(items) =>
            items.length === 0 ? (
              <p>{t(admin ? "team.snippets.emptyAdmin" : "team.snippets.emptyTitle")}</p>
            ) : (
              <ul>
                {items.map((item) => (
                  <li key={item.id}>
                    <strong>{item.trigger}</strong> {item.content}
                    {admin && (
                      <button
                        type="button"
                        aria-label={t("team.snippets.action.deleteAccessibility", { trigger: item.trigger })}
                        title={t("team.snippets.action.deleteHelp", { trigger: item.trigger })}
                        onClick={() => setRemoval({ kind: "snippet", id: item.id, name: item.trigger })}
                      >
                        {t("action.button.delete")}
                      </button>
                    )}
                  </li>
                ))}
              </ul>
            )
          }
        />
      </SettingsSection>
    </>
  );
}
