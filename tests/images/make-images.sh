#!/usr/bin/env bash
# Writes the image files that the image reader's tests read, with
# ImageMagick's convert (Debian's imagemagick package), so that each file
# comes from an encoder other than our own. Run it in this folder; the files
# are kept in the tree, so the tests need no ImageMagick.
#
# Every file is a 16 x 16 page whose top-left 12 x 4 pixels are a sprite of
# three 4 x 4 stripes: red, a gap (transparent, or black in formats without
# alpha) and cyan; the rest of the page is the gap's colour. Grey formats hold
# the stripes' luminance, PBM black and white.
#
# ImageMagick writes a TGA's rows in the order it holds them and marks the
# file bottom-up (or top-down with -orient TopLeft): the bottom-up files are
# flipped first, so that their rows are stored as the format says.
set -euo pipefail
cd "$(dirname "$0")"

page() { convert -size 16x16 xc:none -fill red -draw "rectangle 0,0 3,3" -fill cyan -draw "rectangle 8,0 11,3" -depth 8 "$@"; }
opaque() { page -background black -flatten -alpha off "$@"; }

# BMP: a 4-bit palette, RLE8, 16 bits RGB565 and X1R5G5B5 (bit fields), and
# A1R5G5B5 with its alpha bit.
opaque -type Palette BMP3:bmp_palette4.bmp
opaque -type Palette -compress RLE BMP3:bmp_rle8.bmp
opaque -define bmp:subtype=RGB565 bmp_rgb565.bmp
opaque -define bmp:subtype=RGB555 bmp_x1r5g5b5.bmp
page -define bmp:subtype=ARGB1555 bmp_a1r5g5b5.bmp
# A DIB without its file header: the palette BMP less its first 14 bytes.
tail -c +15 bmp_palette4.bmp > dib_palette4.dib

# TGA: 32 bits with alpha, 24 bits, colour-mapped and grey, each plain and
# RLE; bottom-up and top-down rows.
page -flip tga_32.tga
page -orient TopLeft -compress RLE tga_32_rle.tga
opaque -flip -type TrueColor tga_24.tga
opaque -orient TopLeft -type TrueColor -compress RLE tga_24_rle.tga
opaque -flip -type Palette tga_mapped.tga
opaque -flip -type Palette -compress RLE tga_mapped_rle.tga
opaque -orient TopLeft -colorspace Gray tga_grey.tga
opaque -flip -colorspace Gray -compress RLE tga_grey_rle.tga

# PNM: PPM, PGM and PBM, binary and text.
opaque ppm_binary.ppm
opaque -compress none ppm_text.ppm
opaque -colorspace Gray pgm_binary.pgm
opaque -colorspace Gray -compress none pgm_text.pgm
opaque -threshold 50% pbm_binary.pbm
opaque -threshold 50% -compress none pbm_text.pbm

# Floating point: Radiance HDR (run-length scanlines) and PFM (colour and
# grey, big-endian).
opaque hdr_rgbe.hdr
opaque pfm_colour.pfm
opaque -colorspace Gray pfm_grey.pfm
