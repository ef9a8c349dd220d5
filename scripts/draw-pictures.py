#!/usr/bin/env python3
"""Draws the program's twelve bundle pictures into resources/ with
ImageMagick's convert. Run it again after changing a drawing; the TIFF files
it writes are kept in the repository.

  scripts/draw-pictures.py [output folder]
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "resources")


def convert(name, size, background, draws):
    args = ["convert", "-size", size, "xc:" + background]
    for d in draws:
        args += d
    # Plain 8-bit RGB, uncompressed, no alpha: the masks say what is
    # transparent, not the pictures.
    args += ["-alpha", "off", "-type", "TrueColor", "-depth", "8",
             "-compress", "none", "+set", "date:create", "+set", "date:modify",
             "-define", "tiff:timestamp=false", os.path.join(OUT, name)]
    subprocess.run(args, check=True)


def button(name, face, edge, glyph_colour, glyph):
    """A 19 x 18 button face with a one-pixel frame and a plus or minus."""
    draws = [
        ["-fill", face, "-stroke", edge, "-strokewidth", "1",
         "-draw", "rectangle 0,0 18,17"],
        # a light line along the top edge inside the frame
        ["-stroke", "#FFFFFF80", "-draw", "line 1,1 17,1"],
        ["-stroke", "none", "-fill", glyph_colour,
         "-draw", "rectangle 5,8 13,9"],
    ]
    if glyph == "+":
        draws.append(["-draw", "rectangle 9,4 10,13"])
    convert(name, "19x18", face, draws)


def windows_shape(size, scale, fills, outline, width):
    """Three overlapping window frames, back to front."""
    draws = []
    boxes = [(6, 6, 40, 34), (14, 16, 48, 44), (22, 26, 58, 56)]
    for (x0, y0, x1, y1), fill in zip(boxes, fills):
        x0, y0, x1, y1 = (int(round(v * scale)) for v in (x0, y0, x1, y1))
        bar = y0 + max(2, int(round(6 * scale)))
        draws.append(["-fill", fill, "-stroke", outline, "-strokewidth", str(width),
                      "-draw", "roundrectangle %d,%d %d,%d %d,%d" % (x0, y0, x1, y1, 2, 2)])
        draws.append(["-stroke", outline, "-draw", "line %d,%d %d,%d" % (x0, bar, x1, bar)])
    return draws


def main():
    os.makedirs(OUT, exist_ok=True)
    # The add and delete buttons: enabled, disabled and pressed.
    for name, glyph in (("Add", "+"), ("Delete", "-")):
        button(name + ".tiff", "#F4F4F4", "#8C8C8C", "#303030", glyph)
        button(name + "Disabled.tiff", "#F8F8F8", "#C8C8C8", "#B4B4B4", glyph)
        button(name + "Push.tiff", "#B8C8DC", "#5A6E8A", "#101820", glyph)

    # The program's icon: three windows brought forward together, and its
    # mask (black where the icon is opaque, white where it is transparent).
    convert("icon64.tiff", "64x64", "white",
            windows_shape(64, 1.0, ["#9FB7D6", "#6F95C4", "#2F6DB5"], "#1C3557", 2))
    convert("icon64Mask.tiff", "64x64", "white",
            windows_shape(64, 1.0, ["black"] * 3, "black", 2))

    # The status-bar icons, 18 x 18 and drawn pixel-exact: two windows, the
    # front one solid while active; while paused both are outlines and two
    # pause bars stand in the front one. A one-pixel white halo round both
    # windows keeps the dark shapes apart from a dark panel, as the dark
    # outlines keep the light ones apart from a light panel. Each has its
    # mask, which takes in the halo.
    crisp = ["+antialias"]
    back = ["-draw", "rectangle 1,2 11,11"]
    front = ["-draw", "rectangle 6,6 16,15"]
    halo_back = ["-draw", "rectangle 0,1 12,12"]
    halo_front = ["-draw", "rectangle 5,5 17,16"]
    halo = [crisp + ["-fill", "white", "-stroke", "none"] + halo_back + halo_front]
    convert("MenuIconON.tif", "18x18", "white", halo + [
        ["-fill", "white", "-stroke", "black", "-strokewidth", "1"] + back,
        ["-stroke", "black", "-draw", "line 1,4 11,4"],
        ["-fill", "black", "-stroke", "black"] + front,
        ["-stroke", "white", "-draw", "line 7,8 15,8"]])
    convert("MenuIconOFF.tif", "18x18", "white", halo + [
        ["-fill", "white", "-stroke", "#606060", "-strokewidth", "1"] + back,
        ["-stroke", "#606060", "-draw", "line 1,4 11,4"],
        ["-fill", "white", "-stroke", "black"] + front,
        ["-stroke", "none", "-fill", "black",
         "-draw", "rectangle 9,9 10,13", "-draw", "rectangle 12,9 13,13"]])
    icon_png()

    for name in ("MenuIconONmask.tif", "MenuIconOFFmask.tif"):
        convert(name, "18x18", "white", [
            crisp + ["-fill", "black", "-stroke", "none"] + halo_back + halo_front])


def icon_png():
    """The desktop's icon of the program (data/vanu.png, installed into the
    hicolor theme): icon64.tiff, transparent where icon64Mask.tiff is white."""
    subprocess.run(["convert", os.path.join(OUT, "icon64.tiff"),
                    "(", os.path.join(OUT, "icon64Mask.tiff"), "-negate", ")",
                    "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                    "-define", "png:exclude-chunks=date,time",
                    os.path.join(HERE, "..", "data", "vanu.png")], check=True)


if __name__ == "__main__":
    main()
