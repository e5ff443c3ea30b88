#!/usr/bin/env bash
# Drives a test-mode host through its auto-testing server with curl alone. The host boots the
# sample's built-in content (no devserver: the servers it would ask are down, so it plays what it
# carries), takes a free port for the server ([autotest] port = 0 in the development
# configuration) and runs sample/scripts/autotest_driven.lua, which waits for "/done". The script
# then asks the sample's Lua routes for their status, downloads the server's own "/" page into
# the test folder, shows that a ".." path is refused, and ends the run; a host still running at
# the end is stopped by its pid. Needs scripts/setup.sh once.
#
# It then records taps on the sample's buttons and a drag over its island through the simulated
# pointer (/input), replays the recording at speed 2, renames the buttons' window and replays
# again to show the corrected script.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j 4 --target vorlan-host sample_content

work=$(mktemp -d -t vorlan-autotest-XXXXXX)
host_pid=""
cleanup() {
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then
    echo "run-autotest: stopping the host (pid $host_pid)" >&2
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

./build/apps/vorlan-host/vorlan-host --config vorlan.example.toml --data-dir "$work/data" \
  --app-data build/sample-out/app --resources sample/resources --boot-timeout 120 \
  --run sample/scripts/autotest_driven.lua > "$work/host.out" 2> "$work/host.err" &
host_pid=$!

base=""
for _ in $(seq 1 1200); do
  base=$(sed -n 's|^\[autotest\] driven through \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$work/host.out")
  [ -n "$base" ] && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$base" ]; then
  echo "run-autotest: the host did not start its auto-testing server" >&2
  cat "$work/host.out" "$work/host.err" >&2
  exit 1
fi
echo "host pid $host_pid, auto-testing server $base"

show() {  # show METHOD PATH [curl arguments...]
  local method=$1 path=$2
  shift 2
  echo "--- $method /$path"
  curl -sS --max-time 30 -X "$method" -w '\n(status %{http_code})\n' "$@" "$base$path"
}

show GET ""
show GET "status"
show GET "no/such/route"
show OPTIONS "status" -H "Origin: http://evil.example"
show GET "a/%2e%2e/b" --path-as-is
show GET "" -H "Host: rebound.example:${base##*:}"

# A download into the test folder, and one whose path would leave it.
show GET "download?url=${base}&path=pages%2Fup.txt"
for _ in $(seq 1 100); do
  [ -f "$work/data/AutoTesting/pages/up.txt" ] && break
  sleep 0.1
done
echo "--- downloaded: $(cat "$work/data/AutoTesting/pages/up.txt" 2>/dev/null || echo '(nothing)')"
show GET "download?url=${base}&path=..%2Fescaped.txt"
[ -e "$work/data/escaped.txt" ] && { echo "run-autotest: a '..' download was written" >&2; exit 1; }

# Recording taps and a drag through the simulated pointer, then replaying them at speed 2.
where() {  # where PATH: the screen point "x y" of a UI object's centre (409 while input plays)
  local out
  for _ in $(seq 1 100); do
    out=$(curl -sS --max-time 30 -w ' %{http_code}' "${base}where?path=$1")
    [ "${out##* }" = 200 ] && { echo "${out% *}"; return; }
    sleep 0.05
  done
  echo "run-autotest: no place for $1" >&2
  exit 1
}
tap() {  # tap PATH
  local xy
  xy=$(where "$1")
  show GET "input?action=tap&x=${xy% *}&y=${xy#* }"
}
replay_and_wait() {
  show POST "replay?speed=2" --data-binary ""
  for _ in $(seq 1 600); do
    [ "$(curl -sS -o /dev/null -w '%{http_code}' "${base}replay/result")" = 200 ] && break
    sleep 0.1
  done
  show GET "replay/result"
}
show GET "record?action=start"
tap "UIRoot(Clone)/Canvas/ShopButton"
tap "UIRoot(Clone)/Canvas/ShopWindow/CloseButton"
tap "UIRoot(Clone)/Canvas/BagButton"
show GET "input?action=down&x=640&y=500"
show GET "input?action=move&x=700&y=500"
show GET "input?action=move&x=760&y=500"
show GET "input?action=up&x=760&y=500"
for _ in $(seq 1 100); do  # 409 while the simulated pointer still plays its actions
  [ "$(curl -sS -o /dev/null -w '%{http_code}' "${base}status")" = 200 ] || break
  curl -sS -o "$work/recorded.txt" -w '%{http_code}' "${base}record?action=stop" | grep -q 200 && break
  sleep 0.1
done
echo "--- recorded script"
cat "$work/recorded.txt"
replay_and_wait

# The window's object renamed since the recording: the replay finds the button again (after its
# retries) and answers the corrected script.
show GET "rename?path=UIRoot(Clone)/Canvas/ShopWindow&name=ShopPanel"
replay_and_wait

show GET "done"
status=0
wait "$host_pid" || status=$?
host_pid=""
echo "host exited with status $status"
exit "$status"
