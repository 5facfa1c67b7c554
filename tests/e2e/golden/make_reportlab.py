#!/usr/bin/python3
# Draws reportlab.pdf with the ReportLab canvas and its standard fonts (make_golden.sh): page 1
# has lines in Helvetica and Times-Bold and a text object of two lines in Courier; page 2 one
# line. The canvas compresses its pages (ASCII85 over Flate). Usage: make_reportlab.py OUT.pdf
import sys

from reportlab.pdfgen import canvas

c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Hello from ReportLab")
c.setFont("Times-Bold", 14)
c.drawString(72, 700, "Café crème")
t = c.beginText(72, 670)
t.setFont("Courier", 10)
t.textLines("first line of a text object\nsecond line")
c.drawText(t)
c.showPage()
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Page two")
c.showPage()
c.save()
