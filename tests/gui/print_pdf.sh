#!/usr/bin/env bash
# Printing a view into PDF files, checked with poppler-utils: the drawn text
# is in the PDF as text, the drawn rectangle is red at its place, a long view
# fills several pages, and every status from 0 to 5.
#   print_pdf.sh ORV
set -u
orv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out"; echo "--- errors"; cat "$work/err"; exit 1; }
command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null || exit 77
cd "$work"
cat >p.orv <<'ORV'
window open 0,0 to 400,300, "w", "Print"
draw set "HighColor", 255, 0, 0, "w"
draw rect 50,50 to 150,120, "w"
draw set "HighColor", 0, 0, 0, "w"
draw text 60, 200, "Hello printed world", "w"
window open 0,0 to 300,400, "w2", "Long"
view 0,0 to 300,2500, "long", "w2"
draw text 10, 20, "top of the long view", "long"
draw text 10, 2480, "bottom of the long view", "long"
sub settings(file$, a$, b$)
  open #1, file$, "w"
  print #1 "[page]"
  if a$ <> "" print #1 a$
  if b$ <> "" print #1 b$
  close #1
end sub
settings("s.ini", "output=out.pdf", "")
print printer "My job", "s.ini", "w"
settings("long.ini", "output=long.pdf", "")
print printer "Long", "long.ini", "long"
print printer "Gone", "s.ini", "nothere"
print printer "Other/job", "missing.ini", "w"
settings("bad.ini", "size=Huge", "")
print printer "j", "bad.ini", "w"
settings("bad2.ini", "margins=1,2,3", "")
print printer "j", "bad2.ini", "w"
settings("late.ini", "first=3", "output=late.pdf")
print printer "j", "late.ini", "w"
settings("nodir.ini", "output=/no/such/folder/x.pdf", "")
print printer "j", "nodir.ini", "w"
settings("two.ini", "first=2", "output=two.pdf")
print printer "j", "two.ini", "long"
printer setup "setup.ini"
window close "w"
window close "w2"
ORV
"$orv" p.orv >out 2>err || fail "status $?"
printf '0\n0\n3\n0\n2\n2\n4\n5\n0\n' | cmp -s - out || fail "statuses"
grep -qx "printer setup: no display to ask on; the page settings shown were taken" err || fail "page setup note"
[ "$(grep -c . err)" -eq 2 ] || fail "unexpected errors"
# The job's name is the document's title; without an output file it is the file's name.
pdfinfo out.pdf | grep -q '^Title: *My job$' || fail "job name"
[ -f Other_job.pdf ] || fail "no PDF named after the job"
[ ! -e late.pdf ] || fail "a PDF for an empty page range"
pdftotext out.pdf - | grep -q "Hello printed world" || fail "text of the print"
# The red rectangle (view 50..150 x 50..120) lies inside the page's margin
# of 10 mm (38 pixels at 96 dpi): sample its middle and a point outside it.
pdftoppm -r 96 -f 1 -l 1 out.pdf page || fail "pdftoppm"
python3 - page-1.ppm <<'PY' || fail "the drawn rectangle"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(b"\n", 3)
w, h = map(int, parts[1].split())
pixels = parts[3]
def at(x, y):
    i = 3 * (y * w + x)
    return tuple(pixels[i:i + 3])
inside, outside = at(38 + 100, 38 + 85), at(38 + 100, 38 + 160)
assert inside[0] > 200 and inside[1] < 60 and inside[2] < 60, inside
assert not (outside[0] > 200 and outside[1] < 60), outside
PY
pages=$(pdfinfo long.pdf | sed -n 's/^Pages: *//p')
[ "$pages" -ge 2 ] || fail "a long view on one page"
pdftotext -f 1 -l 1 long.pdf - | grep -q "top of the long view" || fail "first page"
pdftotext -f "$pages" -l "$pages" long.pdf - | grep -q "bottom of the long view" || fail "last page"
[ "$(pdfinfo two.pdf | sed -n 's/^Pages: *//p')" -eq $((pages - 1)) ] || fail "from the second page"
grep -q '^size=A4$' setup.ini && grep -q '^orientation=portrait$' setup.ini || fail "settings file"
echo ok
