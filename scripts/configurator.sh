#!/usr/bin/env bash
# Installs missing packages, builds the configuration program KVConfigurator and starts it on
# the same program folder and registry as Kestrova ($KESTROVA_HOME, $KESTROVA_REGISTRY), so the
# next start of scripts/run.sh uses what it wrote. KESTROVA_BUILD_DIR picks another build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTROVA_BUILD_DIR:-$here/build}"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$build" KVConfigurator
exec "$build/configurator/KVConfigurator" "$@"
