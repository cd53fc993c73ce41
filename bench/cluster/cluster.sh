#!/usr/bin/env bash
# bench/cluster: one, two and three quorvane-server nodes (two cores each,
# pinned) sharing a room directory in a redis-server of their own, under
# relay-load, whose rooms start at the nodes in turn and move where the
# directory places them. For each size it finds the most rooms whose remote
# calls and movement both stay under 10 ms at p99 with nothing lost, and
# prints the table. Usage:
#   bench/cluster/cluster.sh BUILD_DIR [SECONDS] [PROFILE]
# NODES="1 2 3" picks the sizes, BASE_PORT (22100) the ports, LOAD_CORES the
# load generator's cores (all not given to nodes); PROFILE is synthetic or
# match. Node n runs on cores 2n-2 and 2n-1. BOOST as in split-run.sh: the
# figures are taken at a real-time priority, closest to cores of their own on
# a shared machine. The load generator runs --lean, or three nodes' load would
# not fit its cores; each node then pays on loopback for waking the
# generator's threads, so a node holds fewer rooms here than in split-run.sh.
set -euo pipefail
build=${1:?build dir}; seconds=${2:-5}; profile=${3:-synthetic}
sizes=${NODES:-1 2 3}
base=${BASE_PORT:-22100}
boost="${BOOST:-chrt -r 10}"
cores=$(nproc --all)
load_cores=${LOAD_CORES:-6-$((cores - 1))}
limit_ms=10
# A node takes at most 4095 connections, 2047 rooms of two; a client that
# moves holds its old connection a moment longer, so the search stops below.
top_per_node=${TOP_PER_NODE:-1950}
step_per_node=100

work=$(mktemp -d /tmp/qv-cluster.XXXXXX)
redis_port=$base
pids=()
# A zombie answers kill -0, so ps tells whether a process still runs.
running() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; }
# TERM, up to 10 s for all to end, then KILL for any that ignored it.
stop_processes() {  # pid...
  local pid deadline=$((SECONDS + 10))
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    while running "$pid" && (( SECONDS < deadline )); do sleep 0.1; done
    if running "$pid"; then
      echo "cluster.sh: process $pid did not end 10 s after TERM; killed" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop_processes "${pids[@]}" ${redis_pid:-}
}
trap cleanup EXIT

redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" >"$work/redis.log" 2>&1 &
redis_pid=$!
for _ in $(seq 50); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done
# Without the directory every run fails inside run()'s subshell, where set -e
# does not reach, and the table would read as nodes that hold no rooms.
if ! redis-cli -p "$redis_port" ping >/dev/null 2>&1; then
  echo "cluster.sh: redis-server did not come up on port $redis_port (see $work/redis.log)" >&2
  exit 1
fi

start_nodes() {  # count
  pids=()
  redis-cli -p "$redis_port" flushall >/dev/null
  for n in $(seq "$1"); do
    local port=$((base + n)) first=$((2 * n - 2))
    taskset -c "$first,$((first + 1))" $boost "$build/bin/quorvane-server" --port "$port" --bind 127.0.0.1 \
      --directory "redis://127.0.0.1:$redis_port" --node-address "127.0.0.1:$port" \
      --max-clients 4095 --log-level warning --max-connections-per-address 4095 --max-pending-per-address 4095 \
      --rooms-per-minute 1e9 --joins-per-minute 1e9 --random-joins-per-minute 1e9 >"$work/node$n.log" 2>&1 &
    pids+=($!)
  done
  # Rooms are only placed on nodes the directory knows.
  local deadline=$((SECONDS + 10))
  for n in $(seq "$1"); do
    until [[ $(redis-cli -p "$redis_port" exists "qv:node:127.0.0.1:$((base + n))" 2>/dev/null) == 1 ]]; do
      if (( SECONDS >= deadline )); then
        echo "cluster.sh: node $n did not register in the directory within 10 s (see $work/node$n.log)" >&2
        return 1
      fi
      sleep 0.05
    done
  done
}

stop_nodes() {
  stop_processes "${pids[@]}"
  pids=()
}

# One run: prints "held|failed p99-call p99-move undelivered cpu-per-node generator-cpu".
run() {  # nodes rooms
  local nodes=$1 rooms=$2 addresses="" pid_args=()
  # A node that never comes up ends the whole search (run() is in a subshell; set -e sees it fail).
  if ! start_nodes "$nodes"; then
    stop_nodes
    exit 1
  fi
  for n in $(seq "$nodes"); do addresses+="${addresses:+,}127.0.0.1:$((base + n))"; done
  for pid in "${pids[@]}"; do pid_args+=(--service-pid "$pid"); done
  local status=0 out
  out=$(timeout $((seconds + 120)) taskset -c "$load_cores" $boost "$build/bin/relay-load" --connect "$addresses" \
    --rooms "$rooms" --seconds "$seconds" --threads "$(taskset -c "$load_cores" nproc)" --profile "$profile" --lean \
    "${pid_args[@]}" 2>&1) || status=$?
  stop_nodes
  echo "$out" >"$work/run-$nodes-$rooms.log"
  local call move undelivered cpu generator
  call=$(sed -n 's/^remote call latency .*p99 \([0-9.]*\) ms.*/\1/p' <<<"$out")
  move=$(sed -n 's/^movement latency .*p99 \([0-9.]*\) ms.*/\1/p' <<<"$out")
  undelivered=$(sed -n 's/.*dropped connections: \([0-9]*\)).*/\1/p' <<<"$out")
  cpu=$(sed -n 's/^service CPU .*(\([0-9]*\)% of a core).*/\1/p' <<<"$out" | paste -sd/)
  generator=$(sed -n 's/.*load generator \([0-9.]*\) s$/\1/p' <<<"$out" | head -1)
  local verdict=failed
  if [[ $status == 0 && -n $call && -n $move && ${undelivered:-1} == 0 ]] &&
     awk -v a="$call" -v b="$move" -v l="$limit_ms" 'BEGIN { exit !(a < l && b < l) }'; then
    verdict=held
  fi
  echo "$verdict ${call:-?} ${move:-?} ${undelivered:-?} ${cpu:-?} ${generator:-?}"
}

declare -A held_rooms detail
for nodes in $sizes; do
  # From the most a node takes down, halving the gap until within a step.
  hi=$((top_per_node * nodes)) lo=0 best=0 best_line=""
  step=$((step_per_node * nodes))
  rooms=$hi
  while :; do
    line=$(run "$nodes" "$rooms")
    printf '  %d node(s), %5d rooms: %s\n' "$nodes" "$rooms" "$line" >&2
    if [[ $line == held* ]]; then
      lo=$rooms best=$rooms best_line=$line
    else
      hi=$rooms
    fi
    (( hi - lo <= step )) && break
    rooms=$(( (lo + hi) / 2 / step * step ))
    (( rooms <= lo )) && rooms=$((lo + step))
    (( rooms >= hi )) && break
  done
  held_rooms[$nodes]=$best
  detail[$nodes]=$best_line
done

one=${held_rooms[1]:-0}
printf '\nprofile %s, %s s measured a run, p99 under %d ms, nothing lost; generator on cores %s\n' \
  "$profile" "$seconds" "$limit_ms" "$load_cores"
printf '%-6s %-12s %-10s %-12s %-12s %-16s %s\n' nodes "rooms held" "x 1 node" "p99 call ms" "p99 move ms" "CPU % per node" "generator CPU s"
for nodes in $sizes; do
  read -r _ call move _ cpu generator <<<"${detail[$nodes]:-none - - - - -}"
  ratio=$(awk -v a="${held_rooms[$nodes]}" -v b="$one" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-6s %-12s %-10s %-12s %-12s %-16s %s\n' "$nodes" "${held_rooms[$nodes]}" "$ratio" "$call" "$move" "$cpu" "$generator"
done
echo "(the runs' output: $work)"
