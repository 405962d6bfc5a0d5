#!/bin/sh
# Validates a freedesktop menu entry with desktop-file-validate: hints pass,
# warnings and errors fail. Exits 77, which CTest counts as skipped, when the
# validator is not installed.
command -v desktop-file-validate >/dev/null 2>&1 || {
  echo "desktop-file-validate is not installed (Debian package desktop-file-utils)"
  exit 77
}
report=$(desktop-file-validate "$1") || { echo "$report"; exit 1; }
[ -n "$report" ] && echo "$report"
if echo "$report" | grep -Eq ': (warning|error):'; then
  exit 1
fi
exit 0
