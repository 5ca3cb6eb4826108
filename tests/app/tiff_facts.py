# Reads a TIFF back as image programs do (tifffile) and prints what a test checks:
# size, samples, the resolution tags, the ImageJ unit, the description and the pixel
# at x, y. Usage: tiff_facts.py FILE X Y
import json
import sys

import tifffile

with tifffile.TiffFile(sys.argv[1]) as tif:
    page = tif.pages[0]
    tags = page.tags

    def rational(name):
        if name not in tags:
            return None
        num, den = tags[name].value
        return num / den

    unit = tags["ResolutionUnit"].value if "ResolutionUnit" in tags else None
    image = page.asarray()
    x, y = int(sys.argv[2]), int(sys.argv[3])
    print(json.dumps({
        "width": page.imagewidth,
        "height": page.imagelength,
        "samples": page.samplesperpixel,
        "bits": page.bitspersample,
        "compression": int(page.compression),
        "xres": rational("XResolution"),
        "yres": rational("YResolution"),
        "resunit": int(unit) if unit is not None else None,
        "imagej_unit": (tif.imagej_metadata or {}).get("unit"),
        "description": page.description,
        "pixel": [int(v) for v in image[y, x]],
    }))
