#!/bin/sh
# Share of the network thread's CPU samples spent in the C allocator, for net_bench's HTTP rows.
#
#   bench/net_thread_allocs.sh [build dir] [in flight]      (defaults: build, 64)
#
# Records `net_bench` twice with `perf record --call-graph dwarf -F 1500`: our side
# (BM_Http/ours/.*/<in flight>) and the raw curl side (BM_Http/baseline/.*/<in flight>). A sample
# counts as an allocation when its innermost frame is in glibc's malloc/free family (malloc, calloc,
# realloc, free and their internals: _int_malloc, _int_free, malloc_consolidate, tcache_*,
# unlink_chunk). The thread measured is the one whose stacks hold NetworkThread::Run (ours) or
# BM_RawCurlMulti (raw curl, which runs on the benchmark's thread). The callers line names the first
# frame outside the allocator and the standard library, so it shows whose allocations they are.
set -eu
build=${1:-build}
inflight=${2:-64}
bench="$build/bench/net_bench"
[ -x "$bench" ] || { echo "net_thread_allocs: no $bench (build the net_bench target)" >&2; exit 1; }
command -v perf >/dev/null || { echo "net_thread_allocs: perf is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # side marker
  perf record -q -o "$work/$1.data" --call-graph dwarf -F 1500 \
    "$bench" --benchmark_filter="BM_Http/$1/.*/$inflight/" >/dev/null 2>"$work/$1.err" ||
    { cat "$work/$1.err" >&2; exit 1; }
  perf script -i "$work/$1.data" -F tid,ip,sym 2>/dev/null | awk -v marker="$2" -v side="$1" '
    function is_alloc(s) {
      sub(/@.*/, "", s); sub(/^__GI_+/, "", s); sub(/^_*libc_/, "", s)
      return s ~ /^(malloc|calloc|realloc|free|cfree)$/ || s ~ /^_int_(malloc|free|realloc)$/ ||
             s ~ /^(malloc_consolidate|unlink_chunk|tcache_)/
    }
    BEGIN { RS = "" ; FS = "\n" }
    {
      split($1, head, " "); tid = head[1]
      inner = ""; caller = ""; marked = 0
      for (i = 2; i <= NF; ++i) {
        line = $i; sub(/^[ \t]*[0-9a-f]+ /, "", line); sub(/ \(.*\)$/, "", line)
        if (i == 2) inner = line
        if (index(line, marker)) marked = 1
        if (caller == "" && i > 2 && !is_alloc(line) && line != "[unknown]" && line !~ /^(std::|operator |__gnu_cxx)/) caller = line
      }
      samples[tid]++
      if (marked) mark[tid] = 1
      if (is_alloc(inner)) { allocs[tid]++; by[tid, caller]++ }
    }
    END {
      for (t in mark) {
        printf "%s: %d of %d samples in the allocator (%.1f %%)\n", side, allocs[t], samples[t], 100.0 * allocs[t] / samples[t]
        for (k in by) { split(k, p, SUBSEP); if (p[1] == t) printf "  %5d under %s\n", by[k], p[2] | "sort -rn" }
        close("sort -rn")
      }
    }'
}

measure ours 'NetworkThread::Run'
measure baseline 'BM_RawCurlMulti'
