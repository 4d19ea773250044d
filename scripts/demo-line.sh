#!/usr/bin/env bash
# Runs the demo line from a built tree: makes the demo installation once, starts the inspection-system
# and PLC simulators on its loopback ports and the operator program on the demo document, connected and
# processing on its own. Everything it starts is stopped again when it ends.
#   scripts/demo-line.sh BUILD_DIR [--scans N] [--demo DIR] [--out DIR]
# Without a display the program runs under Xvfb, processes N vehicles (default 10), saves pictures of
# its views into the output folder, writes the shift report and ends. With a display it runs until the
# operator closes it (or N vehicles when --scans is given).
set -euo pipefail

usage() { echo "usage: $0 BUILD_DIR [--scans N] [--demo DIR] [--out DIR]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build=$(cd "$1" && pwd); shift
scans=""
demo="${XDG_DATA_HOME:-$HOME/.local/share}/varnolux/demo"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --scans) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || usage; scans=$2; shift 2 ;;
    --demo)  [ $# -ge 2 ] || usage; demo=$2; shift 2 ;;
    --out)   [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    *) usage ;;
  esac
done

headless=1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then headless=0; fi
if [ $headless = 1 ] && [ -z "$scans" ]; then scans=10; fi

"$build/tools/demo/varnolux-demo" --folder "$demo"
demo=$(cd "$demo" && pwd)
out=${out:-$demo/runs/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The simulators' settings, read as data (the file is not run).
setting() { sed -n "s/^$1=\"\{0,1\}\([^\"]*\)\"\{0,1\}\$/\1/p" "$demo/demo.env"; }
qvt_port=$(setting QVT_PORT)
plc_port=$(setting PLC_PORT)
read -r -a vehicles <<< "$(setting PLC_VEHICLES)"
# STYLE=FILE for each body style's image (a demo made before these images serves sensor0.pgm alone).
read -r -a style_images <<< "$(setting STYLE_IMAGES)"
[[ "$qvt_port" =~ ^[0-9]+$ && "$plc_port" =~ ^[0-9]+$ && ${#vehicles[@]} -gt 0 ]] || {
  echo "$demo/demo.env is damaged; remove $demo to make the demo again" >&2; exit 1; }

export VARNOLUX_COM_REGISTRY="$demo/com-classes.ini"
"$build/tools/regsvr/regsvr" "$build/Kortabase/libKortabase.so" >/dev/null
"$build/tools/regsvr/regsvr" "$build/Tavril/libTavril.so" >/dev/null

pids=()
stop_all() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap stop_all EXIT

# A scan starts 1.5 s after arming, as if the body took that long to reach the sensor.
qvt_args=(--port "$qvt_port" --demo --image-file "$demo/sensor0.pgm" --defect-area "$demo/defect-area.pgm"
          --defects 4,16 --start-ms 1500 --scan-ms 700)
plc_args=(--port "$plc_port")
count=${#vehicles[@]}
if [ -n "$scans" ]; then
  qvt_args+=(--scans "$scans")
  [ "$scans" -lt "$count" ] && count=$scans
fi
for vehicle in "${vehicles[@]:0:$count}"; do plc_args+=(--vehicle "$vehicle"); done
# Each scan shows the body of the vehicle the PLC serves for it: the same vehicles in the same order.
for image in "${style_images[@]}"; do
  [[ "$image" =~ ^[0-9]+=[A-Za-z0-9._-]+$ ]] || {
    echo "$demo/demo.env is damaged; remove $demo to make the demo again" >&2; exit 1; }
  qvt_args+=(--style-image "${image%%=*}=$demo/${image#*=}")
done
if [ ${#style_images[@]} -gt 0 ]; then
  for vehicle in "${vehicles[@]:0:$count}"; do qvt_args+=(--vehicle "$vehicle"); done
fi

"$build/tools/qvt-sim/qvt-sim" "${qvt_args[@]}" > "$out/qvt-sim.log" 2>&1 & pids+=($!)
"$build/tools/plc-sim/plc-sim" "${plc_args[@]}" > "$out/plc-sim.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do
  grep -q listening "$out/qvt-sim.log" && grep -q listening "$out/plc-sim.log" && break
  sleep 0.1
done
grep -q listening "$out/qvt-sim.log" && grep -q listening "$out/plc-sim.log" || {
  echo "The simulators did not start:" >&2; cat "$out/qvt-sim.log" "$out/plc-sim.log" >&2; exit 1; }

export XDG_CONFIG_HOME="$demo/config" VARNOLUX_HOME="$demo/home"
export VARNOLUX_QVT_PORT="$qvt_port" VARNOLUX_PLC_PORT="$plc_port"
program=("$build/src/application/ui/varnolux" "--process=$demo/demo.psr" "--screenshots=$out")
[ -n "$scans" ] && program+=("--scans=$scans")

echo "Demo line: inspection system on 127.0.0.1:$qvt_port, PLC on 127.0.0.1:$plc_port"
status=0
if [ $headless = 1 ]; then
  # A bound on the whole run: a line that stops processing is reported, not waited for.
  timeout --signal=TERM --kill-after=20 $((300 + 30 * scans)) env QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1000x24" "${program[@]}" 2>&1 | tee "$out/varnolux.log" || status=$?
else
  "${program[@]}" 2>&1 | tee "$out/varnolux.log" || status=$?
fi

echo
echo "Vehicle database: $demo/home/DefectiveVehicles.sqlite"
echo "Start-up folder (logs, shift reports): $demo/home"
echo "Pictures of the views and the simulators' output: $out"
if [ $status != 0 ]; then echo "The operator program ended with status $status" >&2; fi
exit $status
