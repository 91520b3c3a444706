"""The message manager's and the message box's pictures."""
import os
import struct

from .canvas import SKIN, Canvas, WHITE, rgb


def bmp(name, canvas):
    """A 24-bit bottom-up BMP of the canvas over white (the rich edit shows it
    on the window colour)."""
    w, h = canvas.w, canvas.h
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b, a = canvas.px[y][x]
            mix = lambda c: (c * a + 255 * (255 - a)) // 255
            row += bytes((mix(b), mix(g), mix(r)))
        row += b'\0' * (stride - w * 3)
        rows.append(bytes(row))
    pixels = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(SKIN, name), 'wb') as out:
        out.write(header + info + pixels)


def draw():
    # The date line's rule on each side of the date: a thin grey line.
    rule = Canvas(160, 9, WHITE)
    rule.rect(0, 4, 160, 5, rgb('C8CDD3'))
    bmp('horizontal_border.bmp', rule)

    # A system message type in the manager's tree: an envelope.
    icon = Canvas(24, 24)
    icon.round_rect(2, 5, 22, 19, 2, rgb('3A7FC6'))
    icon.rect(4, 7, 20, 17, rgb('EAF3FC'))
    icon.line(4, 7.5, 12, 13, 1.4, rgb('3A7FC6'))
    icon.line(20, 7.5, 12, 13, 1.4, rgb('3A7FC6'))
    icon.save('message.png')
    draw_badges()


def draw_badges():
    # The message box's tab badge (the count is written over it) and the
    # neutral mark of the other tabs.
    badge = Canvas(24, 16)
    badge.round_rect(0, 0, 24, 16, 8, rgb('E8473C'))
    badge.save('msg_count.png')
    more = Canvas(10, 16)
    more.circle(5, 8, 3, rgb('B4BDC8'))
    more.save('msg_count_more.png')
