#!/usr/bin/env python3
"""Draws the Veltrisca icon (a light blue diamond on the page's dark
background) and writes the package's icon files next to this script.

    python3 icons/draw_icon.py              # writes every icon file
    python3 icons/draw_icon.py 64 out.png   # one PNG of any size

Standard library only, so the icon set can be regenerated anywhere.
"""

import pathlib
import struct
import sys
import zlib

BACKGROUND = (0x0E, 0x11, 0x16)
DIAMOND_TOP = (0xA9, 0xC1, 0xFA)
DIAMOND_BOTTOM = (0x7A, 0xA2, 0xF7)

CORNER_RADIUS = 0.1875  # of the icon's size
DIAMOND_RADIUS = 0.3125  # centre to tip, of the icon's size


def _samples_per_side(size):
    # Small icons need finer sampling for smooth edges; large ones have
    # enough pixels that 4 x 4 is plenty and keeps the script quick.
    return 8 if size <= 64 else 4


def _inside_rounded_square(x, y, size):
    r = CORNER_RADIUS * size
    dx = max(r - x, x - (size - r), 0.0)
    dy = max(r - y, y - (size - r), 0.0)
    return dx * dx + dy * dy <= r * r


def _sample_colour(x, y, size):
    """Colour and opacity at one point, as (r, g, b, a) in 0..1 floats."""
    if not (0.0 <= x <= size and 0.0 <= y <= size) or not _inside_rounded_square(x, y, size):
        return (0.0, 0.0, 0.0, 0.0)
    centre = size / 2
    radius = DIAMOND_RADIUS * size
    if abs(x - centre) + abs(y - centre) <= radius:
        t = (y - (centre - radius)) / (2 * radius)
        rgb = [a + (b - a) * t for a, b in zip(DIAMOND_TOP, DIAMOND_BOTTOM)]
    else:
        rgb = BACKGROUND
    return (rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, 1.0)


def render(size):
    """The icon as size x size straight-alpha RGBA bytes, rows top to bottom."""
    n = _samples_per_side(size)
    offsets = [(i + 0.5) / n for i in range(n)]
    out = bytearray()
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for oy in offsets:
                for ox in offsets:
                    sr, sg, sb, sa = _sample_colour(px + ox, py + oy, size)
                    r += sr * sa
                    g += sg * sa
                    b += sb * sa
                    a += sa
            if a == 0.0:
                out += b"\0\0\0\0"
                continue
            # Averaged premultiplied, stored straight: edges keep their colour.
            out += bytes((round(r / a * 255), round(g / a * 255), round(b / a * 255),
                          round(a / (n * n) * 255)))
    return bytes(out)


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(size, rgba):
    stride = size * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(raw, 9)) + _png_chunk(b"IEND", b""))


def encode_icns(pngs):
    """pngs: list of (type code, PNG bytes); every entry is a PNG payload."""
    entries = b"".join(code + struct.pack(">I", len(png) + 8) + png for code, png in pngs)
    return b"icns" + struct.pack(">I", len(entries) + 8) + entries


def encode_dib(size, rgba):
    """A 32-bit icon bitmap: header with doubled height, bottom-up BGRA rows,
    then the 1-bit AND mask (set where fully transparent), rows padded to 4 bytes."""
    stride = size * 4
    colour = bytearray()
    for y in reversed(range(size)):
        row = rgba[y * stride:(y + 1) * stride]
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            colour += bytes((b, g, r, a))
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(mask_stride)
        for x in range(size):
            if rgba[y * stride + x * 4 + 3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def encode_ico(images):
    """images: list of (size, image bytes), each a DIB or a PNG."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    data = b""
    for size, image in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return directory + data


def encode_svg():
    """The same picture as a scalable image, for the desktop's icon theme."""
    tip = 0.5 - DIAMOND_RADIUS
    far = 0.5 + DIAMOND_RADIUS
    colour = "#{:02x}{:02x}{:02x}".format
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 1 1">\n'
        f'  <linearGradient id="fill" x1="0" y1="{tip}" x2="0" y2="{far}"'
        ' gradientUnits="userSpaceOnUse">\n'
        f'    <stop offset="0" stop-color="{colour(*DIAMOND_TOP)}"/>\n'
        f'    <stop offset="1" stop-color="{colour(*DIAMOND_BOTTOM)}"/>\n'
        '  </linearGradient>\n'
        f'  <rect width="1" height="1" rx="{CORNER_RADIUS}" fill="{colour(*BACKGROUND)}"/>\n'
        f'  <path d="M0.5 {tip}L{far} 0.5L0.5 {far}L{tip} 0.5Z" fill="url(#fill)"/>\n'
        '</svg>\n'
    ).encode("ascii")


def write_icon_set(folder):
    pictures = {size: render(size) for size in (16, 24, 32, 48, 64, 128, 256)}
    pngs = {size: encode_png(size, rgba) for size, rgba in pictures.items()}
    files = {
        # The sizes the desktop's icon theme looks for (the 256 px one is 128x128@2x.png).
        "16x16.png": pngs[16],
        "24x24.png": pngs[24],
        "48x48.png": pngs[48],
        "64x64.png": pngs[64],
        "icon.svg": encode_svg(),
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.icns": encode_icns([(b"ic11", pngs[32]), (b"ic12", pngs[64]), (b"ic07", pngs[128]),
                                  (b"ic13", pngs[256]), (b"ic08", pngs[256])]),
        # The 16 px entry comes first: the build takes it as the window icon.
        "icon.ico": encode_ico([(16, encode_dib(16, pictures[16])),
                                (32, encode_dib(32, pictures[32])),
                                (128, encode_dib(128, pictures[128])),
                                (256, pngs[256])]),
    }
    for name, data in files.items():
        (folder / name).write_bytes(data)


def main(argv):
    if len(argv) == 3:
        size = int(argv[1])
        pathlib.Path(argv[2]).write_bytes(encode_png(size, render(size)))
    elif len(argv) == 1:
        write_icon_set(pathlib.Path(__file__).resolve().parent)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
