"""The main window's pictures: the header, the tab options, the tool bar
icons and the home menu's icons (all main_*.png)."""
from .canvas import Canvas, WHITE, rgb

BLUE = rgb('3A7FC6')
DEEP = rgb('2F6BAA')
INK = rgb('5B6B7C')
HOT = rgb('3A7FC6')


def header():
    # A vertical gradient from the brand blue to a deeper one, 8 wide (stretched).
    c = Canvas(8, 120)
    top, bottom = (0x4A, 0x90, 0xD6), (0x2F, 0x6B, 0xAA)
    for y in range(120):
        t = y / 119.0
        colour = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom)) + (255,)
        c.rect(0, y, 8, y + 1, colour)
    c.save('main_header.png')


def tabs():
    # Tab option states side by side, 72 x 32 each: normal, hot, selected
    # (white with a blue bar below).
    c = Canvas(216, 32)
    c.rect(0, 0, 72, 32, rgb('F2F5F9'))
    c.rect(0, 31, 72, 32, rgb('D5DEE8'))
    c.rect(72, 0, 144, 32, rgb('E6EEF7'))
    c.rect(72, 31, 144, 32, rgb('D5DEE8'))
    c.rect(144, 0, 216, 32, WHITE)
    c.rect(150, 29, 210, 32, BLUE)
    c.save('main_tab.png')


def tool_icons():
    """Icons of 20 x 20 in two inks: normal and hot (main_<name>.png and
    main_<name>_hot.png)."""
    def menu(c, ink):
        for y in (5, 10, 15):
            c.round_rect(3, y - 1, 17, y + 1, 1, ink)

    def setting(c, ink):
        import math
        for i in range(8):
            a = i * math.pi / 4
            c.line(10 + 5 * math.cos(a), 10 + 5 * math.sin(a), 10 + 8 * math.cos(a), 10 + 8 * math.sin(a), 2.6, ink)
        c.circle(10, 10, 6, ink)
        c.circle(10, 10, 2.6, WHITE)

    def msgview(c, ink):
        # The message manager: the history, a page of lines under a clock
        # (the unread button beside it has the envelope).
        c.round_rect(2, 2, 14, 18, 2, ink)
        c.round_rect(3.5, 3.5, 12.5, 16.5, 1, WHITE)
        for y in (6.5, 9.5, 12.5):
            c.rect(5, y, 11, y + 1.3, ink)
        c.circle(14, 14, 5, ink)
        c.circle(14, 14, 3.6, WHITE)
        c.line(14, 14, 14, 11.6, 1.2, ink)
        c.line(14, 14, 15.8, 14, 1.2, ink)

    def suggest(c, ink):
        c.round_rect(2, 3, 18, 14, 3, ink)
        c.line(6, 13, 5, 18, 2.2, ink)
        for x in (6.5, 10, 13.5):
            c.circle(x, 8.5, 1.3, WHITE)

    def create_group(c, ink):
        c.circle(8, 7, 3.2, ink)
        c.round_rect(2, 11, 14, 18, 3, ink)
        c.rect(14, 4.5, 19, 6.5, ink)
        c.rect(15.5, 3, 17.5, 8, ink)

    def search(c, ink):
        c.circle(8.5, 8.5, 6, ink)
        c.circle(8.5, 8.5, 4, WHITE)
        c.line(12.5, 12.5, 17, 17, 2.4, ink)

    def unread(c, ink):
        c.round_rect(2, 4, 18, 15, 3, ink)
        c.line(6, 14, 4, 18, 2.2, ink)
        c.rect(5.5, 7.5, 14.5, 8.8, WHITE)
        c.rect(5.5, 10.5, 12, 11.8, WHITE)

    def contact(c, ink):
        c.circle(10, 7, 3.6, ink)
        c.round_rect(3, 12, 17, 18, 3, ink)

    for name, fn in (('menu', menu), ('setting', setting), ('msgview', msgview), ('suggest', suggest),
                     ('create_group', create_group), ('search', search), ('unread', unread),
                     ('contact', contact)):
        for suffix, ink in (('', INK), ('_hot', HOT)):
            c = Canvas(20, 20)
            fn(c, ink)
            c.save('main_%s%s.png' % (name, suffix))


def polyline(c, points, width, ink):
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        c.line(x0, y0, x1, y1, width, ink)


def menu_icons():
    """Home menu icons, 16 x 16."""
    def save(name, fn):
        c = Canvas(16, 16)
        fn(c)
        c.save('main_menu_%s.png' % name)

    def password(c):
        c.round_rect(3, 7, 13, 14, 1.5, INK)
        polyline(c, [(5.5, 7), (5.5, 4.5), (10.5, 4.5), (10.5, 7)], 1.5, INK)
        c.circle(8, 10.5, 1.2, WHITE)

    def user(c):
        c.circle(6, 5, 2.6, INK)
        c.round_rect(1.5, 9, 10.5, 14, 2.5, INK)
        polyline(c, [(11, 6), (15, 6), (13.5, 4)], 1.4, BLUE)
        polyline(c, [(15, 10), (11, 10), (12.5, 12)], 1.4, BLUE)

    def help_(c):
        c.circle(8, 8, 7, BLUE)
        polyline(c, [(6, 6), (8, 4.5), (10, 6), (8, 9)], 1.6, WHITE)
        c.circle(8, 11.8, 1.1, WHITE)

    def about(c):
        c.circle(8, 8, 7, INK)
        c.circle(8, 4.6, 1.1, WHITE)
        c.round_rect(7, 6.8, 9, 12.5, 1, WHITE)

    def quit_(c):
        c.line(8, 2, 8, 8, 1.8, rgb('D9534F'))
        import math
        for i in range(40):
            a = math.radians(-60 + i * 300 / 39.0) - math.pi / 2
            c.circle(8 + 5.5 * math.cos(a), 9 + 5.5 * math.sin(a), 0.9, rgb('D9534F'))

    def refresh(c):
        import math
        for i in range(36):
            a = math.radians(20 + i * 280 / 35.0)
            c.circle(8 + 5.5 * math.cos(a), 8 + 5.5 * math.sin(a), 0.9, BLUE)
        c.line(12.8, 1.6, 13.5, 5.2, 1.4, BLUE)
        c.line(13.5, 5.2, 10, 5.4, 1.4, BLUE)

    def reply(c):
        c.round_rect(1.5, 2.5, 14.5, 11.5, 2.5, INK)
        c.line(4.5, 11, 3.5, 14.5, 1.8, INK)
        c.rect(4, 5.5, 12, 6.6, WHITE)
        c.rect(4, 8, 10, 9.1, WHITE)

    def suggest(c):
        c.round_rect(1.5, 1.5, 12.5, 14.5, 1.5, INK)
        c.rect(4, 4.5, 10, 5.6, WHITE)
        c.rect(4, 7, 10, 8.1, WHITE)
        c.rect(4, 9.5, 8, 10.6, WHITE)
        c.line(9.5, 14, 15, 8.5, 2, BLUE)

    def update(c):
        c.circle(8, 8, 7, BLUE)
        c.rect(7.1, 3.5, 8.9, 9, WHITE)
        polyline(c, [(4.8, 7.8), (8, 11.2), (11.2, 7.8)], 1.8, WHITE)
        c.rect(4.5, 12, 11.5, 13.1, WHITE)

    for name, fn in (('password', password), ('user', user), ('help', help_), ('about', about),
                     ('quit', quit_), ('refresh', refresh), ('reply', reply), ('suggestion', suggest),
                     ('update', update)):
        save(name, fn)

    # The menu's frame: white with a grey border, nine-sliced.
    c = Canvas(12, 12)
    c.framed(0, 0, 12, 12, 2, rgb('B9C8D8'), WHITE)
    c.save('main_menu_bk.png')


def draw():
    header()
    tabs()
    tool_icons()
    menu_icons()
