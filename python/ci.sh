#!/usr/bin/env bash
# The Python package's checks, as on a fresh machine: install it with pip
# into a new venv, run its pytest suite (which also installs from a clean
# clone, installs the wheel and runs the cluster example), then a short pass
# of its benchmark so that keeps running. No figure is checked here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 -m venv --system-site-packages "$tmp/venv"
py="$tmp/venv/bin/python"
"$py" -m pip install --quiet --no-build-isolation "$root/python"

# From an unrelated directory, so the installed package is the one tested.
rc=0
(cd "$tmp" && "$py" -m pytest -q -rs -p no:cacheprovider --junitxml="$tmp/pytest.xml" \
  "$root/python/tests") || rc=$?
if [ "$rc" -eq 5 ]; then
  echo "python/ci.sh: pytest collected no tests" >&2
  exit 1
fi
[ "$rc" -eq 0 ] || exit "$rc"
# A test that skips here checks nothing: a fresh machine with the packages
# this script needs has every tool and module the suite asks for.
skipped=$("$py" -c 'import sys, xml.etree.ElementTree as t
print(sum(int(s.get("skipped", 0)) for s in t.parse(sys.argv[1]).iter("testsuite")))' "$tmp/pytest.xml")
if [ "$skipped" -ne 0 ]; then
  echo "python/ci.sh: $skipped test(s) skipped (listed above); a skip here is a failure" >&2
  exit 1
fi

(cd "$tmp" && "$py" "$root/bench/python/bench_python.py" --smoke >/dev/null)
echo "python/ci.sh: package, tests and benchmark smoke passed"
