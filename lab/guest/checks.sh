#!/bin/bash
# The driver lab's checks inside the virtual machine (started by the guest's /init in the host's
# root, read-only): the programs of the build tree against the kernel's real serial drivers.
#   checks.sh uart|usb BUILD_DIR
# Every line meant for the host starts with "LAB: ": "LAB: ok NAME: detail", "LAB: FAIL NAME:
# detail", "LAB: measure NAME: value", and "LAB: @EVENT" where the host is to act (unplug, re-plug
# the adapter) before the checks go on. Lines of the programs themselves pass through as they are.
scenario=$1
build=$2
app=$build/src/app/rostermate
probe=$build/lab/probe/rostermate-lab-probe
cli=$build/src/cli/rostermate-cli

mkdir -p -m 700 "$XDG_RUNTIME_DIR" && mkdir -p "$HOME"
export QT_QPA_PLATFORM=offscreen

ok() { echo "LAB: ok $1: $2"; }
fail() { echo "LAB: FAIL $1: $2"; }
check() {  # check NAME DETAIL COMMAND...: ok when the command succeeds
  local name=$1 detail=$2
  shift 2
  if "$@"; then ok "$name" "$detail"; else fail "$name" "$detail"; fi
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits up to LIMIT seconds for COMMAND to succeed, looking every 50 ms.
wait_for() {
  local limit=$1
  shift
  local end=$(($(now_ms) + limit * 1000))
  until "$@"; do
    (($(now_ms) < end)) || return 1
    sleep 0.05
  done
}
holds() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q -- "-> $2"; }
has_line() { grep -q -F -- "$2" "$1" 2>/dev/null; }
count_lines() { grep -c -F -- "$2" "$1" 2>/dev/null; }
listed() { "$probe" ports | grep -q "^$1 $2\$"; }
unlisted() { ! "$probe" ports | grep -q "^$1 "; }

# CPU time (user + system, in clock ticks) of a process, all its threads.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Voluntary context switches of all threads of a process: how often it went to sleep.
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }

# The port list on real sysfs: which ports the program offers.
port_list() {
  local name=$1
  shift
  local list
  list=$("$probe" ports | tr '\n' ' ')
  local want missing=""
  for want in "$@"; do
    case "$want" in
      !*) if "$probe" ports | grep -q "^${want#!} "; then missing+=" ${want#!} listed"; fi ;;
      *) if ! "$probe" ports | grep -q "^$want "; then missing+=" $want missing"; fi ;;
    esac
  done
  if [[ -z "$missing" ]]; then ok "$name" "$list"; else fail "$name" "${missing# } (list: $list)"; fi
}

# Once program PID holds DEVICE, the device must be in raw mode.
raw_while_held() {
  local name=$1 pid=$2 device=$3 program=$4
  if wait_for 60 holds "$pid" "$device"; then
    local mode
    mode=$("$probe" termios "$device")
    if [[ "$mode" == *": raw" ]]; then ok "$name" "$mode while the $program holds it"
    else fail "$name" "$mode while the $program holds it"; fi
  else
    fail "$name" "the $program never opened $device"
  fi
}

# The window connects on COM n, reads the first list and ends; while it holds the device, the
# device must be in raw mode.
window_conversation() {
  local name=$1 com=$2 device=$3
  local start
  start=$(now_ms)
  "$app" --connect "$com" --screenshot "/tmp/$name.png" >"/tmp/$name.out" 2>"/tmp/$name.err" &
  local pid=$!
  raw_while_held "$name-raw" "$pid" "$device" window
  if ! wait_for 120 eval "! kill -0 $pid 2>/dev/null"; then
    kill "$pid"
    fail "$name" "the window did not end within 120 s"
  fi
  wait "$pid"
  local status=$?
  if [[ $status -eq 0 && ! -s "/tmp/$name.err" ]]; then
    ok "$name" "COM$com connected and its first list read in $((($(now_ms) - start) / 1000)) s"
  else
    fail "$name" "exit $status: $(tr '\n' ' ' <"/tmp/$name.err")"
  fi
  cat "/tmp/$name.err"
}

# The library opens a device that no program has set up yet (9600 8N1, cooked, as the kernel
# starts it) at those very settings: the line must be raw while it is held, through the dispatcher
# alone and through the com port component as the programs use it. (The driver keeps the raw
# settings afterwards, so this comes before anything else opens the device.)
library_raw() {
  local name=$1 com=$2 device=$3
  local initial mode
  initial=$("$probe" termios "$device")
  if mode=$("$probe" open-raw "$com"); then ok "$name" "${mode#termios } while the dispatcher holds it (before: ${initial#*: })"
  else fail "$name" "${mode#termios } while the dispatcher holds it (before: ${initial#*: })"; fi
  # Once more from the kernel's state, for the component.
  "$probe" hold "$com" 3 >"/tmp/$name.out" 2>&1 &
  local pid=$!
  if wait_for 20 has_line "/tmp/$name.out" "hold COM$com: open"; then
    mode=$("$probe" termios "$device")
    if [[ "$mode" == *": raw" ]]; then ok "$name-port" "${mode#termios } while the com port holds it"
    else fail "$name-port" "${mode#termios } while the com port holds it"; fi
  else
    fail "$name-port" "COM$com did not open: $(cat "/tmp/$name.out")"
  fi
  wait "$pid"
}

# How often PID's threads woke over about 5 s, given per 5 s of the clock (a sleep of the
# emulated machine may last longer than asked).
wakeups_per_5s() {
  local pid=$1
  local start before after
  start=$(now_ms)
  before=$(wakeups "$pid")
  sleep 5
  after=$(wakeups "$pid")
  local elapsed=$(($(now_ms) - start))
  echo "$(((after - before) * 5000 / elapsed)) wake-ups per 5 s (over $((elapsed / 1000)) s)"
}

# An open port left alone: how often its threads wake.
idle_wakeups() {
  local name=$1 com=$2
  "$probe" hold "$com" 120 >"/tmp/$name.out" 2>&1 &
  local pid=$!
  if ! wait_for 20 has_line "/tmp/$name.out" "hold COM$com: open"; then
    fail "$name" "COM$com did not open: $(cat "/tmp/$name.out")"
    kill "$pid"
    return
  fi
  sleep 1
  echo "LAB: measure $name: $(wakeups_per_5s "$pid") of an open idle COM$com"
  kill "$pid"
  wait "$pid" 2>/dev/null
}

uart() {
  port_list ports-uart COM1 COM2 '!COM3' '!COM4' '!COM33'
  library_raw library-uart-raw 2 /dev/ttyS1
  window_conversation window-uart 2 /dev/ttyS1
  local loop status
  loop=$("$probe" modem-loop 2)
  status=$?
  check modem-loop "$(echo "$loop" | sed 's/^modem-loop COM2 //' | tr '\n' ';')" [ $status -eq 0 ]
  idle_wakeups idle-uart 2
  if [[ -x "$cli" ]]; then cli_checks cli-uart 2 /dev/ttyS1; else fail cli-uart "no program at $cli"; fi
}

usb() {
  if wait_for 30 test -e /dev/ttyUSB0; then ok usb-adapter "$(readlink -f /sys/class/tty/ttyUSB0/device/driver)"
  else fail usb-adapter "no /dev/ttyUSB0 within 30 s"; return; fi
  port_list ports-usb COM1 COM33 '!COM2' '!COM3' '!COM4'
  library_raw library-usb-raw 33 /dev/ttyUSB0
  window_conversation window-usb 33 /dev/ttyUSB0
  idle_wakeups idle-usb 33
  if [[ -x "$cli" ]]; then cli_checks cli-usb 33 /dev/ttyUSB0; else fail cli-usb "no program at $cli"; fi
  unplug_and_replug
  if [[ -x "$cli" ]]; then cli_unplug; fi  # cli-usb has already said so when it is missing
  replug_while_held
}

# The adapter goes in the middle of a list read: the window says so, nothing spins, and once the
# adapter is back the window carries on by itself. Then once more while it is idle.
unplug_and_replug() {
  local err=/tmp/unplug.err
  : >"$err"
  "$app" --connect 33 --read-first-list --log-activity 2> >(tee -a "$err") &
  local pid=$!
  if ! wait_for 60 has_line "$err" "instrument: A1234"; then
    fail unplug-report "the window did not connect: $(tr '\n' ' ' <"$err")"
    kill "$pid"
    return
  fi
  echo "LAB: @unplug-mid-read"
  local problem="activity: Problem transmitting on COM33"
  if wait_for 40 has_line "$err" "$problem"; then
    ok unplug-report "the window shows \"${problem#activity: }\""
  else
    fail unplug-report "no transmit problem shown within 40 s of the unplug"
  fi
  local ticks start
  ticks=$(cpu_ticks "$pid")
  start=$(now_ms)
  sleep 3
  local used=$(($(cpu_ticks "$pid") - ticks)) elapsed=$(($(now_ms) - start))
  # Clock ticks are hundredths of a second: at most 30 % of a core.
  check unplug-cpu "$((used * 10)) ms of CPU in $elapsed ms after the unplug" [ $((used * 10)) -lt $((elapsed * 3 / 10)) ]
  wait_for 5 unlisted COM33
  port_list ports-unplugged '!COM33'
  echo "LAB: @replug"
  # It carries on by itself: it identifies the instrument again, or talks to it without asking
  # who is there and without another problem.
  local known="instrument: A1234" communicating="activity: Communicating with instrument"
  local identified talked
  identified=$(count_lines "$err" "$known")
  talked=$(count_lines "$err" "$communicating")
  if wait_for 60 eval '[ $(count_lines "$err" "$known") -gt $identified ] ||
                       [ $(count_lines "$err" "$communicating") -gt $talked ]'; then
    # One idle poll of the instrument (it must answer), and what the window costs meanwhile.
    sleep 1
    echo "LAB: measure idle-window-usb: $(wakeups_per_5s "$pid") of the window connected on COM33 (polling the instrument every 5 s)"
    if [[ $(count_lines "$err" "$known") -gt $identified ]] ||
       ! tail -n 1 "$err" | grep -q -e "?####" -e "Problem"; then
      ok replug-carries-on "the window talks to the instrument on COM33 again by itself"
    else
      fail replug-carries-on "the window did not find the instrument again: $(tail -n 3 "$err" | tr '\n' ' ')"
    fi
  else
    fail replug-carries-on "the window did not take up COM33 again within 60 s"
  fi
  echo "LAB: @unplug-idle"
  if wait_for 40 eval '[ $(count_lines "$err" "$problem") -ge 2 ]'; then
    ok unplug-idle-report "the window shows the transmit problem of an idle line"
  else
    fail unplug-idle-report "no transmit problem shown within 40 s of an idle unplug"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null
  echo "LAB: @replug"
  wait_for 60 test -e /dev/ttyUSB0
}

# The adapter comes back while a program still holds the old device open: the kernel gives it a
# new name, which the port list shows instead of the old one.
replug_while_held() {
  "$probe" hold 33 60 lost >/tmp/held.out 2>&1 &
  local pid=$!
  if ! wait_for 20 has_line /tmp/held.out "hold COM33: open"; then
    fail replug-held "COM33 did not open: $(cat /tmp/held.out)"
    kill "$pid"
    return
  fi
  echo "LAB: @unplug-replug"
  if wait_for 60 test -e /dev/ttyUSB1; then
    port_list replug-held-ports COM34 '!COM33'
  else
    fail replug-held-ports "no new adapter device within 60 s: $(ls /dev/ttyUSB* 2>&1)"
  fi
  if wait_for 10 has_line /tmp/held.out "device lost (reported)"; then
    ok replug-held-report "the library reported the old device gone to the program holding it"
  else
    fail replug-held-report "the program holding COM33 was not told its device went"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null
  cat /tmp/held.out
}

# The command-line program: the instrument's facts, and a list read into a folder (99 entries
# of 16 characters and CR LF), the device raw while it is held.
cli_checks() {
  local name=$1 com=$2 device=$3
  local info status
  info=$("$cli" info --port "$com" --json 2>"/tmp/$name-info.err")
  status=$?
  if [[ $status -eq 0 && "$info" == *'"serial": "A1234"'* || $status -eq 0 && "$info" == *'"serial":"A1234"'* ]]; then
    ok "$name-info" "$(echo "$info" | tr -d '\n' | cut -c1-120)"
  else
    fail "$name-info" "exit $status: $info $(tr '\n' ' ' <"/tmp/$name-info.err")"
  fi
  local dir=/tmp/$name-read
  "$cli" read --port "$com" --list vehicles --dir "$dir" --quiet 2>"/tmp/$name-read.err" &
  local pid=$!
  raw_while_held "$name-raw" "$pid" "$device" "command-line program"
  wait "$pid"
  status=$?
  local size
  size=$(stat -c %s "$dir/Vehicles.ID" 2>/dev/null)
  if [[ $status -eq 0 && "$size" == 1782 ]]; then ok "$name-read" "COM$com: the vehicle list read, 99 entries"
  else fail "$name-read" "exit $status, Vehicles.ID of ${size:-no} bytes: $(tr '\n' ' ' <"/tmp/$name-read.err")"; fi
}

# The command-line program loses the adapter in the middle of a read: it exits 1 naming the
# port, and leaves no partial file.
cli_unplug() {
  local dir=/tmp/cli-unplug err=/tmp/cli-unplug.err
  "$cli" read --port 33 --list vehicles --dir "$dir" --quiet 2> >(tee "$err") &
  local pid=$!
  if ! wait_for 60 holds "$pid" /dev/ttyUSB0; then
    fail cli-unplug "the command-line program never opened /dev/ttyUSB0"
    kill "$pid"
    return
  fi
  echo "LAB: @unplug-cli-read"
  if ! wait_for 60 eval "! kill -0 $pid 2>/dev/null"; then
    kill "$pid"
    fail cli-unplug "the command-line program did not end within 60 s of the unplug"
  fi
  wait "$pid"
  local status=$?
  sleep 0.2  # the last of its words through tee
  if [[ $status -eq 1 ]] && grep -q "COM33" "$err" && [[ ! -e "$dir/Vehicles.ID" ]]; then
    ok cli-unplug "exit 1: $(head -n 1 "$err")"
  else
    fail cli-unplug "exit $status, $(ls "$dir" 2>/dev/null | tr '\n' ' ')$(tr '\n' ' ' <"$err")"
  fi
  echo "LAB: @replug"
  wait_for 60 test -e /dev/ttyUSB0
}

case "$scenario" in
  uart) uart ;;
  usb) usb ;;
  *) fail guest "unknown scenario $scenario" ;;
esac
