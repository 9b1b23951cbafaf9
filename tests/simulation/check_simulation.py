"""Checks the files of tessarin-render --simulate for a two-tone plate against a computation of
its own: the first Rayleigh-Sommerfeld integral summed directly over the plate, in two
dimensions (radius and azimuth) with the exact distance to each point, no Bessel function, no
closed form and no expansion in the distance from the axis.

usage: check_simulation.py AXIAL_CSV FOCAL_CSV WAVELENGTH_M FOCAL_LENGTH_M ZONES BEST_FOCUS_M
                           [HALF_SIDE_M] [--frame X0,X1,Y0,Y1] [--struts N,WIDTH_M,JOIN]
                           [--efficiency SHARE]
(an exact-phase plate of ZONES zones, its centre clear, ending at boundary ZONES; with
HALF_SIDE_M, cropped to the square of that half side about its centre; with --frame, cut to
that rectangle in metres about the plate's axis, which it need not hold (a part drawn off the
axis); with --struts, crossed by N radial bars of WIDTH_M, JOIN "opaque" for opaque bars across
the clear zones, "clear" for clear ones across the opaque zones. A plate without radial symmetry
has a focal file that is the mean of the intensities along x, y and the two diagonals through
the axis. With --efficiency, the reported first-order efficiency is checked against the power
this sum puts within its own first dark ring, over the ideal lens's of the outline's area.)
"""
import argparse
import csv
import math
import sys

import numpy as np

parser = argparse.ArgumentParser()
parser.add_argument("axial")
parser.add_argument("focal")
parser.add_argument("wavelength", type=float)
parser.add_argument("focal_length", type=float)
parser.add_argument("zones", type=int)
parser.add_argument("best", type=float)
parser.add_argument("half_side", type=float, nargs="?")
parser.add_argument("--frame")
parser.add_argument("--struts")
parser.add_argument("--efficiency", type=float)
args = parser.parse_args()

lam, f, zones, best_reported = args.wavelength, args.focal_length, args.zones, args.best
frame = None
if args.half_side is not None:
    frame = (-args.half_side, args.half_side, -args.half_side, args.half_side)
if args.frame:
    frame = tuple(float(v) for v in args.frame.split(","))
bars = None
if args.struts:
    count, width, join = args.struts.split(",")
    bars = (int(count), float(width) / 2, join)
    if join not in ("opaque", "clear"):
        sys.exit(f"unknown join {join}")
round_plate = frame is None and bars is None
k = 2 * math.pi / lam
TURN = 2 * math.pi
failures = []


def read(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    return rows[0], np.array([[float(v) for v in row] for row in rows[1:]])


axial_head, axial = read(args.axial)
focal_head, focal = read(args.focal)
if axial_head != ["z_m", "intensity"]:
    failures.append(f"axial header {axial_head}")
if focal_head != ["r_m", "intensity", "ideal_lens"]:
    failures.append(f"focal header {focal_head}")

# The clear zones: boundary n at sqrt(n lam f + (n lam / 2)^2), zone n clear for odd n.
radii = [0.0] + [math.sqrt(n * lam * f + (n * lam / 2) ** 2) for n in range(1, zones + 1)]
aperture = radii[zones]

# Sets of angles on a circle, as sorted disjoint intervals within [0, 2 pi).


def normalised(arcs):
    out = []
    for a, b in arcs:
        if b - a >= TURN:
            return [(0.0, TURN)]
        a0 = a % TURN
        b0 = a0 + (b - a)
        if b0 <= TURN:
            out.append((a0, b0))
        else:
            out.extend([(a0, TURN), (0.0, b0 - TURN)])
    out.sort()
    merged = []
    for a, b in out:
        if merged and a <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(merged[-1][1], b))
        elif b > a:
            merged.append((a, b))
    return merged


def intersect(p, q):
    out = []
    for a0, a1 in p:
        for b0, b1 in q:
            lo, hi = max(a0, b0), min(a1, b1)
            if hi > lo:
                out.append((lo, hi))
    return sorted(out)


def complement(p):
    out, at = [], 0.0
    for a, b in p:
        if a > at:
            out.append((at, a))
        at = b
    if at < TURN:
        out.append((at, TURN))
    return out


def band_arcs(rho, low, high, sine):
    lo, hi = low / rho, high / rho
    if lo >= 1 or hi <= -1:
        return []
    lo, hi = max(lo, -1.0), min(hi, 1.0)
    if sine:
        a, b = math.asin(lo), math.asin(hi)
        return normalised([(a, b), (math.pi - b, math.pi - a)])
    a, b = math.acos(hi), math.acos(lo)
    return normalised([(a, b), (-b, -a)])


def frame_arcs(rho):
    if frame is None or rho == 0:
        return [(0.0, TURN)]
    x0, x1, y0, y1 = frame
    return intersect(band_arcs(rho, x0, x1, False), band_arcs(rho, y0, y1, True))


def meet():
    n, h, _ = bars
    return h / math.sin(math.pi / n)


def bar_arcs(rho):
    n, h, _ = bars
    if rho <= meet():
        return [(0.0, TURN)]
    half = math.asin(h / rho)
    return normalised([(TURN * j / n - half, TURN * j / n + half) for j in range(n)])


# Points (rho, phi) over the clear area and their weights rho drho dphi: Gauss-Legendre nodes
# in rho over pieces cut at every radius where the set of angles changes its form (the ring's
# edges, the frame's sides and corners, where the bars meet), in rho = a + (b - a) u^2, which
# takes a square-root edge at a out of the integrand; at each rho the angles within the frame
# and the bars, whole circles by 512 even azimuths, arcs by Gauss nodes.
nodes, weights = np.polynomial.legendre.leggauss(24)
uniform = (np.arange(512) + 0.5) * TURN / 512
kinks = []
if frame is not None:
    x0, x1, y0, y1 = frame
    kinks += [abs(v) for v in frame] + [math.hypot(x, y) for x in (x0, x1) for y in (y0, y1)]
if bars is not None:
    kinks.append(meet())


def region(a, b, angles, out):
    cuts = sorted({a, b} | {c for c in kinks if a < c < b})
    for lo, hi in zip(cuts[:-1], cuts[1:]):
        u, wu = (nodes + 1) / 2, weights / 2
        for r, dr in zip(lo + (hi - lo) * u * u, 2 * (hi - lo) * u * wu):
            for a0, a1 in angles(r):
                if a1 - a0 >= TURN:
                    out.append((np.full(512, r), uniform, np.full(512, r * dr * TURN / 512)))
                    continue
                count = max(16, int(math.ceil(64 * (a1 - a0))))
                t, wt = np.polynomial.legendre.leggauss(count)
                half = (a1 - a0) / 2
                out.append((np.full(count, r), a0 + half * (t + 1), r * dr * half * wt))


def clear_angles(r):
    within = frame_arcs(r)
    if bars is not None and bars[2] == "opaque":
        within = intersect(within, complement(bar_arcs(r)))
    return within


def gap_angles(r):
    return intersect(frame_arcs(r), bar_arcs(r))


points = []
for n in range(1, zones + 1):
    if n % 2 == 1:
        region(radii[n - 1], radii[n], clear_angles, points)
    elif bars is not None and bars[2] == "clear":
        region(radii[n - 1], radii[n], gap_angles, points)
rho = np.concatenate([p[0] for p in points])
phi = np.concatenate([p[1] for p in points])
w = np.concatenate([p[2] for p in points])
x_mask, y_mask = rho * np.cos(phi), rho * np.sin(phi)

# The outline (the frame within the aperture) and the round lens of its area.
outline = []
region(0.0, aperture, frame_arcs, outline)
outline_area = sum(p[2].sum() for p in outline)
equal_radius = math.sqrt(outline_area / math.pi)
na = equal_radius / math.hypot(equal_radius, f)


def field(x, y, z):
    """(1 / 2 pi) double integral of (z / R)(1 / R - ik) e^{ikR} / R over the clear area."""
    R = np.sqrt(z * z + (x - x_mask) ** 2 + (y - y_mask) ** 2)
    kernel = (z / R) * (1 / R - 1j * k) * np.exp(1j * k * (R - z)) / R
    return (kernel * w).sum() / (2 * math.pi)


def intensity(r, z):
    if round_plate:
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
axial_worst = worst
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
focal_worst = worst
# The grid that a plate without radial symmetry is simulated on holds the focal plane to some
# 1e-3 of the centre (the report states its error on the axis); the rings' integral to far
# better.
if worst > (1e-4 if round_plate else 5e-3):
    failures.append(f"focal intensities off by {worst:.2e} of the centre")

# A round plate only: its spot is an Airy spot.
if round_plate:
    # From the file alone: the first-order share of the light within the first dark ring, over
    # the 83.8 % of its light that an Airy spot holds there: 1/pi^2 for equal zone widths.
    r, value = focal[:, 0], focal[:, 1]
    first = next(i for i in range(1, len(r) - 1) if value[i] <= value[i - 1] and value[i] < value[i + 1])
    inside = np.trapz(value[: first + 1] * 2 * math.pi * r[: first + 1], r[: first + 1])
    share = inside / (math.pi * aperture ** 2) / 0.8378
    if abs(share - 1 / math.pi ** 2) > 0.003:
        failures.append(f"first-order efficiency {share:.4f} from the focal file")


def bessel(order, v):
    """J_n(v) = (1/pi) integral over (0, pi) of cos(n t - v sin t), by 64 Gauss nodes."""
    t, wt = np.polynomial.legendre.leggauss(64)
    t = (t + 1) * math.pi / 2
    return (wt * np.cos(order * t - v * np.sin(t))).sum() / 2


if args.efficiency is not None:
    # This sum's own first minimum, bracketed by the focal file's samples and found on the
    # sum; the power within it (Gauss nodes in r), over the ideal lens's within the same
    # radius, 1 - J0^2 - J1^2 of k NA r.
    r, value = focal[:, 0], focal[:, 1]
    i = next(i for i in range(1, len(r) - 1) if value[i] <= value[i - 1] and value[i] < value[i + 1])
    lo, hi = r[i - 1], r[i + 1]
    while hi - lo > 1e-3 * r[i]:
        m1, m2 = hi - g * (hi - lo), lo + g * (hi - lo)
        if intensity(m1, best_reported) > intensity(m2, best_reported):
            lo = m1
        else:
            hi = m2
    zero = (lo + hi) / 2
    t, wt = np.polynomial.legendre.leggauss(24)
    rs = (t + 1) * zero / 2
    power = sum(wi * intensity(r, best_reported) * 2 * math.pi * r for r, wi in zip(rs, wt)) * zero / 2
    v = k * na * zero
    ideal = 1 - bessel(0, v) ** 2 - bessel(1, v) ** 2
    own = power / outline_area / ideal
    if abs(own / args.efficiency - 1) > 0.01:
        failures.append(f"first-order efficiency {args.efficiency:.5f} reported, {own:.5f} summed")
    print(f"first-order efficiency summed {own:.5f}, reported {args.efficiency:.5f}")

for failure in failures:
    print(failure)
print(f"checked {len(picks)} axial samples (within {axial_worst:.1e} of the peak) and 40 focal "
      f"samples (within {focal_worst:.1e} of the centre); best focus {best:.10g} m")
sys.exit(1 if failures else 0)
