#!/usr/bin/env bash
# Installs missing packages, builds Kestrova, puts the start-up configurations and their time
# calibration files into the program folder's Config folder (a file already there is kept: the
# user may have changed it) and starts the program. KESTROVA_BUILD_DIR picks another build folder.
#
# A configuration that has a hub on a serial port (KVHub Present "True", a card other than the
# hub's own TDC card, which reaches the hub over USB) gets the simulated hub: kestrova-hubsim
# is started on a pseudo-terminal, its path is given to the program as KESTROVA_COM<port>, and
# the simulator ends when the program does (also on Ctrl-C). A configuration with a
# temperature controller (Settings TempPresent "True", Settings\TempControl Type 1 to 4) gets
# kestrova-tempsim of that kind on its port the same way.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTROVA_BUILD_DIR:-$here/build}"
bash "$here/scripts/install-deps.sh"
# Only the program and the hub simulator: the tests and benchmarks are built by scripts/test.sh.
bash "$here/scripts/build.sh" "$build" Kestrova kestrova-hubsim kestrova-tempsim

# Puts the start-up configurations (.reg) and the time calibration files that belong to them
# (.cal, read by the configurations whose hub has its own TAC) into a Config folder; a file
# already there is kept.
install_configurations() {
    local from="$1" to="$2" f target
    mkdir -p -m 700 "$to"
    for f in "$from"/*.reg "$from"/*.cal; do
        [ -e "$f" ] || continue
        target="$to/$(basename "$f")"
        [ -e "$target" ] || install -m 600 "$f" "$target"
    done
}

home="${KESTROVA_HOME:-$HOME/.local/share/Kestrova}"
mkdir -p "$home"
chmod 700 "$home"
install_configurations "$here/resources/Config" "$home/Config"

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

# The temperature controller a configuration file describes (Settings TempPresent "True" and
# Settings\TempControl Type 1 to 4) as "<port> <kind> <ITC model>" (the port of its own
# subsection, default 2), or nothing when it has none.
temp_controller() {
    tr -d '\r' < "$1" | awk '
        /^\[/ { section = tolower($0); next }
        section ~ /\\kestrova\\settings\]$/ && /^"TempPresent"=/ { present = tolower($0) }
        section ~ /\\kestrova\\settings\\tempcontrol\]$/ && /^"Type"=/ { type = $0; gsub(/[^0-9]/, "", type) }
        section ~ /\\tempcontrol\\(eurotherm|cryostat|waterbath|thermoarctic)\]$/ && /^"Port"=/ {
            p = $0; gsub(/[^0-9]/, "", p)
            k = section; sub(/.*\\tempcontrol\\/, "", k); sub(/\]$/, "", k); port[k] = p + 0 }
        section ~ /\\tempcontrol\\cryostat\]$/ && /^"Model"=/ { model = $0; gsub(/[^0-9]/, "", model) }
        END {
            if (present !~ /"true"$/ || type == "") exit
            t = type + 0
            if (t == 1) { k = "eurotherm"; kind = "8100tw" }
            else if (t == 2) { k = "cryostat"; kind = "cryostat" }
            else if (t == 3) { k = "waterbath"; kind = "bath" }
            else if (t == 4) { k = "thermoarctic"; kind = "circulator" }
            else exit
            print ((k in port) ? port[k] : 2), kind, (model != "" && model + 0 == 2 ? 2 : 1)
        }'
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

# Starts a simulator (hubsim or tempsim, with its options) for COM<port> and gives its pty to
# the program.
start_sim() {
    local tool="$1" port="$2" what="$3" conf="$4"
    shift 4
    [ -n "$simdir" ] || simdir="$(mktemp -d)"
    local out="$simdir/$tool-$port.out"
    # The simulator's stdin is a pipe this script holds open: should the script die without
    # its trap, the pipe closes and the simulator ends by itself.
    mkfifo "$simdir/$tool-$port.in"
    "$build/tools/kestrova-$tool" "$@" < "$simdir/$tool-$port.in" > "$out" &
    sims+=("$!")
    exec {hold}> "$simdir/$tool-$port.in"
    local path=""
    for _ in $(seq 100); do
        # The path is complete once its line has ended.
        if [ "$(wc -l < "$out")" -ge 1 ]; then path="$(head -n 1 "$out")"; break; fi
        sleep 0.05
    done
    if [ -z "$path" ]; then
        echo "run.sh: the $what simulator for COM$port did not start" >&2
        exit 1
    fi
    export "KESTROVA_COM$port=$path"
    echo "run.sh: simulated $what for $conf on COM$port ($path)" >&2
    started+="$port "
}

# One simulator per serial port among the configurations the program will offer.
started=" "
for f in "$here"/resources/Config/*.reg; do
    [ -e "$f" ] || continue
    offered="$home/Config/$(basename "$f")"
    port="$(serial_hub_port "$offered")"
    if [ -n "$port" ]; then
        # A configuration whose simulated sample has the MRV-04 module gets it on its hub too.
        mrv=()
        if tr -d '\r' < "$offered" | grep -qi '^"MRVPresent"="True"'; then mrv=(--mrv); fi
        case "$started" in *" $port "*) ;; *) start_sim hubsim "$port" hub "$(basename "$f")" "${mrv[@]}" ;; esac
    fi
    read -r port kind model <<< "$(temp_controller "$offered")" || true
    if [ -n "$port" ]; then
        case "$started" in *" $port "*) ;; *)
            start_sim tempsim "$port" "temperature controller ($kind)" "$(basename "$f")" --kind "$kind" --itc-model "$model" ;;
        esac
    fi
done

# Not exec: the script waits for the program so that it can end the simulators afterwards.
status=0
"$build/app/Kestrova" "$@" || status=$?
exit "$status"
