"""Checks the curves of a PDF zone plate: every cubic Bézier segment stays within 1/1000 of the
outermost zone width of its circle, and the page has the plate's true size.

usage: check_pdf.py FILE DESIGN_JSON POINTS_PER_UNIT
(units: metres for a physical plate, pixels in pixel mode)
"""
import math
import re
import sys
import zlib

from zoneplate_reference import Plate

path, design, per_unit = sys.argv[1], sys.argv[2], float(sys.argv[3])
plate = Plate(design)
failures = []
data = open(path, "rb").read()

streams = []
for m in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", data, re.S):
    try:
        streams.append(zlib.decompress(m.group(1)).decode("latin-1"))
    except zlib.error:
        streams.append(m.group(1).decode("latin-1"))

box = re.search(rb"/MediaBox \[ *([-\d.]+) +([-\d.]+) +([-\d.]+) +([-\d.]+) *\]", data)
width_pt = (plate.frame[1] - plate.frame[0]) * per_unit
height_pt = (plate.frame[3] - plate.frame[2]) * per_unit
page = [float(v) for v in box.groups()]
if abs(page[2] - page[0] - width_pt) > 0.01 or abs(page[3] - page[1] - height_pt) > 0.01:
    failures.append(f"page {page} for a plate of {width_pt} x {height_pt} pt")

# A magnified drawing sits in a form that the page shrinks by an exact factor.
scale = 1.0
for s in streams:
    m = re.search(r"([\d.]+) 0 0 \1 0 0 cm", s)
    if m and "Do" in s:
        scale = float(m.group(1))

cx, cy = -plate.frame[0] * per_unit, plate.frame[3] * per_unit  # page point, y down
radii = [r * per_unit for r in plate.boundaries()]
outermost = radii[-1] - radii[-2] if len(radii) > 1 else radii[0]
tolerance = outermost / 1000
circles = radii + ([plate.aperture * per_unit] if plate.aperture else [])

worst = 0.0
curves = 0
for s in streams:
    tokens = s.split()
    stack, current = [], None
    for tok in tokens:
        if tok == "m":
            current = (float(stack[-2]), float(stack[-1]))
        elif tok == "c":
            p = [current] + [(float(stack[i]), float(stack[i + 1])) for i in range(-6, 0, 2)]
            current = p[3]
            curves += 1
            for k in range(17):
                t = k / 16
                a, b, c, d = (1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3
                x = (a * p[0][0] + b * p[1][0] + c * p[2][0] + d * p[3][0]) * scale
                y = (a * p[0][1] + b * p[1][1] + c * p[2][1] + d * p[3][1]) * scale
                rho = math.hypot(x - cx, y - cy)
                worst = max(worst, min(abs(rho - r) for r in circles))
        elif tok in ("l", "re", "h", "f", "f*", "W", "n", "q", "Q", "cm", "rg", "gs", "Do", "BT", "ET"):
            pass
        stack = stack + [tok] if tok not in ("m", "c", "l", "re", "h", "cm") else []
        stack = stack[-8:]

if curves == 0:
    failures.append("no curves")
if worst > tolerance:
    failures.append(f"a curve {worst:.3g} pt off its circle, over the tolerance {tolerance:.3g} pt")
print(f"{curves} curves, worst {worst:.3g} pt, tolerance {tolerance:.3g} pt, magnification {1 / scale:g}")
if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
