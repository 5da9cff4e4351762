// Entry of the overlay window's page.
import "./overlay.css";
import { startShell } from "../shell";
import { startOverlayPage } from "./page";
import { installOverlayStrings } from "./strings";

installOverlayStrings();
startShell();
startOverlayPage();
