#!/bin/sh
# Takes every picture the screenshot command offers, except those of the whole program at work
# ("main", "main.*": they run the simulated instrument and take minutes), and fails for a name
# that ends with an error (a picture it cannot write, a crash on the way out) or leaves no file.
set -u
tool=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
"$tool" --list > "$tmp/names" || { echo "screenshot --list failed"; exit 1; }
grep -v -e '^main$' -e '^main\.' "$tmp/names" > "$tmp/quick"
# Two at a time: the machine is shared.
xargs -P 2 -I '{}' sh -c '
    if ! "$1" "$2" "$3/$2.png" > "$3/$2.log" 2>&1 || [ ! -s "$3/$2.png" ]; then
        echo "screenshot $2 failed:"; sed "s/^/    /" "$3/$2.log"; touch "$3/$2.failed"
    fi' sh "$tool" '{}' "$tmp" < "$tmp/quick"
failed=$(ls "$tmp" | grep -c '\.failed$')
echo "$(wc -l < "$tmp/quick") pictures taken, $failed failed"
[ "$failed" -eq 0 ]
