#!/usr/bin/env bash
# The main job: builds the host, the devserver and the sample content (a release and a hotfix),
# serves the CDN, API and BI collector from vorlan-devserver on free loopback ports with the
# hotfix folder chosen for this (gray) user, and boots the sample game against it with a fresh
# data directory. The devserver is stopped by its pid at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target vorlan-host vorlan-devserver sample_content sample_hotfix_content

work=$(mktemp -d -t vorlan-sample-XXXXXX)
devserver_pid=""
cleanup() {
  if [ -n "$devserver_pid" ]; then kill "$devserver_pid" 2>/dev/null || true; wait "$devserver_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The CDN tree as test builds request it: <host>/vorlan_hotfix/local/<folder>/Android/...
cdn="$work/cdn/vorlan_hotfix/local"
mkdir -p "$cdn"
cp -r build/sample-out/cdn/. "$cdn/"
cp -r build/sample-hotfix-out/cdn/. "$cdn/"

# Every CDN answer trickles in at THROTTLE bytes per second (default 2 KiB/s), as over a slow
# phone network, so the download's progress bar visibly climbs.
./build/apps/vorlan-devserver/vorlan-devserver --root "$work/cdn" --port 0 --udp-port 0 \
  --throttle "${THROTTLE:-2048}" --config vorlan.example.toml > "$work/devserver.out" 2> "$work/devserver.err" &
devserver_pid=$!
for _ in $(seq 1 100); do
  grep -q '^udp_port=' "$work/devserver.out" 2>/dev/null && break
  sleep 0.05
done
http_port=$(sed -n 's/^http_port=//p' "$work/devserver.out")
udp_port=$(sed -n 's/^udp_port=//p' "$work/devserver.out")
if [ -z "$http_port" ] || [ -z "$udp_port" ]; then
  echo "run-sample: the devserver did not start" >&2
  cat "$work/devserver.err" >&2
  exit 1
fi
base="http://127.0.0.1:$http_port"
echo "devserver: $base (udp $udp_port), pid $devserver_pid"

# This user is in the gray group: the API answers the hotfix folder.
curl -fsS -X POST -d "" "$base/_control/api/gray?rcode=0&folder=hotfix" > /dev/null

# The development configuration, every service pointed at this devserver (the sandbox polls its
# events: trigger them with POST $base/_control/sandbox/purchase?product=P).
sed -e "s|^\[net.urls.override\]|[net.urls.override]\nBL = [\"$base\"]\nHT = [\"$base\"]\nDA = [\"$base\"]\nS3 = [\"$base\"]\n\"BL-UDP\" = [\"udp://127.0.0.1:$udp_port\"]|" \
  -e "s|^events_url = \"\"|events_url = \"$base/sandbox/events\"|" \
  vorlan.example.toml > "$work/vorlan.toml"

# The last frame the game draws is kept as a picture (run-sample.sh --windowed shows the game in a
# window when a display exists).
shot="${SCREENSHOT:-$root/build/sample-last-frame.png}"
./build/apps/vorlan-host/vorlan-host --config "$work/vorlan.toml" --data-dir "$work/data" \
  --app-data build/sample-out/app --resources sample/resources --frames "${FRAMES:-600}" \
  --screenshot "$shot" "$@"
echo "last frame: $shot"
