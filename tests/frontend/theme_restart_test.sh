#!/usr/bin/env bash
# End to end, on the headless desktop: the theme chosen in the real window is
# kept in library.json (under "library", without the session) and, after a
# restart, the window is painted in that theme from its first frame.
#
#   theme_restart_test.sh <tovrelin executable>
#
# The window is driven with X input (the theme switch sits at a fixed place
# of the sidebar for the default window size) and watched through
# screenshots of the window alone.
set -euo pipefail
exe=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrelin-frontend.XXXXXX")
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
data="$XDG_DATA_HOME/ai.tovrelin.desktop/Halvenor"
mkdir -p "$data"
pid=""

cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  # The start-up moved the session into the keyring: take it out again.
  secret-tool clear xdg:schema ai.tovrelin.desktop.Credential target ai.tovrelin.desktop.session.v1 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls a condition every 0.1 s for at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# This run's own window: other tests' windows on the desktop bear the same title.
window_id() { xdotool search --all --onlyvisible --pid "$pid" --name '^Tovrelin$' 2>/dev/null | head -1; }
has_window() { [ -n "$(window_id)" ]; }

# "r g b" of one pixel of the window, read from a fresh screenshot.
pixel() {
  import -window "$1" "$work/frame.png" 2>/dev/null || return 1
  convert "$work/frame.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null
}

# The shell is painted once the brand mark (accent #ff8474) is drawn.
shell_painted() { [ "$(pixel "$1" 24 40)" = "255 132 116" ]; }

start_program() {
  "$exe" >"$work/program-$1.log" 2>&1 &
  pid=$!
  wait_for 60 has_window || fail "no window (log: $(cat "$work/program-$1.log"))"
}

stop_program() {
  kill "$pid"
  wait_for 20 bash -c '! xdotool search --all --onlyvisible --pid "$0" --name "^Tovrelin$" >/dev/null 2>&1' "$pid" || fail "window did not close"
  wait "$pid" 2>/dev/null || true
  pid=""
}

# A signed-in, onboarded library in the dark theme; the start-up moves the
# session from the file into the keyring.
cat >"$data/library.json" <<'JSON'
{"library":{"version":3,"session":{"accessToken":"token-a","refreshToken":"token-r","email":"camille@exemple.fr"},"settings":{"onboardingCompletedVersion":1,"theme":"dark","interfaceLanguage":"fr"}}}
JSON

start_program first
wid=$(window_id)
wait_for 60 shell_painted "$wid" || fail "the application shell never appeared"
# The page's background, away from any text: just inside the bottom-right
# corner, below the page's content and beside no control.
width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
height=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
probe_x=$((width - 24))
probe_y=$((height - 24))
[ "$(pixel "$wid" "$probe_x" "$probe_y")" != "" ] || fail "no screenshot"

# Click "Thème clair": the middle option of the theme switch, 34 px above the
# bottom of the sidebar.
theme_saved() { grep -q '"theme": "light"' "$data/library.json"; }
# On a loaded machine the first click can land before the page handles
# input; choosing the same theme again is harmless, so click until it sticks.
for attempt in 1 2 3 4 5; do
  # A window another test maps later lands on top of this one: raise it first.
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowraise "$wid"
  xdotool mousemove --window "$wid" 118 $((height - 34)) click 1
  wait_for 4 theme_saved && break
  ((attempt < 5)) || fail "the theme change never reached library.json"
done
grep -q '^  "library": {' "$data/library.json" || fail "library.json keeps no \"library\" key"
grep -q '"session": null' "$data/library.json" || fail "library.json holds a session"
grep -q 'token-a' "$data/library.json" && fail "a token is still in library.json"
stop_program

# Restart: every frame from the window's first paint on must be light. The
# dark tokens are all below 40 in each channel; the light ones far above.
start_program second
wid=$(window_id)
frames=0
while ! shell_painted "$wid"; do
  rgb=$(pixel "$wid" "$probe_x" "$probe_y") || continue
  read -r r g b <<<"$rgb"
  ((r < 40 && g < 40 && b < 40)) && fail "a dark frame ($rgb) before the light shell was painted"
  frames=$((frames + 1))
  ((frames < 600)) || fail "the application shell never appeared after the restart"
done
read -r r g b <<<"$(pixel "$wid" "$probe_x" "$probe_y")"
((r > 200 && g > 200 && b > 200)) || fail "the restarted shell is not light ($r $g $b)"
echo "theme kept across the restart; $frames frames sampled before the shell, none dark"
