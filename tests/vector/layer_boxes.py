"""Reads a GDSII or DXF mask with gdspy or ezdxf and prints, for each layer of polygons, their
count, their bounding box, the middle of the tallest polygon and of the widest one.

usage: layer_boxes.py FILE
One line "KEY:NAME VALUE" each: KEY is "LAYER/DATATYPE" (GDSII, µm) or the layer's name (DXF,
drawing units); NAME is count, x0, y0, x1, y1, tall_x, tall_y, wide_x or wide_y. A stroke
letter's stem is its tallest polygon and its bar its widest: where they lie tells how the
letter stands. DXF: closed POLYLINEs only; circles and arcs are left out.
"""
import sys
import warnings

warnings.filterwarnings("ignore")

path = sys.argv[1]
layers = {}
if path.lower().endswith(".gds"):
    import gdspy  # noqa: E402

    lib = gdspy.GdsLibrary()
    lib.read_gds(path, units="import")
    for key, polygons in lib.top_level()[0].get_polygons(True).items():
        layers[f"{key[0]}/{key[1]}"] = [[(float(x), float(y)) for x, y in p] for p in polygons]
else:
    import ezdxf  # noqa: E402

    doc = ezdxf.readfile(path)
    for e in doc.modelspace():
        if e.dxftype() == "POLYLINE":
            points = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
            layers.setdefault(e.dxf.layer, []).append(points)
for key in sorted(layers):
    polygons = layers[key]
    xs = [x for p in polygons for x, _ in p]
    ys = [y for p in polygons for _, y in p]

    def middle(p):
        return ((min(x for x, _ in p) + max(x for x, _ in p)) / 2,
                (min(y for _, y in p) + max(y for _, y in p)) / 2)

    tall = max(polygons, key=lambda p: max(y for _, y in p) - min(y for _, y in p))
    wide = max(polygons, key=lambda p: max(x for x, _ in p) - min(x for x, _ in p))
    values = {"count": len(polygons), "x0": min(xs), "y0": min(ys), "x1": max(xs), "y1": max(ys),
              "tall_x": middle(tall)[0], "tall_y": middle(tall)[1],
              "wide_x": middle(wide)[0], "wide_y": middle(wide)[1]}
    for name, value in values.items():
        print(f"{key}:{name} {value!r}")
