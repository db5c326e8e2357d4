#!/bin/sh
# Checks the layering at link time. Each line of the list names a library, its archive and the
# libraries it may use. A symbol that a library needs (nm -u) and that a library outside that
# set defines (strong definitions only: inline functions and templates are defined weakly in
# every user) is a call across the layers, and fails the check. So is a library other than the
# registry's that calls one of the registry's raw writers.
set -eu
list=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while read -r lib archive deps; do
    nm -g --defined-only "$archive" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u > "$tmp/$lib.def"
    nm -u "$archive" 2>/dev/null | awk '{ print $NF }' | sort -u > "$tmp/$lib.undef"
done < "$list"
status=0
while read -r lib archive deps; do
    for other in $(cut -d' ' -f1 "$list"); do
        [ "$other" = "$lib" ] && continue
        case " $deps " in *" $other "*) continue ;; esac
        bad=$(comm -12 "$tmp/$lib.undef" "$tmp/$other.def" | head -5)
        if [ -n "$bad" ]; then
            echo "$lib uses symbols of $other, which is not below it:"
            echo "$bad" | c++filt | sed 's/^/    /'
            status=1
        fi
    done
done < "$list"
# The registry's raw writers (one change each, outside the rules of Registry::Store) are the
# registry's own: every other library writes the settings through Store.
while read -r lib archive deps; do
    [ "$lib" = kv_registry ] && continue
    raw=$(c++filt < "$tmp/$lib.undef" | grep -E '^Reg::Registry::(CreateKey|DeleteKey|SetValue|DeleteValue|SetValues|Apply)\(' | head -5 || true)
    if [ -n "$raw" ]; then
        echo "$lib writes the settings past Registry::Store, with the registry's raw writers:"
        echo "$raw" | sed 's/^/    /'
        status=1
    fi
done < "$list"
[ $status -eq 0 ] && echo "layers: every library uses only itself and the libraries below it, and writes the settings through Registry::Store"
exit $status
