#!/bin/sh
# Instructions per pose under callgrind, computePose beside the bare glm pose:
# counts that the load of a shared machine does not move, unlike wall clock.
#   bench/gfx/pose_instructions.sh [build/bench/gfx/bench_models_cpu]
set -eu
bench=$(realpath "${1:-build/bench/gfx/bench_models_cpu}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions collected inside the function (with what it calls), divided by
# the calls made to it, both read from callgrind's own output file.
per_call() {
    filter=$1 function=$2
    valgrind --tool=callgrind --compress-strings=no --callgrind-out-file="$work/out" --toggle-collect="$function" \
        "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.5 >/dev/null 2>&1
    awk -v want="${function%\*}" '
        /^(summary|totals):/ { total = $2 }
        /^cfn=/ { into = index($0, "=" want "(") > 0 }
        /^calls=/ { if (into) { split($0, c, /[= ]/); calls += c[2] } into = 0 }
        END { if (calls > 0) printf "%.0f\n", total / calls; else print "?" }' "$work/out"
}

pose=$(per_call '^computePose/1$' 'gfx::computePose*')
pose3=$(per_call '^computePose/3$' 'gfx::computePose*')
bare=$(per_call '^bareGlmPose$' '(anonymous namespace)::barePose*')
echo "computePose, 1 layer:  $pose instructions per pose"
echo "computePose, 3 layers: $pose3 instructions per pose"
echo "bare glm pose:         $bare instructions per pose"
awk -v a="$pose" -v b="$bare" 'BEGIN { if (b > 0) printf "ratio (1 layer):       %.2f\n", a / b }'
