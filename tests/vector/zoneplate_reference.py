"""The zone plate worked out from its definition, for checking vector files read by other tools.

A design arrives as JSON. Physical: wavelength, focal, pitch (metres), phase F, formula
("exact" or "paraxial"), zones or diameter (optional), width and height in pixels. Pixel rules:
S (reference length), period P, phase F, width, height, centre [x, y] as sample positions.
Geometry is returned in metres (physical) or pixels, with the origin at the plate centre and y up.
"""
import json
import math


class Plate:
    def __init__(self, text):
        d = json.loads(text)
        self.d = d
        self.physical = d["mode"] == "physical"
        self.F = d.get("phase", 0.0)
        w, h = d["width"], d["height"]
        if self.physical:
            self.lam, self.f, self.pitch = d["wavelength"], d["focal"], d["pitch"]
            self.exact = d.get("formula", "exact") == "exact"
            unit = self.pitch
            cx, cy = (w // 2 + 0.5) * unit, (h // 2 + 0.5) * unit
            self.aperture = None
            if "zones" in d:
                n = d["zones"]
                if self.exact:
                    self.aperture = math.sqrt(n * self.lam * self.f + (n * self.lam / 2) ** 2)
                else:
                    self.aperture = math.sqrt(n * self.lam * self.f)
            elif "diameter" in d:
                self.aperture = d["diameter"] / 2
            if self.pitch == 0:
                # Geometry alone: the frame is the square the aperture fills.
                unit, w, h = 1.0, 2 * self.aperture, 2 * self.aperture
                cx, cy = self.aperture, self.aperture
        else:
            self.S, self.P = d["S"], d["period"]
            unit = 1.0
            cx, cy = d["centre"][0] + 0.5, d["centre"][1] + 0.5
            self.aperture = None
        # Frame edges about the centre, y up (page rows grow downward).
        self.frame = (-cx, w * unit - cx, cy - h * unit, cy)
        corner = max(math.hypot(x, y) for x in self.frame[:2] for y in self.frame[2:])
        self.reach = min(self.aperture, corner) if self.aperture else corner

    def phase(self, rho):
        """Φ(ρ) + F π."""
        if self.physical:
            if self.exact:
                phi = 2 * math.pi / self.lam * (math.sqrt(rho * rho + self.f * self.f) - self.f)
            else:
                phi = math.pi * rho * rho / (self.lam * self.f)
        else:
            phi = math.pi * rho * rho / (self.S * self.P / 2)
        return phi + self.F * math.pi

    def boundaries(self):
        """Radii where the phase is a whole multiple of π, inside the reach."""
        radii = []
        n = math.floor(self.F) + 1
        while True:
            m = n - self.F
            if self.physical:
                r2 = m * self.lam * self.f + (m * self.lam / 2) ** 2 if self.exact else m * self.lam * self.f
            else:
                r2 = m * self.S * self.P / 2
            r = math.sqrt(r2)
            if r >= self.reach:
                return radii
            radii.append(r)
            n += 1

    def clear_at(self, rho):
        return math.sin(self.phase(rho)) >= 0

    def inside_frame(self, x, y):
        x0, x1, y0, y1 = self.frame
        return x0 <= x <= x1 and y0 <= y <= y1

    def sample_points(self):
        """Points in the middle of each zone at 16 angles, with the state they must have."""
        edges = [0.0] + self.boundaries() + [self.reach]
        for i in range(len(edges) - 1):
            rho = (edges[i] + edges[i + 1]) / 2
            if edges[i + 1] - edges[i] <= 0:
                continue
            for k in range(16):
                a = 2 * math.pi * (k + 0.3) / 16
                x, y = rho * math.cos(a), rho * math.sin(a)
                if self.inside_frame(x, y):
                    yield x, y, self.clear_at(rho)
