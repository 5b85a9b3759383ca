#!/bin/sh
# Runs a command on a private session bus with GNOME Keyring's Secret Service,
# its login keyring unlocked with a throwaway password, in a throwaway home.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
export TUVO_SECRET_SERVICE_LIVE=1
status=0
timeout 120 dbus-run-session -- sh -c '
  printf %s "tuvo-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90
  exec "$@"' sh "$@" || status=$?
exit "$status"
