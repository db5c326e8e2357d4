#!/usr/bin/env bash
# The time a steady-state point costs beyond its dwell and the monochromator's move.
#
# Starts the program on a display of its own (Xvfb) with the "Simulated instrument"
# configuration, chooses Steady State, and scans the emission monochromator over POINTS
# wavelengths, 1 nm apart from 400 nm, with the dwell given, the counts taken from the hub's TDC
# card as the configuration has it. The scan's wall time, from its first move to its end as the
# log says, is divided by the points; the dwell and the simulated monochromator's move time
# (resources/quorvane/Quorvane.json) are taken off: what is left is the point's bookkeeping (the
# rate-meter timer's margin over the dwell, the reference channel's reading, the tree, the
# graph and the log).
#
# Usage: bench/live_steady_state.sh [--build DIR] [--points N] [--dwell SECONDS] [--keep DIR] [--writes]
#   --points   the scan's points, default 100
#   --dwell    the dwell of each point in seconds, default 0.1
#   --keep     keep the program folder (log, screenshots) in DIR
#   --writes   runs the program under strace and also prints how many times the settings file
#              was written (the renames of HKLM.hive) from the parameters' OK to the scan's end
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
points=100
dwell=0.1
keep=""
writes=""
name="live_steady_state.sh"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --points) points="$2"; shift 2 ;;
        --dwell) dwell="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --writes) writes=1; shift ;;
        *) echo "$name: unknown argument $1" >&2; exit 2 ;;
    esac
done
# shellcheck source=bench/live_common.sh
. "$here/bench/live_common.sh"
live_setup

# The scan: the emission monochromator (index 1), POINTS wavelengths 1 nm apart.
settings="$work/settings.reg"
key='HKEY_LOCAL_MACHINE\SOFTWARE\Valdane Corvel Aslit QTM\Kestrova\Settings\SS'
{
    printf '\n[%s]\n"Selected"="1"\n' "$key"
    printf '\n[%s\\1]\n"Start"="400"\n"Stop"="%d"\n"Inc"="1"\n"Dwell"="%s"\n' "$key" $(( 400 + points - 1 )) "$dwell"
} > "$settings"
live_shipped_config "$settings"
live_display
trace="$work/program.strace"
if [ -n "$writes" ]; then
    command -v strace >/dev/null || { echo "$name: strace is missing" >&2; exit 2; }
    live_start strace -f -qq -s 160 -e trace=rename,renameat,renameat2 -o "$trace"
else
    live_start
fi
# The renames onto HKLM.hive the trace holds so far.
hive_renames() { grep -E 'rename(at2?)?\(' "$trace" 2>/dev/null | grep -c 'HKLM\.hive"' || true; }
live_choose_instrument

w="$(window "New Measurement" 60)"
# The list finds "Steady State" by its first letters (before "Gated Steady State" is reached).
keys "$w" type "Steady"
keys "$w" key Return
wait_logged "AFMain.InitSS: OK" 30
sleep 2
main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
[ -n "$main" ] || fail "no main window"
# Start: the first button of the standard tool bar; the parameters as the settings give them.
xdotool mousemove --window "$main" 30 38 click 1
w="$(window "Steady State Parameters" 20)"
sleep 1
w0="$(hive_renames)"
keys "$w" key Return
wait_logged "AFMain.StartSteadyState: Mono at 400nm" 30
t0="$(date +%s.%N)"
while ! logged "AFMain.StartSteadyState: OK"; do
    kill -0 "$prog" 2>/dev/null || fail "the program ended during the scan"
    sleep 0.02
done
t1="$(date +%s.%N)"
w1="$(hive_renames)"
shot done
logged "The scan has stopped" && fail "the scan stopped early (see the log)"
move_ms="$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
devices = d["devices"] if isinstance(d, dict) else d
print(next(x.get("moveTimeMs", 0) for x in devices if x.get("kind") == "monochromator" and x.get("number") == 2))
' "$here/resources/quorvane/Quorvane.json")"
awk -v t0="$t0" -v t1="$t1" -v n="$points" -v dwell="$dwell" -v move="$move_ms" 'BEGIN {
    wall = t1 - t0; per = wall / n
    printf "Steady-state scan of %d points at %.3g s, under Xvfb: %.2f s, %.3f s a point, %.3f s beyond the dwell and the %d ms move\n",
           n, dwell, wall, per, per - dwell - move / 1000, move }'
if [ -n "$writes" ]; then
    echo "Writes of the settings file from the parameters' OK to the scan's end: $(( w1 - w0 )) (the OK's own among them)"
fi
