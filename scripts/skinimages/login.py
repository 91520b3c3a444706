"""The login window's pictures: banner, buttons, status box, combo arrow, the
remembered-accounts list's delete buttons and shadow, and the window icon
(resource 107)."""
import math

from .canvas import Canvas, WHITE, rgb


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def banner():
    w, h = 348, 76
    c = Canvas(w, h)
    top, bottom = rgb('3A7FC6'), rgb('5FA2E3')
    for y in range(h):
        row = lerp(top, bottom, y / (h - 1))
        for x in range(w):
            c.px[y][x] = row
    # Soft light circles on the right, behind the logo.
    c.circle(300, 10, 46, (255, 255, 255, 22))
    c.circle(330, 70, 34, (255, 255, 255, 18))
    c.circle(40, 86, 40, (255, 255, 255, 14))
    # The logo: two overlapping speech bubbles.
    c.round_rect(130, 16, 170, 44, 8, (255, 255, 255, 235))
    c.line(140, 42, 134, 52, 5, (255, 255, 255, 235))
    c.round_rect(160, 26, 204, 56, 8, rgb('FFB547'))
    c.line(194, 54, 201, 62, 5, rgb('FFB547'))
    for i, x in enumerate((141, 150, 159)):
        c.circle(x, 30, 2.2, rgb('3A7FC6'))
    c.round_rect(170, 38, 194, 42, 2, WHITE)
    c.save('login_banner.png')


def button():
    # Normal, hot, pushed, disabled side by side (128 x 32 each).
    c = Canvas(512, 32)
    looks = ((rgb('2F78C8'), rgb('3C8CE7'), rgb('2A6DB8')),
             (rgb('3A86D6'), rgb('57A0F0'), rgb('2F78C8')),
             (rgb('22609F'), rgb('2A6DB8'), rgb('1F5A96')),
             (rgb('A9BCD0'), rgb('B9CADC'), rgb('A9BCD0')))
    for i, (border, upper, lower) in enumerate(looks):
        left = 128 * i
        c.round_rect(left, 0, left + 128, 32, 4, border)
        for y in range(1, 31):
            colour = lerp(upper, lower, (y - 1) / 29)
            c.shape(lambda x, yy, y=y: True, colour, (left + 2, y, left + 126, y + 1))
        c.round_rect(left + 1, 1, left + 127, 3, 1, (255, 255, 255, 40))
    c.save('login_button.png')


def status_box():
    c = Canvas(38, 32)
    c.framed(0, 0, 38, 32, 4, rgb('B4BDC8'), rgb('F7F9FB'))
    # Small arrow right of the status icon.
    c.shape(lambda x, y: 25 <= x <= 33 and 14 <= y <= 19 and abs(x - 29) <= (19 - y) + 0.5, rgb('6B7785'))
    c.save('login_status_bk.png')


def combo_arrow():
    c = Canvas(9, 5)
    c.shape(lambda x, y: abs(x - 4.5) <= 4.5 - y, rgb('6B7785'))
    c.save('login_combo_arrow.png')


def delete_buttons():
    for name, back, ink in (('del_user_normal.png', rgb('C9D0D8'), WHITE),
                            ('del_user_hover.png', rgb('E8473C'), WHITE),
                            ('del_user_press.png', rgb('B8322A'), WHITE)):
        c = Canvas(12, 12)
        c.circle(6, 6, 6, back)
        c.line(3.8, 3.8, 8.2, 8.2, 1.4, ink)
        c.line(8.2, 3.8, 3.8, 8.2, 1.4, ink)
        c.save(name)


def list_shadow():
    # The soft edge around the remembered-accounts panel, drawn 9-sliced with
    # corner '8,9,8,9': clear outside, darker towards the panel, a little
    # deeper below it. Where no compositor blends it the window's shape
    # drops it, and the panel stands alone.
    w, h = 30, 30
    panel = (8, 9, w - 8, h - 9)
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            dx = max(panel[0] - (x + 0.5), 0, (x + 0.5) - panel[2])
            dy = max(panel[1] + 1 - (y + 0.5), 0, (y + 0.5) - panel[3] - 1)
            d = math.hypot(dx, dy)
            if d < 8:
                c.px[y][x] = (40, 52, 68, int(round(56 * (1 - d / 8) ** 2)))
    c.save('login_list_shadow.png')


def window_icon():
    c = Canvas(32, 32)
    c.round_rect(0, 0, 32, 32, 7, rgb('3A7FC6'))
    c.round_rect(5, 7, 21, 19, 4, WHITE)
    c.line(9, 18, 7, 23, 3, WHITE)
    c.round_rect(13, 13, 28, 25, 4, rgb('FFB547'))
    c.line(24, 24, 26, 28, 3, rgb('FFB547'))
    c.save('107.png')


def draw():
    banner()
    button()
    status_box()
    combo_arrow()
    delete_buttons()
    list_shadow()
    window_icon()
