#!/usr/bin/env bash
# Fetches the Vert.x jars (npm package vertx3-full) that the event-bus
# conformance tests run the real TCP bridge from. Kept outside the checkout in
# ${TUVO_VERTX_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tuvo/vertx}; idempotent.
set -euo pipefail
version=3.9.4
dir="${TUVO_VERTX_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tuvo/vertx}"
stamp="$dir/.complete-$version"
if [ -e "$stamp" ]; then
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
fi

mkdir -p "$dir"
work="$(mktemp -d "$dir/.fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "vertx.sh: fetching vertx3-full@$version into $dir"
(cd "$work" && npm pack --silent "vertx3-full@$version" >/dev/null)
tarball="$(ls "$work"/vertx3-full-*.tgz)"
# Only the jars are needed; the launcher scripts and docs stay out.
tar -xzf "$tarball" -C "$work" --wildcards 'package/vertx/lib/*.jar'
rm -rf "$dir/lib"
mv "$work/package/vertx/lib" "$dir/lib"
touch "$stamp"
echo "vertx.sh: $(ls "$dir/lib" | wc -l) jars in $dir/lib"
