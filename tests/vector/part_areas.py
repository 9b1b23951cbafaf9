"""Clear areas of masks cut by a rectangle, read back or worked out from the zone radii.

usage: part_areas.py FILE
    GDSII: one line "LAYER/DATATYPE AREA" a layer and datatype, AREA in um^2: the summed areas
    of the polygons, references (arrays too) expanded by gdspy. DXF: one line "LAYER AREA" a
    layer, AREA in drawing units^2: the layer's CIRCLE, ARC and LINE entities (those of INSERTs
    expanded by ezdxf, rows and columns too) filled even-odd, integrated row by row.
usage: part_areas.py --expect X0 X1 Y0 Y1 CLEAR R1 R2 ...
    The area within the rectangle [X0, X1] x [Y0, Y1] (about the plate's centre) of the zones
    between the boundary radii R1 < R2 < ..., the disc inside R1 clear when CLEAR is 1; the
    last radius closes the plate (opaque beyond it). Each disc's part of the rectangle is
    integrated row by row on its own.

usage: part_areas.py --expect-bars N H X0 X1 Y0 Y1 CLEAR R1 R2 ...
    As --expect, but the area that N radial bars of half-width H cover of those zones: bar k
    the points p with p.u >= 0 and |p.v| <= H (u at angle 2 pi k / N, v square to it) within
    its own sector of 2 pi / N about its ray.

Both integrate the length covered along rows y with Gauss-Legendre nodes between the rows where
that length stops being smooth (a circle's top and bottom, an arc's or a line's end, where a
circle meets a side), each piece mapped through the smoothstep y = a + (b - a)(3u^2 - 2u^3),
which flattens the square-root edges of a circle at its top and bottom.
"""
import math
import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")

NODES, WEIGHTS = np.polynomial.legendre.leggauss(24)


def integrate(breaks, length):
    """The integral of length(y) (vectorised) over the sorted unique breaks, piece by piece."""
    u = (NODES + 1) / 2
    s = u * u * (3 - 2 * u)
    ds = 6 * u * (1 - u)
    b = np.unique(np.array(breaks, dtype=float))
    a, b = b[:-1], b[1:]
    y = a[:, None] + (b - a)[:, None] * s[None, :]
    w = (b - a)[:, None] * (WEIGHTS / 2 * ds)[None, :]
    return float(np.sum(w.ravel() * length(y.ravel())))


def expected(x0, x1, y0, y1, clear, radii):
    total = 0.0
    for i, r in enumerate(radii):
        # Disc i is counted + when the zone just inside it is clear, - when the one outside is.
        inside_clear = (i % 2 == 0) == clear
        sign = 1 if inside_clear else -1

        def covered(y, r=r):
            s = np.sqrt(np.maximum(r * r - y * y, 0.0))
            return np.maximum(np.minimum(x1, s) - np.maximum(x0, -s), 0.0)

        breaks = [y0, y1]
        for t in (r, -r):
            if y0 < t < y1:
                breaks.append(t)
        for x in (x0, x1):
            if abs(x) < r:
                h = math.sqrt(r * r - x * x)
                breaks += [t for t in (h, -h) if y0 < t < y1]
        total += sign * integrate(breaks, covered)
    return total


def bar_halfplanes(n, h):
    """Each bar as half-planes (nx, ny, c), the points with nx x + ny y <= c, normals of unit
    length."""
    bars = []
    share = math.pi / n
    for k in range(n):
        ray = 2 * share * k
        u = (math.cos(ray), math.sin(ray))
        v = (-u[1], u[0])
        planes = [(-u[0], -u[1], 0.0), (v[0], v[1], h), (-v[0], -v[1], h)]
        lo = (math.cos(ray - share), math.sin(ray - share))
        hi = (math.cos(ray + share), math.sin(ray + share))
        planes += [(lo[1], -lo[0], 0.0), (-hi[1], hi[0], 0.0)]
        bars.append(planes)
    return bars


def expected_bars(n, h, x0, x1, y0, y1, clear, radii):
    bars = bar_halfplanes(n, h)
    lines = [plane for bar in bars for plane in bar]
    # Where the covered length stops being smooth: the bars' corners, where their sides cross
    # the circles and the rectangle's sides.
    breaks = [y0, y1]
    for i, (ax, ay, ac) in enumerate(lines):
        for bx, by, bc in lines[i + 1:]:
            det = ax * by - ay * bx
            if abs(det) > 1e-12:
                breaks.append((ax * bc - bx * ac) / det)
        px, py, dx, dy = ac * ax, ac * ay, -ay, ax
        for r in radii:
            if r * r > ac * ac:
                t = math.sqrt(r * r - ac * ac)
                breaks += [py + t * dy, py - t * dy]
        if abs(dx) > 1e-12:
            breaks += [py + (x - px) / dx * dy for x in (x0, x1)]
    for r in radii:
        breaks += [r, -r]
        for x in (x0, x1):
            if abs(x) < r:
                hh = math.sqrt(r * r - x * x)
                breaks += [hh, -hh]
    breaks = [b for b in breaks if y0 <= b <= y1]
    total = 0.0
    for i, r in enumerate(radii):
        sign = 1 if (i % 2 == 0) == clear else -1

        def covered(y, r=r):
            s = np.sqrt(np.maximum(r * r - y * y, 0.0))
            length = np.zeros(len(y))
            for planes in bars:
                lo = np.maximum(np.full(len(y), x0), -s)
                hi = np.minimum(np.full(len(y), x1), s)
                for nx, ny, c in planes:
                    rest = c - ny * y
                    if nx > 1e-15:
                        hi = np.minimum(hi, rest / nx)
                    elif nx < -1e-15:
                        lo = np.maximum(lo, rest / nx)
                    else:
                        hi = np.where(rest >= 0, hi, -np.inf)
                length += np.maximum(hi - lo, 0.0)
            return length

        total += sign * integrate(breaks, covered)
    return total


def dxf_areas(path):
    import ezdxf

    doc = ezdxf.readfile(path)
    shapes = {}

    def take(e):
        kind = e.dxftype()
        layer = e.dxf.layer
        if kind == "INSERT":
            for one in e.multi_insert():
                for inner in one.virtual_entities():
                    take(inner)
            return
        if kind == "POLYLINE":
            # A closed outline of lines and bulges, as ezdxf's lines and arcs.
            for inner in e.virtual_entities():
                take(inner)
            return
        if kind in ("CIRCLE", "ARC"):
            c = e.dxf.center
            start, end = (0.0, 360.0) if kind == "CIRCLE" else (e.dxf.start_angle, e.dxf.end_angle)
            shapes.setdefault(layer, []).append(("arc", c.x, c.y, e.dxf.radius, start, end))
        elif kind == "LINE":
            a, b = e.dxf.start, e.dxf.end
            shapes.setdefault(layer, []).append(("line", a.x, a.y, b.x, b.y))
        else:
            sys.exit(f"{path}: {kind} on {layer} is not read here")

    for e in doc.modelspace():
        take(e)
    areas = {}
    for layer, items in shapes.items():
        breaks = []
        for it in items:
            if it[0] == "arc":
                _, cx, cy, r, start, end = it
                breaks += [cy - r, cy + r]
                for angle in (start, end):
                    breaks.append(cy + r * math.sin(math.radians(angle)))
            else:
                breaks += [it[2], it[4]]

        def covered(y, items=items):
            crossings = []
            for it in items:
                if it[0] == "arc":
                    _, cx, cy, r, start, end = it
                    dy = y - cy
                    h = np.sqrt(np.maximum(r * r - dy * dy, 0.0))
                    for side in (1, -1):
                        x = cx + side * h
                        angle = np.degrees(np.arctan2(dy, side * h)) % 360
                        span = (end - start) % 360 or 360
                        on = ((angle - start) % 360 <= span) & (np.abs(dy) < r)
                        crossings.append(np.where(on, x, np.nan))
                else:
                    _, ax, ay, bx, by = it
                    if ay == by:
                        continue
                    t = (y - ay) / (by - ay)
                    on = (t >= 0) & (t < 1)
                    crossings.append(np.where(on, ax + t * (bx - ax), np.nan))
            xs = np.sort(np.array(crossings).T, axis=1)  # NaNs last
            count = np.sum(~np.isnan(xs), axis=1)
            xs = np.nan_to_num(xs)
            total = np.zeros(len(y))
            for k in range(0, xs.shape[1] - 1, 2):
                both = count >= k + 2
                total += np.where(both, xs[:, k + 1] - xs[:, k], 0.0)
            return total

        areas[layer] = integrate(breaks, covered)
    return areas


def gds_areas(path):
    import gdspy

    lib = gdspy.GdsLibrary()
    lib.read_gds(path, units="import")
    areas = {}
    for key, polygons in lib.top_level()[0].get_polygons(True).items():
        total = 0.0
        for p in polygons:
            x, y = p[:, 0], p[:, 1]
            total += 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))
        areas[f"{key[0]}/{key[1]}"] = total
    return areas


if sys.argv[1] == "--expect-bars":
    n = int(sys.argv[2])
    h, x0, x1, y0, y1 = (float(v) for v in sys.argv[3:8])
    clear = sys.argv[8] == "1"
    radii = [float(v) for v in sys.argv[9:]]
    print(repr(expected_bars(n, h, x0, x1, y0, y1, clear, radii)))
    sys.exit(0)
if sys.argv[1] == "--expect":
    x0, x1, y0, y1 = (float(v) for v in sys.argv[2:6])
    clear = sys.argv[6] == "1"
    radii = [float(v) for v in sys.argv[7:]]
    print(repr(expected(x0, x1, y0, y1, clear, radii)))
    sys.exit(0)
path = sys.argv[1]
areas = gds_areas(path) if path.lower().endswith(".gds") else dxf_areas(path)
for key in sorted(areas):
    print(f"{key} {areas[key]!r}")
