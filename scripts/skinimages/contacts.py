"""The contact lists' own pictures: unread badges, folder arrows, presence
icons of the organisation tree, role icons, the team head and the unread
button's envelope."""
from .canvas import Canvas, WHITE, rgb, rounded

RED = rgb('E8473C')
GREY = rgb('9AA4AE')


def badges():
    small = Canvas(16, 16)
    small.circle(8, 8, 7.5, RED)
    small.save('UnReadCountBk1.png')
    wide = Canvas(30, 16)
    wide.round_rect(0, 0.5, 30, 15.5, 7.5, RED)
    wide.save('UnReadCountBk2.png')


def triangle(c, points, colour):
    (ax, ay), (bx, by), (cx, cy) = points

    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1, d2, d3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    c.shape(inside, colour)


def arrows():
    # Friend folders: a filled arrow, down when open, right when closed.
    ink = rgb('6B7785')
    down = Canvas(10, 10)
    triangle(down, ((1, 3), (9, 3), (5, 8)), ink)
    down.save('list_friend_d.png')
    right = Canvas(10, 10)
    triangle(right, ((3, 1), (3, 9), (8, 5)), ink)
    right.save('list_friend_u.png')
    # Departments: a boxed minus when open, a boxed plus when closed.
    for name, plus in (('list_icon_b.png', False), ('list_icon_a.png', True)):
        c = Canvas(11, 11)
        c.framed(0, 0, 11, 11, 2, rgb('8A96A3'), WHITE)
        c.rect(2.5, 5, 8.5, 6, rgb('3A4652'))
        if plus:
            c.rect(5, 2.5, 6, 8.5, rgb('3A4652'))
        c.save(name)


def building(name, colour, floors):
    c = Canvas(16, 16)
    c.round_rect(2, 2, 14, 15, 1.5, colour)
    for row in range(floors):
        for col in range(3):
            c.rect(4 + col * 3.2, 4 + row * 3.2, 5.8 + col * 3.2, 5.8 + row * 3.2, WHITE)
    c.rect(7, 12, 9, 15, WHITE)
    c.save(name)


def person(c, colour):
    c.circle(8, 5, 3.4, colour)
    c.shape(lambda x, y: ((x - 8) / 6.0) ** 2 + ((y - 16) / 7.0) ** 2 <= 1 and y < 15.5, colour)


def presence():
    building('toporgz.png', rgb('3A7FC6'), 2)
    building('secondorgz.png', rgb('5FA0DC'), 2)
    leave = Canvas(16, 16)
    person(leave, GREY)
    leave.save('Leave.png')
    # _0 online, _1 away (amber clock), _2 hung up or busy (red bar).
    for sex, colour in (('male', rgb('2F7DD1')), ('female', rgb('E0609A'))):
        for state in range(3):
            c = Canvas(16, 16)
            person(c, colour)
            if state == 1:
                c.circle(12, 12, 4, WHITE)
                c.circle(12, 12, 3.2, rgb('F0A020'))
                c.line(12, 12, 12, 10, 0.9, WHITE)
                c.line(12, 12, 13.4, 12, 0.9, WHITE)
            elif state == 2:
                c.circle(12, 12, 4, WHITE)
                c.circle(12, 12, 3.2, RED)
                c.rect(10.2, 11.4, 13.8, 12.6, WHITE)
            c.save('%s_%d.png' % (sex, state))


def roles():
    # A staff member of the marketplace: a blue badge with a "K".
    kw = Canvas(16, 16)
    kw.round_rect(1, 1, 15, 15, 3, rgb('3A7FC6'))
    kw.rect(5, 4, 6.6, 12, WHITE)
    kw.line(6.2, 8.4, 10.8, 4, 1.6, WHITE)
    kw.line(7, 7.6, 11, 12, 1.6, WHITE)
    kw.save('icon_kw.png')
    # A merchant's waiter: an orange shop awning.
    shop = Canvas(16, 16)
    shop.round_rect(1, 1, 15, 15, 3, rgb('F08C28'))
    for i in range(3):
        shop.round_rect(3 + i * 3.4, 4, 6 + i * 3.4, 7.5, 1.2, WHITE)
    shop.rect(4, 8.5, 12, 12.5, WHITE)
    shop.rect(7, 9.5, 9, 12.5, rgb('F08C28'))
    shop.save('icon_shop.png')


def team_head():
    size = 48
    c = Canvas(size, size)
    c.round_rect(0, 0, size, size, 6, rgb('4F9A6E'))
    for cx, cy, r, body in ((17, 18, 6.5, rgb('D8EFE1')), (31, 18, 6.5, rgb('D8EFE1')), (24, 22, 7.5, WHITE)):
        c.circle(cx, cy, r, body)
        c.shape(lambda x, y, cx=cx, cy=cy, r=r: ((x - cx) / (r * 1.7)) ** 2 + ((y - cy - 2.6 * r) / (r * 1.6)) ** 2 <= 1,
                body)
    inside = rounded(0, 0, size, size, 6)
    for y in range(size):
        for x in range(size):
            if not inside(x + 0.5, y + 0.5):
                c.px[y][x] = (0, 0, 0, 0)
    c.save('grouphead.png')


def envelope():
    c = Canvas(18, 14)
    c.framed(0.5, 1, 17.5, 13.5, 2, rgb('5F6B78'), WHITE)
    c.line(1.5, 2.5, 9, 8, 1.3, rgb('5F6B78'))
    c.line(16.5, 2.5, 9, 8, 1.3, rgb('5F6B78'))
    c.save('MsgBox.png')


def draw():
    badges()
    arrows()
    presence()
    roles()
    team_head()
    envelope()
