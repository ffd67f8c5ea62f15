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
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers on first start of a prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
