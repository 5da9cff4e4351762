// Entry of the overlay window's page.
import "./overlay.css";
import { startShell } from "../shell";
import { startOverlayPage } from "./page";

startShell();
startOverlayPage();
