#!/usr/bin/env bash
# Benchmark report: the default clip through VeskGoo and the pass-through
# module at 1280x720, 1920x1080, 3840x2160 and 7680x4320 (Render_Scale Auto),
# plus rows with Viscous debris at 1280x720 and 1920x1080, with the time of
# every stage and of the finer stage parts. Writes Markdown to the given file
# (default: docs/benchmark-<date>.md). Not part of CI: on a software renderer
# with two cores the rows of two builds take about five minutes, on top of
# making the builds.
#
# Stage figures come from the module's own pass-time report with
# FX_PASS_TIMES and FX_PASS_SYNC set: every stage mark finishes the GL and
# reads the CPU's monotonic clock, so the figures are true on any driver.
#
# Environment:
#   BUILD=dir        build of this tree (default build-bench; configured and built here)
#   BEFORE_REV=rev   also measure an earlier commit, in the same sitting, row by
#                    row beside this tree (exported and built in BEFORE_BUILD,
#                    default build-before)
#   FRAMES, WARMUP   timed and untimed frames of the rows without debris
#                    (default 30 and 30: the module's second 30-frame report
#                    then covers exactly the timed frames)
#   DEBRIS_FRAMES, DEBRIS_WARMUP   the same for the debris rows (default 20 and
#                    10: one report over all 30 frames, pieces still spawning
#                    in the first ones; a debris frame can take many seconds)
#   SIZES, DEBRIS_SIZES   the sizes of the rows without and with debris
#   TRANSPARENT_SIZES  the sizes of the rows with a fully transparent input
#                    (30 + 30 frames of a plain render: stage figures only)
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${FRAMES:-30}
warmup=${WARMUP:-30}
debrisFrames=${DEBRIS_FRAMES:-20}
debrisWarmup=${DEBRIS_WARMUP:-10}
sizes=${SIZES:-1280x720 1920x1080 3840x2160 7680x4320}
debrisSizes=${DEBRIS_SIZES:-1280x720 1920x1080}
transparentSizes=${TRANSPARENT_SIZES:-1280x720}
out=${1:-docs/benchmark-$(date +%Y-%m-%d).md}
build=${BUILD:-build-bench}
beforeRev=${BEFORE_REV:-}
beforeBuild=${BEFORE_BUILD:-build-before}

configure() { # source dir, build dir
  cmake -G Ninja -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF > /dev/null
  nice cmake --build "$2" > /dev/null
}

configure . "$build"
builds=("$build")
labels=("this tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', modified'))")
if [ -n "$beforeRev" ]; then
  rm -rf "$beforeBuild/src"
  mkdir -p "$beforeBuild/src"
  git archive "$beforeRev" | tar -x -C "$beforeBuild/src"
  configure "$beforeBuild/src" "$beforeBuild"
  builds=("$beforeBuild" "$build")
  labels=("before ($(git rev-parse --short "$beforeRev"))" "${labels[0]}")
fi

# The stage parts, in the order of the tables; a tree that lacks one shows "-".
parts="stabilise reveal mask blur smooth motion physics inertia debris-sim debris-atlas debris-tiles debris-draw main-tiles main-draw"

# One measurement: prints "frame pass stab fields hist pre state main blit
# debris <12 parts> inst1 inst2" (milliseconds).
measure() { # build dir, size, warm-up, frames, params...
  local dir=$1 size=$2 warm=$3 count=$4
  shift 4
  local args=()
  for p in "$@"; do args+=(--param "$p"); done
  local log
  log=$(mktemp)
  if [ -n "${INPUT:-}" ]; then
    # A plain render of the clip: the earlier build's --bench plays only the
    # built-in performer, and the stage report covers the last 30 frames.
    FX_PASS_TIMES=1 FX_PASS_SYNC=1 "./$dir/bin/vesk-render" --module "$dir/effect/VeskGoo.so" --input "$INPUT" \
      --size "$size" --frames $((warm + count)) --no-output "${args[@]}" > "$log" 2>&1
  else
    FX_PASS_TIMES=1 FX_PASS_SYNC=1 "./$dir/bin/vesk-render" --module "$dir/effect/VeskGoo.so" \
      --baseline "$dir/passthrough/VeskPassThrough.so" --size "$size" --warmup "$warm" --bench "$count" \
      "${args[@]}" > "$log" 2>&1
  fi
  awk -v names="$parts" '
    BEGIN { frame = "-"; pass = "-"; inst = "- -" }
    /Vesk Goo/ { frame = $3 }
    /pass-through/ { pass = $2 }
    /^passes ms:/ { stages = ""; for (i = 4; i <= 18; i += 2) stages = stages " " $i }
    /^stage parts ms:/ { for (i = 4; i < NF; i += 2) part[$i] = $(i + 1) }
    /instantiate:/ { inst = $4 " " $8 }
    END {
      n = split(names, wanted, " ")
      parts = ""
      for (k = 1; k <= n; ++k) parts = parts " " (wanted[k] in part ? part[wanted[k]] : "-")
      print frame, pass stages parts, inst
    }' "$log"
  rm -f "$log"
}

rows=()    # "label|size|material|figures..."
runRow() { # label, size, warm-up, frames, params...
  local label=$1 size=$2 warm=$3 count=$4
  shift 4
  local k
  for k in "${!builds[@]}"; do
    local figures
    figures=$(measure "${builds[$k]}" "$size" "$warm" "$count" "$@")
    rows+=("${labels[$k]}|$size|$label|$figures")
    echo "$size $label ${labels[$k]}: $figures" >&2
  done
}

loadBefore=$(uptime)
for size in $sizes; do
  runRow default "$size" "$warmup" "$frames"
done
for size in $debrisSizes; do
  runRow Viscous "$size" "$debrisWarmup" "$debrisFrames" Material=Viscous
done
# A fully transparent input, where the slime can be nowhere: stage figures only.
transparent=$(mktemp --suffix=.png)
ffmpeg -loglevel error -y -f lavfi -i "color=c=black@0.0:s=1280x720,format=rgba" -frames:v 1 "$transparent"
for size in $transparentSizes; do
  INPUT=$transparent runRow transparent "$size" 30 30
done
rm -f "$transparent"
loadAfter=$(uptime)

{
  echo "# Benchmark, $(date +%Y-%m-%d)"
  echo
  echo "Machine: $(nproc) cores, $(uname -m), OpenGL 4.1 core through Mesa's software rasteriser llvmpipe"
  echo "(headless EGL), shared with other work, so compare figures of one table rather than across tables."
  echo "Load (\`uptime\`) when the measuring began: ${loadBefore# }; when it ended: ${loadAfter# }."
  if [ ${#builds[@]} -gt 1 ]; then
    echo "The two builds ran one after the other for every row, so a change of load hits both alike."
  fi
  echo "Release builds; the default clip (the walking performer) with default parameters (\"Render_Scale\""
  echo "\"Auto\"); the debris rows add \"Material\" \"Viscous\" at the default \"Debris\" amount."
  echo
  echo "Which clock gives which figure:"
  echo
  echo "- **frame** and **pass-through**: \`vesk-render --bench\`, the median over the timed frames of the"
  echo "  CPU's monotonic clock around each frame, with glFinish at its end (${warmup} untimed + ${frames} timed"
  echo "  frames; debris rows ${debrisWarmup} + ${debrisFrames}). The stage marks' own glFinish calls are included."
  echo "- **stab** … **debris** and the stage parts: the module's pass-time report with \"FX_PASS_TIMES\""
  echo "  and \"FX_PASS_SYNC\" set: each stage mark finishes the GL and reads the CPU's monotonic clock, and"
  echo "  the report gives the mean of 30 frames (the timed frames; for the debris rows all 30 frames,"
  echo "  warm-up included). No GL timer query is used: llvmpipe's return copies of one another."
  echo
  echo "## Stages (ms per frame)"
  echo
  echo "| size | row | build | frame | pass-through | stab | fields | hist | pre | state | main | blit | debris | non-main / main |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for row in "${rows[@]}"; do
    IFS='|' read -r label size what figures <<< "$row"
    read -r -a f <<< "$figures"
    nonMain=$(awk -v a="${f[2]}" -v b="${f[3]}" -v c="${f[4]}" -v d="${f[5]}" -v e="${f[6]}" -v m="${f[7]}" \
      -v g="${f[8]}" -v h="${f[9]}" 'BEGIN { if (m > 0) printf "%.2f", (a + b + c + d + e + g + h) / m; else print "-" }')
    echo "| $size | $what | $label | ${f[0]} | ${f[1]} | ${f[2]} | ${f[3]} | ${f[4]} | ${f[5]} | ${f[6]} | ${f[7]} | ${f[8]} | ${f[9]} | $nonMain |"
  done
  echo
  echo "## Stage parts (ms per frame)"
  echo
  echo "\"stab\" holds stabilise and reveal; \"fields\" holds mask, blur, smooth, motion, physics (both"
  echo "physics outputs, with their gradient pass) and inertia; \"debris\" holds the simulation, the"
  echo "atlas, the tiles (which pieces can touch each tile of the output) and the drawing pass; \"main\""
  echo "holds main-tiles (which tiles the slime can reach) and main-draw (the shading of those). \"-\": the"
  echo "build has no such part."
  echo
  echo "| size | row | build | stabilise | reveal | mask | blur | smooth | motion | physics | inertia | debris-sim | debris-atlas | debris-tiles | debris-draw | main-tiles | main-draw |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for row in "${rows[@]}"; do
    IFS='|' read -r label size what figures <<< "$row"
    read -r -a f <<< "$figures"
    echo "| $size | $what | $label | ${f[10]} | ${f[11]} | ${f[12]} | ${f[13]} | ${f[14]} | ${f[15]} | ${f[16]} | ${f[17]} | ${f[18]} | ${f[19]} | ${f[20]} | ${f[21]} | ${f[22]} | ${f[23]} |"
  done
  echo
  echo "## Instantiate (ms)"
  echo
  echo "Code 18 alone: the first instance compiles every program, the second (made while the first"
  echo "lives) takes them from the program cache."
  echo
  echo "| size | row | build | first | second |"
  echo "|---|---|---|---|---|"
  for row in "${rows[@]}"; do
    IFS='|' read -r label size what figures <<< "$row"
    read -r -a f <<< "$figures"
    echo "| $size | $what | $label | ${f[24]} | ${f[25]} |"
  done
  echo
  echo "## Ratios"
  echo
  echo "Per build, from the default rows: everything but the main draw over the main draw, once from"
  echo "the stage sums and once as (whole frame - main) / main, which also charges what no stage mark"
  echo "covers; the whole frame over the pass-through module's, at every size, once over the build's"
  echo "own pass-through figure and once over the row's lowest (single pass-through rows spread by a"
  echo "third or more; the lowest is the least disturbed); and the whole frame at 7680x4320 over"
  echo "3840x2160. With an earlier build, the speed-ups (earlier / this tree) of the whole frame, the"
  echo "main draw, the physics part and, in the debris rows, the debris drawing pass."
  echo
  printf '%s\n' "${rows[@]}" | awk -F'|' -v first="${labels[0]}" -v last="${labels[${#labels[@]}-1]}" '
    {
      split($4, f, " ")
      key = $2 "|" $3
      frame[$1, key] = f[1]; pass[$1, key] = f[2]; main[$1, key] = f[8]; physics[$1, key] = f[17]; draw[$1, key] = f[22]
      stages = 0
      for (i = 3; i <= 10; ++i) stages += f[i]
      nonMain[$1, key] = stages - f[8]
      if (!($1 in seen)) { seen[$1] = 1; order[++builds] = $1 }
      if (!(key in seenKey)) { seenKey[key] = 1; keys[++nkeys] = key }
      if (f[2] > 0 && (!(key in lowestPass) || f[2] < lowestPass[key])) lowestPass[key] = f[2]
    }
    function ratio(a, b) { return (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "-" }
    END {
      for (b = 1; b <= builds; ++b) {
        l = order[b]
        for (s = 1; s <= 2; ++s) {
          key = (s == 1 ? "1920x1080" : "1280x720") "|default"
          if ((l, key) in main)
            printf "- %s, %s: non-main / main = %s (stage sums), (frame - main) / main = %s\n", l,
              substr(key, 1, index(key, "|") - 1), ratio(nonMain[l, key], main[l, key]),
              ratio(frame[l, key] - main[l, key], main[l, key])
        }
        for (k = 1; k <= nkeys; ++k) {
          key = keys[k]
          if (key ~ /\|default$/ && (l, key) in frame && pass[l, key] > 0)
            printf "- %s, %s: frame / pass-through = %s (own), %s (over the lowest of the row, %s ms)\n", l,
              substr(key, 1, index(key, "|") - 1), ratio(frame[l, key], pass[l, key]),
              ratio(frame[l, key], lowestPass[key]), lowestPass[key]
        }
        if ((l, "7680x4320|default") in frame && (l, "3840x2160|default") in frame)
          printf "- %s: 7680x4320 / 3840x2160 = %s\n", l, ratio(frame[l, "7680x4320|default"], frame[l, "3840x2160|default"])
        # "Auto" renders both at about the same size, so what 7680x4320 adds
        # is mostly writing four times the output pixels; the pass-through
        # module shows what that alone costs on this machine.
        if ((l, "7680x4320|default") in pass && (l, "3840x2160|default") in pass)
          printf "- %s: writing the larger output alone (pass-through 7680x4320 - 3840x2160) = %.1f ms = %s of the 3840x2160 frame\n",
            l, pass[l, "7680x4320|default"] - pass[l, "3840x2160|default"],
            ratio(pass[l, "7680x4320|default"] - pass[l, "3840x2160|default"], frame[l, "3840x2160|default"])
      }
      if (builds < 2) exit
      print ""
      print "| size | row | frame speed-up | main speed-up | physics speed-up | debris-draw speed-up |"
      print "|---|---|---|---|---|---|"
      for (k = 1; k <= nkeys; ++k) {
        key = keys[k]
        split(key, sk, "|")
        printf "| %s | %s | %s | %s | %s | %s |\n", sk[1], sk[2], ratio(frame[first, key], frame[last, key]),
          ratio(main[first, key], main[last, key]), ratio(physics[first, key], physics[last, key]),
          sk[2] == "default" ? "-" : ratio(draw[first, key], draw[last, key])
      }
    }'
} > "$out"
echo "wrote $out"
