#!/usr/bin/env bash
# Checks the include lines of the product folders against the layering of docs/ARCHITECTURE.md:
#   host <- (ui, link) <- buffers <- ops <- log <- (shell, batch) <- app
# Layers of one rank are siblings: neither includes the other. devices/ is constant data that
# every layer may include and that includes nothing of ours; sim/ stands on host/, the device
# table and the protocol's words (link/protocol.h) only; no product file includes app/. Includes
# that break a rule today and are still to be taken out are listed, one "file include" pair a
# line, in scripts/layer-debt.txt; a listed pair that is gone must leave the list too, so the list
# only shrinks. Outside shell/ and app/ no file names the program object's type `Program` (in
# code: comments and string literals may say "Program").
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    host) echo 0 ;; ui | link) echo 1 ;; buffers) echo 2 ;; ops) echo 3 ;; log) echo 4 ;;
    shell | batch) echo 5 ;; app) echo 6 ;; *) echo -1 ;;
  esac
}

# allowed FROM_FILE INCLUDE: true when the layering lets FROM_FILE include INCLUDE.
allowed() {
  local from=${1%%/*} to=${2%%/*}
  [ "$from" = "$to" ] && return 0
  [ "$to" = app ] && return 1
  case "$from" in
    devices) return 1 ;;
    sim) [ "$to" = host ] || [ "$to" = devices ] || [ "$2" = link/protocol.h ] ;;
    app) return 0 ;;
    *)
      [ "$to" = devices ] && return 0
      local rf rt
      rf=$(rank "$from")
      rt=$(rank "$to")
      [ "$rt" -ge 0 ] && [ "$rt" -lt "$rf" ]
      ;;
  esac
}

debt_file=scripts/layer-debt.txt
found=$(mktemp)
trap 'rm -f "$found"' EXIT
grep -rHo '^#include "[^"]*"' host ui link buffers ops log shell batch devices sim app |
  sed 's/:#include "/ /; s/"$//' |
  while read -r file include; do
    allowed "$file" "$include" || echo "$file $include"
  done | sort >"$found"

status=0
new=$(comm -23 "$found" <(sort "$debt_file"))
gone=$(comm -13 "$found" <(sort "$debt_file"))
if [ -n "$new" ]; then
  echo "Includes that run against the layering:" >&2
  echo "$new" | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$gone" ]; then
  echo "Taken out, so remove them from $debt_file:" >&2
  echo "$gone" | sed 's/^/  /' >&2
  status=1
fi
# Lines of code (comments, string and character literals left out) that name the type `Program`:
# `struct`/`class`/`const Program`, `Program&`, `Program*`, `Program>` or `Program name`. An
# enumerator of that name (`AutoStep::Program`, `Program = 6,`) is no type and passes.
program_awk='
  FNR == 1 { comment = 0 }
  {
    code = ""
    n = length($0)
    for (i = 1; i <= n; i++) {
      c = substr($0, i, 1)
      two = substr($0, i, 2)
      if (comment) {
        if (two == "*/") { comment = 0; i++ }
        continue
      }
      if (two == "//") break
      if (two == "/*") { comment = 1; i++; continue }
      if (c == "\"" || c == "\047") {
        for (i++; i <= n && substr($0, i, 1) != c; i++)
          if (substr($0, i, 1) == "\\") i++
        code = code " "
        continue
      }
      code = code c
    }
    if (code ~ /(^|[^A-Za-z0-9_])(struct|class|const)[ \t]+Program([^A-Za-z0-9_]|$)/ ||
        code ~ /(^|[^A-Za-z0-9_])Program([ \t]*(&[^&]|&$|\*|>)|[ \t]+[A-Za-z_])/)
      print FILENAME ":" FNR ": " $0
  }'
program_users=$(find host ui link buffers ops log batch devices sim \
  \( -name '*.h' -o -name '*.cpp' \) | sort | xargs awk "$program_awk")
if [ -n "$program_users" ]; then
  echo "Outside shell/ and app/ the program object is named (take its views instead):" >&2
  echo "$program_users" | sed 's/^/  /' >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "Layering: no include runs against it but the $(wc -l <"$found") listed in $debt_file; no file outside shell/ and app/ names the program object."
exit "$status"
