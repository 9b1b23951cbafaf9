"""Checks the files of tessarin-render --simulate for a two-tone plate against a computation of
its own: the first Rayleigh-Sommerfeld integral summed directly over the plate, in two
dimensions (radius and azimuth) with the exact distance to each point, no Bessel function, no
closed form and no expansion in the distance from the axis.

usage: check_simulation.py AXIAL_CSV FOCAL_CSV WAVELENGTH_M FOCAL_LENGTH_M ZONES BEST_FOCUS_M
                           [HALF_SIDE_M]
(an exact-phase plate of ZONES zones, its centre clear, ending at boundary ZONES; with
HALF_SIDE_M, cropped to the square of that half side about its centre, whose focal file is the
mean of the intensities along x, y and the two diagonals)
"""
import csv
import math
import sys

import numpy as np

axial_path, focal_path = sys.argv[1], sys.argv[2]
lam, f, zones, best_reported = float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
half_side = float(sys.argv[7]) if len(sys.argv) > 7 else None
k = 2 * math.pi / lam
failures = []


def read(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    return rows[0], np.array([[float(v) for v in row] for row in rows[1:]])


axial_head, axial = read(axial_path)
focal_head, focal = read(focal_path)
if axial_head != ["z_m", "intensity"]:
    failures.append(f"axial header {axial_head}")
if focal_head != ["r_m", "intensity", "ideal_lens"]:
    failures.append(f"focal header {focal_head}")

# The clear zones: boundary n at sqrt(n lam f + (n lam / 2)^2), zone n clear for odd n.
radii = [0.0] + [math.sqrt(n * lam * f + (n * lam / 2) ** 2) for n in range(1, zones + 1)]
aperture = radii[zones]
nodes, weights = np.polynomial.legendre.leggauss(24)
arc_nodes, arc_weights = np.polynomial.legendre.leggauss(64)
uniform = (np.arange(512) + 0.5) * 2 * math.pi / 512

# Points (rho, phi) over the clear area and their weights rho drho dphi. Without a crop each
# ring is whole: 512 even azimuths. A square of half side s cuts the rings beyond s to four arcs
# about the diagonals, |phi - diagonal| < pi/4 - acos(s/rho), taken with 64 Gauss nodes each;
# the radial pieces start at s, where the arcs' length has a square-root edge, in rho = s + w u^2.
points_rho, points_phi, points_w = [], [], []


def piece(a, b, squared):
    u, wu = (nodes + 1) / 2, weights / 2
    if squared:
        rho, drho = a + (b - a) * u * u, 2 * (b - a) * u * wu
    else:
        rho, drho = a + (b - a) * u, (b - a) * wu
    for r, dr in zip(rho, drho):
        if half_side is None or r <= half_side:
            points_rho.append(np.full(512, r))
            points_phi.append(uniform)
            points_w.append(np.full(512, r * dr * 2 * math.pi / 512))
            continue
        if r >= half_side * math.sqrt(2):
            continue
        half = math.pi / 4 - math.acos(half_side / r)
        for diagonal in (math.pi / 4, 3 * math.pi / 4, 5 * math.pi / 4, 7 * math.pi / 4):
            points_rho.append(np.full(64, r))
            points_phi.append(diagonal + half * arc_nodes)
            points_w.append(r * dr * half * arc_weights)


for n in range(1, zones + 1, 2):
    a, b = radii[n - 1], radii[n]
    if half_side is not None:
        b = min(b, half_side * math.sqrt(2))
        if a >= b:
            continue
        if a < half_side < b:
            piece(a, half_side, False)
            piece(half_side, b, True)
            continue
    piece(a, b, half_side is not None and a >= half_side)
rho = np.concatenate(points_rho)
phi = np.concatenate(points_phi)
w = np.concatenate(points_w)
x_mask, y_mask = rho * np.cos(phi), rho * np.sin(phi)


def field(x, y, z):
    """(1 / 2 pi) double integral of (z / R)(1 / R - ik) e^{ikR} / R over the clear zones."""
    R = np.sqrt(z * z + (x - x_mask) ** 2 + (y - y_mask) ** 2)
    kernel = (z / R) * (1 / R - 1j * k) * np.exp(1j * k * (R - z)) / R
    return (kernel * w).sum() / (2 * math.pi)


def intensity(r, z):
    if half_side is None:
        return abs(field(r, 0.0, z)) ** 2
    d = r / math.sqrt(2)
    return sum(abs(field(x, y, z)) ** 2 for x, y in ((r, 0.0), (0.0, r), (d, d), (d, -d))) / 4


# The on-axis curve at samples spread over the file, the orders among them.
peak = axial[:, 1].max()
picks = set(np.linspace(0, len(axial) - 1, 25).astype(int))
for target in (f, f / 3, f / 5):
    picks.add(int(np.argmin(abs(axial[:, 0] - target))))
worst = 0.0
for i in sorted(picks):
    z, value = axial[i]
    worst = max(worst, abs(intensity(0.0, z) - value) / peak)
if worst > 1e-4:
    failures.append(f"axial intensities off by {worst:.2e} of the peak")

# The best focus: the largest on-axis intensity near f, by golden sections.
low, high = 0.9 * f, 1.1 * f
g = (math.sqrt(5) - 1) / 2
while high - low > 1e-10 * f:
    x1, x2 = high - g * (high - low), low + g * (high - low)
    if intensity(0.0, x1) < intensity(0.0, x2):
        low = x1
    else:
        high = x2
best = (low + high) / 2
if abs(best - best_reported) > 1e-6 * f:
    failures.append(f"best focus {best_reported} m reported, {best} m found")

# The focal profile at the reported best focus.
centre = focal[0, 1]
worst = 0.0
for i in np.linspace(0, len(focal) - 1, 40).astype(int):
    r, value = focal[i, 0], focal[i, 1]
    worst = max(worst, abs(intensity(r, best_reported) - value) / centre)
# The grid that a cropped plate is simulated on holds the focal plane to some 1e-3 of the
# centre (the report states its error on the axis); the rings' integral to far better.
if worst > (5e-3 if half_side is not None else 1e-4):
    failures.append(f"focal intensities off by {worst:.2e} of the centre")

# A round plate only: a square's spot is not an Airy spot.
if half_side is None:
    # From the file alone: the first-order share of the light within the first dark ring, over
    # the 83.8 % of its light that an Airy spot holds there: 1/pi^2 for equal zone widths.
    r, value = focal[:, 0], focal[:, 1]
    first = next(i for i in range(1, len(r) - 1) if value[i] <= value[i - 1] and value[i] < value[i + 1])
    inside = np.trapz(value[: first + 1] * 2 * math.pi * r[: first + 1], r[: first + 1])
    share = inside / (math.pi * aperture ** 2) / 0.8378
    if abs(share - 1 / math.pi ** 2) > 0.003:
        failures.append(f"first-order efficiency {share:.4f} from the focal file")

for failure in failures:
    print(failure)
print(f"checked {len(picks)} axial and 40 focal samples; best focus {best:.10g} m")
sys.exit(1 if failures else 0)
