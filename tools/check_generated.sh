#!/bin/sh
# Checks that the committed generated sources are what their generators produce today.
# Without python3 there is nothing to regenerate with: say so and pass, since the build
# itself never needs Python.
#
# Usage: tools/check_generated.sh    (from anywhere; exit 0 up to date or skipped, 1 stale
#                                     or the generator failed)
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v python3 >/dev/null 2>&1; then
    echo "check_generated: python3 not found; skipping the check of encodings/ksx1001_tables.cpp"
    exit 0
fi

status=0
if ! python3 "$repo/tools/gen_ksx1001_tables.py" --check \
        --output "$repo/encodings/ksx1001_tables.cpp"; then
    echo "check_generated: FAILED: encodings/ksx1001_tables.cpp is not what" \
         "tools/gen_ksx1001_tables.py generates (see above)" >&2
    status=1
fi
exit $status
