#!/usr/bin/env bash
# The road of a kept-JPEG EPS through LaTeX: latex + dvips + ps2pdf place it
# at one point per pixel (72 ppi), and the PDF still stores the JPEG data.
# Usage: latex-road.sh LORVANE_CLI EXAMPLES_DIR
set -euo pipefail
cli=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$cli" -q --color --keep-jpeg "$examples/jpeg-color.jpg" "$examples/jpeg-gray.jpeg" .
"$cli" -q --color --keep-jpeg --rotate 90 "$examples/jpeg-color.jpg" turned
cat > doc.tex <<'TEX'
\documentclass{article}
\usepackage{graphicx}
\begin{document}
\includegraphics{jpeg-color.eps}\par
\includegraphics{jpeg-gray.eps}\par
\includegraphics{turned/jpeg-color.eps}
\end{document}
TEX
latex -interaction=nonstopmode -halt-on-error doc.tex >/dev/null
dvips -q doc.dvi -o doc.ps
# pdfwrite writes images of under 4000 bytes inline and re-encoded; the gray
# sample (70 x 46) is that small, photographs are far larger.
ps2pdf -dMaxInlineImageSize=0 doc.ps doc.pdf
list=$(pdfimages -list doc.pdf | tail -n +3)
echo "$list"
# width height color enc x-ppi y-ppi of each image
got=$(awk '{print $4, $5, $6, $9, $13, $14}' <<<"$list")
want=$'70 46 rgb jpeg 72 72\n70 46 gray jpeg 72 72\n70 46 rgb jpeg 72 72'
if [ "$got" != "$want" ]; then
  echo "expected:"; echo "$want"; echo "got:"; echo "$got"
  exit 1
fi
