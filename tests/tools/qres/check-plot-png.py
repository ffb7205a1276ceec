"""Checks a PNG that rsvg-convert made of an SVG plot: same size as the SVG, and drawn on.

Usage: check-plot-png.py PLOT.svg PLOT.png
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib


def read_png(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit(f"{path}: unexpected PNG format {header}")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def main():
    svg_path, png_path = sys.argv[1], sys.argv[2]
    root = ElementTree.parse(svg_path).getroot()
    want = (int(float(root.get("width"))), int(float(root.get("height"))))
    width, height, channels, rows = read_png(png_path)
    if (width, height) != want:
        sys.exit(f"{png_path}: {width} x {height}, the SVG is {want[0]} x {want[1]}")
    background = rows[0][:3]
    drawn = sum(1 for row in rows for x in range(0, width * channels, channels)
                if row[x:x + 3] != background)
    share = drawn / (width * height)
    # White plot areas, curves, gridlines and text: far more than a blank page.
    if share < 0.2:
        sys.exit(f"{png_path}: only {share:.0%} of the picture is drawn on")
    dark = sum(1 for row in rows for x in range(0, width * channels, channels)
               if max(row[x:x + 3]) < 100)
    if dark < 500:
        sys.exit(f"{png_path}: hardly any text ({dark} dark pixels)")
    print(f"{png_path}: {width} x {height}, {share:.0%} drawn on, {dark} dark pixels")


if __name__ == "__main__":
    main()
