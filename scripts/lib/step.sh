# Sourced by the build scripts: each step says when it starts and how long it
# took, under the name of the script that runs it (step_owner, by default the
# script's file name without .sh).
#
#   step "cross build i686"       == build-windows: cross build i686
#   step_done "cross build i686"  == build-windows: cross build i686 took 41 s

step_owner=${step_owner:-$(basename "$0" .sh)}
step_start=0

step() {
  step_start=$SECONDS
  echo "== $step_owner: $1"
}

step_done() {
  echo "== $step_owner: $1 took $((SECONDS - step_start)) s"
}
