// The team page: the selected workspace's overview, shared resources,
// members and invitations, and for administrators its rules, usage, audit
// trail and provisioning tokens. This shell picks the view and holds the
// dialogs; the state is in useTeamPage, each tab in its own panel.
import type { ReactNode } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { AdministrationPanel } from "./AdministrationPanel";
import { MembersPanel } from "./MembersPanel";
import { OverviewPanel } from "./OverviewPanel";
import type { TeamPageProps } from "./page-props";
import { ResourcesPanel } from "./ResourcesPanel";
import { categoriesFor } from "./screen-model";
import { InvitationDialog, RemovalDialog, RevokeDialog } from "./TeamDialogs";
import { SignedOutCard, TeamIntroduction } from "./TeamStart";
import { TeamTabs } from "./TeamTabs";
import { useTeamPage } from "./use-team-page";
import "./team.css";

export type { TeamPageProps };

export function TeamPage(props: TeamPageProps) {
  const { t } = useLanguage();
  const page = useTeamPage(props);
  const { client } = props;
  const { current, admin, snapshot, notice, removal, revokeAsk, category, chooseCategory } = page;

  let body: ReactNode;
  if (!client || !props.accountEmail) {
    body = <SignedOutCard openAccount={props.openAccount} />;
  } else if (!current) {
    body = <TeamIntroduction page={page} />;
  } else if (!snapshot || snapshot.members.status === "loading") {
    body = <p>{t("team.state.loading")}</p>;
  } else {
    const categories = categoriesFor(admin);
    const shown = categories.includes(category) ? category : "overview";
    const panel = (() => {
      if (shown === "overview") return <OverviewPanel page={page} snapshot={snapshot} />;
      if (shown === "resources") return <ResourcesPanel page={page} snapshot={snapshot} />;
      if (shown === "members") return <MembersPanel page={page} snapshot={snapshot} />;
      return <AdministrationPanel page={page} snapshot={snapshot} />;
    })();
    body = (
      <>
        {categories.length > 1 && <TeamTabs categories={categories} shown={shown} choose={chooseCategory} />}
        <div role="tabpanel">{panel}</div>
      </>
    );
  }

  return (
    <div className="team-page">
      {props.pendingInvitation && <InvitationDialog page={page} />}
      {notice && (
        <p role={notice.kind === "error" ? "alert" : "status"} className={`team-notice ${notice.kind}`}>
          {notice.text}
        </p>
      )}
      {body}
      {removal && <RemovalDialog page={page} removal={removal} />}
      {revokeAsk && <RevokeDialog page={page} />}
    </div>
  );
}
