#!/usr/bin/env bash
# Checks that the static libraries are layered one way: no archive needs a
# symbol that only an archive of a higher layer defines.
#   check-layers.sh <build dir>
set -euo pipefail
build=${1:?build dir}
# Lowest first. An archive may use what any archive before it defines.
order=(kvrw kvwin32 kvspool kvcom kvunidrvui kvddi kvgdi kvwingdi kvmfc kvinfopagelib kvobject kvpipeline kvpostscript kvpdl kvdriverui kvdata kvrender kvprinthost kvoemshared kvlangmonlib kvoemuilib)
# The toolbox application sits above the stand-in layer.
order+=(kvtoolboxapp)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for lib in "${order[@]}"; do
  a=$(find "$build" -name "lib$lib.a" | head -1)
  [ -n "$a" ] || continue
  nm -C --defined-only "$a" 2>/dev/null | awk 'NF>=3 && $2 ~ /[TDBRVW]/ {$1="";$2=""; sub(/^  /,""); print}' | sort -u >"$tmp/$lib.def"
  nm -C -u "$a" 2>/dev/null | awk '$1=="U" {$1=""; sub(/^ /,""); print}' | sort -u >"$tmp/$lib.undef"
done
status=0
for lib in "${order[@]}"; do
  [ -f "$tmp/$lib.undef" ] || continue
  for higher in "${order[@]}"; do
    [ "${rank[$higher]}" -gt "${rank[$lib]}" ] || continue
    [ -f "$tmp/$higher.def" ] || continue
    # symbols that the higher archive defines and no archive at or below lib does
    comm -12 "$tmp/$lib.undef" "$tmp/$higher.def" >"$tmp/hit" || true
    for lower in "${order[@]}"; do
      [ "${rank[$lower]}" -le "${rank[$lib]}" ] || continue
      [ -f "$tmp/$lower.def" ] || continue
      comm -23 "$tmp/hit" "$tmp/$lower.def" >"$tmp/hit2"; mv "$tmp/hit2" "$tmp/hit"
    done
    if [ -s "$tmp/hit" ]; then
      echo "$lib needs symbols of the higher $higher:"; sed 's/^/    /' "$tmp/hit" | head -20
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "layers: one way"
exit $status
