// Answers the program's open and save dialogs (the GTK file chooser the
// shell shows) as a user would, with keys through XTest: no hook in the
// program, so the dialog's own behaviour is what the test sees. Usage, with
// the program's process id (busNameOwnerPid in dictation.mjs):
//
//   const shown = waitForFileDialog(pid);     // before or after the click
//   await session.run("document.querySelector('…').click()");
//   await answerFileDialog(await shown, "/tmp/…/speech.wav");  // an open dialog
//   await answerFileDialog(await shown, "/tmp/…/out.txt");     // a save dialog: its name field
//   await cancelFileDialog(await shown);
//
// Paths are typed in full, so they must be made of characters the keymap
// has (letters, digits, "/", "-", "_", "."); name test files so that no
// other file in their folder starts with the same name, or the chooser's
// completion would add to what was typed.
import { execFileSync } from "node:child_process";
import { waitFor } from "./webdriver.mjs";

function activeWindow() {
  try {
    return execFileSync("xdotool", ["getactivewindow"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    return null;
  }
}

function windowProperties(id) {
  return execFileSync("xprop", ["-id", id, "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "WM_WINDOW_ROLE"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
}

// Resolves with the window of the program's file dialog once it is the
// active window.
export async function waitForFileDialog(pid, timeoutMs = 30000) {
  return waitFor("the program's file dialog", () => {
    const id = activeWindow();
    if (!id) return null;
    const properties = windowProperties(id);
    const owner = /_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(properties);
    if (!owner || Number(owner[1]) !== pid) return null;
    return /_NET_WM_WINDOW_TYPE_DIALOG/.test(properties) && /GtkFileChooserDialog/.test(properties) ? id : null;
  }, timeoutMs);
}

// Makes the program's main window the active one, as a user's click on it
// would: the window manager gives a new dialog the focus only when its
// parent has it.
export async function activateProgramWindow(pid) {
  await waitFor("the program's window active", () => {
    const id = activeWindow();
    if (id && Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(windowProperties(id))?.[1]) === pid) return true;
    let windows = [];
    try {
      windows = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).split("\n").filter(Boolean);
    } catch {
      return false;
    }
    for (const window of windows) execFileSync("xdotool", ["windowactivate", window], { stdio: "ignore" });
    return false;
  });
}

function gone(id) {
  try {
    execFileSync("xprop", ["-id", id, "WM_NAME"], { stdio: "ignore" });
    return false;
  } catch {
    return true;
  }
}

// Types `path` into the dialog and confirms it: in an open dialog through its
// location field (Ctrl+L), in a save dialog into its name field, which takes
// a whole path too. Resolves once the dialog is gone.
export async function answerFileDialog(dialog, path) {
  if (!/^[A-Za-z0-9/._-]+$/.test(path)) throw new Error(`cannot type ${path}`);
  // A chooser still reading its folder may take the keys elsewhere: the
  // whole entry is made again until the dialog goes.
  for (let attempt = 0; attempt < 4; attempt += 1) {
    // Ctrl+L opens the location field of an open dialog and focuses a save
    // dialog's name field; Ctrl+A then selects what it holds, which the
    // typed path replaces.
    execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"], { stdio: "ignore" });
    execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+a"], { stdio: "ignore" });
    execFileSync("xdotool", ["type", "--delay", "8", path], { stdio: "ignore" });
    execFileSync("xdotool", ["key", "Return"], { stdio: "ignore" });
    try {
      await waitFor("the file dialog to close", () => gone(dialog), 5000);
      return;
    } catch {
      // Typed again below.
    }
  }
  throw new Error(`the file dialog did not take ${path}`);
}

export async function cancelFileDialog(dialog) {
  execFileSync("xdotool", ["key", "Escape"], { stdio: "ignore" });
  await waitFor("the file dialog to close", () => gone(dialog), 15000);
}
