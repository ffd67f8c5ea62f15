#!/usr/bin/env bash
# Installs the build and test tools with apt-get when any is missing; costs a dpkg query otherwise.
# Usage: scripts/deps.sh [native|windows|bench|fuzz]...   (default: native)
set -euo pipefail

want=()
recommends=--no-install-recommends
for kind in "${@:-native}"; do
  case "$kind" in
    # Graphviz draws the console's graph into pictures (its tests draw one where it is installed);
    # the engine runs without it.
    native)  want+=(cmake ninja-build g++ libgtest-dev libbenchmark-dev graphviz) ;;
    # Wine as it was tested: with the packages it recommends.
    windows) want+=(g++-mingw-w64-i686-posix wine wine32:i386 googletest); recommends= ;;
    bench)   want+=(qtbase5-dev libabsl-dev libcereal-dev) ;;
    # clang with its run-time libraries: libFuzzer and the sanitizers.
    fuzz)    want+=(clang libclang-rt-dev) ;;
    *) echo "deps.sh: unknown kind '$kind'" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps.sh: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
for pkg in "${missing[@]}"; do
  if [[ "$pkg" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
done
echo "deps.sh: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $recommends "${missing[@]}" >/dev/null
