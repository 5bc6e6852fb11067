# Sourced by the scripts: the project-local Wine prefix and its quiet settings,
# and starting and stopping one Wine session and one Xvfb display.
#   QF_WINEPREFIX  prefix folder (default build/wine)
#   QF_DISPLAY     X display number for Xvfb (default: first free from 90)
QF_ROOT="${QF_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX="${QF_WINEPREFIX:-$QF_ROOT/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko downloads; and Wine's menu helper stays off, so that the
# shortcuts a setup makes stay inside the prefix instead of appearing in the
# host's own menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
case "$WINEDLLOVERRIDES" in
  *winemenubuilder*) ;;
  *) WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;;
esac
export WINEARCH=win32 2>/dev/null || true

QF_STARTED_XVFB=""
QF_STARTED_WINE=""

qf_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${QF_FORCE_XVFB:-}" ]; then return 0; fi
  local n="${QF_DISPLAY:-90}"
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  QF_STARTED_XVFB=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${n}" ] && return 0
    sleep 0.1
  done
  echo "wine-env: Xvfb :$n did not start" >&2
  return 1
}

# A persistent wineserver and a booted prefix: without them every test process
# pays the Wine start-up, and Wine's service processes would inherit ctest's
# output pipe and keep it open.
qf_start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1 || true
  # Wine draws Tahoma (Debian's fonts-wine), the wizard's font where Segoe UI
  # is missing, only from the prefix's own font folder. Only the regular
  # face: the package's tahomabd.ttf carries the regular face's outlines and
  # most of its bitmaps under bold advance widths, so bold text in it (the
  # page titles) came out thin and spread out. Without it Wine emboldens
  # Tahoma, as it does for any face without a bold file. A copy that an
  # earlier session put there goes again.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  local regular=/usr/share/wine/fonts/tahoma.ttf bold=/usr/share/wine/fonts/tahomabd.ttf
  if [ -d "$fonts" ]; then
    if [ -f "$regular" ] && [ ! -e "$fonts/tahoma.ttf" ]; then cp "$regular" "$fonts/"; fi
    if [ -f "$bold" ] && cmp -s "$bold" "$fonts/tahomabd.ttf"; then rm -f "$fonts/tahomabd.ttf"; fi
  fi
  qf_no_window_manager
  wineserver -w </dev/null >/dev/null 2>&1 &
  QF_STARTED_WINE=1
}

# The display of the tests (Xvfb) has no window manager. Wine hands the
# windows it takes for top-level application windows (a caption, or
# activated) to the window manager and, when it hides one, waits for the
# window manager to have mapped it first: without one, 2 s for every main
# window, message box and dialog that closes. Telling Wine that no window is
# to be managed drops that wait; Wine draws every frame itself either way.
qf_no_window_manager() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
}

# Starts a program that keeps a window on the session's desktop until the
# session ends ($1: qfdesktop.exe), and waits until the window is there, so
# that Wine's desktop process is started once, by it, and not by a test whose
# output pipe it would then hold (tests/support/desktop_holder.cpp).
qf_hold_desktop() {
  local ready="$WINEPREFIX/qfdesktop.ready" i
  rm -f "$ready"
  wine "$1" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
  for i in $(seq 1 300); do
    [ -e "$ready" ] && return 0
    sleep 0.1
  done
  echo "wine-env: $1 did not start" >&2
  return 1
}

qf_stop_all() {
  if [ -n "$QF_STARTED_WINE" ]; then wineserver -k </dev/null >/dev/null 2>&1 || true; fi
  if [ -n "$QF_STARTED_XVFB" ]; then kill "$QF_STARTED_XVFB" 2>/dev/null || true; fi
  QF_STARTED_WINE=""
  QF_STARTED_XVFB=""
}
