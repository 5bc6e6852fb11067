# Sourced by the test scripts that need a Wine prefix of their own (a
# restart, real or Wine's, would otherwise hit the other tests running in the
# shared one):
#   qf_own_prefix PREFIX [DLL_OVERRIDES]
# makes the prefix on first use and keeps it (one that an interrupted run left
# half made is made again), starts its session and stops it when the script
# ends. Wine's own processes get no standard streams of ours.
qf_own_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all WINEDLLOVERRIDES="${2:-mscoree,mshtml=}" WINEARCH=win32
  wineserver -k </dev/null >/dev/null 2>&1
  [ -d "$WINEPREFIX/drive_c" ] || rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  trap 'wineserver -k </dev/null >/dev/null 2>&1' EXIT
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 120 wine wineboot </dev/null >/dev/null 2>&1
  # No window manager on the tests' display: see qf_no_window_manager in
  # scripts/wine-env.sh.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
}
