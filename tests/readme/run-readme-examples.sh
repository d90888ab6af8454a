#!/usr/bin/env bash
# Runs the README's example command lines as written, so a reader who copies
# one gets what it says:
#
#   run-readme-examples.sh README BUILD_DIR KEYER_MODULE ANY_MODULE OUTPUT_FOLDER
#
# An example is a line of a fenced block that starts with build/bin/ (lines
# continued with a backslash joined, a trailing "# comment" dropped), or an
# inline code span that starts with build/bin/ and has arguments (a bare
# program name is a mention, not a command). Each one either runs or is in
# the skip table below with its reason; one that is neither fails the check,
# and so does a skip entry that matches no example any more.
#
# Each example runs in a fresh folder of its own under OUTPUT_FOLDER, where
# `build` links to BUILD_DIR and the files the examples name are small
# stand-ins (0.5 s clips at 160x90 with a tone, a short PNG sequence, links to
# built modules: KEYER_MODULE for keyer.so, ANY_MODULE for the validator's
# Module.so and MODULE). It must exit 0, and every file or folder it names with
# --out, --report, --save-settings or --screenshot must be there and readable;
# a video output of a clip with sound must carry the sound. vesk-live examples
# open their window on an Xvfb display of the check's own, play for two
# seconds and are closed with Ctrl+Q as a person would; they must exit 0 with
# no message (a failing module is bypassed, not fatal, in a window). Without
# Xvfb and xdotool they are skipped with a note.
set -uo pipefail

readme=$(realpath "$1") build=$(realpath "$2") keyer=$(realpath "$3") module=$(realpath "$4") out=$5

# Examples that cannot run here, by their command line as extracted (printed
# by the check), with the reason.
declare -A skip=(
  ["build/bin/vesk-live --input camera"]="needs a V4L2 camera, which CI machines do not have"
  ["build/bin/vesk-guard-bench [FRAMES]"]="[FRAMES] marks an optional argument rather than words to type"
)

# Stand-ins whose clip has sound: their video outputs must keep it.
with_sound=(their_clip.mov dancer.mp4 street.mp4)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
start=$SECONDS

rm -rf "$out"
mkdir -p "$out/inputs"
inputs=$out/inputs

# --- the stand-ins -----------------------------------------------------------
make_standins() {
  local ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
  local tone=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.5")
  # A keyed clip: a box moving over transparency, PNG in MOV with PCM sound.
  "${ff[@]}" -f lavfi -i "testsrc2=size=160x90:rate=12:duration=0.5,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(between(X,40+40*T,100+40*T)*between(Y,15,75),255,0)'" \
    "${tone[@]}" -c:v png -c:a pcm_s16le -shortest "$inputs/their_clip.mov" || return 1
  # A performer over black, H.264 with AAC.
  "${ff[@]}" -f lavfi -i "color=c=black:size=160x90:rate=12:duration=0.5,drawbox=x='50+40*t':y=15:w=30:h=60:color=white:t=fill" \
    "${tone[@]}" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$inputs/dancer.mp4" || return 1
  # Opaque footage for the keyer chain.
  "${ff[@]}" -f lavfi -i "testsrc2=size=160x90:rate=12:duration=0.5" \
    "${tone[@]}" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$inputs/street.mp4" || return 1
  # A PNG sequence with alpha.
  mkdir -p "$inputs/shots"
  "${ff[@]}" -i "$inputs/their_clip.mov" -frames:v 6 "$inputs/shots/frame_%04d.png" || return 1
  # Modules named by the examples.
  ln -s "$keyer" "$inputs/keyer.so"
  ln -s "$module" "$inputs/Module.so"
  ln -s "$module" "$inputs/MODULE"
  mkdir -p "$inputs/path/to"
  ln -s "$module" "$inputs/path/to/Module.so"
}
make_standins || { echo "FAIL: could not make the stand-in inputs"; exit 1; }

# --- the examples --------------------------------------------------------------
extract() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced {
      line = $0
      if (pending != "") { sub(/^[ \t]+/, "", line); line = pending " " line; pending = "" }
      if (line ~ /\\[ \t]*$/) { sub(/[ \t]*\\[ \t]*$/, "", line); pending = line; next }
      sub(/^[ \t]+/, "", line)
      sub(/[ \t]+#[ \t].*$/, "", line)
      sub(/[ \t]+$/, "", line)
      if (line ~ /^build\/bin\//) print line
      next
    }
    { text = text " " $0 }
    END {
      n = split(text, part, "`")
      for (i = 2; i <= n; i += 2) {
        span = part[i]
        gsub(/[ \t]+/, " ", span)
        if (span ~ /^build\/bin\/[^ ]+ [^ ]/) print span
      }
    }' "$readme"
}
mapfile -t examples < <(extract)
[ "${#examples[@]}" -gt 0 ] || { echo "FAIL: no examples found in $readme"; exit 1; }

# --- checks of what an example names -------------------------------------------
has_sound() { local s; for s in "${with_sound[@]}"; do [ "$1" = "$s" ] && return 0; done; return 1; }

streams() { ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" 2>/dev/null | sort -u | tr '\n' ' '; }

# check_outputs DIR WORD...: the outputs the command line names exist and read back.
check_outputs() {
  local dir=$1 label=$2
  shift 2
  local words=("$@") input="" no_audio=0 i path
  local outputs=() files=()
  for ((i = 0; i < ${#words[@]}; i++)); do
    case ${words[i]} in
      --input) input=${words[i + 1]} ;;
      --no-audio) no_audio=1 ;;
      --out) outputs+=("${words[i + 1]}") ;;
      --report | --save-settings | --screenshot) files+=("${words[i + 1]}") ;;
    esac
  done
  for path in "${files[@]}"; do
    [ -s "$dir/$path" ] && echo "  wrote $path" || fail "$label: $path was not written"
  done
  for path in "${outputs[@]}"; do
    # NAME.EXT:CODEC names NAME.EXT.
    if [[ $path =~ ^(.*\.(mp4|webm|mov|gif)):[A-Za-z0-9_-]+$ ]]; then path=${BASH_REMATCH[1]}; fi
    case $path in
      *.mp4 | *.webm | *.mov | *.gif)
        [ -s "$dir/$path" ] || { fail "$label: $path was not written"; continue; }
        [ -e "$dir/$path.partial" ] && fail "$label: $path.partial was left behind"
        local kinds
        kinds=$(streams "$dir/$path")
        [[ $kinds == *video* ]] || { fail "$label: ffprobe finds no video in $path ($kinds)"; continue; }
        if [[ $path != *.gif ]] && [ "$no_audio" = 0 ] && has_sound "$input" && [[ $kinds != *audio* ]]; then
          fail "$label: $path lost the sound of $input"
          continue
        fi
        echo "  wrote $path ($kinds)"
        ;;
      *)
        ls "$dir/$path"/frame_*.png >/dev/null 2>&1 && [ -s "$dir/$path/contact_sheet.png" ] \
          && echo "  wrote $path/ (frames and contact sheet)" || fail "$label: $path/ holds no frames"
        ;;
    esac
  done
}

# --- vesk-live under Xvfb --------------------------------------------------------
xvfb=""
live_note=""
start_display() {
  [ -n "$xvfb" ] && return 0
  [ -n "$live_note" ] && return 1
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    live_note="Xvfb and xdotool are not installed"
    return 1
  fi
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$out/display.txt" 2>"$out/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$out/display.txt" ] && break; sleep 0.1; done
  if [ ! -s "$out/display.txt" ]; then
    live_note="Xvfb did not start: $(head -c 300 "$out/xvfb.log")"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$out/display.txt")"
}
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT

# run_live DIR LABEL COMMAND: opens the window, lets it play, closes it with Ctrl+Q.
run_live() {
  local dir=$1 label=$2 cmd=$3 pid window="" rc
  (cd "$dir" && exec bash -c "exec $cmd") >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  pid=$!
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --name '^vesk-live$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid"
    fail "$label: no window appeared (exit $?)"
    tail -n 20 "$dir/stderr.txt"
    return
  fi
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 2 # a few frames of the clip
  xdotool key --clearmodifiers --window "$window" ctrl+q
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$label: Ctrl+Q did not close the window"
    kill "$pid"
  fi
  wait "$pid"
  rc=$?
  # A module that fails is bypassed and the window plays on, so its message
  # (also shown over the picture) is what tells: an example shows none.
  if [ "$rc" -eq 0 ] && grep -q '^vesk-live: ' "$dir/stderr.txt"; then
    fail "$label: closed with exit 0, but said: $(grep '^vesk-live: ' "$dir/stderr.txt" | head -n 3)"
  elif [ "$rc" -eq 0 ]; then
    echo "  window opened, played and closed, no message"
  else
    fail "$label: exit code $rc"
    tail -n 20 "$dir/stderr.txt"
  fi
}

# --- run them ---------------------------------------------------------------------
declare -A seen=()
ran=0 skipped=0 n=0
for cmd in "${examples[@]}"; do
  n=$((n + 1))
  label="example $n"
  echo "== $label: $cmd"
  if [ -n "${skip[$cmd]+x}" ]; then
    seen[$cmd]=1
    echo "  skipped: ${skip[$cmd]}"
    skipped=$((skipped + 1))
    continue
  fi
  dir=$out/example-$n
  mkdir -p "$dir"
  cp -a "$inputs/." "$dir/"
  ln -s "$build" "$dir/build"
  eval "words=($cmd)"
  t0=$SECONDS
  case ${words[0]} in
    build/bin/vesk-live)
      if ! start_display; then
        echo "  skipped: vesk-live needs a window: $live_note"
        skipped=$((skipped + 1))
        continue
      fi
      run_live "$dir" "$label" "$cmd"
      ;;
    *)
      (cd "$dir" && bash -c "$cmd") >"$dir/stdout.txt" 2>"$dir/stderr.txt"
      rc=$?
      if [ "$rc" -ne 0 ]; then
        fail "$label exits $rc: $cmd"
        tail -n 20 "$dir/stderr.txt" "$dir/stdout.txt"
      else
        [ -s "$dir/stdout.txt" ] || [ -s "$dir/stderr.txt" ] || [[ $cmd == *--out* ]] \
          || fail "$label printed nothing"
        check_outputs "$dir" "$label" "${words[@]}"
      fi
      ;;
  esac
  ran=$((ran + 1))
  echo "  $((SECONDS - t0)) s"
done

for cmd in "${!skip[@]}"; do
  [ -n "${seen[$cmd]+x}" ] || fail "the skip table names an example the README no longer has: $cmd"
done

echo "${#examples[@]} examples: $ran run, $skipped skipped, $failures failures, $((SECONDS - start)) s"
[ "$failures" -eq 0 ]
