#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest: wine_run.sh RUNTIME_FOLDERS PROGRAM [ARGUMENTS...]
# RUNTIME_FOLDERS (colon-separated) hold the C++ run-time DLLs; Wine searches them through
# WINEPATH. "-" sets no WINEPATH at all, for a program that must find its DLLs on its own.
# Wine's own diagnostics stay off unless WINEDEBUG is set.
set -euo pipefail
folders="$1"
shift
if [ "$folders" != "-" ]; then
  path=""
  IFS=: read -r -a list <<<"$folders"
  for folder in "${list[@]}"; do
    [ -n "$folder" ] && path+="${path:+;}Z:${folder//\//\\}"
  done
  export WINEPATH="${path}${WINEPATH:+;$WINEPATH}"
else
  unset WINEPATH
fi
# A test that holds a Wine prefix of CTest's resource group "wine_prefix" runs in that prefix, beside
# the run's own one: a wineserver, and so a semaphore name space, that no other such test uses now.
group="${CTEST_RESOURCE_GROUP_0_WINE_PREFIX:-}"
if [ -n "$group" ]; then
  id="${group#id:}"
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}-${id%%,*}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers on first start of a prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
