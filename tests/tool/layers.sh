#!/usr/bin/env bash
# The folders are layers, each built only on those before it:
#   platform → dsp → link → plugin → view → ui → tools   (diag sits beside plugin, standalone
#   beside tools)
# An include from a folder to one later in that order is a layer pointing up: this lists each one
# and fails. It also fails when a source file outside tests/ grows past 800 lines.
set -u
root="$1"
cd "$root"
layers=(platform dsp link plugin view ui tools)
rank() {
    case "$1" in
        diag) echo 3 ;;
        standalone) echo 6 ;;
        *) for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1 ;;
    esac
}

failures=0
while IFS= read -r file; do
    from=$(rank "${file%%/*}")
    [ "$from" -lt 0 ] && continue
    while IFS= read -r target; do
        to=$(rank "$target")
        if [ "$to" -gt "$from" ]; then
            echo "FAIL: $file includes from $target/, a later layer"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\)/.*|\1|p' "$file")

    lines=$(wc -l < "$file")
    if [ "$lines" -gt 800 ]; then
        echo "FAIL: $file has $lines lines (at most 800)"
        failures=$((failures + 1))
    fi
done < <(find platform dsp link plugin view ui tools diag standalone -name '*.h' -o -name '*.cpp' | sort)

echo "$failures failed"
[ "$failures" -eq 0 ]
