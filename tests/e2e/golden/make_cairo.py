#!/usr/bin/python3
# Draws cairo.pdf with cairo's toy text API (make_golden.sh): two pages, text in DejaVu Sans
# (TrueType) and Nimbus Sans (an OpenType font with CFF outlines), and a filled rectangle.
# Usage: make_cairo.py OUT.pdf
import sys

import cairo

surface = cairo.PDFSurface(sys.argv[1], 595, 842)
surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
ctx = cairo.Context(surface)
ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
ctx.set_font_size(14)
ctx.move_to(72, 72)
ctx.show_text("Drawn by cairo")
ctx.select_font_face("Nimbus Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
ctx.set_font_size(12)
ctx.move_to(72, 100)
ctx.show_text("A bold line in Nimbus Sans")
ctx.rectangle(72, 120, 200, 2)
ctx.fill()
ctx.show_page()
ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
ctx.set_font_size(14)
ctx.move_to(72, 72)
ctx.show_text("Second page")
surface.finish()
