# Sourced by the scripts whose steps run for minutes: while a step runs, a
# line every 15 s says how long it has taken and what it is doing.
#   with_progress LABEL DESCRIBE COMMAND...
# runs COMMAND and returns its status; DESCRIBE is a function given COMMAND's
# process id that prints what it is at, in one line.

progress_interval=${TWIN_PROGRESS_INTERVAL:-15}

# What a process's children run, e.g. ctest's tests: each one's program by
# its base name, and the GoogleTest case it runs or else its last argument.
running_children() {
  local children
  children=$(ps -o args= --ppid "$1" 2>/dev/null |
    awk '{ n = split($1, p, "/"); m = split($NF, q, "/"); what = NF > 1 ? q[m] : ""
           for (i = 2; i <= NF; ++i) if ($i ~ /^--gtest_filter=/) what = substr($i, 16)
           printf "%s%s", sep, p[n] (what != "" ? " " what : ""); sep = ", " }')
  echo "${children:-starting}"
}

with_progress() {
  local label=$1 describe=$2 pid start=$SECONDS waited=0
  shift 2
  "$@" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
    if [ "$waited" -ge "$progress_interval" ] && kill -0 "$pid" 2>/dev/null; then
      echo "$label: $((SECONDS - start)) s, running: $("$describe" "$pid")" >&2
      waited=0
    fi
  done
  wait "$pid"
}
