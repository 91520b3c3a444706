"""The send-key menu's pictures: its background (white with a light frame and
a tinted strip where the tick sits) and the tick of the current mode."""
from .canvas import Canvas, WHITE, rgb, rounded


def draw():
    # Nine-sliced with corners 30,8,8,8: the left 30 pixels hold the strip.
    bg = Canvas(48, 24)
    outer, inner = rounded(0, 0, 48, 24, 4), rounded(1, 1, 47, 23, 3)
    bg.shape(outer, rgb('A9B8C9'))
    bg.shape(inner, WHITE)
    bg.shape(lambda x, y: inner(x, y) and x < 28, rgb('EEF3F8'))
    bg.save('bg.png')

    tick = Canvas(15, 14)
    tick.line(2.5, 7.5, 6, 11, 2.0, rgb('2F7FCF'))
    tick.line(6, 11, 12.5, 3, 2.0, rgb('2F7FCF'))
    tick.save('selected_status.png')
