"""Reads a DXF zone plate with ezdxf and checks it against the design.

usage: check_dxf.py FILE DESIGN_JSON
Boundaries are CIRCLEs or ARCs on layer ZONES at the formula's radii; where the frame cuts them
their pieces end on the frame; LINEs run along the frame edge inside their circle; counting
ZONES contours around a point gives clear for odd; OUTLINE holds the frame or the aperture.
"""
import math
import sys
from collections import defaultdict

import ezdxf

from zoneplate_reference import Plate

path, design = sys.argv[1], sys.argv[2]
plate = Plate(design)
failures = []
doc = ezdxf.readfile(path)
scale = 1e3 if plate.physical else 1.0  # drawing units per metre (or per pixel)
insunits = doc.header.get("$INSUNITS", 0)
if insunits != (4 if plate.physical else 0):
    failures.append(f"$INSUNITS {insunits}")

x0, x1, y0, y1 = (v * scale for v in plate.frame)
eps = 1e-9 * max(abs(x0), abs(x1), abs(y0), abs(y1))


def on_frame(x, y):
    return (abs(x - x0) <= eps or abs(x - x1) <= eps) and y0 - eps <= y <= y1 + eps or \
        (abs(y - y0) <= eps or abs(y - y1) <= eps) and x0 - eps <= x <= x1 + eps


layers = defaultdict(lambda: defaultdict(list))
for e in doc.modelspace():
    layers[e.dxf.layer][e.dxftype()].append(e)
if set(layers) - {"ZONES", "OUTLINE"}:
    failures.append(f"layers {set(layers)}")

zones = layers["ZONES"]
radii = sorted({round(e.dxf.radius, 12) for kind in ("CIRCLE", "ARC") for e in zones[kind]})
# A boundary that misses the frame (the centre may lie outside it) leaves nothing to draw.
nearest_frame = math.hypot(max(x0, 0, -x1), max(y0, 0, -y1))
expected = [r * scale for r in plate.boundaries() if r * scale > nearest_frame]
extent = plate.aperture * scale if plate.aperture else None
outer_clear = plate.clear_at(plate.reach * (1 - 1e-9))
if extent is not None and outer_clear:
    expected_all = sorted(expected + [extent])
else:
    expected_all = expected
if len(radii) != len(expected_all) or any(abs(a - b) > 1e-9 * b for a, b in zip(radii, expected_all)):
    failures.append(f"ZONES radii {radii[:5]}... ({len(radii)}) against {expected_all[:5]}... ({len(expected_all)})")
for e in zones["CIRCLE"] + zones["ARC"]:
    if math.hypot(e.dxf.center.x, e.dxf.center.y) > eps:
        failures.append("a circle off the centre")
        break
for arc in zones["ARC"] + layers["OUTLINE"]["ARC"]:
    for angle in (arc.dxf.start_angle, arc.dxf.end_angle):
        x = arc.dxf.radius * math.cos(math.radians(angle))
        y = arc.dxf.radius * math.sin(math.radians(angle))
        if not on_frame(x, y):
            failures.append(f"an arc ends off the frame at {x}, {y}")
            break
    middle = math.radians((arc.dxf.start_angle + arc.dxf.end_angle) / 2)
    if not (x0 - eps <= arc.dxf.radius * math.cos(middle) <= x1 + eps and y0 - eps <= arc.dxf.radius * math.sin(middle) <= y1 + eps):
        failures.append("an arc outside the frame")
lines = zones["LINE"]
for line in lines:
    for p in (line.dxf.start, line.dxf.end):
        if not on_frame(p.x, p.y):
            failures.append(f"a line off the frame at {p.x}, {p.y}")
            break

# Even-odd over layer ZONES: a ray from each sample toward +x crosses the contours an odd
# number of times where the plate is clear.
def crossings(px, py):
    count = 0
    for kind in ("CIRCLE", "ARC"):
        for e in zones[kind]:
            r = e.dxf.radius
            if abs(py) >= r:
                continue
            for x in (-math.sqrt(r * r - py * py), math.sqrt(r * r - py * py)):
                if x <= px:
                    continue
                if kind == "ARC":
                    a = math.degrees(math.atan2(py, x)) % 360
                    s, t = e.dxf.start_angle % 360, e.dxf.end_angle % 360
                    if not (s <= a <= t if s <= t else a >= s or a <= t):
                        continue
                count += 1
    for line in zones["LINE"]:
        (ax, ay), (bx, by) = (line.dxf.start.x, line.dxf.start.y), (line.dxf.end.x, line.dxf.end.y)
        if (ay > py) != (by > py):
            x = ax + (py - ay) * (bx - ax) / (by - ay)
            if x > px:
                count += 1
    return count


wrong = 0
points = list(plate.sample_points())
for x, y, clear in points:
    if (crossings(x * scale, y * scale) % 2 == 1) != clear:
        wrong += 1
if wrong:
    failures.append(f"{wrong} of {len(points)} zone samples in the wrong state")

outline = layers["OUTLINE"]
if extent is not None:
    got = {round(e.dxf.radius, 12) for kind in ("CIRCLE", "ARC") for e in outline[kind]}
    if len(got) != 1 or abs(got.pop() - extent) > 1e-9 * extent:
        failures.append("OUTLINE is not the aperture")
elif len(outline["LINE"]) != 4:
    failures.append("OUTLINE is not the frame")

total = sum(len(v) for layer in layers.values() for v in layer.values())
print(f"{total} entities, {len(radii)} ZONES radii, {len(points)} samples")
if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
