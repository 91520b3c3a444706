"""The quick-reply page's group row background."""
from .canvas import Canvas, rgb


def group_back():
    """A soft blue-grey band, lighter at the top, for a group's row."""
    c = Canvas(8, 24)
    for y in range(24):
        shade = 0xF4 - (y * 10) // 23
        c.rect(0, y, 8, y + 1, (shade - 6, shade - 2, shade, 255))
    c.save('goupback.png')


def draw():
    group_back()
