#!/usr/bin/env bash
# The main job: sets up the machine and builds every deliverable that exists so far, in both
# trees, then says what it built. (The plugin module, the installer program and the
# custom-action library join this list as they are written.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

bash scripts/setup.sh
for tree in linux windows; do
  cmake --preset "$tree" >/dev/null
  cmake --build --preset "$tree" --target tallyvane_queue
done

echo "Built:"
echo "  alert queue engine (native):  build/linux/queue/libtallyvane_queue.a"
echo "  alert queue engine (Windows): build/windows/queue/libtallyvane_queue.a"
echo "No runnable deliverable exists yet: the plugin module, installer and custom actions come next."
