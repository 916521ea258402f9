#!/usr/bin/env bash
# make test-drivers: the programs of a build tree against the kernel's real serial drivers, in a
# virtual machine that boots this machine's own kernel with a small initramfs and sees the host's
# root read-only. Two boots:
#   uart  the guest's second 8250 UART (ttyS1, COM2) wired to the simulator on the host
#   usb   an FTDI USB serial adapter (ttyUSB0, COM33) on an xHCI controller, its far end the
#         simulator; unplugged and plugged in again through QEMU's control connection
# Prints one line per check and ends with a summary; exits 1 when any check failed.
#   lab/run.sh [BUILD_DIR]      LAB_ACCEL=tcg|kvm (default tcg), LAB_BOOT_LIMIT seconds per boot
#                               (default 420), LAB_SCENARIOS="uart usb"
set -uo pipefail

lab=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$lab/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=$build/driver-lab
accel=${LAB_ACCEL:-tcg}
boot_limit=${LAB_BOOT_LIMIT:-420}
scenarios=${LAB_SCENARIOS:-uart usb}
sim=$build/sim/rostermate-sim

passed=0
failed=0
started=$(date +%s)
own_pids=()

# Everything this run started ends with it, by its own process id.
cleanup() {
  local pid
  for pid in "${own_pids[@]}"; do kill "$pid" 2>/dev/null; done
  sleep 0.5
  for pid in "${own_pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
}
trap cleanup EXIT

report() {  # report ok|FAIL NAME DETAIL
  printf '%-4s %-22s %s\n' "$1" "$2" "$3"
  if [[ $1 == ok ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
measure() { printf '%-4s %-22s %s\n' "--" "$1" "$2"; }
# Figures the host takes during a boot, printed after the guest's own lines of that boot.
host_figures=()
host_figure() { host_figures+=("$1|$2"); }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

for program in "$build/src/app/rostermate" "$sim" "$build/lab/probe/rostermate-lab-probe"; do
  if [[ ! -x "$program" ]]; then
    echo "test-drivers: $program is not built" >&2
    exit 1
  fi
done

rm -rf "$out"
mkdir -p "$out"
if ! kernel=$("$lab/initramfs.sh" "$out"); then
  echo "test-drivers: the initramfs could not be built" >&2
  exit 1
fi
echo "Kernel $kernel under QEMU ($accel); logs in $out"

# --- The simulator on the host end of each serial line -----------------------------------------

# Starts a simulator with its conversation in LOG; sets SIM_DEVICE to its pseudo-terminal.
start_sim() {
  local log=$1
  mkdir -p "$out/ports"
  ROSTERMATE_PORTS="$out/ports" "$sim" --verbose --com 99 >"$log" 2>&1 &
  own_pids+=($!)
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    SIM_DEVICE=$(sed -n 's/.* -> \(\/dev\/[^ ]*\) .*/\1/p' "$log" | head -n 1)
    [[ -n "$SIM_DEVICE" ]] && return 0
    sleep 0.1
  done
  echo "test-drivers: the simulator did not start: $(cat "$log")" >&2
  return 1
}

# --- QEMU and its control connection ------------------------------------------------------------

# Starts the machine for SCENARIO with extra QEMU arguments; sets QEMU_PID, CONSOLE, QMP_IN/OUT.
boot() {
  local scenario=$1
  shift
  CONSOLE=$out/console-$scenario.log
  local qmp=$out/qmp-$scenario
  mkfifo "$qmp.in" "$qmp.out"
  local accel_args=(-accel tcg)
  [[ $accel == kvm ]] && accel_args=(-accel kvm -cpu host)
  qemu-system-x86_64 "${accel_args[@]}" -m 1024 -smp 2 -nodefaults -display none -no-reboot \
    -kernel "$out/vmlinuz" -initrd "$out/initramfs.cpio.gz" \
    -append "console=ttyS0 quiet panic=-1 lab.script=$lab/guest/checks.sh lab.args=$scenario,$build" \
    -chardev "file,id=console,path=$CONSOLE" -serial chardev:console \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -chardev "pipe,id=qmp,path=$qmp" -mon chardev=qmp,mode=control \
    "$@" >"$out/qemu-$scenario.log" 2>&1 &
  QEMU_PID=$!
  own_pids+=("$QEMU_PID")
  BOOT_END=$(($(date +%s) + boot_limit))
  exec {QMP_IN}<>"$qmp.in" {QMP_OUT}<>"$qmp.out"
  qmp '{"execute":"qmp_capabilities"}' >/dev/null
}

# Sends one QMP command and prints its answer (events that come first are skipped).
qmp() {
  printf '%s\n' "$1" >&"$QMP_IN"
  local line
  while IFS= read -r -t 20 -u "$QMP_OUT" line; do
    [[ $line == *'"return"'* || $line == *'"error"'* ]] && { echo "$line"; return 0; }
  done
  echo "no answer from QEMU to $1"
  return 1
}

# Waits for a console line holding TEXT (its COUNT-th, default 1) for at most LIMIT seconds
# (default: until the boot's limit). False when the machine stopped or the limit passed first.
console_wait() {
  local text=$1 count=${2:-1} end=$BOOT_END
  [[ -n "${3:-}" ]] && end=$(($(date +%s) + $3))
  ((end <= BOOT_END)) || end=$BOOT_END
  while (($(grep -c -F -- "$text" "$CONSOLE" 2>/dev/null) < count)); do
    (($(date +%s) < end)) && kill -0 "$QEMU_PID" 2>/dev/null || return 1
    sleep 0.05
  done
}

# Waits for the machine to power off; past the boot's limit it is ended.
finish_boot() {
  local scenario=$1
  while kill -0 "$QEMU_PID" 2>/dev/null; do
    if (($(date +%s) >= BOOT_END)); then
      kill "$QEMU_PID" 2>/dev/null
      sleep 2
      kill -9 "$QEMU_PID" 2>/dev/null
      report FAIL "boot-$scenario" "ended after the limit of $boot_limit s"
      break
    fi
    sleep 0.2
  done
  wait "$QEMU_PID" 2>/dev/null
  exec {QMP_IN}>&- {QMP_OUT}>&-
  # The guest's own verdicts, in the order it gave them.
  local line
  while IFS= read -r line; do
    line=${line%$'\r'}
    case "$line" in
      "LAB: ok "*) line=${line#LAB: ok }; report ok "${line%%: *}" "${line#*: }" ;;
      "LAB: FAIL "*) line=${line#LAB: FAIL }; report FAIL "${line%%: *}" "${line#*: }" ;;
      "LAB: measure "*) line=${line#LAB: measure }; measure "${line%%: *}" "${line#*: }" ;;
    esac
  done <"$CONSOLE"
  grep -q "LAB: guest checks ended" "$CONSOLE" ||
    report FAIL "guest-$scenario" "the checks did not run to their end (see $CONSOLE)"
  local figure verdict name detail
  for figure in "${host_figures[@]}"; do
    case "$figure" in
      ok\|* | FAIL\|*) IFS='|' read -r verdict name detail <<<"$figure"; report "$verdict" "$name" "$detail" ;;
      *) measure "${figure%%|*}" "${figure#*|}" ;;
    esac
  done
  host_figures=()
}

# Commands the simulator received (from the program) and replies it sent.
sim_commands() { grep -c ' >> !' "$1"; }

# The simulator's side of a conversation: commands answered, and nothing of its own replies
# coming back to it (a device left echoing).
sim_checks() {
  local name=$1 log=$2
  local commands replies echoed
  commands=$(sim_commands "$log")
  replies=$(grep -c ' << :' "$log")
  echoed=$(grep -c ' >> :' "$log")
  if ((commands > 0 && replies > 0 && echoed == 0)); then
    report ok "$name-no-echo" "$commands commands, $replies replies, none of them echoed back"
  else
    report FAIL "$name-no-echo" "$commands commands, $replies replies, $echoed replies echoed back"
  fi
}

# --- The scenarios ------------------------------------------------------------------------------

scenario_uart() {
  start_sim "$out/sim-uart.log" || return
  boot uart -chardev "serial,id=line,path=$SIM_DEVICE" -serial chardev:line
  finish_boot uart
  sim_checks uart "$out/sim-uart.log"
}

USB_ADAPTER='{"execute":"device_add","arguments":{"driver":"usb-serial","id":"adapter","bus":"xhci.0","chardev":"line"}}'
USB_UNPLUG='{"execute":"device_del","arguments":{"id":"adapter"}}'

# Returns once the program is in the middle of a list: a few more entries read (of the simulator
# LOG), most still to come.
mid_transfer() {
  local reads
  reads=$(sim_commands "$1")
  while (($(sim_commands "$1") < reads + 12)); do
    kill -0 "$QEMU_PID" 2>/dev/null && (($(date +%s) < BOOT_END)) || break
    sleep 0.02
  done
}

# Unplugs the adapter and says how long after it the console showed TEXT (its COUNT-th); the
# guest gives up after 40 s.
unplug_and_time() {
  local text=$1 count=$2
  local start
  start=$(now_ms)
  qmp "$USB_UNPLUG" >/dev/null
  if console_wait "$text" "$count" 45; then echo "report $(($(now_ms) - start)) ms after device_del"
  else echo "no report within 45 s of device_del"; fi
}

scenario_usb() {
  start_sim "$out/sim-usb.log" || return
  boot usb -device qemu-xhci,id=xhci -chardev "serial,id=line,path=$SIM_DEVICE"
  qmp "$USB_ADAPTER" >/dev/null
  local problem="rostermate: activity: Problem transmitting on COM33"
  if console_wait "LAB: @unplug-mid-read"; then
    mid_transfer "$out/sim-usb.log"
    host_figure unplug-mid-read "$(unplug_and_time "$problem" 1)"
    console_wait "LAB: @replug" 1 && qmp "$USB_ADAPTER" >/dev/null
    local answered
    answered=$(grep -c ' << :' "$out/sim-usb.log")
    if console_wait "LAB: @unplug-idle"; then
      if (($(grep -c ' << :' "$out/sim-usb.log") > answered)); then
        host_figure ok "replug-answered|the instrument answered the window again after the re-plug"
      else
        host_figure FAIL "replug-answered|no reply reached the window after the re-plug"
      fi
      host_figure unplug-idle "$(unplug_and_time "$problem" 2)"
    fi
    console_wait "LAB: @replug" 2 && qmp "$USB_ADAPTER" >/dev/null
  fi
  if console_wait "LAB: @unplug-cli-read"; then
    mid_transfer "$out/sim-usb.log"
    host_figure cli-unplug "$(unplug_and_time "rostermate-cli: COM33" 1)"
    console_wait "LAB: @replug" 3 && qmp "$USB_ADAPTER" >/dev/null
  fi
  if console_wait "LAB: @unplug-replug"; then
    qmp "$USB_UNPLUG" >/dev/null
    sleep 1
    qmp "$USB_ADAPTER" >/dev/null
  fi
  finish_boot usb
  sim_checks usb "$out/sim-usb.log"
}

for scenario in $scenarios; do
  "scenario_$scenario"
  cleanup
  own_pids=()
done

echo "$passed passed, $failed failed ($(($(date +%s) - started)) s)"
((failed == 0))
