#!/usr/bin/env bash
# Runs the headless-Chromium tests of the editor page; installs the npm
# packages first when they are missing. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

if [ ! -x /usr/bin/chromium ]; then
  echo "tests/web: /usr/bin/chromium is missing (apt-get install -y chromium)" >&2
  exit 1
fi

if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --cache ../../build/npm-cache
fi

# The timeout also bounds each whole file, so it is generous: a loaded machine
# can take minutes per file, while a hung test must still end the run.
# Chromium keeps crash reports and more in the home folder: the tests get
# folders of their own.
exec ../tools/own_home.sh node --test --test-concurrency=1 --test-timeout=900000 ./*.test.mjs
