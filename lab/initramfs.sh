#!/usr/bin/env bash
# Builds the lab's initramfs from what is installed on this machine: busybox, the guest's /init,
# and the kernel modules the lab needs with everything they depend on, for the newest kernel
# that has both an image in /boot and its modules.
#   lab/initramfs.sh OUT_DIR   → OUT_DIR/initramfs.cpio.gz, OUT_DIR/vmlinuz (a link)
set -euo pipefail

out=${1:?usage: initramfs.sh OUT_DIR}
lab=$(cd "$(dirname "$0")" && pwd)

# Shares the host's root with the guest (virtio PCI, 9p), and the USB serial adapter on an
# xHCI controller. The 8250 UART driver is built into the kernel.
wanted=(virtio_pci 9pnet_virtio 9p xhci_pci ftdi_sio)

kernel=""
for dir in $(ls -1d /lib/modules/*/ 2>/dev/null | sort -V -r); do
  version=$(basename "$dir")
  if [[ -f /boot/vmlinuz-$version ]]; then kernel=$version; break; fi
done
[[ -n "$kernel" ]] || { echo "initramfs: no kernel with modules installed (linux-image-amd64)" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,host,modules}

# Each module after the modules it needs, each once; built-in ones need no file.
declare -A placed=()
order=()
place() {
  local name=${1//-/_}
  [[ -n "${placed[$name]:-}" ]] && return
  placed[$name]=1
  local path
  path=$(modinfo -k "$kernel" -n "$name" 2>/dev/null) || { echo "initramfs: no module $name in $kernel" >&2; exit 1; }
  [[ "$path" == "(builtin)"* || "$path" == builtin* ]] && return
  local depends
  depends=$(modinfo -k "$kernel" -F depends "$name")
  local dep
  for dep in ${depends//,/ }; do place "$dep"; done
  case "$path" in
    *.ko) cp "$path" "$root/modules/$name.ko" ;;
    *.ko.xz) xz -dc "$path" >"$root/modules/$name.ko" ;;
    *.ko.zst) zstd -qdc "$path" >"$root/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$path" >"$root/modules/$name.ko" ;;
    *) echo "initramfs: cannot read $path" >&2; exit 1 ;;
  esac
  order+=("$name")
}
for module in "${wanted[@]}"; do place "$module"; done
printf '%s\n' "${order[@]}" >"$root/modules/order"

cp /bin/busybox "$root/bin/busybox"
for applet in sh mount umount mkdir insmod chroot poweroff cat sleep echo sed ln; do
  ln -s busybox "$root/bin/$applet"
done
install -m 755 "$lab/guest/init" "$root/init"

mkdir -p "$out"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$out/initramfs.cpio.gz.new"
mv "$out/initramfs.cpio.gz.new" "$out/initramfs.cpio.gz"
ln -sfn "/boot/vmlinuz-$kernel" "$out/vmlinuz"
echo "$kernel"
