"""Independent checks of multi-level phase plates (tessarin-render --levels).

usage: levels_check.py stack FILE LAMBDA F LEVELS STOP_RADIUS APERTURE_RADIUS
  Reads the etch layers of a GDSII file (gdspy: layer 1 + b, datatype 0) or a DXF file (ezdxf:
  layers ETCH1, ETCH2, ...), stacks them at sampled radii along several directions (the level is
  the sum of 2^b over the layers a point lies in) and compares the stack with the kinoform's
  level floor(L frac(path / lambda)), path = sqrt(r^2 + f^2) - f, away from the level boundaries.
  Prints "compared N wrong M" and one line per wrong sample.
usage: levels_check.py focus LAMBDA F LEVELS RADIUS
  The on-axis intensity at z = f of the L-level plate of that radius over the ideal kinoform's
  (transmission exp(-i k path)), each from the Rayleigh-Sommerfeld integral
  U(z) = -z int t(rho) d/drho(exp(ikR) / R) drho summed by Gauss-Legendre quadrature on a fine
  grid of the radius: prints the ratio, the first-order efficiency of the levels.
"""
import math
import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")


def level_of(r, lam, f, levels):
    path = np.sqrt(r * r + f * f) - f
    x = levels * (path / lam - np.floor(path / lam))
    return np.floor(x).astype(int) % levels, np.abs(x - np.round(x))


def stack():
    path = sys.argv[2]
    lam, f = float(sys.argv[3]), float(sys.argv[4])
    levels = int(sys.argv[5])
    stop, aperture = float(sys.argv[6]), float(sys.argv[7])
    layers = int(round(math.log2(levels)))
    radii = np.linspace(0, aperture, 4001)[1:-1]
    angles = [0.3, 1.9, 4.0]
    if path.lower().endswith(".gds"):
        import gdspy

        lib = gdspy.GdsLibrary()
        lib.read_gds(path, units="import")
        by_spec = lib.top_level()[0].get_polygons(True)
        scale = 1e6  # user unit µm

        def inside(b, points):
            polygons = by_spec.get((1 + b, 0), [])
            if not polygons:
                return np.zeros(len(points), bool)
            return np.array(gdspy.inside(points * scale, polygons), bool)
    else:
        import ezdxf

        doc = ezdxf.readfile(path)
        circles = {}
        for e in doc.modelspace():
            if e.dxftype() == "CIRCLE" and e.dxf.layer.startswith("ETCH"):
                circles.setdefault(e.dxf.layer, []).append(e.dxf.radius / 1e3)

        def inside(b, points):
            r = np.hypot(points[:, 0], points[:, 1])
            around = np.array(sorted(circles.get(f"ETCH{1 << b}", [])))
            # Even-odd: a point is etched when an odd number of the layer's circles enclose it.
            return (len(around) - np.searchsorted(around, r)) % 2 == 1
    expected, distance = level_of(radii, lam, f, levels)
    keep = (distance > 0.02) & (radii > stop * 1.0001)
    compared = wrong = 0
    for a in angles:
        points = np.stack([radii * math.cos(a), radii * math.sin(a)], axis=1)
        got = np.zeros(len(radii), int)
        for b in range(layers):
            got += (1 << b) * inside(b, points)
        for i in np.nonzero(keep)[0]:
            compared += 1
            if got[i] != expected[i]:
                wrong += 1
                if wrong <= 10:
                    print(f"r {radii[i]:.9g} angle {a}: stacked {got[i]}, kinoform {expected[i]}")
    print(f"compared {compared} wrong {wrong}")


def focus():
    lam, f = float(sys.argv[2]), float(sys.argv[3])
    levels = int(sys.argv[4])
    radius = float(sys.argv[5])
    k = 2 * math.pi / lam
    # Pieces a small part of a step wide, eight Gauss-Legendre nodes each.
    nodes, weights = np.polynomial.legendre.leggauss(8)
    edges = np.linspace(0, radius, 400001)
    a, b = edges[:-1], edges[1:]
    rho = ((b - a)[:, None] * (nodes[None, :] + 1) / 2 + a[:, None]).ravel()
    w = ((b - a)[:, None] / 2 * weights[None, :]).ravel()
    z = f
    r = np.sqrt(rho * rho + z * z)
    # -z d/drho (exp(ikR)/R) = z rho exp(ikR) (1 - ikR) / R^3
    kernel = z * rho * np.exp(1j * k * (r - z)) * (1 - 1j * k * r) / r**3
    path = np.sqrt(rho * rho + f * f) - f
    level, _ = level_of(rho, lam, f, levels)
    stepped = np.exp(-2j * math.pi * level / levels)
    ideal = np.exp(-1j * k * path)
    ratio = abs(np.sum(w * kernel * stepped)) ** 2 / abs(np.sum(w * kernel * ideal)) ** 2
    print(f"{ratio:.6f}")


if sys.argv[1] == "stack":
    stack()
else:
    focus()
