#!/usr/bin/env bash
# The tour against the simulated meter with --pdf: the four reports and the
# month's summary as PDFs, each with a
# first page that is not blank and whose text, as pdftotext -layout reads
# it, holds every line of its report (blanks collapsed: the text tool keeps
# columns, not every blank).
#   tour_pdf_test.sh TALVARC_TOUR
set -euo pipefail
tour=$1
work=$(mktemp -d /tmp/talvarc_tour_pdf.XXXXXX)
trap 'rm -rf "$work"' EXIT
export TALVIK_HOME=$work QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
timeout 300 "$tour" --pdf "$work/pdf" >"$work/tour.log" 2>&1 || { cat "$work/tour.log"; exit 1; }

collapse() { sed -e 's/[[:space:]]\+/ /g' -e 's/^ //' -e 's/ $//'; }
status=0
count=0
for report in "$work"/arc/*.txt; do
  name=$(basename "$report" .txt)
  pdf=$work/pdf/$name.pdf
  [ -s "$pdf" ] || { echo "no PDF for $name"; status=1; continue; }
  count=$((count + 1))
  timeout 60 pdftoppm -gray -r 30 -f 1 -l 1 -singlefile "$pdf" "$work/page"
  dark=$(tr -d '\377' <"$work/page.pgm" | wc -c)
  [ "$dark" -gt 500 ] || { echo "$name: page 1 is blank ($dark non-white bytes)"; status=1; }
  timeout 60 pdftotext -layout "$pdf" - | tr '\f' '\n' | collapse >"$work/text"
  missing=0
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -qxF -- "$line" "$work/text" || { echo "$name: not in the PDF: $line"; missing=$((missing + 1)); }
  done < <(iconv -f cp1251 -t utf-8 "$report" | tr -d '\r' | collapse)
  [ $missing -eq 0 ] || status=1
  echo "$name.pdf: $(tr -cd '\f' < <(pdftotext -layout "$pdf" -) | wc -c) pages, $dark dark bytes on page 1, $missing lines missing"
done
[ $count -eq 5 ] || { echo "expected 5 reports (4 and the summary), found $count"; status=1; }
exit $status
