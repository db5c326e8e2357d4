#!/usr/bin/env bash
# Installs missing packages, builds Kestrova, puts the start-up configurations into the
# program folder's Config folder (a file already there is kept: the user may have changed it)
# and starts the program. KESTROVA_BUILD_DIR picks another build folder.
#
# A configuration that has a hub on a serial port (KVHub Present "True", a card other than the
# hub's own TDC card, which reaches the hub over USB) gets the simulated hub: kestrova-hubsim
# is started on a pseudo-terminal, its path is given to the program as KESTROVA_COM<port>, and
# the simulator ends when the program does (also on Ctrl-C).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTROVA_BUILD_DIR:-$here/build}"
bash "$here/scripts/install-deps.sh"
# Only the program and the hub simulator: the tests and benchmarks are built by scripts/test.sh.
bash "$here/scripts/build.sh" "$build" Kestrova kestrova-hubsim

home="${KESTROVA_HOME:-$HOME/.local/share/Kestrova}"
mkdir -p "$home"
chmod 700 "$home"
mkdir -p -m 700 "$home/Config"
for f in "$here"/resources/Config/*.reg; do
    [ -e "$f" ] || continue
    target="$home/Config/$(basename "$f")"
    [ -e "$target" ] || install -m 600 "$f" "$target"
done

# The serial port of the hub a configuration file describes, or nothing when it has no hub on
# a serial port.
serial_hub_port() {
    tr -d '\r' < "$1" | awk '
        /^\[/ { section = tolower($0); next }
        section ~ /\\kestrova\\kvhub\]$/ && /^"Present"=/ { present = tolower($0) }
        section ~ /\\kestrova\\kvhub\]$/ && /^"Port"=/ { port = $0; gsub(/[^0-9]/, "", port) }
        section ~ /\\kestrova\\daqcard\]$/ && /^"Type"=/ { type = $0; gsub(/[^0-9]/, "", type) }
        END { if (present ~ /"true"$/ && type != "4" && port != "") print port }'
}

sims=()
simdir=""
cleanup() {
    local pid
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "$simdir" ] && rm -rf "$simdir"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One simulator per serial hub port among the configurations the program will offer.
started=" "
for f in "$here"/resources/Config/*.reg; do
    [ -e "$f" ] || continue
    offered="$home/Config/$(basename "$f")"
    port="$(serial_hub_port "$offered")"
    [ -n "$port" ] || continue
    case "$started" in *" $port "*) continue ;; esac
    [ -n "$simdir" ] || simdir="$(mktemp -d)"
    out="$simdir/hubsim-$port.out"
    # The simulator's stdin is a pipe this script holds open: should the script die without
    # its trap, the pipe closes and the simulator ends by itself.
    mkfifo "$simdir/hubsim-$port.in"
    "$build/tools/kestrova-hubsim" < "$simdir/hubsim-$port.in" > "$out" &
    sims+=("$!")
    exec {hold}> "$simdir/hubsim-$port.in"
    path=""
    for _ in $(seq 100); do
        # The path is complete once its line has ended.
        if [ "$(wc -l < "$out")" -ge 1 ]; then path="$(head -n 1 "$out")"; break; fi
        sleep 0.05
    done
    if [ -z "$path" ]; then
        echo "run.sh: the hub simulator for COM$port did not start" >&2
        exit 1
    fi
    export "KESTROVA_COM$port=$path"
    echo "run.sh: simulated hub for $(basename "$f") on COM$port ($path)" >&2
    started+="$port "
done

# Not exec: the script waits for the program so that it can end the simulators afterwards.
status=0
"$build/app/Kestrova" "$@" || status=$?
exit "$status"
