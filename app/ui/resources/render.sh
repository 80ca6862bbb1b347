#!/bin/sh
# Renders Dromble's hand-drawn SVG artwork into the PNG images that are compiled into
# the program. Run it after changing an SVG and commit the PNGs with it; the build itself
# needs only the PNGs. Needs ImageMagick's convert. Each image is drawn eight times larger
# and scaled down, which smooths the edges. The PNGs hold nothing but their pixels (no
# gamma, colour or time chunks): the program shows exactly the colours drawn here, and
# rendering again gives the same files.
set -eu
cd "$(dirname "$0")"
convert -density 768 -background none dromble.svg -resize 32x32 -strip -define png:exclude-chunk=all PNG32:icon-32.png
convert -density 768 -background none icon-16.svg -resize 16x16 -strip -define png:exclude-chunk=all PNG32:icon-16.png
# The logo is opaque: it is copied to the About box pixel for pixel.
convert -density 768 logo.svg -resize 99x64! -alpha off -strip -define png:exclude-chunk=all PNG24:logo.png
