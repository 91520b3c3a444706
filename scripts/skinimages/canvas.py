"""Drawing on a small RGBA canvas, saved as PNG into skin/.

Shapes are drawn at 4x4 samples per pixel."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKIN = os.path.join(HERE, '..', '..', 'skin')
SS = 4  # samples per pixel along each axis


def png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, straight alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(bytes(raw), 9)))
        out.write(chunk(b'IEND', b''))


def rounded(l, t, r, b, radius):
    """The inside test of a rectangle with round corners."""
    def inside(x, y):
        if not (l <= x < r and t <= y < b):
            return False
        cx = min(max(x, l + radius), r - radius)
        cy = min(max(y, t + radius), b - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = [[fill for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, color, cover):
        if cover <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b, a = color
        sa = a / 255.0 * cover
        dr, dg, db, da = self.px[y][x]
        da /= 255.0
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        mix = lambda s, d: int(round((s * sa + d * da * (1 - sa)) / oa))
        self.px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), int(round(oa * 255)))

    def shape(self, inside, color, box=None):
        """Fills where inside(x, y) holds (pixel coordinates, sampled)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                self.blend(x, y, color, hits / (SS * SS))

    def rect(self, l, t, r, b, color):
        self.shape(lambda x, y: l <= x < r and t <= y < b, color, (int(l), int(t), int(math.ceil(r)), int(math.ceil(b))))

    def round_rect(self, l, t, r, b, radius, color):
        self.shape(rounded(l, t, r, b, radius), color, (int(l), int(t), int(math.ceil(r)), int(math.ceil(b))))

    def framed(self, l, t, r, b, radius, border, fill):
        self.round_rect(l, t, r, b, radius, border)
        self.round_rect(l + 1, t + 1, r - 1, b - 1, max(radius - 1, 0), fill)

    def circle(self, cx, cy, radius, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2, color)

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
        self.shape(inside, color)

    def save(self, name):
        png(os.path.join(SKIN, name), self.w, self.h, self.px)


def rgb(hex_colour, a=255):
    v = int(hex_colour, 16)
    return ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, a)


WHITE = rgb('FFFFFF')
