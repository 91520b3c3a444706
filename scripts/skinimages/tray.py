"""Presence icons of every list and menu, the tray icons and the pictures of
the application buttons."""
from .canvas import Canvas, WHITE, rgb

ONLINE = rgb('2DB84C')
BUSY = rgb('E5483B')
AWAY = rgb('F0A020')
OFFLINE = rgb('9AA3AD')
BLUE = rgb('3A7FC6')
TEAM = rgb('F07C24')


def presence(name, colour, mark):
    """16 x 16: a disc with a white mark (the status button shows 15 x 14 of it)."""
    c = Canvas(16, 16)
    c.circle(8, 8, 6.5, colour)
    mark(c)
    c.save(name)


def tick(c, x=0.0, y=0.0, s=1.0):
    c.line(x + 5 * s, y + 8.2 * s, x + 7.2 * s, y + 10.4 * s, 1.5 * s, WHITE)
    c.line(x + 7.2 * s, y + 10.4 * s, x + 11 * s, y + 5.8 * s, 1.5 * s, WHITE)


def bar(c, x=0.0, y=0.0, s=1.0):
    c.round_rect(x + 4.5 * s, y + 7 * s, x + 11.5 * s, y + 9 * s, 1 * s, WHITE)


def clock(c, x=0.0, y=0.0, s=1.0):
    c.line(x + 8 * s, y + 4.5 * s, x + 8 * s, y + 8.3 * s, 1.4 * s, WHITE)
    c.line(x + 8 * s, y + 8.3 * s, x + 10.8 * s, y + 9.8 * s, 1.4 * s, WHITE)


def hollow(c, x=0.0, y=0.0, s=1.0):
    c.circle(x + 8 * s, y + 8 * s, 3 * s, WHITE)


def tail(left, top, bottom, right):
    return lambda x, y: top <= y <= bottom and left <= x <= right and x - left >= (y - top) * 0.4 and \
        x <= right - (y - top) * 0.75


def bubble(c, colour):
    """The program's mark, 32 x 32: a speech bubble with three dots, edged in
    white so that it stands out on dark and coloured panels alike."""
    c.round_rect(0.6, 2.6, 31.4, 24.4, 8.4, WHITE)
    c.shape(tail(6.6, 20, 31, 16.8), WHITE)
    c.round_rect(2, 4, 30, 23, 7, colour)
    c.shape(tail(8, 20, 29, 15), colour)
    for cx in (10, 16, 22):
        c.circle(cx, 13.5, 2.1, WHITE)


def tray(name, colour, badge=None, mark=None):
    c = Canvas(32, 32)
    bubble(c, colour)
    if badge:
        c.circle(24, 24, 8, WHITE)
        c.circle(24, 24, 6.6, badge)
        mark(c, 16, 16, 1.0)
    c.save(name)


def team_tray():
    c = Canvas(32, 32)
    bubble(c, TEAM)
    c.circle(24, 24, 8, WHITE)
    c.circle(24, 24, 6.6, BLUE)
    for cx in (21.2, 26.8):
        c.circle(cx, 21.8, 1.7, WHITE)
        c.round_rect(cx - 2.4, 24.2, cx + 2.4, 28, 1.6, WHITE)
    c.save('tray_team.png')


def app_icon(name, colour, glyph):
    """25 x 25 application button: a rounded tile with a white glyph."""
    c = Canvas(25, 25)
    c.round_rect(2, 2, 23, 23, 5, colour)
    glyph(c)
    c.save(name)


def shop(c):
    c.rect(6, 11, 19, 19, WHITE)
    c.shape(lambda x, y: 5 <= x <= 20 and 6 <= y <= 11 and abs(x - 12.5) <= 7.5, WHITE)
    c.rect(11, 14, 14, 19, rgb('E5483B'))


def record(c):
    c.round_rect(6, 5, 19, 20, 1.5, WHITE)
    for y in (9, 12, 15):
        c.rect(8.5, y, 16.5, y + 1.3, rgb('2D8CF0'))


def comment(c):
    # A star.
    import math
    pts = []
    for i in range(10):
        r = 7 if i % 2 == 0 else 3
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((12.5 + r * math.cos(a), 13 + r * math.sin(a)))

    def inside(x, y):
        hit = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    c.shape(inside, WHITE)


def statistics(c):
    for x, top in ((6.5, 13), (10.5, 9), (14.5, 11), (18.5, 6)):
        c.rect(x - 1.2, top, x + 1.2, 19, WHITE)


def order(c):
    c.round_rect(7, 5, 18, 20, 1.5, WHITE)
    c.line(9.5, 12.5, 11.8, 15, 1.5, rgb('8E5BD8'))
    c.line(11.8, 15, 15.8, 10, 1.5, rgb('8E5BD8'))


def assistant(c):
    c.round_rect(5, 6, 20, 16, 2, WHITE)
    c.rect(9.5, 16, 15.5, 18, WHITE)
    c.rect(7.5, 18, 17.5, 19.5, WHITE)


def help_glyph(c):
    c.circle(12.5, 12.5, 7.5, WHITE)
    teal = rgb('1AA59A')
    c.line(10, 10.2, 12.5, 8.3, 1.6, teal)
    c.line(12.5, 8.3, 15, 10.2, 1.6, teal)
    c.line(15, 10.2, 12.5, 13, 1.6, teal)
    c.line(12.5, 13, 12.5, 14.2, 1.6, teal)
    c.circle(12.5, 16.6, 1.1, teal)


def draw():
    presence('status_online.png', ONLINE, tick)
    presence('status_busy.png', BUSY, bar)
    presence('status_out.png', AWAY, clock)
    presence('status_offline.png', OFFLINE, hollow)

    tray('tray_logo.png', BLUE)
    tray('tray_online.png', BLUE, ONLINE, tick)
    tray('tray_offline.png', OFFLINE, OFFLINE, hollow)
    tray('tray_away.png', BLUE, AWAY, clock)
    tray('tray_busy.png', BLUE, BUSY, bar)
    team_tray()
    Canvas(32, 32).save('tray_blank.png')

    app_icon('tray_app_shop.png', rgb('E5483B'), shop)
    app_icon('tray_app_record.png', rgb('2D8CF0'), record)
    app_icon('tray_app_comment.png', rgb('F0A020'), comment)
    app_icon('tray_app_statistics.png', rgb('2DB84C'), statistics)
    app_icon('tray_app_order.png', rgb('8E5BD8'), order)
    app_icon('tray_app_assistant.png', BLUE, assistant)
    app_icon('tray_app_help.png', rgb('1AA59A'), help_glyph)
