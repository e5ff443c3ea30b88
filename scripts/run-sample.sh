#!/usr/bin/env bash
# The main job: builds the host and boots the sample game end to end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vorlan-host

data_dir=$(mktemp -d -t vorlan-sample-XXXXXX)
trap 'rm -rf "$data_dir"' EXIT
./build/apps/vorlan-host/vorlan-host --config vorlan.example.toml --data-dir "$data_dir" --frames "${FRAMES:-120}"
