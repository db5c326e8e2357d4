#!/usr/bin/env bash
# How long File > Exit takes to end the program after a run, timed from the Exit (or the Yes on
# "Quit Kestrova" when the program asks) until the process has ended.
#
# Starts Xvfb (software drawing, as on a desktop without a graphics driver) and the program on
# it with the "Simulated microscope on the hub TDC card" configuration (SimulatedMicroscopeFLIM,
# which offers TRES, the point-by-point map and FLIM on one card), and for each way walks it as
# a user does, then exits:
#   tres  TRES chosen, a set of N decays (bench_tres3d --write-set) opened by File > Open
#   map   "TCSPC multi point Mapping" of SIDE x SIDE points, to its end boxes
#   flim  "TCSPC FLIM", the row scan of SIDE x SIDE points, to its end boxes
# Each way starts a fresh program. The exit's own steps are the program's: the window's
# shutdown, the log's last line, the release of the window and the process's end.
#
# Usage: bench/live_exit.sh [--build DIR] [--ways "tres map flim"] [--side N] [--decays N]
#                           [--times N] [--keep DIR] [--strace DIR] [--perf DIR]
#   --ways    the ways to walk, default "tres map flim"
#   --side    the maps' side, default 8 (64 points; the map takes a second a point)
#   --decays  the TRES set's decays, default 4000
#   --times   how many times each way is walked, default 1
#   --strace  follow each Exit with strace -f -tt into DIR/<way><n>.strace
#   --perf    record each Exit with perf record -g into DIR/<way><n>.perf
# Needs the benchmarks built (bench_tres3d), Xvfb, xdotool, ImageMagick's import and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
ways="tres map flim"
side=8
decays=4000
times=1
keep=""
strace_dir=""
perf_dir=""
name="live_exit.sh"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --ways) ways="$2"; shift 2 ;;
        --side) side="$2"; shift 2 ;;
        --decays) decays="$2"; shift 2 ;;
        --times) times="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --strace) strace_dir="$2"; shift 2 ;;
        --perf) perf_dir="$2"; shift 2 ;;
        *) echo "$name: unknown argument $1" >&2; exit 2 ;;
    esac
done
writer="$build/bench/bench_tres3d"
[ -x "$writer" ] || { echo "$name: $writer is missing (configure with -DKESTROVA_BUILD_BENCH=ON)" >&2; exit 2; }

# shellcheck source=bench/live_common.sh
. "$here/bench/live_common.sh"
live_setup
live_display
set_file="$work/set$decays.evq"
if [[ " $ways " == *" tres "* ]]; then
    QT_QPA_PLATFORM=offscreen "$writer" --write-set "$set_file" "$decays" >/dev/null
    [ -s "$set_file" ] || fail "the TRES set was not written"
fi

# A fresh program folder with the configuration (a small grid for the simulated user to choose,
# the wizard's answers kept from the shipped ones) beside a second, so the chooser shows.
fresh_home() {
    rm -rf "$home"
    mkdir -p -m 700 "$home" "$home/Config"
    cp "$here/resources/Config/SimulatedMicroscopeFLIM.reg" "$home/Config/"
    printf '\n[%s]\n"GridColumns"="%s"\n"GridRows"="%s"\n' \
        'HKEY_LOCAL_MACHINE\SOFTWARE\Valdane Corvel Aslit QTM\Kestrova\Settings\Microscope\Simulation' "$side" "$side" \
        >> "$home/Config/SimulatedMicroscopeFLIM.reg"
    # The point-by-point map's wizard comes with no decay preset chosen: a second a point.
    [ "${1:-}" = map ] && printf '\n[%s]\n"MappingMode"="0"\n"GetPrompt"="False"\n"RTPresetDecay"="1"\n"PeakPresetDecay"="0"\n' \
        'HKEY_LOCAL_MACHINE\SOFTWARE\Valdane Corvel Aslit QTM\Kestrova\Settings\Microscope' >> "$home/Config/SimulatedMicroscopeFLIM.reg"
    cp "$here/resources/Config/NoInstrument.reg" "$home/Config/"
    chmod 600 "$home/Config/"*.reg
}

# Answers the box titled $1 (waiting up to $2 seconds) with Return until it goes.
answer() {
    local d
    d="$(window "$1" "$2")"
    for _ in $(seq 20); do
        keys "$d" key Return
        sleep 0.5
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    done
    fail "the box \"$1\" stayed"
}

start_program() {
    # The temperature controller's simulator serves every start; the first starts it.
    if [ -z "${KESTROVA_COM7:-}" ]; then
        live_start
    else
        "$program" > "$work/program.out" 2>&1 &
        prog=$!
    fi
    live_choose_instrument
}

choose() {
    local w
    w="$(window "New Measurement" 60)"
    keys "$w" type "$1"
    keys "$w" key Return
}

walk_tres() {
    local main d
    choose "TRES"
    answer "Instructions" 30
    wait_logged "AFMain.InitTRES: OK" 30
    live_settled
    main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
    keys "$main" key alt+f
    sleep 0.5
    keys "$main" key Down Return
    d="$(window "Choose TRES file to open" 30)"
    keys "$d" type "$set_file"
    keys "$d" key Return
    window "TRES Progress" 120 >/dev/null
    live_settled
}

# The map's and FLIM's common walk: the anchor from the hardware tree's "Set Anchor", the
# measurement tree's "Click here to begin", the wizard (a scan file, its other answers as
# they are), the positions' START and the end boxes.
walk_scan() {
    local main d w k="$2"
    choose "$1"
    wait_logged "AFMain.InitMicroscopeScanning: OK" 30
    live_settled
    main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
    xdotool mousemove --window "$main" 122 618 click 1
    answer "Anchor warning !" 20
    wait_logged "AFMain.InitMicroscopePhotoNode: adding photo item to the tree" 30
    live_settled
    xdotool mousemove --window "$main" 133 125 click 1
    w="$(window "Microscope Scanning" 20)"
    keys "$w" key alt+f
    d="$(window "Choose Microscope Scan filename" 20)"
    keys "$d" type "$work/scan$k.evq"
    keys "$d" key Return
    sleep 1
    keys "$w" key Return
    answer "Acquire Decay" 20
    answer "START" 60
    answer "MicroScan Measurement" 600
    answer "Warning!" 30
    live_settled
}

results=()
n=0
for way in $ways; do
    for t in $(seq "$times"); do
        n=$((n + 1))
        fresh_home "$way"
        start_program
        case "$way" in
            tres) walk_tres ;;
            map) walk_scan "TCSPC multi" "$n" ;;
            flim) walk_scan "TCSPC FLIM" "$n" ;;
            *) fail "no way \"$way\"" ;;
        esac
        exit_strace=""
        exit_perf=""
        [ -n "$strace_dir" ] && { mkdir -p "$strace_dir"; exit_strace="$strace_dir/$way$t.strace"; }
        [ -n "$perf_dir" ] && { mkdir -p "$perf_dir"; exit_perf="$perf_dir/$way$t.perf"; }
        s="$(live_exit)"
        results+=("$way $t $s")
        echo "$way, walk $t: the process ended $s s after the Exit" >&2
    done
done
echo "File > Exit on \"Simulated microscope on the hub TDC card\" under Xvfb, from the Exit to the process's end (load $(cut -d' ' -f1 /proc/loadavg)):"
for r in "${results[@]}"; do
    read -r way t s <<< "$r"
    printf '  after %-4s (walk %s): %s s\n' "$way" "$t" "$s"
done
