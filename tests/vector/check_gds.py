"""Reads a GDSII zone plate with gdspy and checks it against the design.

usage: check_gds.py FILE DESIGN_JSON LAYER DB_UNIT TOLERANCE  (lengths in metres)
Prints what it found; exits 1 with the reasons when a check fails.
"""
import math
import sys
import warnings

warnings.filterwarnings("ignore")
import gdspy  # noqa: E402
import numpy as np  # noqa: E402

from zoneplate_reference import Plate  # noqa: E402

path, design, layer, db_unit, tolerance = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
plate = Plate(design)
failures = []

lib = gdspy.GdsLibrary()
lib.read_gds(path, units="import")
if not math.isclose(lib.unit, 1e-6) or not math.isclose(lib.precision, db_unit):
    failures.append(f"units {lib.unit} {lib.precision}")
cells = lib.top_level()
# Polygons keyed by (layer, datatype).
polygons_by_layer = cells[0].get_polygons(True)
if set(polygons_by_layer) - {(layer, 0)}:
    failures.append(f"unexpected layers {set(polygons_by_layer)}")
polygons = polygons_by_layer.get((layer, 0), [])

# Metres (or pixels) per database unit: pixels count as 1 µm.
metre = 1.0 if plate.physical else 1e-6
to_du = metre / db_unit
half = 0.5 + 1e-6
tol_du = tolerance / db_unit + 1e-6
circles = np.sort(np.array(plate.boundaries() + ([plate.aperture] if plate.aperture else []))) * to_du
frame = np.round(np.array(plate.frame) * to_du)
clipped_frame = not plate.aperture or plate.aperture * to_du > min(abs(frame))

worst_vertex = 0.0
worst_out = 0.0
worst_in = 0.0
vertices = 0
bridged = 0
worst_chord = 0.0
most_vertices = 0
area = 0.0
for p in polygons:
    pts = np.asarray(p) / db_unit * 1e-6  # user units (µm) to database units
    pts = np.round(pts)
    most_vertices = max(most_vertices, len(pts))
    vertices += len(pts)
    x, y = pts[:, 0], pts[:, 1]
    area += 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))
    d = np.hypot(x, y)
    on_edge = (np.isclose(x, frame[0]) | np.isclose(x, frame[1]) | np.isclose(y, frame[2]) | np.isclose(y, frame[3])) if clipped_frame else np.zeros(len(pts), bool)
    centre = d < 1e-9
    if np.any((x < frame[0] - half) | (x > frame[1] + half) | (y < frame[2] - half) | (y > frame[3] + half)):
        failures.append("a vertex outside the frame")
    if plate.aperture is not None and np.any(d > plate.aperture * to_du + half):
        failures.append("a vertex outside the aperture")
    # A polygon that runs along one frame edge twice is two pieces joined by a zero-width
    # bridge: fracturing tools reject those.
    spans = {}
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
        for k, (fixed, lo, hi) in enumerate(((ax == bx, ay, by), (ay == by, ax, bx))):
            if fixed and (ax if k == 0 else ay) in frame:
                spans.setdefault((k, ax if k == 0 else ay), []).append((min(lo, hi), max(lo, hi)))
    for intervals in spans.values():
        intervals.sort()
        if any(b[0] < a[1] for a, b in zip(intervals, intervals[1:])):
            bridged += 1
            break
    if len(circles):
        # The nearest circle of the sorted radii: one of the two about each distance.
        above = np.clip(np.searchsorted(circles, d), 0, len(circles) - 1)
        below = np.clip(above - 1, 0, len(circles) - 1)
        which = np.where(np.abs(d - circles[below]) < np.abs(d - circles[above]), below, above)
        nearest = np.abs(d - circles[which])
    else:
        which = np.zeros(len(d), int)
        nearest = np.full(len(d), np.inf)
    off = nearest[~on_edge & ~centre]
    if len(off):
        worst_vertex = max(worst_vertex, off.max())
    # Edges between two vertices of one circle: their middle, and the point nearest the centre,
    # stay within the tolerance (vertices may stand out as far as the chords cut in).
    signed = d - circles[which] if len(circles) else np.zeros(len(d))
    plain = ~on_edge & ~centre
    if np.any(plain):
        worst_out = max(worst_out, signed[plain].max())
    nxt = np.roll(np.arange(len(pts)), -1)
    same = (which == which[nxt]) & ~on_edge & ~on_edge[nxt] & ~centre & ~centre[nxt] & (nearest <= tol_du) & (nearest[nxt] <= tol_du)
    if np.any(same):
        p, q = pts[same], pts[nxt][same]
        c = circles[which[same]]
        mid = (p + q) / 2
        dev = np.abs(np.hypot(mid[:, 0], mid[:, 1]) - c)
        step = q - p
        t = np.clip(-np.einsum("ij,ij->i", p, step) / np.maximum(np.einsum("ij,ij->i", step, step), 1e-300), 0, 1)
        foot = p + t[:, None] * step
        inward = c - np.hypot(foot[:, 0], foot[:, 1])
        worst_in = max(worst_in, inward.max())
        worst_chord = max(worst_chord, dev.max(), inward.max())

if bridged:
    failures.append(f"{bridged} polygons with a zero-width bridge along the frame")
if worst_vertex > tol_du:
    failures.append(f"a vertex {worst_vertex:.3f} database units off its circle (tolerance {tol_du:.3f})")
if worst_chord > tol_du:
    failures.append(f"an edge {worst_chord:.3f} database units off its circle (tolerance {tol_du:.3f})")
if most_vertices > 4094:
    failures.append(f"a polygon of {most_vertices} vertices, over 4094")

# Clear and opaque zones where they belong.
points = list(plate.sample_points())
if not points:
    failures.append("no sample points")
xy = [(x * to_du * db_unit / 1e-6, y * to_du * db_unit / 1e-6) for x, y, _ in points]
inside = gdspy.inside(xy, [np.asarray(p) for p in polygons])
wrong = sum(1 for (x, y, clear), got in zip(points, inside) if clear != got)
if wrong:
    failures.append(f"{wrong} of {len(points)} zone samples in the wrong state")

# The clear area: sampled on a fine polar grid, it must match the polygons' area closely.
edges = [0.0] + list(plate.boundaries()) + [plate.reach]
area_line = None
if not clipped_frame:
    expected = 0.0
    for i in range(len(edges) - 1):
        if plate.clear_at((edges[i] + edges[i + 1]) / 2):
            expected += math.pi * (edges[i + 1] ** 2 - edges[i] ** 2)
    expected *= to_du ** 2
    slack = sum(2 * math.pi * r for r in circles) * tol_du * 2
    area_line = f"clear area {area:.9g} against {expected:.9g} du^2: {area - expected:+.4g}, slack {slack:.4g}"
    if abs(area - expected) > slack:
        failures.append(f"clear area {area:.6g} against {expected:.6g} (slack {slack:.3g})")

print(f"{len(polygons)} polygons, {vertices} vertices, at most {most_vertices} a polygon, vertex error {worst_vertex:.3f}, edge error {worst_chord:.3f} du (out {worst_out:.3f}, in {worst_in:.3f}), {len(points)} samples")
if area_line:
    print(area_line)
if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
