"""The emoticons: 72 classic faces and things at 24 x 24 and two sets of 16
creatures at 60 x 60, each an animated GIF of two to four frames drawn after
its name, into resources/Emoticons. Also the picker's and the strip's
backgrounds (emotionbk.png, zindbk.png, 131.png) into skin/.

Every drawing works in a unit square, scaled to the picture's size."""
import math
import os

from .canvas import Canvas, SKIN, rgb
from . import gif

OUT = os.path.join(os.path.dirname(SKIN), 'resources', 'Emoticons')

YELLOW = rgb('FFCF3F')
EDGE = rgb('C98A12')
INK = rgb('4A2F12')
RED = rgb('E8413C')
PINK = rgb('FF8FA8')
BLUE = rgb('4BA3E8')
WHITE = rgb('FFFFFF')
GREEN = rgb('7CC576')
GREY = rgb('8C96A0')
BROWN = rgb('8A5A2B')
ORANGE = rgb('F5922F')


class Pen:
    """Shapes in unit coordinates on a canvas of `size`, shifted by (dx, dy)."""

    def __init__(self, c, size, dx=0.0, dy=0.0, k=1.0):
        self.c, self.s, self.dx, self.dy, self.k = c, size, dx, dy, k

    def _xy(self, x, y):
        # k scales about the centre (a pulse).
        return ((x - 0.5) * self.k + 0.5 + self.dx) * self.s, ((y - 0.5) * self.k + 0.5 + self.dy) * self.s

    def _fill(self, inside, box, colour):
        l, t = self._xy(box[0], box[1])
        r, b = self._xy(box[2], box[3])
        self.c.shape(inside, colour, (int(l) - 1, int(t) - 1, int(math.ceil(r)) + 1, int(math.ceil(b)) + 1))

    def ellipse(self, cx, cy, rx, ry, colour):
        X, Y = self._xy(cx, cy)
        RX, RY = rx * self.s * self.k, ry * self.s * self.k
        self._fill(lambda x, y: ((x - X) / RX) ** 2 + ((y - Y) / RY) ** 2 <= 1, (cx - rx, cy - ry, cx + rx, cy + ry),
                   colour)

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def rect(self, l, t, r, b, colour):
        L, T = self._xy(l, t)
        R, B = self._xy(r, b)
        self._fill(lambda x, y: L <= x < R and T <= y < B, (l, t, r, b), colour)

    def line(self, x0, y0, x1, y1, width, colour):
        X0, Y0 = self._xy(x0, y0)
        X1, Y1 = self._xy(x1, y1)
        W = max(width * self.s * self.k, 1.1)
        dx, dy = X1 - X0, Y1 - Y0
        n = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - X0) * dx + (y - Y0) * dy) / n))
            return (x - X0 - t * dx) ** 2 + (y - Y0 - t * dy) ** 2 <= (W / 2) ** 2
        m = width
        self._fill(inside, (min(x0, x1) - m, min(y0, y1) - m, max(x0, x1) + m, max(y0, y1) + m), colour)

    def arc(self, cx, cy, r, a0, a1, width, colour, steps=10):
        """Angles in degrees, 0 to the right, counted clockwise (screen y down)."""
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            self.line(x0, y0, x1, y1, width, colour)

    def polygon(self, pts, colour):
        P = [self._xy(x, y) for x, y in pts]

        def inside(x, y):
            hit = False
            for (x0, y0), (x1, y1) in zip(P, P[1:] + P[:1]):
                if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
                    hit = not hit
            return hit
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self._fill(inside, (min(xs), min(ys), max(xs), max(ys)), colour)

    def heart(self, cx, cy, r, colour):
        self.circle(cx - r * 0.5, cy - r * 0.2, r * 0.55, colour)
        self.circle(cx + r * 0.5, cy - r * 0.2, r * 0.55, colour)
        self.polygon([(cx - r * 1.02, cy - r * 0.05), (cx + r * 1.02, cy - r * 0.05), (cx, cy + r * 1.0)], colour)


# ---- faces -----------------------------------------------------------------------------

def eyes(p, kind, blink):
    L, R, y = 0.36, 0.64, 0.42
    if blink and kind in ('dot', 'wide', 'angry', 'sad', 'roll'):
        kind = 'closed'
    if kind == 'dot':
        p.ellipse(L, y, 0.05, 0.07, INK)
        p.ellipse(R, y, 0.05, 0.07, INK)
    elif kind == 'wide':
        for x in (L, R):
            p.circle(x, y, 0.1, WHITE)
            p.circle(x, y, 0.05, INK)
    elif kind == 'happy':
        p.arc(L, y + 0.03, 0.07, 200, 340, 0.06, INK)
        p.arc(R, y + 0.03, 0.07, 200, 340, 0.06, INK)
    elif kind == 'closed':
        p.line(L - 0.07, y, L + 0.07, y, 0.06, INK)
        p.line(R - 0.07, y, R + 0.07, y, 0.06, INK)
    elif kind == 'sleepy':
        p.arc(L, y - 0.02, 0.07, 20, 160, 0.06, INK)
        p.arc(R, y - 0.02, 0.07, 20, 160, 0.06, INK)
    elif kind == 'heart':
        p.heart(L, y, 0.09, RED)
        p.heart(R, y, 0.09, RED)
    elif kind == 'x':
        for x in (L, R):
            p.line(x - 0.06, y - 0.06, x + 0.06, y + 0.06, 0.05, INK)
            p.line(x - 0.06, y + 0.06, x + 0.06, y - 0.06, 0.05, INK)
    elif kind == 'spiral':
        for x in (L, R):
            p.arc(x, y, 0.08, 0, 300, 0.04, INK)
            p.arc(x, y, 0.035, 120, 400, 0.04, INK)
    elif kind == 'wink':
        p.ellipse(L, y, 0.05, 0.07, INK)
        p.arc(R, y + 0.03, 0.07, 200, 340, 0.06, INK)
    elif kind == 'angry':
        p.ellipse(L, y + 0.02, 0.05, 0.06, INK)
        p.ellipse(R, y + 0.02, 0.05, 0.06, INK)
        p.line(L - 0.09, y - 0.12, L + 0.07, y - 0.05, 0.05, INK)
        p.line(R + 0.09, y - 0.12, R - 0.07, y - 0.05, 0.05, INK)
    elif kind == 'sad':
        p.ellipse(L, y + 0.02, 0.05, 0.06, INK)
        p.ellipse(R, y + 0.02, 0.05, 0.06, INK)
        p.line(L - 0.08, y - 0.05, L + 0.06, y - 0.12, 0.05, INK)
        p.line(R + 0.08, y - 0.05, R - 0.06, y - 0.12, 0.05, INK)
    elif kind == 'roll':
        for x in (L, R):
            p.circle(x, y, 0.09, WHITE)
            p.circle(x, y - 0.05, 0.04, INK)
    elif kind == 'shades':
        p.rect(0.2, y - 0.07, 0.8, y - 0.03, INK)
        p.ellipse(L, y + 0.01, 0.12, 0.08, INK)
        p.ellipse(R, y + 0.01, 0.12, 0.08, INK)
    elif kind == 'star':
        for x in (L, R):
            star(p, x, y, 0.09, ORANGE)


def mouth(p, kind, frame):
    y = 0.66
    if kind == 'smile':
        p.arc(0.5, y - 0.1, 0.17, 30, 150, 0.06, INK)
    elif kind == 'grin':
        p.polygon([(0.3, y - 0.04), (0.7, y - 0.04), (0.62, y + 0.1), (0.38, y + 0.1)], INK)
        p.rect(0.33, y - 0.04, 0.67, y, WHITE)
    elif kind == 'frown':
        p.arc(0.5, y + 0.12, 0.16, 210, 330, 0.06, INK)
    elif kind == 'o':
        r = 0.07 + 0.02 * (frame % 2)
        p.ellipse(0.5, y + 0.02, r, r * 1.2, INK)
    elif kind == 'flat':
        p.line(0.38, y, 0.62, y, 0.06, INK)
    elif kind == 'wavy':
        p.arc(0.42, y, 0.06, 180, 360, 0.05, INK)
        p.arc(0.54, y, 0.06, 0, 180, 0.05, INK)
    elif kind == 'tongue':
        p.arc(0.5, y - 0.1, 0.17, 30, 150, 0.06, INK)
        p.ellipse(0.56, y + 0.08, 0.07, 0.06 + 0.02 * (frame % 2), RED)
    elif kind == 'kiss':
        p.arc(0.52, y - 0.03, 0.04, 270, 450, 0.05, INK)
        p.arc(0.52, y + 0.05, 0.04, 270, 450, 0.05, INK)
    elif kind == 'zip':
        p.line(0.34, y, 0.66, y, 0.05, INK)
        for x in (0.4, 0.47, 0.54, 0.61):
            p.line(x, y - 0.04, x, y + 0.04, 0.03, INK)
    elif kind == 'teeth':
        p.rect(0.33, y - 0.05, 0.67, y + 0.07, WHITE)
        p.line(0.33, y + 0.01, 0.67, y + 0.01, 0.03, INK)
        p.line(0.33, y - 0.05, 0.67, y - 0.05, 0.04, INK)
        p.line(0.33, y + 0.07, 0.67, y + 0.07, 0.04, INK)
    elif kind == 'sneer':
        p.line(0.38, y + 0.02, 0.6, y - 0.02, 0.06, INK)
        p.arc(0.62, y - 0.06, 0.04, 60, 160, 0.05, INK)
    elif kind == 'mask':
        p.polygon([(0.24, y - 0.1), (0.76, y - 0.1), (0.7, y + 0.13), (0.3, y + 0.13)], WHITE)
        p.line(0.24, y - 0.1, 0.12, y - 0.16, 0.03, GREY)
        p.line(0.76, y - 0.1, 0.88, y - 0.16, 0.03, GREY)
    elif kind == 'drool':
        p.ellipse(0.5, y + 0.02, 0.1, 0.07, INK)
        p.ellipse(0.58, y + 0.1 + 0.04 * (frame % 2), 0.03, 0.05, BLUE)
    elif kind == 'vomit':
        p.ellipse(0.5, y + 0.02, 0.09, 0.08, INK)
        p.polygon([(0.42, y + 0.06), (0.58, y + 0.06), (0.66, 0.98 - 0.06 * (frame % 2)), (0.34, 0.98)], GREEN)


def star(p, cx, cy, r, colour):
    pts = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    p.polygon(pts, colour)


def extra(p, kind, frame):
    f = frame % 2
    if kind == 'tears':
        for x in (0.3, 0.7):
            p.ellipse(x, 0.55 + 0.08 * f, 0.04, 0.07, BLUE)
    elif kind == 'stream':
        for x in (0.33, 0.67):
            p.rect(x - 0.035, 0.47, x + 0.035, 0.8 + 0.1 * f, BLUE)
    elif kind == 'sweat':
        p.ellipse(0.8, 0.22 + 0.06 * f, 0.05, 0.08, BLUE)
    elif kind == 'blush':
        p.ellipse(0.24, 0.58, 0.08, 0.05, PINK)
        p.ellipse(0.76, 0.58, 0.08, 0.05, PINK)
    elif kind == 'zzz':
        y = 0.2 - 0.06 * f
        p.line(0.72, y, 0.86, y, 0.04, BLUE)
        p.line(0.86, y, 0.72, y + 0.12, 0.04, BLUE)
        p.line(0.72, y + 0.12, 0.86, y + 0.12, 0.04, BLUE)
    elif kind == 'question':
        p.arc(0.82, 0.16 - 0.03 * f, 0.07, 180, 420, 0.05, BLUE)
        p.line(0.82, 0.23 - 0.03 * f, 0.82, 0.28 - 0.03 * f, 0.05, BLUE)
        p.circle(0.82, 0.34 - 0.03 * f, 0.03, BLUE)
    elif kind == 'lines':
        for x in (0.38, 0.5, 0.62):
            p.line(x, 0.1, x, 0.24 + 0.04 * f, 0.035, INK)
    elif kind == 'anger':
        s = 1 + 0.25 * f
        for a in (45, 135, 225, 315):
            dx, dy = math.cos(math.radians(a)) * 0.07 * s, math.sin(math.radians(a)) * 0.07 * s
            p.line(0.78 + dx * 0.3, 0.2 + dy * 0.3, 0.78 + dx, 0.2 + dy, 0.05, RED)
    elif kind == 'heart':
        p.heart(0.82, 0.2 - 0.05 * f, 0.08 + 0.02 * f, RED)
    elif kind == 'stars':
        for i, a in enumerate(range(0, 360, 120)):
            a = math.radians(a + 40 * frame)
            star(p, 0.5 + 0.38 * math.cos(a), 0.12 + 0.06 * math.sin(a), 0.07, ORANGE)
    elif kind == 'hand':
        a = -20 + 40 * f
        p.ellipse(0.86 + 0.03 * math.sin(math.radians(a)), 0.64, 0.1, 0.12, YELLOW)
        p.line(0.86, 0.54, 0.86 + 0.08 * math.sin(math.radians(a)), 0.46, 0.06, YELLOW)
    elif kind == 'helmet':
        p.ellipse(0.5, 0.22, 0.44, 0.2, rgb('5E7A3A'))
        p.rect(0.06, 0.22, 0.94, 0.28, rgb('4C6630'))
    elif kind == 'bandage':
        p.line(0.22, 0.18, 0.5, 0.3, 0.1, WHITE)
        p.line(0.32, 0.17, 0.4, 0.3, 0.03, GREY)
        p.ellipse(0.84, 0.18 + 0.05 * f, 0.04, 0.06, BLUE)
    elif kind == 'fire':
        p.polygon([(0.3, 0.22), (0.38, 0.02 + 0.05 * f), (0.45, 0.18), (0.5, -0.02), (0.56, 0.18),
                   (0.63, 0.04 + 0.05 * f), (0.7, 0.22)], ORANGE)
    elif kind == 'fist':
        p.ellipse(0.84 - 0.06 * f, 0.66, 0.12, 0.1, YELLOW)
        p.line(0.75, 0.62, 0.93 - 0.06 * f, 0.62, 0.02, EDGE)
    elif kind == 'hug':
        for s in (-1, 1):
            p.ellipse(0.5 + s * (0.4 - 0.04 * f), 0.72, 0.1, 0.12, YELLOW)
    elif kind == 'kissheart':
        p.heart(0.8 + 0.06 * f, 0.62 - 0.12 * f, 0.07, RED)
    elif kind == 'dizzy':
        a = math.radians(90 * frame)
        for k in (0, 2):
            star(p, 0.5 + 0.3 * math.cos(a + k * math.pi / 2), 0.08, 0.06, ORANGE)


def face(c, size, frame, design, colour=YELLOW, bounce=0.0):
    eye, mo, extras = design
    p = Pen(c, size, dy=bounce)
    p.circle(0.5, 0.52, 0.46, EDGE)
    p.circle(0.5, 0.52, 0.42, colour)
    for e in extras:
        if e in ('helmet',):
            extra(p, e, frame)
    blink = frame == 2 and eye in ('dot', 'wide', 'angry', 'sad')
    eyes(p, eye, blink)
    mouth(p, mo, frame)
    for e in extras:
        if e not in ('helmet',):
            extra(p, e, frame)


# ---- things ---------------------------------------------------------------------------

def thing(c, size, frame, name):
    f = frame % 2
    p = Pen(c, size, k=1.0 + 0.08 * f if name in ('heart', 'lips', 'bulb', 'sun', 'gift') else 1.0)
    if name == 'heart':
        p.heart(0.5, 0.5, 0.4, RED)
        p.ellipse(0.33, 0.35, 0.06, 0.04, rgb('FFB0B0'))
    elif name == 'cake':
        p.rect(0.15, 0.5, 0.85, 0.9, rgb('F6C28B'))
        p.rect(0.15, 0.5, 0.85, 0.6, PINK)
        for x in (0.32, 0.5, 0.68):
            p.rect(x - 0.03, 0.3, x + 0.03, 0.5, BLUE)
            p.ellipse(x, 0.24 - 0.03 * f, 0.04, 0.07, ORANGE)
    elif name == 'gift':
        p.rect(0.15, 0.42, 0.85, 0.9, RED)
        p.rect(0.1, 0.32, 0.9, 0.44, rgb('FF6B5E'))
        p.rect(0.45, 0.32, 0.55, 0.9, YELLOW)
        p.ellipse(0.38, 0.24, 0.1, 0.07, YELLOW)
        p.ellipse(0.62, 0.24, 0.1, 0.07, YELLOW)
    elif name == 'flower':
        p.line(0.5, 0.55, 0.5, 0.95, 0.06, GREEN)
        p.ellipse(0.64, 0.78, 0.1, 0.05, GREEN)
        for i in range(5):
            a = math.radians(72 * i + 20 * f)
            p.circle(0.5 + 0.17 * math.cos(a), 0.38 + 0.17 * math.sin(a), 0.13, PINK)
        p.circle(0.5, 0.38, 0.1, YELLOW)
    elif name == 'lips':
        p.ellipse(0.5, 0.5, 0.36, 0.2, RED)
        p.line(0.2, 0.5, 0.8, 0.5, 0.04, rgb('A01E1E'))
        p.heart(0.78, 0.2, 0.07 * (1 + f), PINK)
    elif name == 'handshake':
        p.ellipse(0.35, 0.55 - 0.04 * f, 0.24, 0.16, YELLOW)
        p.ellipse(0.65, 0.55 - 0.04 * f, 0.24, 0.16, rgb('F2B33A'))
        p.rect(0.0, 0.5, 0.14, 0.72, BLUE)
        p.rect(0.86, 0.5, 1.0, 0.72, RED)
    elif name == 'thumb':
        p.rect(0.2, 0.45, 0.75, 0.9, YELLOW)
        p.ellipse(0.42, 0.28 - 0.05 * f, 0.1, 0.2, YELLOW)
        for y in (0.56, 0.68, 0.8):
            p.line(0.5, y, 0.75, y, 0.03, EDGE)
        p.rect(0.75, 0.45, 0.88, 0.9, BLUE)
    elif name == 'victory':
        p.ellipse(0.5, 0.72, 0.22, 0.2, YELLOW)
        p.line(0.42, 0.6, 0.3 - 0.04 * f, 0.1, 0.12, YELLOW)
        p.line(0.58, 0.6, 0.7 + 0.04 * f, 0.1, 0.12, YELLOW)
    elif name == 'bulb':
        p.circle(0.5, 0.4, 0.28, rgb('FFE866') if f else rgb('FFF4B0'))
        p.rect(0.38, 0.66, 0.62, 0.86, GREY)
        p.line(0.38, 0.74, 0.62, 0.74, 0.03, WHITE)
    elif name == 'phone':
        p.rect(0.28, 0.1, 0.72, 0.92, INK)
        p.rect(0.33, 0.18, 0.67, 0.76, BLUE if f else rgb('8FCBF5'))
        p.circle(0.5, 0.84, 0.04, GREY)
    elif name == 'bird':
        y = 0.5 - 0.06 * f
        p.ellipse(0.5, y, 0.24, 0.16, BLUE)
        p.circle(0.72, y - 0.1, 0.1, BLUE)
        p.polygon([(0.8, y - 0.12), (0.95, y - 0.08), (0.8, y - 0.04)], ORANGE)
        p.polygon([(0.4, y), (0.56, y), (0.44, y - 0.35 + 0.5 * f)], rgb('2F7FC0'))
    elif name == 'coffee':
        p.rect(0.2, 0.45, 0.7, 0.88, WHITE)
        p.rect(0.22, 0.47, 0.68, 0.56, BROWN)
        p.arc(0.74, 0.62, 0.1, -90, 90, 0.05, WHITE)
        for x in (0.36, 0.52):
            p.arc(x, 0.3 - 0.04 * f, 0.05, 90, 270, 0.03, GREY)
    elif name == 'cola':
        p.rect(0.3, 0.2, 0.7, 0.92, RED)
        p.rect(0.3, 0.45, 0.7, 0.6, WHITE)
        p.rect(0.34, 0.12, 0.66, 0.2, GREY)
        p.circle(0.42 + 0.1 * f, 0.34, 0.03, WHITE)
    elif name == 'skull':
        p.circle(0.5, 0.42, 0.34, WHITE)
        p.rect(0.34, 0.6, 0.66, 0.86, WHITE)
        p.circle(0.37, 0.45, 0.08, INK)
        p.circle(0.63, 0.45, 0.08, INK)
        for x in (0.42, 0.5, 0.58):
            p.line(x, 0.72, x, 0.86 - 0.04 * f, 0.03, INK)
    elif name == 'rice':
        p.ellipse(0.5, 0.48, 0.36, 0.2, WHITE)
        p.polygon([(0.12, 0.5), (0.88, 0.5), (0.72, 0.88), (0.28, 0.88)], BLUE)
        p.line(0.6, 0.1 + 0.04 * f, 0.85, 0.42, 0.04, BROWN)
        p.line(0.68, 0.08 + 0.04 * f, 0.9, 0.38, 0.04, BROWN)
    elif name == 'lemon':
        p.ellipse(0.5, 0.52, 0.38, 0.28, YELLOW)
        p.ellipse(0.88, 0.52, 0.05, 0.04, YELLOW)
        p.ellipse(0.38, 0.42, 0.1, 0.05, rgb('FFF0A0'))
        p.ellipse(0.58, 0.2 + 0.04 * f, 0.12, 0.06, GREEN)
    elif name == 'clock':
        p.circle(0.5, 0.5, 0.42, EDGE)
        p.circle(0.5, 0.5, 0.37, WHITE)
        a = math.radians(-90 + 90 * frame)
        p.line(0.5, 0.5, 0.5 + 0.28 * math.cos(a), 0.5 + 0.28 * math.sin(a), 0.05, INK)
        p.line(0.5, 0.5, 0.68, 0.5, 0.06, INK)
    elif name == 'sun':
        for i in range(8):
            a = math.radians(45 * i + 22 * f)
            p.line(0.5 + 0.3 * math.cos(a), 0.5 + 0.3 * math.sin(a), 0.5 + 0.46 * math.cos(a),
                   0.5 + 0.46 * math.sin(a), 0.07, ORANGE)
        p.circle(0.5, 0.5, 0.26, rgb('FFB020'))
    elif name == 'pig':
        p.circle(0.5, 0.54, 0.4, PINK)
        p.polygon([(0.16, 0.3), (0.22, 0.08), (0.38, 0.2)], PINK)
        p.polygon([(0.84, 0.3), (0.78, 0.08), (0.62, 0.2)], PINK)
        p.ellipse(0.5, 0.62, 0.15, 0.1, rgb('F36D8E'))
        p.circle(0.45, 0.62, 0.03, INK)
        p.circle(0.55, 0.62, 0.03, INK)
        if frame != 2:
            p.circle(0.35, 0.42, 0.04, INK)
            p.circle(0.65, 0.42, 0.04, INK)
        else:
            p.line(0.3, 0.42, 0.4, 0.42, 0.04, INK)
            p.line(0.6, 0.42, 0.7, 0.42, 0.04, INK)
    elif name == 'football':
        q = Pen(c, size, dy=-0.06 * f)
        q.circle(0.5, 0.5, 0.42, INK)
        q.circle(0.5, 0.5, 0.38, WHITE)
        a0 = 30 * frame
        pts = [(0.5 + 0.14 * math.cos(math.radians(a0 + 72 * i - 90)),
                0.5 + 0.14 * math.sin(math.radians(a0 + 72 * i - 90))) for i in range(5)]
        q.polygon(pts, INK)
        for x, y in pts:
            q.line(x, y, 0.5 + (x - 0.5) * 2.5, 0.5 + (y - 0.5) * 2.5, 0.03, INK)


# ---- the table --------------------------------------------------------------------------

# name -> ('face', eyes, mouth, extras[, colour]) or ('thing', what)
CLASSIC = [
    ('爱心', ('thing', 'heart')), ('安慰', ('face', 'sad', 'smile', ['hand'])),
    ('鄙视', ('face', 'roll', 'sneer', [])), ('大哭', ('face', 'closed', 'o', ['stream'])),
    ('得意', ('face', 'happy', 'grin', ['stars'])), ('蛋糕', ('thing', 'cake')),
    ('飞吻', ('face', 'wink', 'kiss', ['kissheart'])), ('愤怒', ('face', 'angry', 'frown', ['anger'], RED)),
    ('鼓掌', ('face', 'happy', 'grin', ['hug'])), ('鬼脸', ('face', 'wink', 'tongue', [])),
    ('害羞', ('face', 'happy', 'smile', ['blush'])), ('流汗', ('face', 'dot', 'flat', ['sweat'])),
    ('黑线', ('face', 'closed', 'flat', ['lines'])), ('傲慢', ('face', 'sleepy', 'sneer', [])),
    ('奸笑', ('face', 'sleepy', 'grin', [])), ('惊讶', ('face', 'wide', 'o', [])),
    ('可怜', ('face', 'sad', 'wavy', ['tears'])), ('酷酷', ('face', 'shades', 'smile', [])),
    ('礼物', ('thing', 'gift')), ('憨笑', ('face', 'closed', 'grin', ['blush'])),
    ('花朵', ('thing', 'flower')), ('香吻', ('thing', 'lips')),
    ('色色', ('face', 'heart', 'drool', [])), ('生病', ('face', 'sleepy', 'mask', [], GREEN)),
    ('衰样', ('face', 'sad', 'wavy', ['lines'])), ('瞌睡', ('face', 'sleepy', 'o', ['zzz'])),
    ('叹气', ('face', 'sleepy', 'wavy', [])), ('偷笑', ('face', 'happy', 'smile', ['blush', 'hand'])),
    ('呕吐', ('face', 'x', 'vomit', [], GREEN)), ('调皮', ('face', 'dot', 'tongue', [])),
    ('微笑', ('face', 'dot', 'smile', [])), ('悲伤', ('face', 'sad', 'frown', ['tears'])),
    ('握手', ('thing', 'handshake')), ('问号', ('face', 'dot', 'flat', ['question'])),
    ('阴险', ('face', 'angry', 'sneer', [])), ('拥抱', ('face', 'happy', 'smile', ['hug'])),
    ('眩晕', ('face', 'spiral', 'wavy', ['dizzy'])), ('拜拜', ('face', 'happy', 'smile', ['hand'])),
    ('很棒', ('thing', 'thumb')), ('抓狂', ('face', 'x', 'teeth', ['anger'])),
    ('白眼', ('face', 'roll', 'flat', [])), ('闭嘴', ('face', 'dot', 'zip', [])),
    ('大兵', ('face', 'angry', 'flat', ['helmet'])), ('灯泡', ('thing', 'bulb')),
    ('电话', ('thing', 'phone')), ('发呆', ('face', 'wide', 'flat', [])),
    ('犯困', ('face', 'sleepy', 'flat', ['zzz'])), ('飞鸟', ('thing', 'bird')),
    ('奋斗', ('face', 'angry', 'teeth', ['fire'])), ('疯狂', ('face', 'spiral', 'grin', ['anger'])),
    ('尴尬', ('face', 'dot', 'wavy', ['sweat', 'blush'])), ('高兴', ('face', 'happy', 'grin', [])),
    ('击打', ('face', 'angry', 'teeth', ['fist'])), ('饥饿', ('face', 'dot', 'drool', [])),
    ('惊恐', ('face', 'wide', 'teeth', ['sweat'])), ('咖啡', ('thing', 'coffee')),
    ('可爱', ('face', 'star', 'smile', ['blush'])), ('可乐', ('thing', 'cola')),
    ('口罩', ('face', 'dot', 'mask', [])), ('骷髅', ('thing', 'skull')),
    ('流泪', ('face', 'dot', 'frown', ['tears'])), ('米饭', ('thing', 'rice')),
    ('柠檬', ('thing', 'lemon')), ('怒火', ('face', 'angry', 'teeth', ['fire'], RED)),
    ('撇嘴', ('face', 'dot', 'sneer', [])), ('胜利', ('thing', 'victory')),
    ('时间', ('thing', 'clock')), ('太阳', ('thing', 'sun')),
    ('咒骂', ('face', 'angry', 'o', ['anger', 'bandage'])), ('猪猪', ('thing', 'pig')),
    ('足球', ('thing', 'football')), ('震惊', ('face', 'wide', 'o', ['lines'])),
]

# The two sets: a cat (zindle) and a bear (vexo) in sixteen moods each.
MOODS = [
    ('dot', 'smile', []), ('happy', 'grin', []), ('wink', 'tongue', []), ('heart', 'smile', []),
    ('sad', 'frown', ['tears']), ('angry', 'teeth', ['anger']), ('wide', 'o', []), ('sleepy', 'o', ['zzz']),
    ('closed', 'grin', ['blush']), ('dot', 'flat', ['sweat']), ('roll', 'sneer', []), ('x', 'wavy', ['dizzy']),
    ('shades', 'smile', []), ('dot', 'flat', ['question']), ('happy', 'smile', ['hand']), ('star', 'grin', ['stars']),
]


def creature(c, size, frame, mood, kind):
    bounce = -0.03 * (frame % 2)
    p = Pen(c, size, dy=bounce)
    if kind == 'cat':
        body, ear = ORANGE, rgb('D97217')
        p.polygon([(0.12, 0.4), (0.16, 0.05), (0.42, 0.2)], ear)
        p.polygon([(0.88, 0.4), (0.84, 0.05), (0.58, 0.2)], ear)
    else:
        body, ear = rgb('A77B52'), rgb('7E5533')
        p.circle(0.18, 0.18, 0.12, ear)
        p.circle(0.82, 0.18, 0.12, ear)
        p.circle(0.18, 0.18, 0.06, rgb('E2B98C'))
        p.circle(0.82, 0.18, 0.06, rgb('E2B98C'))
    face(c, size, frame, mood, colour=body, bounce=bounce)
    if kind == 'cat':
        for s in (-1, 1):
            for dy in (-0.03, 0.03):
                p.line(0.5 + s * 0.28, 0.6 + dy, 0.5 + s * 0.46, 0.6 + dy * 2, 0.015, INK)
    else:
        p.ellipse(0.5, 0.545, 0.05, 0.03, INK)


def frames_of(size, count, draw):
    out = []
    for f in range(count):
        c = Canvas(size, size)
        draw(c, f)
        out.append(c.px)
    return out


def frame_count(design):
    return 3 if design[0] == 'face' else (4 if design[1] in ('clock', 'football', 'pig') else 2)


def draw_classic():
    os.makedirs(OUT, exist_ok=True)
    for i, (_, design) in enumerate(CLASSIC, 1):
        if design[0] == 'face':
            colour = design[4] if len(design) > 4 else YELLOW
            draw = lambda c, f, s=design, col=colour: face(c, 24, f, s[1:4], colour=col)
        else:
            draw = lambda c, f, s=design: thing(c, 24, f, s[1])
        n = frame_count(design)
        gif.write(os.path.join(OUT, 's%02d.gif' % i), frames_of(24, n, draw), [40] * n)


def draw_sets():
    for folder, letter, kind in (('zindle', 'b', 'cat'), ('vexo', 'j', 'bear')):
        os.makedirs(os.path.join(OUT, folder), exist_ok=True)
        for i, mood in enumerate(MOODS, 1):
            draw = lambda c, f, m=mood, k=kind: creature(c, 60, f, m, k)
            gif.write(os.path.join(OUT, folder, '%s%02d.gif' % (letter, i)), frames_of(60, 3, draw), [30, 30, 30])


def draw_backgrounds():
    # The picker's grids: one tile per cell, a light fill with a faint rule.
    for name, cell in (('emotionbk.png', 30), ('zindbk.png', 60)):
        c = Canvas(cell, cell, rgb('FBFCFE'))
        c.rect(0, 0, cell, 1, rgb('E3E8EF'))
        c.rect(0, 0, 1, cell, rgb('E3E8EF'))
        c.save(name)
    # The workbench's strip background: the strip takes rows 3-28, which
    # blend with the input area around it.
    c = Canvas(373, 175, rgb('FFFFFF'))
    c.save('131.png')


def draw():
    draw_backgrounds()
    draw_classic()
    draw_sets()
