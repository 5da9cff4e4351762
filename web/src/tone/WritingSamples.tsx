// The writing samples the rewrite imitates, with their limits, and a delete
// that asks first.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "../ui/Icon";
import { SAMPLE_LIMITS, validateWritingSample } from "./tone-model";
import type { TonePageProps } from "./tone-props";

export function WritingSamples({ library, commit, uuid }: TonePageProps) {
  const { t } = useLanguage();
  const [title, setTitle] = useState("");
  const [text, setText] = useState("");
  const [error, setError] = useState("");
  const [asking, setAsking] = useState<string | null>(null);
  const samples = library.writingSamples;
  const words = (value: string) => (value.trim() === "" ? 0 : value.trim().split(/\s+/).length);
  const limits: Record<string, number> = {
    limit: SAMPLE_LIMITS.count,
    titleTooLong: SAMPLE_LIMITS.title,
    tooLong: SAMPLE_LIMITS.text,
    totalTooLong: SAMPLE_LIMITS.total,
  };
  const add = () => {
    const checked = validateWritingSample(title, text, samples);
    if (typeof checked === "string") return setError(t(`styles.samples.error.${checked}`, { limit: limits[checked] ?? 0 }));
    void commit((l) => ({ ...l, writingSamples: [...l.writingSamples, { id: uuid(), ...checked }] })).then(
      () => {
        setTitle("");
        setText("");
        setError("");
      },
      () => undefined,
    );
  };
  return (
    <section className="tone-samples" aria-label={t("styles.samples.title")}>
      <h3 className="card-title">{t("styles.samples.title")}</h3>
      <p className="setting-hint">{t("styles.samples.subtitle")}</p>
      <ul className="tone-rows">
        {samples.map((sample) => (
          <li key={sample.id} className="tone-row">
            <span>
              <strong>{sample.title}</strong> · {t("styles.samples.wordCount", { count: words(sample.text) })}
            </span>
            <button
              type="button"
              className="icon-button"
              aria-label={t("styles.samples.deleteAria", { title: sample.title })}
              onClick={() => setAsking(sample.id)}
            >
              <Icon name="trash" />
            </button>
            {asking === sample.id && (
              <div className="tone-confirm" role="alertdialog" aria-label={t("styles.samples.deleteTitle")}>
                <p className="setting-hint">{t("styles.samples.deleteMessage", { title: sample.title })}</p>
                <button
                  type="button"
                  className="secondary danger"
                  onClick={() => {
                    setAsking(null);
                    void commit((l) => ({ ...l, writingSamples: l.writingSamples.filter((w) => w.id !== sample.id) })).catch(() => undefined);
                  }}
                >
                  {t("action.button.confirm")}
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
      <div className="tone-form">
        <label>
          {t("styles.samples.nameLabel")}
          <input type="text" value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label>
          {t("styles.samples.textLabel")}
          <textarea aria-label={t("styles.samples.textAria")} rows={5} value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        <p className="setting-hint">{t("styles.samples.wordCount", { count: words(text) })}</p>
        {error !== "" && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <button type="button" className="secondary" onClick={add}>
          {t("styles.samples.add")}
        </button>
      </div>
    </section>
  );
}
