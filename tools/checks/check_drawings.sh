#!/usr/bin/env bash
# Checks that every drawing of docs/ is what Graphviz makes of its source beside it
# (docs/NAME.dot -> docs/NAME.svg); `make docs` renders them again.
#   check_drawings.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0
for source in docs/*.dot; do
  drawing=${source%.dot}.svg
  if dot -Tsvg "$source" | cmp -s - "$drawing"; then
    echo "PASS $drawing"
  else
    echo "FAIL $drawing is not what $source renders: run make docs"
    status=1
  fi
done
exit $status
