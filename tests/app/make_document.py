#!/usr/bin/env python3
"""Writes CorelDRAW-like documents for the GUI tests and the responsiveness benchmark.

  make_document.py PATH MEGABYTES [SEED]

The document is a ZIP container whose content/root.dat is RIFF data: pages (LIST chunks) of
objects with mostly random payload, so that it hardly deflates and the file comes out at about
MEGABYTES, and a saved view (bmrk chunk) on every page; beside it a palette with colour styles
and two previews. Slimming it removes the views, the styles and the previews.
"""
import random
import struct
import sys
import zipfile


def chunk(cid, data):
    pad = b"\0" if len(data) & 1 else b""
    return cid + struct.pack("<I", len(data)) + data + pad


def page(rng):
    objects = [chunk(b"obj ", rng.randbytes(4000) + bytes(1000)) for _ in range(200)]
    return chunk(b"LIST", b"page" + b"".join(objects) + chunk(b"bmrk", b"view" * 16))


def main():
    path, megabytes = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 4)
    # A handful of distinct pages, repeated: deflate sees no repeats that far apart.
    pages = [page(rng) for _ in range(8)]
    count = max(1, megabytes * (1 << 20) * 100 // (len(pages[0]) * 82))
    palette = "<?xml version=\"1.0\"?><palette><colors>" + "".join(
        f"<color cs=\"CMYK\" tints=\"0,{i},1,0\"/>" for i in range(50)) + "</colors></palette>"
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), b"application/x-vnd.corel.zcf.draw.document+zip",
                   compress_type=zipfile.ZIP_STORED)
        body_size = 4 + sum(len(pages[i % len(pages)]) for i in range(count))
        with z.open("content/root.dat", "w") as f:
            f.write(b"RIFF" + struct.pack("<I", body_size) + b"CDR ")
            for i in range(count):
                f.write(pages[i % len(pages)])
        z.writestr("color/docPalette.xml", palette)
        z.writestr("previews/page1.png", rng.randbytes(20000))
        z.writestr("metadata/thumbnails/thumbnail.bmp", bytes(30000))


if __name__ == "__main__":
    main()
