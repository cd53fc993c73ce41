#!/usr/bin/env bash
# The service as its own process on its own cores, the load generator on
# others, over loopback. Usage:
#   split-run.sh BUILD_DIR ROOMS SECONDS [SERVICE_CORES] [LOAD_CORES] [extra server args...]
# LOAD_ARGS="--profile match" passes options to the load generator.
set -euo pipefail
build=${1:?build dir}; rooms=${2:?rooms}; seconds=${3:?seconds}
service_cores=${4:-0,1}; load_cores=${5:-2-13}
shift $(( $# < 5 ? $# : 5 ))
port=$(( 20000 + RANDOM % 20000 ))
# Builds on a shared machine land on any core; a higher priority keeps them
# from distorting the figures (without the right to raise it, nice warns and
# runs the program as it is). BOOST="chrt -r 10" runs both at a real-time
# priority instead, closest to cores of their own.
boost="${BOOST:-nice -n -10}"
taskset -c "$service_cores" $boost "$build/bin/quorvane-server" --port "$port" --bind 127.0.0.1 \
  --max-clients 4095 --log-level warning \
  --max-connections-per-address 4095 --max-pending-per-address 4095 \
  --rooms-per-minute 1e9 --joins-per-minute 1e9 --random-joins-per-minute 1e9 "$@" >"/tmp/relay-load-server.$port.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
sleep 0.5
load_threads=$(taskset -c "$load_cores" nproc)
status=0
timeout $(( ${seconds%.*} + 60 )) taskset -c "$load_cores" $boost "$build/bin/relay-load" --connect "127.0.0.1:$port" \
  --rooms "$rooms" --seconds "$seconds" --threads "$load_threads" --service-pid "$server" ${LOAD_ARGS:-} || status=$?
kill -TERM "$server"
wait "$server" || true
trap - EXIT
exit $status
