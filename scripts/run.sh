#!/usr/bin/env bash
# Installs missing packages, builds Kestrova, puts the start-up configurations and their time
# calibration files into the program folder's Config folder (a file already there is kept: the
# user may have changed it) and starts the program. KESTROVA_BUILD_DIR picks another build folder.
#
# A configuration that has a hub on a serial port (KVHub Present "True", a card other than the
# hub's own TDC card, which reaches the hub over USB) gets the simulated hub, with the detector
# modules its simulated sample has: kestrova-hubsim is started on a pseudo-terminal, its path is
# given to the program as KESTROVA_COM<port>_<configuration> (the program takes it once that
# configuration is chosen), and the simulator ends when the program does (also on Ctrl-C). A configuration with a
# temperature controller (Settings TempPresent "True", Settings\TempControl Type one of the
# model table's) gets kestrova-tempsim of that kind on its port the same way.
#
# --choose starts on fresh settings, as a first start does, so that the start-up chooser offers
# the configurations again (it is not shown once a configuration with the spectrometer optics
# was chosen): the settings folder (the emulated registry) is renamed registry.<date-time>,
# nothing is deleted, and the program makes a new one. The other arguments go to the program.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTROVA_BUILD_DIR:-$here/build}"

choose=false
program_args=()
for arg in "$@"; do
    if [ "$arg" = "--choose" ]; then choose=true; else program_args+=("$arg"); fi
done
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

# Whether a running program holds the lock file (its process id is the file's first line).
lock_held() {
    local pid
    [ -f "$1" ] || return 1
    pid="$(head -n 1 "$1" 2>/dev/null || true)"
    [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null
}

# Sets the settings aside for --choose. Neither Kestrova on this program folder nor
# KVConfigurator on these settings may run meanwhile: they write them.
fresh_settings() {
    local registry="${KESTROVA_REGISTRY:-$home/registry}" kept
    [ -e "$registry" ] || return 0
    if lock_held "$home/Kestrova.instance.lock" || lock_held "$registry/{DDDECCE5-AF62-497A-862D-4691B49BE0BC}.lock"; then
        echo "run.sh: --choose needs Kestrova and KVConfigurator closed first: they keep the settings in $registry" >&2
        exit 1
    fi
    kept="$registry.$(date +%Y%m%d-%H%M%S)"
    mv "$registry" "$kept"
    echo "run.sh: the settings were set aside in $kept; the start-up chooser offers the configurations" >&2
}
if [ "$choose" = true ]; then fresh_settings; fi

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
# Settings\TempControl Type, one of the types of the model table frame/TempControllerModelRows.h)
# as "<port> <kind> <ITC model>" (the port of the model's own subsection, default 2; its
# kestrova-tempsim kind from the table), or nothing when it has none. The table is read from
# the source tree the script is in (KESTROVA_SOURCE_DIR, when set, names another).
temp_controller() {
    local rows="${KESTROVA_SOURCE_DIR:-$here}/frame/TempControllerModelRows.h"
    if [ ! -r "$rows" ]; then
        echo "run.sh: the temperature controllers' table $rows is missing" >&2
        return 1
    fi
    { sed -n 's/^KV_TEMP_MODEL( *\([0-9][0-9]*\) *, *"\([^"]*\)" *, *"\([^"]*\)".*/model \1 \2 \3/p' "$rows"
      echo "end of models"
      tr -d '\r' < "$1"; } | awk '
        $1 == "model" && !models_done { if (!($2 in key)) { key[$2] = tolower($3); kind[$2] = $4 }; next }
        $0 == "end of models" { models_done = 1; next }
        /^\[/ { section = tolower($0); next }
        section ~ /\\kestrova\\settings\]$/ && /^"TempPresent"=/ { present = tolower($0) }
        section ~ /\\kestrova\\settings\\tempcontrol\]$/ && /^"Type"=/ { type = $0; gsub(/[^0-9]/, "", type) }
        section ~ /\\kestrova\\settings\\tempcontrol\\[^\\]*\]$/ && /^"Port"=/ {
            p = $0; gsub(/[^0-9]/, "", p)
            k = section; sub(/.*\\tempcontrol\\/, "", k); sub(/\]$/, "", k); port[k] = p + 0 }
        section ~ /\\tempcontrol\\cryostat\]$/ && /^"Model"=/ { model = $0; gsub(/[^0-9]/, "", model) }
        END {
            if (present !~ /"true"$/ || type == "") exit
            t = type + 0
            if (!(t in kind)) exit
            k = key[t]
            print ((k in port) ? port[k] : 2), kind[t], (model != "" && model + 0 == 2 ? 2 : 1)
        }'
}

# The hub simulator's options for the detector modules a configuration's simulated sample has
# attached (Simulation MRVPresent, MR03Present), as the program's own simulated hub takes them.
hub_options() {
    tr -d '\r' < "$1" | awk '
        /^\[/ { section = tolower($0); next }
        section ~ /\\kestrova\\simulation\]$/ && /^"MRVPresent"=/ { mrv = tolower($0) }
        section ~ /\\kestrova\\simulation\]$/ && /^"MR03Present"=/ { mr03 = tolower($0) }
        END {
            out = ""
            if (mrv ~ /"true"$/) out = "--mrv"
            if (mr03 ~ /"true"$/) out = out (out == "" ? "" : " ") "--mr03"
            print out
        }'
}

# The simulators a configuration file asks for, one line each: "<tool> <port> <options>".
configuration_simulators() {
    local file="$1" port kind model
    port="$(serial_hub_port "$file")"
    if [ -n "$port" ]; then echo "hubsim $port $(hub_options "$file")"; fi
    read -r port kind model <<< "$(temp_controller "$file")" || true
    if [ -n "$port" ]; then echo "tempsim $port --kind $kind --itc-model $model"; fi
}

# The settings the program starts on (the machine-wide hive of the emulated registry), as the
# text of a configuration file: a key a line "[HKEY_LOCAL_MACHINE\<path>]", its text values
# "<name>"="<value>" below it (other values are left out). Nothing when there are no settings.
settings_as_configuration() {
    local hive="$1"
    [ -e "$hive" ] || [ -L "$hive" ] || return 0
    # Only a regular file (a link followed, as the program follows it): a named pipe would hold
    # the script for good and a link to a device would be read without end. The program itself
    # tells the user what stands there and keeps it aside.
    if [ ! -f "$hive" ]; then
        echo "run.sh: $hive is not a settings file; the simulators start for the configurations only." >&2
        return 0
    fi
    [ -r "$hive" ] || return 0
    # The hive's format is read in one place, scripts/hive_settings.py.
    python3 "${KESTROVA_SOURCE_DIR:-$here}/scripts/hive_settings.py" "$hive"
}

# How a configuration's name (its file's name without .reg) appears in its own port aliases,
# KESTROVA_COM<n>_<name>: every byte other than an ASCII letter or digit becomes "_", as the
# program spells it when it reads them.
alias_name() {
    printf '%s' "$1" | LC_ALL=C tr -c 'A-Za-z0-9' '_'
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

# Starts a simulator (hubsim or tempsim, with its options) for COM<port>; its pty's path goes
# to sim_path.
start_sim() {
    local tool="$1" port="$2" what="$3" conf="$4"
    shift 4
    [ -n "$simdir" ] || simdir="$(mktemp -d)"
    local n=${#sims[@]}
    local out="$simdir/$tool-$port-$n.out"
    # The simulator's stdin is a pipe this script holds open: should the script die without
    # its trap, the pipe closes and the simulator ends by itself.
    mkfifo "$simdir/$tool-$port-$n.in"
    "$build/tools/kestrova-$tool" "$@" < "$simdir/$tool-$port-$n.in" > "$out" &
    sims+=("$!")
    exec {hold}> "$simdir/$tool-$port-$n.in"
    sim_path=""
    for _ in $(seq 100); do
        # The path is complete once its line has ended.
        if [ "$(wc -l < "$out")" -ge 1 ]; then sim_path="$(head -n 1 "$out")"; break; fi
        sleep 0.05
    done
    if [ -z "$sim_path" ]; then
        echo "run.sh: the $what simulator for COM$port did not start" >&2
        exit 1
    fi
    echo "run.sh: simulated $what for $conf on COM$port ($sim_path)" >&2
}

# The simulators of the configurations the program will offer (the copies in the folder given,
# of the shipped files named). Configurations that share a port need not ask for the same
# device there (one hub has the detector module, another not), so each configuration gets a
# simulator with its own options, shared only by those asking for the same one, and its own
# alias KESTROVA_COM<n>_<name>, which the program takes once that configuration is chosen.
# KESTROVA_COM<n> itself is for a start without a choice (a single configuration, or the
# chooser cancelled), which runs on the settings as they are: it names the simulator of the
# devices the settings (the hive given, when there is one) describe, and on a port they do not
# use, the first configuration's.
start_simulators() {
    local folder="$1" hive="$2" f name offered tool port options what key held
    shift 2
    local -A running=()
    local -A plain=()
    # Starts the simulator a configuration asks for, unless one with the same options runs.
    run_sim() {
        key="$tool $port $options"
        if [ -z "${running[$key]:-}" ]; then
            what=hub
            if [ "$tool" = tempsim ]; then what="temperature controller ($(awk '{ print $2 }' <<< "$options"))"; fi
            # shellcheck disable=SC2086 # the options are words
            start_sim "$tool" "$port" "$what" "$1" $options
            running[$key]="$sim_path"
        fi
    }
    [ -n "$simdir" ] || simdir="$(mktemp -d)"
    held="$simdir/settings.reg"
    settings_as_configuration "$hive" > "$held"
    if [ -s "$held" ]; then
        while read -r tool port options; do
            [ -n "$tool" ] || continue
            run_sim "the present settings"
            plain[$port]=1
            export "KESTROVA_COM$port=${running[$key]}"
        done < <(configuration_simulators "$held")
    fi
    for f in "$@"; do
        name="$(basename "$f" .reg)"
        offered="$folder/$(basename "$f")"
        [ -e "$offered" ] || continue
        while read -r tool port options; do
            [ -n "$tool" ] || continue
            run_sim "$(basename "$f")"
            export "KESTROVA_COM${port}_$(alias_name "$name")=${running[$key]}"
            if [ -z "${plain[$port]:-}" ]; then
                plain[$port]=1
                export "KESTROVA_COM$port=${running[$key]}"
            fi
        done < <(configuration_simulators "$offered")
    done
}

trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start_simulators "$home/Config" "${KESTROVA_REGISTRY:-$home/registry}/HKLM.hive" "$here"/resources/Config/*.reg

# Not exec: the script waits for the program so that it can end the simulators afterwards.
status=0
"$build/app/Kestrova" "${program_args[@]}" || status=$?
exit "$status"
