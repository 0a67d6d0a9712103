#!/usr/bin/env bash
# Every option that orv -help-usage lists is described in the guide's
# command-line page and in the manual page, and the manual page formats
# without troff warnings.
#   options_documented.sh ORV SOURCE_DIR
set -u
orv=$1
top=$2
fail=0
guide=$top/docs/guide/command-line.md
man=$top/docs/orv.1
options=$("$orv" -help-usage 2>&1 | sed -n 's/^   \(-[a-z-]*\).*/\1/p')
[ -n "$options" ] || { echo "FAIL: no options in orv -help-usage"; exit 1; }
for option in $options; do
    grep -qF -- "\`$option" "$guide" || { echo "FAIL: $option is not in docs/guide/command-line.md"; fail=1; }
    # troff writes a dash as "\-".
    grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$man" || { echo "FAIL: $option is not in docs/orv.1"; fail=1; }
done
if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
    [ -z "$warnings" ] || { echo "FAIL: docs/orv.1: $warnings"; fail=1; }
fi
[ $fail -eq 0 ] && echo "options_documented: $(echo $options | wc -w) options ok"
exit $fail
