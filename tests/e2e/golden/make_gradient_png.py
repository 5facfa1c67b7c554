#!/usr/bin/python3
# Writes the 16 x 8 grey gradient PNG that img2pdf wraps into img2pdf.pdf (make_golden.sh).
# Usage: make_gradient_png.py OUT.png
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


width, height = 16, 8
rows = b"".join(b"\0" + bytes(x * 16 for x in range(width)) for _ in range(height))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
    out.write(chunk(b"IEND", b""))
