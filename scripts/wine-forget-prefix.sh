#!/usr/bin/env bash
# Ends the wineserver of each Wine prefix given and removes the prefix with the server's own
# folder (named after the prefix's device and inode, under /tmp/.wine-<uid> or /tmp/wine-*), and
# the folder of server folders when that leaves it empty.
# Usage: scripts/wine-forget-prefix.sh PREFIX...
set -u
for prefix in "$@"; do
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
  [ -d "$prefix" ] || continue
  key="$(printf 'server-%s-%x' "$(stat -c %D "$prefix")" "$(stat -c %i "$prefix")")"
  for servers in "/tmp/.wine-$(id -u)" /tmp/wine-*; do
    if [ -d "$servers/$key" ]; then
      rm -rf "${servers:?}/$key"
      rmdir "$servers" 2>/dev/null || true
    fi
  done
  rm -rf "$prefix"
done
exit 0
