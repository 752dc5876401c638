#!/usr/bin/env bash
# Usage: scripts/check-package.sh build/package/kestrane-ambrel_<version>_<arch>.deb  (as root)
# Installs the package, uses both programs as an ordinary user (uid 65534, HOME in a temporary
# folder), then removes the package and checks that it took its programs along.
#   files:  lintian (errors fail), desktop-file-validate, appstreamcli validate
#   ambrel: --version, and "listen --count 1" ends after one datagram sent to 127.0.0.1; without
#           CAP_NET_RAW "listen --watch" says so in one line, and granted to the group ambrel
#           (root:ambrel 0750, setcap cap_net_raw+ep) a member watches a held port
#   window: opened under Xvfb, closed through File, Exit as a user would, so that it writes its
#           settings to ~/.config/kestrane-ambrel/quorvex.ini
set -uo pipefail
cd "$(dirname "$0")/.."

deb=$(realpath "$1")
place=$(mktemp -d /tmp/ka-package.XXXXXX)
chmod 755 "$place"
mkdir -p "$place/home" "$place/run"
chmod 700 "$place/run"
chown 65534:65534 "$place/home" "$place/run"
xvfb_pid=
window_pid=

failures=0
fail() {
  echo "package check: $*"
  failures=$((failures + 1))
}

cleanup() {
  [[ -n $window_pid ]] && kill "$window_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$place"
}
trap cleanup EXIT

# "${as_user[@]}" [NAME=VALUE...] COMMAND...: runs as uid 65534 with a small environment of its
# own. An array, not a function, so that a command run with & is the process $! names.
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups
  env -i PATH=/usr/bin:/bin HOME="$place/home" LANG=C.UTF-8)

# Sends the one-flow NetFlow v5 seed to 127.0.0.1:port every 0.2 s while the process lives.
send_until_gone() {
  local port=$1 pid=$2
  python3 - "$port" "$pid" fuzz/seeds/datagram_report/v5_one_flow <<'PY'
import os, socket, sys, time
port, pid, datagram = int(sys.argv[1]), int(sys.argv[2]), open(sys.argv[3], "rb").read()
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    for _ in range(50):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        s.sendto(datagram, ("127.0.0.1", port))
        time.sleep(0.2)
PY
}

free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

check_ambrel() {
  if ! "${as_user[@]}" ambrel --version; then
    fail "ambrel --version failed"
    return
  fi
  local port output=$place/listen.out
  port=$(free_udp_port)
  "${as_user[@]}" timeout 20 ambrel listen --count 1 --port "$port" >"$output" 2>&1 &
  local pid=$!
  send_until_gone "$port" "$pid"
  local status=0
  wait "$pid" || status=$?
  cat "$output"
  ((status == 0)) || fail "ambrel listen --count 1 ended with status $status"
  [[ -s $output ]] || fail "ambrel listen --count 1 printed nothing"
}

# Watching a port held by another program needs CAP_NET_RAW, granted to a group as the manual
# page shows. Before the grant the ordinary user gets the one line naming the capability and the
# setcap command; after it, a member of the group watches. The grant is taken back at the end.
check_watch_grant() {
  local program=${1:-/usr/bin/ambrel} port output=$place/watch.out
  port=$(free_udp_port)
  local refused
  refused=$("${as_user[@]}" "$program" listen --watch --port "$port" 2>&1)
  [[ $refused == "ambrel: Watching a port needs the capability CAP_NET_RAW: run as root, or grant it with \"setcap cap_net_raw+ep $program\"." ]] ||
    fail "without the capability, ambrel listen --watch said: $refused"
  getent group ambrel >/dev/null || groupadd --system ambrel
  chown root:ambrel "$program" && chmod 0750 "$program" && setcap cap_net_raw+ep "$program" ||
    fail "cannot grant the capability to the group"
  python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[1])))
time.sleep(30)' "$port" &
  local holder=$!
  local member=(setpriv --reuid=65534 --regid=65534 --groups="$(getent group ambrel | cut -d: -f3)"
    env -i PATH=/usr/bin:/bin HOME="$place/home" LANG=C.UTF-8)
  "${member[@]}" timeout 20 "$program" listen --watch --bind 127.0.0.1 --port "$port" --count 1 \
    >"$output" 2>&1 &
  local pid=$!
  sleep 0.5
  send_until_gone "$port" "$pid"
  local status=0
  wait "$pid" || status=$?
  kill "$holder" 2>/dev/null
  cat "$output"
  ((status == 0)) || fail "a member of group ambrel could not watch: status $status"
  [[ $(wc -l <"$output") -eq 2 ]] || fail "the member's watch did not print the datagram"
  setcap -r "$program"
  chown root:root "$program" && chmod 0755 "$program"
  groupdel ambrel
}

# Waits up to five seconds for a process to end; fails if it is still there.
wait_for_exit() {
  local pid=$1 waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited++ < 50)); do sleep 0.1; done
  ! kill -0 "$pid" 2>/dev/null
}

check_window() {
  local display_file=$place/display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  local tries=0
  while [[ ! -s $display_file ]] && ((tries++ < 50)); do sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$display_file")
  "${as_user[@]}" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$place/run" kestrane-ambrel &
  window_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrane Ambrel')
  if [[ -z $window ]]; then
    fail "the window did not show on $DISPLAY"
    return
  fi
  # File, Exit by its access keys, as a user closes it. Separate calls: the menu takes the focus.
  xdotool windowfocus --sync "$window"
  xdotool key alt+f
  sleep 0.5
  xdotool key e
  if ! wait_for_exit "$window_pid"; then
    fail "the window did not close through File, Exit; it shows:" \
      "$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ' ')"
    # An error box (settings that cannot be written) holds it open: dismiss it, then end it.
    xdotool key Return
    wait_for_exit "$window_pid" || kill "$window_pid"
  fi
  local status=0
  wait "$window_pid" || status=$?
  window_pid=
  ((status == 0)) || fail "the window ended with status $status"
  local settings=$place/home/.config/kestrane-ambrel/quorvex.ini
  if [[ -f $settings ]]; then
    cat "$settings"
  else
    fail "the window wrote no settings to ~/.config/kestrane-ambrel/quorvex.ini"
  fi
}

# Debian's own checks of the package and of the desktop and AppStream files it installed.
check_files() {
  lintian --fail-on error "$deb" ||
    fail "lintian found errors"
  desktop-file-validate /usr/share/applications/kestrane-ambrel.desktop ||
    fail "the desktop entry is not valid"
  appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml ||
    fail "the AppStream metadata is not valid"
}

export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y "$deb"; then
  echo "package check: cannot install $deb"
  exit 1
fi
check_files
check_ambrel
check_watch_grant
check_window
apt-get remove -y kestrane-ambrel || fail "apt-get remove failed"
for program in /usr/bin/kestrane-ambrel /usr/bin/ambrel; do
  [[ ! -e $program ]] || fail "$program is left after removal"
done
((failures == 0))
