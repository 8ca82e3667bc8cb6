#!/usr/bin/env python3
"""Draws a DXF file with ezdxf's own drawing add-on (matplotlib), as a CAD program other than
ours would show it: the model space on a white sheet, index 7 in black.

    /usr/bin/python3 tools/render_dxf.py DRAWING.dxf PICTURE.png [--width 1600]

Needs Debian's python3-ezdxf and python3-matplotlib (scripts/install-deps.sh installs both).
"""

import argparse
import os

import ezdxf
import matplotlib
from ezdxf.addons.drawing import Frontend, RenderContext
from ezdxf.addons.drawing.config import Configuration
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
from ezdxf.addons.drawing.properties import LayoutProperties

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("dxf")
    ap.add_argument("png")
    ap.add_argument("--width", type=int, default=1600, help="picture width in pixels")
    args = ap.parse_args()

    # The fonts the DXF file names (ipag.ttf), looked up among the system's own: without the
    # cache ezdxf takes a file's name for its family and draws Japanese texts as empty boxes.
    from ezdxf.tools import fonts
    from matplotlib import font_manager
    for path in font_manager.findSystemFonts():
        if os.path.basename(path).lower() == "ipag.ttf" and fonts.get_font_face("ipag.ttf").family == "ipag":
            font_manager.fontManager.addfont(path)
            family = font_manager.FontProperties(fname=path).get_name()
            fonts.font_face_cache["ipag.ttf"] = fonts.FontFace(ttf="ipag.ttf", family=family)
    doc = ezdxf.readfile(args.dxf)
    msp = doc.modelspace()
    # The sheet the drawing was made on, from the drawing limits.
    (x0, y0), (x1, y1) = doc.header["$LIMMIN"][:2], doc.header["$LIMMAX"][:2]
    dpi = 100
    fig = plt.figure(figsize=(args.width / dpi, args.width / dpi * (y1 - y0) / (x1 - x0)), dpi=dpi)
    ax = fig.add_axes([0, 0, 1, 1])
    props = LayoutProperties.from_layout(msp)
    props.set_colors("#ffffff")
    # Points as the drawing's header asks for them, as a CAD program shows them.
    config = Configuration.defaults().with_changes(pdmode=doc.header.get("$PDMODE", 0),
                                                   pdsize=doc.header.get("$PDSIZE", 1))
    Frontend(RenderContext(doc), MatplotlibBackend(ax), config=config).draw_layout(
        msp, finalize=False, layout_properties=props)
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    ax.set_aspect("equal")
    ax.set_axis_off()
    fig.savefig(args.png, dpi=dpi, facecolor="#ffffff")


if __name__ == "__main__":
    main()
