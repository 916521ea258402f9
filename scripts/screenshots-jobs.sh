#!/usr/bin/env bash
# Pictures of Read All for the README: the window under Xvfb with IceWM, connected to the
# simulator at 9600 baud, (1) while Read All runs and (2) after a Read All that a garbled reply
# cut short. Written to docs/read-all-progress.png and docs/read-all-incomplete.png.
#   scripts/screenshots-jobs.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
app="$build/src/app/rostermate"
sim="$build/sim/rostermate-sim"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" ROSTERMATE_PORTS="$work/ports" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$ROSTERMATE_PORTS" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fifo="$work/display"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 800x640x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <"$fifo"
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
icewm >/dev/null 2>&1 &
pids+=($!)

# The window's picture, frame and title bar included, as a small PNG.
shoot() {
    local window geometry
    window=$(xdotool search --name "Corvane Rostermate" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # IceWM's frame: a few pixels around, the title bar above.
    geometry="$((WIDTH + 8))x$((HEIGHT + 30))+$((X - 4))+$((Y - 26))"
    xwd -root -silent >"$work/screen.xwd"
    python3 - "$work/screen.xwd" "$1" "$geometry" <<'PY'
# A 24-bit ZPixmap dump of the screen (xwd), cropped, as a PNG.
import re, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header, width, height = fields[0], fields[4], fields[5]
byte_order, bits, line, colours = fields[7], fields[11], fields[12], fields[19]
step = bits // 8  # bytes per pixel in the dump (lines may be padded)
pixels = data[header + 12 * colours:]
w, h, x0, y0 = map(int, re.match(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", sys.argv[3]).groups())
x0, y0 = max(x0, 0), max(y0, 0)
w, h = min(w, width - x0), min(h, height - y0)
rows = bytearray()
for y in range(y0, y0 + h):
    row = pixels[y * line + step * x0: y * line + step * (x0 + w)]
    rows.append(0)
    for i in range(0, len(row), step):
        b, g, r = (row[i], row[i + 1], row[i + 2]) if byte_order == 0 else (row[i + step - 1], row[i + step - 2], row[i + step - 3])
        rows += bytes((r, g, b))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
    echo "$1"
}

# Runs the simulator with these options and the window connected to it until the instrument
# has answered; then `job` is called, and everything stops again.
session() {
    local job=$1
    shift
    "$sim" --verbose --com 9 "$@" >"$work/sim.log" 2>&1 &
    local sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 50); do [[ -e "$ROSTERMATE_PORTS/COM9" ]] && break; sleep 0.1; done
    "$app" --connect 9 >"$work/app.log" 2>&1 &
    local app_pid=$!
    pids+=("$app_pid")
    for _ in $(seq 100); do grep -q a8016 "$work/sim.log" 2>/dev/null && break; sleep 0.1; done
    for _ in $(seq 50); do xdotool search --name "Corvane Rostermate" >/dev/null && break; sleep 0.1; done
    sleep 2
    xdotool search --name "Corvane Rostermate" windowactivate --sync
    "$job"
    kill "$app_pid" "$sim_pid"
    wait "$app_pid" "$sim_pid" 2>/dev/null || true
}

progress() {
    xdotool key --clearmodifiers ctrl+shift+r
    sleep 6
    shoot docs/read-all-progress.png
}
incomplete() {
    xdotool key --clearmodifiers ctrl+shift+r
    sleep 16
    shoot docs/read-all-incomplete.png
}

session progress
# Every 140th reply garbled: the first falls in the middle of Read All.
session incomplete --fault bad-checksum --fault-every 140
