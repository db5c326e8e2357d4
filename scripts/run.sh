#!/usr/bin/env bash
# Installs missing packages, builds Kestrova, puts the start-up configurations into the
# program folder's Config folder (a file already there is kept: the user may have changed it)
# and starts the program. KESTROVA_BUILD_DIR picks another build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTROVA_BUILD_DIR:-$here/build}"
bash "$here/scripts/install-deps.sh"
# Only the program: the tests and benchmarks are built by scripts/test.sh.
bash "$here/scripts/build.sh" "$build" Kestrova

home="${KESTROVA_HOME:-$HOME/.local/share/Kestrova}"
mkdir -p "$home"
chmod 700 "$home"
mkdir -p -m 700 "$home/Config"
for f in "$here"/resources/Config/*.reg; do
    [ -e "$f" ] || continue
    target="$home/Config/$(basename "$f")"
    [ -e "$target" ] || install -m 600 "$f" "$target"
done

exec "$build/app/Kestrova" "$@"
