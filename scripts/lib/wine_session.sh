# Sourced by the scripts that run programs under Wine.
#
#   hold_wine_session      before the first program
#   release_wine_session   at the end (from the EXIT trap)
#
# A Wine session is the prefix's wine server and the programs it serves. Left
# to itself the server ends a few seconds after its last program, so a
# program that starts just then can find it going away ("wine client error:
# recvmsg: Connection reset by peer"). hold_wine_session waits until an
# earlier session of the prefix ($WINEPREFIX, ~/.wine without one) has ended
# (one started without this X display cannot show windows on it), starts
# the server persistent and Wine's own programs, so one session serves every
# program until release_wine_session ends it, with any program still in it,
# and waits until it is gone. A script run by one that holds the session of
# the same prefix (TIEBA_WINE_SESSION names it) uses that one and releases
# nothing.

wine_session_held_here=0

wine_session_prefix() {
  echo "${WINEPREFIX:-$HOME/.wine}"
}

hold_wine_session() {
  [[ ${TIEBA_WINE_SESSION:-} == "$(wine_session_prefix)" ]] && return 0
  if ! wineserver -p 2>/dev/null; then
    # A server runs already: one that ends by itself is waited for, one that
    # does not (left persistent by a run that was killed) is ended.
    if ! timeout 10 wineserver -w; then
      wineserver -k 2>/dev/null || true
      wineserver -w || true
    fi
    wineserver -p
  fi
  # The session's own programs (Wine's services, its desktop on this
  # display) start with the first program and live as long as the session:
  # started here, they hold no one's output open. Started by a test, they
  # would keep whoever reads its output waiting until the session ends.
  # WINE_SESSION_START_SECONDS bounds that start: past it the session is
  # ended and this fails.
  local status=0
  timeout -k 10 "${WINE_SESSION_START_SECONDS:-3600}" wine cmd /c exit </dev/null >/dev/null 2>&1 ||
    status=$?
  if ((status == 124 || status == 137)); then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    return 1
  fi
  export TIEBA_WINE_SESSION
  TIEBA_WINE_SESSION=$(wine_session_prefix)
  wine_session_held_here=1
}

release_wine_session() {
  ((wine_session_held_here)) || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  unset TIEBA_WINE_SESSION
  wine_session_held_here=0
}
