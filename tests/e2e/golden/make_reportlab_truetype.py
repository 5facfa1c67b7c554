#!/usr/bin/python3
# Draws a page with ReportLab in DejaVu Sans, which it embeds as a TrueType subset of its own
# making (make_golden.sh rewrites the file with qpdf into reportlab_truetype_qpdf.pdf).
# Usage: make_reportlab_truetype.py OUT.pdf
import sys

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("DejaVu", 12)
c.drawString(72, 720, "Hello in DejaVu Sans")
c.showPage()
c.save()
