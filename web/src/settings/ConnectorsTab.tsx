// The connectors category: the dictation destinations, the chat webhook
// address and the local server a desktop assistant or an editor starts.
import { useEffect, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { SLACK_WEBHOOK_SECRET, loadSlackWebhook, saveSlackWebhook } from "../dictation/destinations";
import type { ConnectorStatus } from "../shell/records";
import { SettingsField, SettingsSection, StatusPill } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import { connectorView } from "./connectors";
import type { ListSlot } from "./shortcut-settings";
import { type ShortcutEditing, ShortcutSlotEditor } from "./ShortcutFields";

// The secret store as this page uses it, with the webhooks' origin of this
// build (a development run: the stand-in's sink).
export interface ConnectorSecrets {
  read(key: string): Promise<string | null>;
  store(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
  webhookOrigin(): Promise<string>;
}

export interface ConnectorPorts {
  status: ConnectorStatus | null;
  onCopyText(text: string): Promise<void>;
  onRevealPath(path: string): Promise<void>;
  onOpenUrl(url: string): Promise<void>;
  secrets: ConnectorSecrets;
}

export type ConnectorsTabProps = ShortcutEditing & ConnectorPorts & { platform: string };

const COPY_FEEDBACK_MS = 2_000;

const DESTINATIONS: ReadonlyArray<{ id: "slack" | "email" | "calendar"; label: string; slot: ListSlot }> = [
  { id: "slack", label: "settings.destinations.slack.label", slot: "dictateToSlack" },
  { id: "email", label: "settings.destinations.email.label", slot: "dictateToEmail" },
  { id: "calendar", label: "settings.destinations.calendar.label", slot: "dictateToCalendar" },
];

export function ConnectorsTab(props: ConnectorsTabProps) {
  const { t } = useLanguage();
  const { secrets, updateStatus } = props;
  const [slackConfigured, setSlackConfigured] = useState<boolean | null>(null);
  const [webhook, setWebhook] = useState("");
  const [slackMessage, setSlackMessage] = useState("");
  const [copyFeedback, setCopyFeedback] = useState<"copied" | "failed" | null>(null);
  const feedbackTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const secretsRef = useRef(secrets);
  secretsRef.current = secrets;

  useEffect(() => {
    let current = true;
    const s = secretsRef.current;
    s.webhookOrigin()
      .then((origin) => loadSlackWebhook(s, origin))
      .then(
        (address) => current && setSlackConfigured(address !== null),
        () => current && setSlackConfigured(false),
      );
    return () => {
      current = false;
    };
  }, []);
  useEffect(() => () => clearTimeout(feedbackTimer.current), []);

  const view = connectorView(props.status);
  const ready = view.kind === "ready" ? view : null;

  const saveWebhook = async () => {
    try {
      const accepted = await saveSlackWebhook(secrets, await secrets.webhookOrigin(), webhook);
      if (!accepted) {
        setSlackMessage(t("meetings.slack.invalidURL"));
        return;
      }
      setSlackConfigured(true);
      setWebhook("");
      setSlackMessage(t("settings.slack.saved"));
    } catch (error) {
      setSlackMessage(errorText(error, t));
    }
  };
  const removeWebhook = async () => {
    try {
      await secrets.remove(SLACK_WEBHOOK_SECRET);
      setSlackConfigured(false);
      setSlackMessage(t("meetings.slack.cleared"));
    } catch (error) {
      setSlackMessage(errorText(error, t));
    }
  };
  const showFeedback = (feedback: "copied" | "failed") => {
    setCopyFeedback(feedback);
    clearTimeout(feedbackTimer.current);
    feedbackTimer.current = setTimeout(() => setCopyFeedback(null), COPY_FEEDBACK_MS);
  };
  const copy = (text: string) => {
    props.onCopyText(text).then(
      () => showFeedback("copied"),
      () => showFeedback("failed"),
    );
  };
  const asToast = (action: Promise<void>) => void action.catch((error: unknown) => updateStatus(errorText(error, t)));

  const mcpStatus =
    view.kind === "loading"
      ? "settings.mcp.checking"
      : view.kind === "unavailable"
        ? view.reason === "server"
          ? "settings.mcp.unavailable"
          : "settings.mcp.nodeMissing"
        : null;

  return (
    <>
      <SettingsSection
        anchor="settings-anchor-destinations"
        icon="insert"
        title={t("settings.destinations.title")}
        subtitle={t("settings.destinations.subtitleShort")}
      >
        {DESTINATIONS.map(({ id, label, slot }) => {
          const readyHere = id === "slack" ? slackConfigured === true : true;
          const hint =
            id === "slack"
              ? t(slackConfigured ? "settings.destinations.slackReadyHere" : "settings.destinations.slackMissingHere")
              : t(id === "email" ? "settings.destinations.emailDetail" : "settings.destinations.calendarDetail.windows");
          return (
            <div key={id} className="destination-row" data-destination={id}>
              <div className="destination-row-text">
                <strong>{t(label)}</strong>
                <span className="setting-hint">{hint}</span>
              </div>
              <StatusPill label={t(label)} text={t(readyHere ? "settings.destinations.ready" : "settings.destinations.toConfigure")} positive={readyHere} />
              <ShortcutSlotEditor slot={slot} label={t(label)} {...props} />
            </div>
          );
        })}
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-slack" icon="sparkle" title={t("settings.slack.title")} subtitle={t("meetings.slack.detail")}>
        <SettingsField
          label={t("settings.slack.field")}
          control={
            <input
              type="password"
              autoComplete="off"
              spellCheck={false}
              value={webhook}
              placeholder={t(slackConfigured ? "settings.slack.configured" : "meetings.slack.hint")}
              onChange={(e) => setWebhook(e.target.value)}
            />
          }
        />
        <div className="settings-actions">
          <button type="button" disabled={webhook.trim() === ""} onClick={() => void saveWebhook()}>
            {t("meetings.slack.save")}
          </button>
          <button type="button" className="secondary danger" disabled={slackConfigured !== true} onClick={() => void removeWebhook()}>
            {t("settings.slack.remove")}
          </button>
        </div>
        <p className="setting-hint" role="status">
          {slackMessage}
        </p>
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-mcp" icon="document" title={t("settings.mcp.title")} subtitle={t("settings.mcp.subtitle.windows")}>
        {ready ? (
          <pre className="mcp-config" tabIndex={0} aria-labelledby="settings-anchor-mcp">
            {ready.config}
          </pre>
        ) : (
          <p className="setting-hint" role="status">
            {t(mcpStatus!)}
          </p>
        )}
        <div className="settings-actions">
          <button type="button" disabled={!ready} onClick={() => ready && copy(ready.config)}>
            {t("settings.mcp.copyConfig")}
          </button>
          <button
            type="button"
            className="secondary"
            disabled={!props.status?.claudeConfigPath}
            onClick={() => props.status?.claudeConfigPath && asToast(props.onRevealPath(props.status.claudeConfigPath))}
          >
            {t("settings.mcp.openClaude")}
          </button>
          <button type="button" className="secondary" disabled={!ready} onClick={() => ready && asToast(props.onOpenUrl(ready.cursorURL))}>
            {t("settings.mcp.addCursor")}
          </button>
          {copyFeedback && (
            <span className="setting-hint" role="status">
              {t(copyFeedback === "copied" ? "settings.mcp.copied" : "settings.mcp.copyFailed")}
            </span>
          )}
        </div>
        {props.status !== null && !props.status.claudeConfigPath && <p className="setting-hint">{t("settings.mcp.claudeMissing")}</p>}
        <p className="setting-hint">{t("settings.mcp.requirement")}</p>
      </SettingsSection>
    </>
  );
}
