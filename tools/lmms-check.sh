#!/bin/sh
# lmms-check.sh DLL [OUT]: a check by hand (not part of `make test`) of the
# 32-bit DLL's editor in LMMS 1.2 from Debian (packages lmms:i386 and
# lmms-vst-server:i386, which run it under Wine and embed its window), with
# the main window maximized as LMMS opens it, on an Xvfb of its own with
# openbox. Clicks Bypass, chooses from the preset menu, clicks Bypass, saves
# a preset through SAVE and its name dialog, clicks Bypass again, and says
# after each Bypass click whether its lamp changed. Screenshots go to OUT
# (default lmms-check/). LMMS's layout is its default one on a 1600x1000
# screen: the clicks that open the editor are placed for that.
set -u
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 DLL [OUT]" >&2
  exit 2
fi
for tool in lmms Xvfb openbox xdotool xwininfo import compare wine wineserver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool not found (apt-get install --no-install-recommends lmms:i386" \
      "lmms-vst-server:i386 openbox xdotool x11-utils imagemagick wine)" >&2
    exit 127
  fi
done
dll=$(readlink -f "$1")
out=$(mkdir -p "${2:-lmms-check}" && readlink -f "${2:-lmms-check}")
home=$(mktemp -d "${TMPDIR:-/tmp}/lmms-check.XXXXXX") || exit 1
mkdir -p "$home/lmms/projects"
export HOME="$home" WINEPREFIX="$home/.wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb="" wm="" host=""
stop() {
  for pid in $host $wm; do kill "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$home"
}
trap stop EXIT INT TERM

cat >"$home/.lmmsrc.xml" <<EOF
<?xml version="1.0"?>
<!DOCTYPE lmms-config-file>
<lmms version="1.2.2">
  <app nomsgaftersetup="1" openlastproject="0" language="en" configured="1"/>
  <mixer audiodev="Dummy (no sound output)" mididev="Dummy (no MIDI support)"/>
  <ui vstembedmethod="xembed" enableautosave="0"/>
  <paths workingdir="$home/lmms/" vstdir="$(dirname "$dll")/"/>
</lmms>
EOF
cat >"$home/lmms/projects/check.mmp" <<EOF
<?xml version="1.0"?>
<!DOCTYPE lmms-project>
<lmms-project creator="LMMS" version="1.0" type="song" creatorversion="1.2.2">
  <head timesig_numerator="4" bpm="120" timesig_denominator="4" mastervol="100" masterpitch="0"/>
  <song>
    <trackcontainer type="song" x="5" y="5" width="700" height="300" visible="1" minimized="0" maximized="0">
      <track muted="0" name="Synth" solo="0" type="0">
        <instrumenttrack pitch="0" fxch="0" basenote="57" usemasterpitch="1" pitchrange="1" vol="100" pan="0">
          <instrument name="tripleoscillator"><tripleoscillator/></instrument>
          <fxchain enabled="1" numofeffects="1">
            <effect name="vsteffect" on="1" wet="1" gate="0" autoquit="1">
              <vsteffectcontrols guivisible="1"/>
              <key><attribute name="file" value="$dll"/></key>
            </effect>
          </fxchain>
        </instrumenttrack>
      </track>
    </trackcontainer>
  </song>
</lmms-project>
EOF

exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$home/display")"
openbox >/dev/null 2>&1 &
wm=$!
wineboot -i >/dev/null 2>&1
lmms --allowroot "$home/lmms/projects/check.mmp" >"$out/lmms.log" 2>&1 &
host=$!
sleep 15

# The track's instrument window, its FX tab, the effect's Controls button.
xdotool mousemove 162 210 click 1; sleep 2
xdotool mousemove 1210 228 click 1; sleep 2
xdotool mousemove 1240 281 click 1; sleep 4
editor=$(for w in $(xdotool search --name "QZ DeEsser KR4T-3"); do
  xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} END {print w, x, y}'
done | sort -n | head -n 1)
set -- $editor
if [ $# -ne 3 ]; then
  echo "the editor did not open (see $out/lmms.log)" >&2
  import -window root "$out/no-editor.png"
  exit 1
fi
ex=$2 ey=$3
at() { xdotool mousemove $((ex + $1)) $((ey + $2)) click 1; sleep 1.5; }
shot() { import -window root "$out/$1.png"; }
lamp() { import -window root -crop 12x12+$((ex + 599))+$((ey + 127)) "$home/lamp.png"; }
failed=0
bypass() {
  lamp && cp "$home/lamp.png" "$home/before.png"
  at 577 133
  lamp
  shot "$1"
  if [ "$(compare -metric AE "$home/before.png" "$home/lamp.png" null: 2>&1)" = 0 ]; then
    echo "$1: Bypass did not take the click"
    failed=1
  else
    echo "$1: Bypass took the click"
  fi
}

bypass 1-bypass
at 300 14; shot 2-preset-menu
at 299 18
bypass 3-bypass-after-preset-menu
at 202 14; shot 4-save-menu
at 257 17; shot 5-name-dialog
xdotool type --delay 50 checked; xdotool key Return; sleep 1.5; shot 6-saved
bypass 7-bypass-after-saving
at 300 14; at 299 18
bypass 8-bypass-after-second-preset-menu
echo "screenshots in $out"
exit $failed
