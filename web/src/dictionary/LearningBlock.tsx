// The dictionary page's learning block: the switch, the current proposal and
// what was learned, each learning with its undo.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingToggle } from "../ui/blocks";
import { confirmLearningProposal, currentLearningProposal, declineLearningProposal, undoLearning } from "./learning";
import type { LibraryPagePorts } from "./page-ports";

export function LearningBlock({ ports }: { ports: LibraryPagePorts }) {
  const { t, language } = useLanguage();
  const { library } = ports;
  const proposal = currentLearningProposal(library.dictionaryCorrectionObservations, library.dictionaryAliases);
  const history = library.dictionaryLearningHistory;

  const confirm = () => {
    let done: { spoken: string; term: string } | null = null;
    ports
      .commit((current) => {
        const answer = confirmLearningProposal(current, ports.now().toISOString(), ports.uuid());
        if (!answer) return current;
        done = { spoken: answer.observation.spokenText, term: answer.observation.dictionaryTerm };
        return answer.state;
      })
      .then(
        () => done && ports.notice(t("dictionary.learning.confirmed", done)),
        () => undefined,
      );
  };
  const decline = () => {
    let declined = false;
    ports
      .commit((current) => {
        const answer = declineLearningProposal(current);
        declined = answer !== null;
        return answer ? answer.state : current;
      })
      .then(
        () => declined && ports.notice(t("dictionary.learning.declined")),
        () => undefined,
      );
  };
  const undo = (id: string) => {
    let spoken: string | null = null;
    ports
      .commit((current) => {
        const answer = undoLearning(current, id);
        if (!answer) return current;
        spoken = answer.entry.spokenText;
        return answer.state;
      })
      .then(
        () => spoken !== null && ports.notice(t("dictionary.learning.undone", { spoken })),
        () => undefined,
      );
  };

  return (
    <section className="content-card learning-block" aria-label={t("dictionary.learning.title")}>
      <h2 className="section-title">{t("dictionary.learning.title")}</h2>
      <SettingToggle
        label={t("dictionary.autoLearn.toggle")}
        hint={t("dictionary.autoLearn.hint")}
        on={library.settings.autoLearnDictionary}
        onChange={(on) => void ports.commit((current) => ({ ...current, settings: { ...current.settings, autoLearnDictionary: on } })).catch(() => undefined)}
      />
      {proposal && (
        <div
          className="learning-proposal"
          role="group"
          aria-label={t("dictionary.learning.proposalAria", { spoken: proposal.spokenText, term: proposal.dictionaryTerm })}
        >
          <strong>{t("dictionary.learning.proposalTitle", { written: proposal.dictionaryTerm })}</strong>
          <p>
            {t("dictionary.learning.proposalDetail", { count: String(proposal.occurrences), spoken: proposal.spokenText, written: proposal.dictionaryTerm })}
          </p>
          <div className="settings-actions">
            <button
              type="button"
              className="primary"
              title={t("dictionary.learning.confirmHint")}
              aria-label={t("dictionary.learning.confirmAria", { term: proposal.dictionaryTerm })}
              onClick={confirm}
            >
              {t("dictionary.learning.confirm")}
            </button>
            <button
              type="button"
              className="secondary"
              title={t("dictionary.learning.declineHint")}
              aria-label={t("dictionary.learning.declineAria", { term: proposal.dictionaryTerm })}
              onClick={decline}
            >
              {t("dictionary.learning.decline")}
            </button>
          </div>
        </div>
      )}
      {history.length > 0 && (
        <>
          <h3 className="learning-history-title">{t("dictionary.learning.history.title")}</h3>
          <ul className="library-rows">
            {history.map((entry) => (
              <li key={entry.id} className="library-row">
                <div className="library-row-text">
                  <strong>{entry.dictionaryTerm}</strong>
                  <span>{t("dictionary.row.pronouncedAs", { alias: entry.spokenText })}</span>
                  <span className="setting-hint">
                    {t(`dictionary.learning.source.${entry.source}`)} · {formatWhen(entry.date, language)}
                  </span>
                </div>
                <button
                  type="button"
                  className="secondary"
                  title={t("dictionary.learning.undoHint")}
                  aria-label={t("dictionary.learning.undoAria", { term: entry.dictionaryTerm })}
                  onClick={() => undo(entry.id)}
                >
                  {t("action.button.undo")}
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
      {!proposal && history.length === 0 && <p className="setting-hint">{t("dictionary.learning.empty")}</p>}
    </section>
  );
}

function formatWhen(iso: string, language: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString(language, { dateStyle: "medium", timeStyle: "short" });
}
