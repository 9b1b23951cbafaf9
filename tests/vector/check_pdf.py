"""Checks the curves of a PDF zone plate: every cubic Bézier segment stays within the tolerance of
a circle of the design, the page is the plate's frame at the stated enlargement, and the file
states that enlargement and carries no date.

usage: check_pdf.py FILE DESIGN_JSON POINTS_PER_UNIT TOLERANCE ENLARGEMENT
(units: metres for a physical plate, pixels in pixel mode; POINTS_PER_UNIT at true size)
"""
import math
import re
import sys

from zoneplate_reference import Plate

path, design = sys.argv[1], sys.argv[2]
per_unit, tolerance, enlargement = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
plate = Plate(design)
failures = []
data = open(path, "rb").read()

scale = per_unit * enlargement  # page points per plate unit
box = re.search(rb"/MediaBox \[ *([-\d.]+) +([-\d.]+) +([-\d.]+) +([-\d.]+) *\]", data)
page = [float(v) for v in box.groups()]
width_pt = (plate.frame[1] - plate.frame[0]) * scale
height_pt = (plate.frame[3] - plate.frame[2]) * scale
if abs(page[2] - page[0] - width_pt) > 1e-6 * width_pt or abs(page[3] - page[1] - height_pt) > 1e-6 * height_pt:
    failures.append(f"page {page} for a plate of {width_pt} x {height_pt} pt")
stated = re.search(rb"/Enlargement \(([\d.]+)\)", data)
if enlargement > 1 and (not stated or float(stated.group(1)) != enlargement):
    failures.append(f"the document information states no enlargement of {enlargement:g}")
if enlargement == 1 and stated:
    failures.append("an enlargement stated for a page at true size")
if b"CreationDate" in data or b"ModDate" in data:
    failures.append("a date in the file")

streams = [m.group(1).decode("latin-1") for m in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", data, re.S)]
# The plate's centre on the page, y up.
cx, cy = -plate.frame[0] * scale, -plate.frame[2] * scale
circles = plate.boundaries() + ([plate.aperture] if plate.aperture else [])

worst = 0.0
curves = 0
for s in streams:
    ctm = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    stack, current = [], None

    def page_point(x, y):
        a, b, c, d, e, f = ctm
        return a * x + c * y + e, b * x + d * y + f

    for tok in s.split():
        if tok == "cm":
            ctm = tuple(float(v) for v in stack[-6:])
        elif tok == "m":
            current = page_point(float(stack[-2]), float(stack[-1]))
        elif tok == "c":
            p = [current] + [page_point(float(stack[i]), float(stack[i + 1])) for i in range(-6, 0, 2)]
            current = p[3]
            curves += 1
            for k in range(33):
                t = k / 32
                a, b, c, d = (1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3
                x = a * p[0][0] + b * p[1][0] + c * p[2][0] + d * p[3][0]
                y = a * p[0][1] + b * p[1][1] + c * p[2][1] + d * p[3][1]
                rho = math.hypot(x - cx, y - cy) / scale
                worst = max(worst, min(abs(rho - r) for r in circles))
        stack = stack + [tok] if tok not in ("m", "c", "l", "re", "h", "cm", "f", "f*", "g") else []
        stack = stack[-8:]

if curves == 0:
    failures.append("no curves")
if worst > tolerance:
    failures.append(f"a curve {worst:.3g} off its circle, over the tolerance {tolerance:.3g}")
print(f"{curves} curves, worst {worst:.3g}, tolerance {tolerance:.3g}, enlargement {enlargement:g}")
if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
