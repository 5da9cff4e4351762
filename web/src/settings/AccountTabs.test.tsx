import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { type Settings, normalizeSettings } from "../library/settings";
import { type AccountPolicy, OPEN_ACCOUNT_POLICY } from "./account-policy";
import { AccountTab, type AccountTabProps } from "./AccountTab";
import { PrivacyTab } from "./PrivacyTab";

const inFrench = (node: React.ReactNode) =>
  render(
    <LanguageProvider setting="fr" linuxHost>
      {node}
    </LanguageProvider>,
  );

function privacy(settings: Partial<Settings>, policy: AccountPolicy = OPEN_ACCOUNT_POLICY) {
  const update = vi.fn();
  const onPurgeLocalData = vi.fn();
  inFrench(
    <PrivacyTab
      settings={normalizeSettings(settings)}
      update={update}
      recording={false}
      teamPolicy={policy}
      onPurgeLocalData={onPurgeLocalData}
      onExportUsageJournal={vi.fn()}
    />,
  );
  return { update, onPurgeLocalData };
}

function account(settings: Partial<Settings>, policy: AccountPolicy, extra: Partial<AccountTabProps> = {}) {
  const props: AccountTabProps = {
    settings: normalizeSettings(settings),
    email: "camille@exemple.fr",
    syncing: false,
    onSetPersonalSync: vi.fn(),
    onSyncNow: vi.fn(),
    onSignOut: vi.fn(),
    siteOrigin: "https://tovrelin.test",
    onOpenUrl: vi.fn(),
    onCheckConnection: vi.fn(async () => "Connexion au service Tovrelin réussie."),
    checkingUpdate: false,
    updateLabel: "Rechercher des mises à jour",
    backup: null,
    teamPolicy: policy,
    ...extra,
  };
  inFrench(<AccountTab {...props} />);
  return props;
}

describe("privacy tab", () => {
  it("names the dictation audio retention in lower case", () => {
    privacy({ dictationAudioRetention: "sevenDays" });
    expect(screen.getByText("Audio de dictée conservé : 7 jours")).toBeInTheDocument();
  });

  it("shows both metric switches off and disabled under a policy, leaving the stored values", () => {
    const { update } = privacy(
      { productMetricsSharingEnabled: true, aggregatedTelemetryEnabled: true },
      { ...OPEN_ACCOUNT_POLICY, aggregateMetricsAllowed: false },
    );
    for (const name of ["Partager des mesures d’usage anonymes", "Résumé technique quotidien anonyme"]) {
      const toggle = screen.getByRole("checkbox", { name });
      expect(toggle).not.toBeChecked();
      expect(toggle).toBeDisabled();
    }
    expect(update).not.toHaveBeenCalled();
  });

  it("locks both retention choices when the policy forbids local history", () => {
    privacy({}, { ...OPEN_ACCOUNT_POLICY, localHistoryAllowed: false });
    expect(screen.getByRole("combobox", { name: "Garder l’audio des dictées" })).toBeDisabled();
    expect(screen.getByRole("combobox", { name: "Historique des dictées" })).toBeDisabled();
  });

  it("purges only after the inline confirmation", () => {
    const { onPurgeLocalData } = privacy({});
    fireEvent.click(screen.getByRole("button", { name: "Effacer les données locales" }));
    expect(onPurgeLocalData).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    fireEvent.click(screen.getByRole("button", { name: "Effacer les données locales" }));
    fireEvent.click(screen.getByRole("button", { name: "Tout effacer" }));
    expect(onPurgeLocalData).toHaveBeenCalledTimes(1);
  });
});

describe("account tab", () => {
  it("shows the sync switch off and disabled when the policy forbids personal sync", () => {
    account({ personalSyncEnabled: true }, { ...OPEN_ACCOUNT_POLICY, personalSyncAllowed: false });
    const toggle = screen.getByRole("checkbox", { name: "Synchronisation personnelle" });
    expect(toggle).not.toBeChecked();
    expect(toggle).toBeDisabled();
    expect(screen.getByRole("button", { name: "Synchroniser maintenant" })).toBeDisabled();
  });

  it("opens the help pages on the maker's site and shows the connection test's answer or error", async () => {
    const props = account({}, OPEN_ACCOUNT_POLICY, {
      onCheckConnection: vi.fn().mockResolvedValueOnce("Connexion au service Tovrelin réussie.").mockRejectedValueOnce(new Error("Hors ligne.")),
    });
    fireEvent.click(screen.getByRole("button", { name: "Conditions d’utilisation" }));
    fireEvent.click(screen.getByRole("button", { name: "Centre d’aide" }));
    expect(props.onOpenUrl).toHaveBeenNthCalledWith(1, "https://tovrelin.test/terms/");
    expect(props.onOpenUrl).toHaveBeenNthCalledWith(2, "https://tovrelin.test/support/");
    fireEvent.click(screen.getByRole("button", { name: "Tester la connexion" }));
    await waitFor(() => expect(document.querySelector(".connection-status")).toHaveTextContent("Connexion au service Tovrelin réussie."));
    fireEvent.click(screen.getByRole("button", { name: "Tester la connexion" }));
    await waitFor(() => expect(document.querySelector(".connection-status")).toHaveTextContent("Hors ligne."));
  });

  it("turns sync on only through the sync action, and never without a sync engine", () => {
    const props = account({ personalSyncEnabled: false }, OPEN_ACCOUNT_POLICY);
    fireEvent.click(screen.getByRole("checkbox", { name: "Synchronisation personnelle" }));
    expect(props.onSetPersonalSync).toHaveBeenCalledWith(true);
    document.body.innerHTML = "";
    account({ personalSyncEnabled: false }, OPEN_ACCOUNT_POLICY, { onSyncNow: undefined });
    expect(screen.getByRole("checkbox", { name: "Synchronisation personnelle" })).toBeDisabled();
  });
});
