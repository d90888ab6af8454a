#!/usr/bin/env bash
# vesk-live as a person uses it: a real window on its own Xvfb display, keys
# sent with xdotool, pictures judged by picture-check, videos by ffprobe.
#
#   live-tests.sh CASE VESK_LIVE GOO_MODULE PASSTHROUGH_MODULE PICTURE_CHECK VESK_RENDER TEST_MODULE
#                 FAILING_MODULE DROP_TOOL OUTPUT_FOLDER
#
# CASE: startup, screenshot, settings, inputs, keys, panel, views, capture or failures.
set -uo pipefail

case_name=$1 live=$2 goo=$3 passthrough=$4 check=$5 render=$6 test_effect=$7 failing=$8 drop=$9 out=${10}
rm -rf "$out"
mkdir -p "$out"
cd "$out" || exit 1
# The slime follows the host's clock, so a run of N frames is the same every time.
export FX_DEMO_CLOCK=1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# awk does the arithmetic: above A B -> true when A > B.
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || { echo "Xvfb did not start"; cat xvfb.log; exit 1; }
export DISPLAY=":$(head -n1 display.txt)"

# Runs vesk-live non-interactively; the exit code is in $rc, stderr in NAME.log.
run() {
  local name=$1
  shift
  "$live" "$@" >"$name.out" 2>"$name.log"
  rc=$?
  if [ "$rc" -ge 128 ]; then fail "$name: vesk-live died with signal $((rc - 128))"; cat "$name.log"; fi
}

# Waits for a file to appear (up to 60 s).
wait_for() {
  for _ in $(seq 600); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Starts vesk-live in the background and waits for its window; sets $pid and $window.
start_live() {
  local name=$1
  shift
  "$live" "$@" >"$name.out" 2>"$name.log" &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^vesk-live$' | head -n1)
  [ -n "$window" ] || { fail "$name: no window appeared"; cat "$name.log"; kill "$pid"; return 1; }
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  # A few frames first, so the picture is there when keys arrive.
  sleep 2
}

key() { xdotool key --clearmodifiers "$@"; }

stop_live() {
  local name=$1
  key ctrl+q
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: Ctrl+Q did not close the window"
    kill "$pid"
  fi
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] && pass "$name: closed cleanly" || { fail "$name: exit code $rc"; cat "$name.log"; }
}

case "$case_name" in
startup)
  # The module and the built-in performer in a window with its panel.
  run start --frames 3 --window 800x450 --screenshot start.png
  [ "$rc" -eq 0 ] && pass "starts and exits 0" || { fail "exit code $rc"; cat start.log; }
  [ "$("$check" size start.png)" = "800 450" ] && pass "screenshot of the whole window" || fail "screenshot size"
  panel=$("$check" spread start.png 0 0 300 450)
  above "$panel" 20 && pass "the panel is drawn (spread $panel)" || fail "the panel looks blank (spread $panel)"
  grep -q "left changed\|GL error\|after the frame" start.log && fail "the frame left GL state or errors: $(cat start.log)" \
    || pass "no GL state left changed, no GL error"
  # The module's stage report: read for the panel and still passed on.
  FX_PASS_TIMES=1 run stages --frames 31 --size 160x90 --window 640x360 --screenshot stages.png
  [ "$rc" -eq 0 ] && grep -q "^passes ms: stab" stages.log && pass "the stage report still reaches standard error" \
    || { fail "stage report: exit $rc"; cat stages.log; }
  ;;

screenshot)
  common=(--frames 12 --no-panel --window 640x360 --background black)
  run goo "${common[@]}" --screenshot goo.png
  run input "${common[@]}" --module "$passthrough" --screenshot input.png
  run again "${common[@]}" --screenshot again.png
  run blood "${common[@]}" --param Palette=Blood --screenshot blood.png
  spread=$("$check" spread goo.png)
  above "$spread" 10 && pass "not blank (spread $spread)" || fail "blank picture (spread $spread)"
  slime=$("$check" fraction goo.png purple)
  plain=$("$check" fraction input.png purple)
  above "$slime" 0.01 && above "$slime" "$(awk -v p="$plain" 'BEGIN { print p * 4 + 0.005 }')" \
    && pass "the slime shows: purple $slime of the picture, the input alone $plain" \
    || fail "no slime: purple $slime, the input alone $plain"
  same=$("$check" difference goo.png again.png)
  above 0.5 "$same" && pass "the same frames give the same picture (difference $same)" \
    || fail "two runs differ by $same"
  changed=$("$check" difference goo.png blood.png)
  red=$("$check" fraction blood.png red)
  red_before=$("$check" fraction goo.png red)
  above "$changed" 2 && above "$red" "$(awk -v p="$red_before" 'BEGIN { print p + 0.01 }')" \
    && pass "Palette=Blood turns the slime red (red $red_before -> $red, difference $changed)" \
    || fail "Palette=Blood: red $red_before -> $red, difference $changed"
  ;;

settings)
  # A look tuned live renders the same offline: the saved JSON is what
  # vesk-render reads, and both hosts make the same frames from it.
  run save --frames 2 --size 320x180 --window 640x360 --param Palette=Blood --param Thickness=0.8 \
    --param "Flow=0s:0.2,1s:0.9" --save-settings saved.json
  [ "$rc" -eq 0 ] && grep -q '"Palette": "Blood"' saved.json && grep -q '"Flow": "0s:0.2,1s:0.9"' saved.json \
    && pass "the settings are saved with options by label and keys over time" || { fail "save: exit $rc"; cat saved.log saved.json; }
  "$render" --settings saved.json --save-settings resaved.json --frames 12 --fps 24 --size 320x180 --out offline -q \
    2>render.log
  cmp -s saved.json resaved.json && pass "vesk-render reads them back to the same file" \
    || fail "vesk-render reads them differently: $(diff saved.json resaved.json | head -5)"
  # A chain's settings: one object per module, read back by vesk-render the same.
  run chain --frames 2 --size 160x90 --window 640x360 --module "$passthrough" --module "$goo" \
    --param Palette=Green --save-settings chain.json
  "$render" --module "$passthrough" --module "$goo" --settings chain.json --save-settings rechain.json \
    --frames 1 --size 160x90 --no-output -q 2>>render.log
  [ "$rc" -eq 0 ] && grep -q '"Palette": "Green"' chain.json && cmp -s chain.json rechain.json \
    && pass "a chain's settings file, the same in both programs" || { fail "chain settings: exit $rc"; cat chain.json render.log; }
  run load --frames 12 --fps 24 --size 320x180 --window 640x360 --settings saved.json --snapshot --capture-dir caps
  offline=$("$check" difference caps/vesk-live_0001.png offline/frame_0011.png 2>&1)
  above 0.01 "$offline" && pass "frame 12 live and offline are the same picture (difference $offline)" \
    || fail "frame 12 live and offline differ by $offline"
  ;;

inputs)
  # A 1 s clip of 12 frames, a PNG sequence made from it and one still. The
  # pass-through module shows the input as it comes.
  ffmpeg -v error -f lavfi -i testsrc=size=160x90:rate=12:duration=1 -pix_fmt yuv420p clip.mp4
  mkdir -p shots
  ffmpeg -v error -i clip.mp4 -frames:v 4 shots/shot_%03d.png
  common=(--module "$passthrough" --no-panel --window 640x360 --fps 12 --snapshot)
  for frames in 7 19; do
    run "clip$frames" "${common[@]}" --input clip.mp4 --frames "$frames" --capture-dir "clip$frames"
    [ "$rc" -eq 0 ] || { fail "clip, $frames frames: exit $rc"; cat "clip$frames.log"; }
  done
  [ "$("$check" size clip7/vesk-live_0001.png)" = "160 90" ] && pass "a small input keeps its own size" \
    || fail "preview size $("$check" size clip7/vesk-live_0001.png)"
  looped=$("$check" difference clip7/vesk-live_0001.png clip19/vesk-live_0001.png)
  above 0.5 "$looped" && pass "the clip loops: frame 19 shows frame 7 again ($looped)" || fail "no loop: difference $looped"
  run clip8 "${common[@]}" --input clip.mp4 --frames 8 --capture-dir clip8
  moved=$("$check" difference clip7/vesk-live_0001.png clip8/vesk-live_0001.png)
  above "$moved" 0.5 && pass "and plays (frames 7 and 8 differ by $moved)" || fail "the clip stands still ($moved)"
  run shots "${common[@]}" --input shots --frames 6 --capture-dir shots6
  run shots2 "${common[@]}" --input shots --frames 2 --capture-dir shots2
  looped=$("$check" difference shots6/vesk-live_0001.png shots2/vesk-live_0001.png)
  [ "$rc" -eq 0 ] && above 0.5 "$looped" && pass "a PNG folder loops ($looped)" || fail "PNG folder: exit $rc, $looped"
  run still "${common[@]}" --input shots/shot_002.png --frames 3 --capture-dir still --preview-lines 180
  [ "$rc" -eq 0 ] && [ "$("$check" size still/vesk-live_0001.png)" = "160 90" ] && pass "a still" || fail "still: exit $rc"
  # A file dropped on the window plays: the snapshot after the drop is the
  # clip's picture at the clip's size, where the performer was before.
  start_live drop --module "$passthrough" --no-panel --window 640x360 --capture-dir dropped || exit 1
  "$drop" "$window" "$out/clip.mp4" && pass "the window takes the dropped file" || fail "the drop was not finished"
  sleep 2
  key s
  wait_for dropped/vesk-live_0001.png
  stop_live drop
  grep -q "opening $out/clip.mp4" drop.log && [ "$("$check" size dropped/vesk-live_0001.png)" = "160 90" ] \
    && pass "and plays it" || { fail "the dropped clip does not play: $("$check" size dropped/vesk-live_0001.png 2>&1)"; cat drop.log; }
  run big --module "$passthrough" --no-panel --window 640x360 --frames 2 --preview-lines 180 --snapshot --capture-dir big
  [ "$("$check" size big/vesk-live_0001.png)" = "320 180" ] && pass "--preview-lines sets the size the modules work at" \
    || fail "preview lines: $("$check" size big/vesk-live_0001.png)"
  ;;

keys)
  mkdir -p caps
  printf 'a file that was here first\n' >caps/vesk-live_0001.png
  cp caps/vesk-live_0001.png first.copy
  # 180 lines: a busy machine still shows several frames a second.
  start_live keys --no-panel --window 640x360 --preview-lines 180 --capture-dir caps --background black \
    --screenshot end.png || exit 1
  key s
  wait_for caps/vesk-live_0002.png && pass "S writes a snapshot under a fresh name" || fail "S wrote no vesk-live_0002.png"
  cmp -s first.copy caps/vesk-live_0001.png && pass "the file already there is untouched" || fail "S replaced a file"
  [ "$("$check" size caps/vesk-live_0002.png)" = "320 180" ] && pass "the snapshot is the preview" \
    || fail "snapshot size $("$check" size caps/vesk-live_0002.png)"
  key v
  sleep 1
  key s
  wait_for caps/vesk-live_0003.png && [ "$("$check" size caps/vesk-live_0003.png)" = "640 180" ] \
    && pass "V shows input | output side by side" || fail "V: $("$check" size caps/vesk-live_0003.png 2>&1)"
  key v v
  key space
  sleep 1
  key s
  wait_for caps/vesk-live_0004.png
  sleep 1.5
  key s
  wait_for caps/vesk-live_0005.png
  key space
  sleep 2.5
  key s
  wait_for caps/vesk-live_0006.png
  paused=$("$check" difference caps/vesk-live_0004.png caps/vesk-live_0005.png)
  moving=$("$check" difference caps/vesk-live_0005.png caps/vesk-live_0006.png)
  above 0.5 "$paused" && above "$moving" 1 && pass "space pauses ($paused) and plays again ($moving)" \
    || fail "space: paused difference $paused, playing $moving"
  key Tab
  key f
  sleep 2
  stop_live keys
  panel=$("$check" spread end.png 0 0 300 360)
  above "$panel" 20 && pass "Tab shows the panel" || fail "Tab: the panel region spread is $panel"
  [ "$("$check" size end.png)" = "1280 800" ] && pass "F fills the screen" || fail "F: the window is $("$check" size end.png)"
  ;;

panel)
  # A person's hand on the panel: paused on the performer's first picture, a
  # click at the right end of the Thickness slider (its place in the panel's
  # layout for this window size, input kind and background) thickens the slime.
  mkdir -p caps
  start_live panel --paused --window 900x540 --capture-dir caps --screenshot end.png || exit 1
  key s
  wait_for caps/vesk-live_0001.png
  xdotool mousemove --window "$window" 266 401 click 1
  sleep 1
  key s
  wait_for caps/vesk-live_0002.png
  stop_live panel
  before=$("$check" fraction caps/vesk-live_0001.png purple)
  after=$("$check" fraction caps/vesk-live_0002.png purple)
  above "$after" "$(awk -v b="$before" 'BEGIN { print b * 1.2 + 0.002 }')" \
    && pass "the Thickness slider thickens the slime (purple $before -> $after)" \
    || fail "the slider changed nothing visible (purple $before -> $after)"
  ;;

views)
  # A chain's views: V steps through output, input | output, input, then the
  # picture after each module; paused, so every view shows the same moment.
  mkdir -p caps
  start_live views --paused --module "$passthrough" --module "$goo" --no-panel --window 640x360 \
    --preview-lines 180 --background black --capture-dir caps || exit 1
  key s
  wait_for caps/vesk-live_0001.png
  key v v v
  sleep 1
  key s
  wait_for caps/vesk-live_0002.png
  key v
  sleep 1
  key s
  wait_for caps/vesk-live_0003.png
  stop_live views
  output=$("$check" fraction caps/vesk-live_0001.png purple)
  first=$("$check" fraction caps/vesk-live_0002.png purple)
  last=$("$check" difference caps/vesk-live_0001.png caps/vesk-live_0003.png)
  above "$output" 0.01 && above 0.001 "$first" && above 0.5 "$last" \
    && pass "after the first module the input ($first purple), after the last the output ($last)" \
    || fail "views of the chain: after the first $first purple, after the last differs by $last"
  ;;

capture)
  mkdir -p caps rec
  start_live record --no-panel --window 640x360 --preview-lines 180 --capture-dir caps --screenshot end.png || exit 1
  key r
  sleep 3
  key r
  if wait_for caps/vesk-live_0001.mp4; then
    probe=$(ffprobe -v error -count_frames -select_streams v:0 \
      -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 caps/vesk-live_0001.mp4)
    frames=${probe##*,}
    [[ "$probe" == h264,320,180,* ]] && above "$frames" 3 && ffmpeg -v error -i caps/vesk-live_0001.mp4 -f null - \
      && pass "R writes a playable MP4 ($probe)" || fail "R: ffprobe says '$probe'"
  else
    fail "R wrote no vesk-live_0001.mp4"
  fi
  key f
  sleep 1
  key Escape
  sleep 1
  stop_live record
  [ "$("$check" size end.png)" = "640 360" ] && pass "Esc leaves full screen" || fail "Esc: the window is $("$check" size end.png)"
  ls caps | grep -q partial && fail "a partial file is left: $(ls caps)" || pass "no partial file left"

  # Stopped from outside while recording: the file is still completed and named.
  start_live term --no-panel --window 640x360 --preview-lines 180 --capture-dir term || exit 1
  key r
  sleep 2
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 term/vesk-live_0001.mp4 2>&1)
  [ "$rc" -eq 0 ] && [ "$probe" = "h264" ] && ! ls term | grep -q partial \
    && pass "SIGTERM while recording: exit 0 and a complete MP4" || { fail "SIGTERM: exit $rc, '$probe', $(ls term)"; cat term.log; }

  run webm --frames 6 --fps 12 --record --record-format webm --no-panel --window 640x360 --capture-dir rec \
    --screenshot rec.png
  [ "$rc" -eq 0 ] || { fail "--record: exit code $rc"; cat webm.log; }
  probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames:stream_tags=alpha_mode \
    -of csv=p=0 rec/vesk-live_0001.webm 2>&1)
  [ "$probe" = "vp9,6,1" ] && pass "a WebM with alpha, one frame per frame shown ($probe)" || fail "WebM: '$probe'"
  run mov --frames 3 --record --record-format mov --no-panel --window 320x180 --size 160x90 --capture-dir mov
  probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,pix_fmt,nb_read_frames \
    -of csv=p=0 mov/vesk-live_0001.mov 2>&1)
  [ "$probe" = "prores,yuva444p12le,3" ] && pass "a MOV in ProRes 4444 with alpha ($probe)" || fail "MOV: '$probe'"
  dot=$("$check" fraction rec.png signal 440 0 200 50)
  above "$dot" 0.005 && pass "the recording indicator shows ($dot)" || fail "no recording indicator ($dot)"
  ;;

failures)
  printf 'not a module\n' >broken.so
  common=(--frames 3 --no-panel --window 640x360 --background black)
  run missing "${common[@]}" --module "$out/nowhere/Missing.so" --screenshot missing.png
  [ "$rc" -eq 1 ] && grep -q "cannot load" missing.log && pass "a missing module: a message and exit 1" \
    || { fail "missing module: exit $rc"; cat missing.log; }
  box=$("$check" fraction missing.png signal 0 0 640 40)
  above "$box" 0.05 && pass "the message shows in the window ($box)" || fail "no message in the window ($box)"
  run broken "${common[@]}" --module broken.so --module "$goo" --screenshot broken.png
  [ "$rc" -eq 1 ] && grep -q "broken.so" broken.log && grep -q "invalid ELF header\|too short" broken.log \
    && pass "a broken module (a file in the working folder): a message and exit 1" \
    || { fail "broken module: exit $rc"; cat broken.log; }
  slime=$("$check" fraction broken.png purple)
  above "$slime" 0.01 && pass "the rest of the chain runs on ($slime purple)" || fail "the chain stopped ($slime)"
  # The test module made to fail its instantiate: bypassed, the slime after it runs.
  VESK_TEST_EFFECT_THROW=start run refuses "${common[@]}" --module "$test_effect" --module "$goo" --screenshot refuses.png
  slime=$("$check" fraction refuses.png purple)
  [ "$rc" -eq 1 ] && grep -q "instantiate (code 18) failed" refuses.log && above "$slime" 0.01 \
    && pass "a module that fails to instantiate is bypassed ($slime purple after it)" \
    || { fail "failing instantiate: exit $rc, $slime purple"; cat refuses.log; }
  # A module whose frames start failing while it plays: bypassed with its
  # message over the picture, the input shows on.
  VESK_LIVE_FAIL_FROM=1 run failing "${common[@]}" --module "$failing" --screenshot failing.png
  box=$("$check" fraction failing.png signal 0 0 640 40)
  shown=$("$check" spread failing.png 0 60 640 300)
  [ "$rc" -eq 1 ] && grep -q "failed on frame 1; bypassed" failing.log && above "$box" 0.05 && above "$shown" 10 \
    && pass "a module failing mid-play: message in the window ($box), the input shows on" \
    || { fail "failing module: exit $rc, box $box, picture spread $shown"; cat failing.log; }
  run badinput "${common[@]}" --input "$out/no-such-clip.mp4"
  [ "$rc" -eq 2 ] && grep -q "no-such-clip" badinput.log && pass "a missing input: a message and exit 2" \
    || { fail "missing input: exit $rc"; cat badinput.log; }
  # Bad arguments: exit 2 with a message naming what is wrong, before any window.
  "$render" --module "$passthrough" --frames 1 --size 32x18 --out still -q && cp still/frame_0000.png still.png
  printf '{ "Thickness": 0.7 }\n' >look.json
  cp still.png still.before
  cp look.json look.before
  while IFS='|' read -r arguments said; do
    # shellcheck disable=SC2086
    run args $arguments --frames 2
    [ "$rc" -eq 2 ] && grep -q -- "$said" args.log && pass "$arguments: exit 2, \"$said\"" \
      || { fail "$arguments: exit $rc"; cat args.log; }
  done <<'CASES'
--fps nan|--fps must be a number
--size 0x10|outside 1x1
--window 20000x10|not a window size
--param Nope=1|no parameter named "Nope"
--param Thickness=nan|not a number in 0 .. 1
--param Palette=Mauve|Mauve
--settings missing.json|cannot read settings file missing.json
--background purple|--background must be
--record-format avi|avi not in
--input still.png --screenshot still.png|the input
--settings look.json --save-settings look.json|the settings file
CASES
  cmp -s still.png still.before && cmp -s look.json look.before && pass "and the files named twice are untouched" \
    || fail "a file read was written over"
  "$live" --list-params >params.txt 2>&1 && grep -q "^Thickness" params.txt && pass "--list-params prints the table" \
    || fail "--list-params: $(head -3 params.txt)"
  if ! ls /dev/video* >/dev/null 2>&1; then
    run camera "${common[@]}" --input camera
    [ "$rc" -eq 2 ] && grep -q "no camera found" camera.log && pass "no camera: a clear message" \
      || { fail "no camera: exit $rc"; cat camera.log; }
  fi
  ;;

*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac

echo "$case_name: $failures failed"
[ "$failures" -eq 0 ]
