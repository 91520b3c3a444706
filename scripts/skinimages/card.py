"""Default head pictures (by sex, and offline) and the about box's logo."""
from .canvas import Canvas, WHITE, rgb, rounded


def person(c, size, skin, body, hair=None):
    """A head and shoulders centred in a square of `size` pixels."""
    s = size / 48.0
    cx = size / 2.0
    # Shoulders: the top half of an ellipse cut off by the picture's bottom.
    c.shape(lambda x, y: ((x - cx) / (17 * s)) ** 2 + ((y - 50 * s) / (15 * s)) ** 2 <= 1, body)
    if hair:
        # Long hair falls behind the head to the shoulders, on both sides of the neck.
        c.shape(lambda x, y: ((x - cx) / (13 * s)) ** 2 + ((y - 23 * s) / (13 * s)) ** 2 <= 1 and y < 35 * s
                and (y < 21 * s or abs(x - cx) > 7.5 * s), hair)
    c.circle(cx, 20 * s, 9.5 * s, skin)
    if hair:
        # The fringe over the forehead.
        c.shape(lambda x, y: ((x - cx) / (10.5 * s)) ** 2 + ((y - 17 * s) / (9 * s)) ** 2 <= 1 and y < 16 * s, hair)


def head(name, back, skin, body, hair=None, size=48):
    c = Canvas(size, size)
    c.round_rect(0, 0, size, size, 6 * size / 48.0, back)
    person(c, size, skin, body, hair)
    # Keep the rounded corners clean after the shoulders.
    inside = rounded(0, 0, size, size, 6 * size / 48.0)
    for y in range(size):
        for x in range(size):
            if not inside(x + 0.5, y + 0.5):
                c.px[y][x] = (0, 0, 0, 0)
    c.save(name)


def logo():
    c = Canvas(72, 72)
    c.round_rect(0, 0, 72, 72, 14, rgb('3A7FC6'))
    c.round_rect(2, 2, 70, 36, 12, rgb('4F92D6'))
    # A speech bubble with three dots: the chat of the service desk.
    c.round_rect(14, 16, 58, 48, 10, WHITE)
    c.shape(lambda x, y: y >= 46 and y <= 58 and x >= 22 and x <= 34 and (x - 22) >= (y - 46), WHITE)
    for dx in (25, 36, 47):
        c.circle(dx, 32, 3.4, rgb('3A7FC6'))
    c.save('about_logo.png')


def swatch_frame():
    """Drawn over the colour swatch under the mouse: dark outside, light inside."""
    c = Canvas(10, 10)
    c.rect(0, 0, 10, 10, rgb('333333'))
    c.rect(1, 1, 9, 9, WHITE)
    c.rect(2, 2, 8, 8, (0, 0, 0, 0))
    for y in range(2, 8):
        for x in range(2, 8):
            c.px[y][x] = (0, 0, 0, 0)
    c.save('color_hot.png')


def draw():
    head('head_male.png', rgb('D6E6F7'), rgb('F3D3B5'), rgb('3A7FC6'))
    head('head_female.png', rgb('F9DDE6'), rgb('F3D3B5'), rgb('D9577F'), hair=rgb('5A3A2A'))
    head('offlinehead.png', rgb('E4E6E9'), rgb('C4C8CD'), rgb('9AA0A8'))
    logo()
    swatch_frame()
