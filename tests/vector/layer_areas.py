"""Reads a GDSII or DXF mask with gdspy or ezdxf and prints the area of each layer.

usage: layer_areas.py FILE
GDSII: one line "LAYER/DATATYPE AREA" a layer and datatype, AREA in µm² (the polygons' summed
areas). DXF: one line "LAYER AREA" a layer, AREA in drawing units², of the layer's closed
circles and arc contours filled even-odd (the contours of one layer do not cross).
"""
import math
import sys
import warnings

warnings.filterwarnings("ignore")

path = sys.argv[1]
areas = {}
if path.lower().endswith(".gds"):
    import gdspy  # noqa: E402
    import numpy as np  # noqa: E402

    lib = gdspy.GdsLibrary()
    lib.read_gds(path, units="import")
    for key, polygons in lib.top_level()[0].get_polygons(True).items():
        total = 0.0
        for p in polygons:
            x, y = p[:, 0], p[:, 1]
            total += 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))
        areas[f"{key[0]}/{key[1]}"] = total
else:
    import ezdxf  # noqa: E402

    doc = ezdxf.readfile(path)
    # Concentric circles filled even-odd: the disc areas alternate in sign from the largest.
    radii = {}
    pieces = {}
    for e in doc.modelspace():
        if e.dxftype() == "CIRCLE":
            radii.setdefault(e.dxf.layer, []).append(e.dxf.radius)
        elif e.dxftype() == "POLYLINE":
            if not e.is_closed:
                sys.exit(f"{path}: an open POLYLINE on {e.dxf.layer}")
            vs = list(e.vertices)
            signed = 0.0
            for i, v in enumerate(vs):
                (x0, y0), b = (v.dxf.location.x, v.dxf.location.y), v.dxf.bulge
                x1, y1 = vs[(i + 1) % len(vs)].dxf.location.x, vs[(i + 1) % len(vs)].dxf.location.y
                signed += 0.5 * (x0 * y1 - x1 * y0)
                if b:
                    # The circular segment between the chord and its arc of angle 4 atan(b).
                    theta = 4 * math.atan(b)
                    chord = math.hypot(x1 - x0, y1 - y0)
                    r = chord / (2 * math.sin(abs(theta) / 2))
                    signed += 0.5 * r * r * (theta - math.sin(theta))
            pieces[e.dxf.layer] = pieces.get(e.dxf.layer, 0.0) + abs(signed)
        elif e.dxftype() in ("ARC", "LINE"):
            sys.exit(f"{path}: {e.dxftype()} on {e.dxf.layer}: only whole circles are read here")
    for layer, rs in radii.items():
        rs.sort(reverse=True)
        areas[layer] = sum((1 if i % 2 == 0 else -1) * math.pi * r * r for i, r in enumerate(rs))
    for layer, area in pieces.items():
        areas[layer] = areas.get(layer, 0.0) + area
for key in sorted(areas):
    print(f"{key} {areas[key]!r}")
