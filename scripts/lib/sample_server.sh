# Sourced by the scripts that run programs against tieba-sample-server.
#
#   start_sample_server SERVER OUTPUT [OPTION...]
#
# Starts SERVER (a tieba-sample-server) in the background with the options
# given (--tls among them, for https) and its output in OUTPUT, and waits up
# to 10 s for the first address it prints. Then sample_server_first holds
# that address ("http://127.0.0.1:PORT/p/1001", "https://..." with --tls),
# sample_server_base the part before "/p/" ("http://127.0.0.1:PORT"),
# sample_server_cert the certificate file a --tls server printed, for
# SSL_CERT_FILE (the one it made, or the --cert file; "" without --tls), and
# sample_server_pid the server's process. Ends the script when no address
# came, or no certificate file with --tls. stop_sample_servers ends every
# server started so (for an EXIT trap).

sample_server_pids=()

start_sample_server() {
  local server=$1 output=$2 tls=0 option _
  shift 2
  for option in "$@"; do [[ $option == --tls ]] && tls=1; done
  "$server" "$@" >"$output" &
  sample_server_pid=$!
  sample_server_pids+=("$sample_server_pid")
  for _ in $(seq 100); do [[ -s $output ]] && break; sleep 0.1; done
  sample_server_first=$(head -n 1 "$output")
  sample_server_base=${sample_server_first%/p/*}
  if [[ $sample_server_first != http*://*/p/* ]]; then
    echo "$(basename "$0"): $server printed no address" >&2
    exit 1
  fi
  # A --tls server lists its certificate after the threads.
  sample_server_cert=
  if ((tls)); then
    for _ in $(seq 100); do grep -q '^  certificate ' "$output" && break; sleep 0.1; done
    sample_server_cert=$(sed -n 's/^  certificate //p' "$output")
    if [[ -z $sample_server_cert ]]; then
      echo "$(basename "$0"): $server printed no certificate" >&2
      exit 1
    fi
  fi
}

stop_sample_servers() {
  local pid
  for pid in "${sample_server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sample_server_pids=()
}
