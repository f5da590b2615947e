"""Plane geometry for routes: polylines in (x, z), rounded corners, sampling, projection.

Headings are degrees about the vertical axis with 0 = +z and 90 = +x, so a heading h points
along (sin h, cos h); the bus's left is (-cos h, sin h).
"""
import math


def fwd(h):
    r = math.radians(h)
    return (math.sin(r), math.cos(r))


def left(h):
    r = math.radians(h)
    return (-math.cos(r), math.sin(r))


def heading(a, b):
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def add(a, b, s=1.0):
    return (a[0] + b[0] * s, a[1] + b[1] * s)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def length(a):
    return math.hypot(a[0], a[1])


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n)


def dist(a, b):
    return length(sub(a, b))


def rounded(corners, radius):
    """The polyline through `corners` with each inner corner replaced by a circular arc of
    `radius` (shrunk where the legs are short), as a dense list of points."""
    if len(corners) < 3:
        return list(corners)
    out = [corners[0]]
    for i in range(1, len(corners) - 1):
        p0, p1, p2 = corners[i - 1], corners[i], corners[i + 1]
        d1, d2 = norm(sub(p1, p0)), norm(sub(p2, p1))
        turn = math.acos(max(-1.0, min(1.0, dot(d1, d2))))
        if turn < 1e-3:
            out.append(p1)
            continue
        t = math.tan(turn / 2)
        r = min(radius, 0.45 * dist(p0, p1) / t, 0.45 * dist(p1, p2) / t)
        cut = r * t
        a = add(p1, d1, -cut)
        b = add(p1, d2, cut)
        # centre: from a along the inward normal
        side = 1 if (d1[0] * d2[1] - d1[1] * d2[0]) < 0 else -1
        n = (d1[1] * side, -d1[0] * side)
        c = add(a, n, r)
        a0 = math.atan2(a[1] - c[1], a[0] - c[0])
        a1 = math.atan2(b[1] - c[1], b[0] - c[0])
        da = a1 - a0
        while da > math.pi:
            da -= 2 * math.pi
        while da < -math.pi:
            da += 2 * math.pi
        steps = max(2, int(abs(da) * r / 2.0))
        for k in range(steps + 1):
            ang = a0 + da * k / steps
            out.append((c[0] + r * math.cos(ang), c[1] + r * math.sin(ang)))
    out.append(corners[-1])
    return out


def resample(points, step):
    """Points every `step` metres along the polyline (the last point kept)."""
    out = [points[0]]
    carry = 0.0
    for i in range(1, len(points)):
        a, b = points[i - 1], points[i]
        seg = dist(a, b)
        if seg < 1e-9:
            continue
        s = step - carry
        while s <= seg:
            out.append(add(a, sub(b, a), s / seg))
            s += step
        carry = seg - (s - step)
    if dist(out[-1], points[-1]) > 0.25 * step:
        out.append(points[-1])
    else:
        out[-1] = points[-1]
    return out


class Polyline:
    def __init__(self, points):
        self.p = points
        self.s = [0.0]
        for i in range(1, len(points)):
            self.s.append(self.s[-1] + dist(points[i - 1], points[i]))

    @property
    def total(self):
        return self.s[-1]

    def at(self, s):
        """(point, heading) at distance s along."""
        s = max(0.0, min(self.total, s))
        for i in range(1, len(self.p)):
            if self.s[i] >= s:
                seg = self.s[i] - self.s[i - 1]
                t = 0 if seg == 0 else (s - self.s[i - 1]) / seg
                a, b = self.p[i - 1], self.p[i]
                return add(a, sub(b, a), t), heading(a, b)
        return self.p[-1], heading(self.p[-2], self.p[-1])

    def project(self, q, after=0.0):
        """Distance along of the point nearest q, searching from `after` on."""
        best, best_s = None, 0.0
        for i in range(1, len(self.p)):
            if self.s[i] < after:
                continue
            a, b = self.p[i - 1], self.p[i]
            ab = sub(b, a)
            L2 = dot(ab, ab)
            t = 0 if L2 == 0 else max(0.0, min(1.0, dot(sub(q, a), ab) / L2))
            c = add(a, ab, t)
            d = dist(c, q)
            s = self.s[i - 1] + t * math.sqrt(L2)
            if s < after:
                continue
            if best is None or d < best - 1e-9:
                best, best_s = d, s
        return best_s, best


def seg_distance(q, a, b):
    ab = sub(b, a)
    L2 = dot(ab, ab)
    t = 0 if L2 == 0 else max(0.0, min(1.0, dot(sub(q, a), ab) / L2))
    return dist(q, add(a, ab, t))


def near_any(q, polylines, d):
    for pl in polylines:
        for i in range(1, len(pl)):
            if seg_distance(q, pl[i - 1], pl[i]) < d:
                return True
    return False


def offset(points, d):
    """The polyline moved sideways by d (positive: to the left of its direction); d may be a
    list, one distance per point."""
    out = []
    n = len(points)
    for i, p in enumerate(points):
        a = points[max(0, i - 1)]
        b = points[min(n - 1, i + 1)]
        if i == 0:
            b = points[1]
        if i == n - 1:
            a = points[n - 2]
        out.append(add(p, left(heading(a, b)), d[i] if isinstance(d, list) else d))
    return out


def extended(points, back, ahead):
    """The polyline carried straight on by `back` metres before its start and `ahead` past its end."""
    h0 = heading(points[0], points[1])
    h1 = heading(points[-2], points[-1])
    return [add(points[0], fwd(h0), -back)] + list(points) + [add(points[-1], fwd(h1), ahead)]


def turning(points, i, reach):
    """Heading change per metre about point i, from `reach` points before to as many after
    (positive: turning right)."""
    a, b = max(0, i - reach), min(len(points) - 1, i + reach)
    if b - a < 2:
        return 0.0
    h0 = heading(points[a], points[a + 1])
    h1 = heading(points[b - 1], points[b])
    d = (h1 - h0 + 180) % 360 - 180
    run = sum(dist(points[k - 1], points[k]) for k in range(a + 1, b + 1))
    return math.radians(d) / max(run, 1e-6)
