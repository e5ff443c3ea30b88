#!/usr/bin/env python3
"""Writes the sample's small sprite PNGs (solid RGBA with a one-pixel border): content sprites,
and the built-in loading background and title logos (one per logo language)."""
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, fill, border):
    rows = []
    for y in range(height):
        row = bytearray([0])  # filter type none
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            row += bytes(border if edge else fill)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    sprites = {
        "content/sprites/coin.png": (16, 16, (255, 200, 0, 255), (120, 80, 0, 255)),
        "content/sprites/gem.png": (12, 20, (40, 120, 255, 255), (10, 30, 90, 255)),
        "content/sprites/ui_atlas.png": (32, 16, (230, 230, 230, 255), (60, 60, 60, 255)),
        "content/skeletons/hero_sheet.png": (64, 32, (200, 150, 110, 255), (90, 60, 40, 255)),
        "hotfix/content/sprites/coin.png": (16, 16, (255, 120, 0, 255), (120, 40, 0, 255)),
        "resources/Loading/loading_bg.png": (171, 96, (40, 70, 110, 255), (20, 35, 60, 255)),
        "resources/Loading/loading_logo_en.png": (64, 32, (250, 250, 250, 255), (200, 60, 40, 255)),
        "resources/Loading/loading_logo_tw.png": (48, 48, (250, 240, 220, 255), (200, 40, 40, 255)),
        "resources/Loading/loading_logo_ko.png": (56, 40, (240, 245, 255, 255), (40, 70, 200, 255)),
        "resources/Loading/loading_logo_jp.png": (40, 56, (255, 250, 250, 255), (190, 20, 60, 255)),
    }
    for name, (w, h, fill, border) in sprites.items():
        path = out / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(png(w, h, fill, border))


if __name__ == "__main__":
    main()
