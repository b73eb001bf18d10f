#!/usr/bin/env bash
# The request tests (http_request_test, connection_pool_test) against the
# Windows build of HttpRequest: the Linux build's *_wine programs run the
# tests' servers here and send every request to tieba-request-agent.exe under
# Wine, which runs it with the Windows code and sends back what it left.
#
#   tests/windows/request_tests.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# LINUX_BUILD_DIR is configured with -DTIEBA_WINE_REQUEST_TESTS=ON and holds
# tests/web/*_test_wine; WINDOWS_BUILD_DIR holds
# tests/web/tieba-request-agent.exe. WINEPREFIX names the Wine prefix.
set -euo pipefail
linux_build=$1
windows_build=$2
export WINEDEBUG=-all
export TIEBA_REQUEST_AGENT=$windows_build/tests/web/tieba-request-agent.exe
[[ -f $TIEBA_REQUEST_AGENT ]] || { echo "request_tests: no $TIEBA_REQUEST_AGENT" >&2; exit 1; }

# One Wine session for every request the agent runs.
source "$(dirname "$0")/../../scripts/lib/wine_session.sh"
trap release_wine_session EXIT
hold_wine_session

# Cases whose outcome is Wine's, not the program's; each is counted below.
excluded=(
  # Wine's Schannel does not check a server's certificate when the Windows
  # certificate store is to judge it: any certificate passes, one made out to
  # another name too. On Windows the store does not trust the test CA, so the
  # request fails. The cases that name a CA file (a CA that signed nothing,
  # a certificate for another name) run.
  'Certificate/HttpRequestTlsRefused.UntrustedOrMisnamedCertificatesFail/SystemStoreOnly'
)
filter="-$(IFS=:; echo "${excluded[*]}")"

status=0
for name in http_request_test connection_pool_test; do
  echo "request_tests: $name under Wine"
  "$linux_build/tests/web/${name}_wine" --gtest_brief=1 --gtest_filter="$filter" || status=1
done
echo "request_tests: ${#excluded[@]} case(s) excluded under Wine"
exit "$status"
