#!/usr/bin/env bash
# File > Open of a large TRES set in the running program, timed until its 3-D surface shows.
#
# Writes a TRES file of N decays of 4096 channels (bench_tres3d --write-set), starts Xvfb
# (software drawing, as on a desktop without a graphics driver) and the program on it with the
# "Simulated instrument" configuration, chooses TRES, and opens the file through File > Open
# and the file dialog, twice (the second Open, after one cancelled in its dialog, refills the
# window the first one made). Each time
# runs from the Return that accepts the file dialog until the "TRES Progress" window shows the
# drawn surface: the window's pictures are taken from the X server every few milliseconds
# (bench/live_window_poll.py) until the program is idle again (its main thread has used at most
# one clock tick in half a second: it takes keys and clicks), and the Open ends at the first picture that
# stayed as the last one, which must hold the surface's colours (a window shown but not painted
# yet pictures what lies beneath it). The polls are kept, with their times and the main
# thread's clock ticks, as polls1.tsv and polls2.tsv. Keys are sent only to an idle program.
# The first Open includes making the window and its OpenGL surface.
#
# With --exit the program is then ended by File > Exit, timed from the Exit to the process's end.
#
# Usage: bench/live_tres_open.sh [--build DIR] [--decays N] [--cpu LIST] [--keep DIR] [--perf FILE] [--exit] [--strace FILE]
#   --decays  the decays of the set, default 4000
#   --exit    end with File > Exit and time it
#   --strace  with --exit, follow the Exit with strace -f -tt into FILE
#   --cpu     run the program pinned to these cores (taskset -c), e.g. 1
#   --keep    keep the program folder (log, screenshots, polls) in DIR
#   --perf    record the first Open with perf (call graphs) into FILE
# Needs the benchmarks built (-DKESTROVA_BUILD_BENCH=ON), Xvfb, xdotool, ImageMagick's import
# and python3 (installed when missing, as scripts/install-deps.sh does).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
decays=4000
cpu=""
keep=""
perf_file=""
do_exit=""
exit_strace=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --decays) decays="$2"; shift 2 ;;
        --cpu) cpu="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --perf) perf_file="$2"; shift 2 ;;
        --exit) do_exit=1; shift ;;
        --strace) exit_strace="$2"; shift 2 ;;
        *) echo "live_tres_open.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

name="live_tres_open.sh"
writer="$build/bench/bench_tres3d"
[ -x "$writer" ] || { echo "$name: $writer is missing (configure with -DKESTROVA_BUILD_BENCH=ON)" >&2; exit 2; }
# shellcheck source=bench/live_common.sh
. "$here/bench/live_common.sh"
live_setup

set_file="$work/set$decays.evq"
QT_QPA_PLATFORM=offscreen "$writer" --write-set "$set_file" "$decays" >/dev/null
[ -s "$set_file" ] || fail "the TRES set was not written"

live_shipped_config ""
live_display

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
live_start "${pin[@]}"
live_choose_instrument

# New Measurement: TRES (the icon list finds it by its caption's first letters).
w="$(window "New Measurement" 60)"
keys "$w" type "TRES"
keys "$w" key Return
# The mode's instructions come first (until told not to show them again).
w="$(window "Instructions" 30)"
# The mode's start, from the Return that closes its instructions until the program is idle
# (the 3-D view is made then, hidden, ahead of its first use).
c0="$(live_main_cpu)"
t0="$(date +%s.%N)"
keys "$w" key Return
wait_logged "AFMain.InitTRES: OK" 30
live_quiet
mode_start="$(awk -v a="$t0" -v b="$(date +%s.%N)" -v u="$c0" -v v="$(live_main_cpu)" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "idle %.2f s after its instructions closed, %.2f s of its main thread", b - a - 0.5, (v - u) / hz }')"
sleep 1
main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
[ -n "$main" ] || fail "no main window"

# The strongly coloured pixels of the picture in the PPM file $1, one pixel in four (the
# surface's gradient; the window's own background and text are grey).
coloured() {
    PYTHONPATH="$here/bench" python3 -c '
import sys
from live_ppm import read_ppm
image = read_ppm(open(sys.argv[1], "rb").read())
if image is None: sys.exit(1)
px = image[2]
coloured = 0
for i in range(0, len(px) - 2, 3 * 4):
    r, g, b = px[i], px[i + 1], px[i + 2]
    if max(r, g, b) - min(r, g, b) > 90: coloured += 1
print(coloured)
' "$1"
}

# One File > Open of the set: the seconds from accepting the dialog to the surface on screen.
# The window shows before it is painted, and until then its picture is whatever lies beneath it
# (the main window's graph and tree, with colours of their own): the surface counts as drawn at
# the first picture of the window that stays as it is until the program is idle again
# (live_window_poll.py), and that picture must be coloured by the surface.
open_set() {
    local d t0 c0 view settled_at first_s first_c idle_s pictures n
    live_settled
    keys "$main" key alt+f
    sleep 0.5
    keys "$main" key Down Return
    d="$(window "Choose TRES file to open" 30)"
    keys "$d" type "$set_file"
    local recorder=""
    if [ -n "$perf_file" ]; then
        perf record -q --call-graph dwarf,32768 -F 499 -p "$prog" -o "$perf_file" >/dev/null 2>&1 &
        recorder=$!
        sleep 0.5
    fi
    c0="$(live_main_cpu)"
    t0="$(date +%s.%N)"
    keys "$d" key Return
    while :; do
        view="$(xdotool search --onlyvisible --name "^TRES Progress\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$view" ] && break
        kill -0 "$prog" 2>/dev/null || fail "the program ended during the Open"
        [ "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print (b - a > 120) }')" = 1 ] && fail "no 3-D window within 120 s"
        sleep 0.02
    done
    settled_at="$(python3 "$here/bench/live_window_poll.py" "$view" "$prog" "$t0" "$work/polls$opens.tsv" "$work/final$opens.ppm")" ||
        fail "the 3-D window's picture did not settle"
    if [ -n "$recorder" ]; then
        kill -INT "$recorder" 2>/dev/null || true
        wait "$recorder" 2>/dev/null || true
    fi
    read -r first_s first_c idle_s pictures <<< "$settled_at"
    n="$(coloured "$work/final$opens.ppm")"
    [ "$n" -gt 500 ] || fail "the live_settled 3-D window shows no surface ($n coloured pixels)"
    awk -v a="$first_s" -v c="$idle_s" -v u="$c0" -v v="$first_c" -v hz="$(getconf CLK_TCK)" -v p="$pictures" -v k="$n" \
        'BEGIN { printf "%.2f s, %.2f s of its main thread (idle after %.2f s; %d pictures, the surface %d coloured pixels)", a, (v - u) / hz, c, p, k }'
}

opens=1
first="$(open_set)"
perf_file=""
opens=2
shot first
# An Open cancelled in its dialog puts the window away (kept, hidden), so the second Open's
# surface is not mistaken for the first one's picture still on the screen.
live_settled
keys "$main" key alt+f
sleep 0.5
keys "$main" key Down Return
d="$(window "Choose TRES file to open" 30)"
keys "$d" key Escape
for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "^TRES Progress\$" 2>/dev/null || true)" ] && break
    sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name "^TRES Progress\$" 2>/dev/null || true)" ] || fail "the 3-D window stayed after a cancelled Open"
second="$(open_set)"
shot second
echo "TRES set of $decays decays x 4096 channels, File > Open until the surface shows, under Xvfb:" \
     "first Open ${first}, second Open ${second}; the mode's start: ${mode_start}"
if [ -n "$do_exit" ]; then
    live_settled
    echo "File > Exit after the Opens: the process ended $(live_exit) s after the Exit"
fi
