"""Pictures of the lists, the calendar and the search drop-down: scroll bar,
hover and selection backgrounds, presence dots, badges, flags and marks."""
import math

from .canvas import Canvas, WHITE, rgb, rounded


def ring(c, cx, cy, r_out, r_in, colour):
    c.shape(lambda x, y: r_in ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out ** 2, colour)


def pill(w, h, colour, name):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, h / 2.0, colour)
    c.save(name)


def draw():
    # Slim scroll bar: thumb normal, hot, pushed, then the track (9 x 32 each).
    bar = Canvas(36, 32)
    for i, colour in enumerate((rgb('C3CAD2'), rgb('A4AEBA'), rgb('8893A0'))):
        bar.round_rect(9 * i + 1.5, 0.5, 9 * i + 7.5, 31.5, 3, colour)
    bar.round_rect(28.5, 0.5, 34.5, 31.5, 3, rgb('EEF1F4'))
    bar.save('scrollbar.png')

    # Hover and selection backgrounds of menus and lists (nine-sliced).
    hot = Canvas(8, 8)
    hot.framed(0, 0, 8, 8, 2, rgb('A9CBF0'), rgb('E3EFFC'))
    hot.save('menu_hot_bk.png')
    Canvas(8, 8, rgb('EAF3FD')).save('list_item_hot.png')
    Canvas(8, 8, rgb('CFE3F8')).save('list_item_sel.png')

    # Calendar cells: plain, hovered, today.
    Canvas(22, 20, WHITE).save('listitem_bk.png')
    # Drawn over an application button's icon: a frame round a see-through
    # tint, so the icon stays.
    for name, border, tint in (('allbtn_over.png', rgb('8DBBEA'), rgb('C6DEF8', 80)),
                               ('allbtn_down.png', rgb('3C8CE7'), rgb('8DBBEA', 104))):
        c = Canvas(22, 20)
        outer, inner = rounded(1, 1, 21, 19, 3), rounded(2, 2, 20, 18, 2)
        c.shape(lambda x, y: outer(x, y) and not inner(x, y), border)
        c.shape(inner, tint)
        c.save(name)

    # Calendar arrows (normal, hot, pushed; 16 x 18 each) and the month box.
    for name, sign in (('cal_prev.png', -1), ('cal_next.png', 1)):
        c = Canvas(48, 18)
        for i, (back, ink) in enumerate(((None, rgb('4A6A8C')), (rgb('D6E6F7'), rgb('2A6DB8')),
                                         (rgb('B9D3F0'), rgb('1F5796')))):
            x0 = 16 * i
            if back:
                c.round_rect(x0 + 1, 1, x0 + 15, 17, 3, back)
            tip, tail = x0 + 8 + 2.5 * sign, x0 + 8 - 2.5 * sign
            c.line(tail, 5, tip, 9, 1.6, ink)
            c.line(tip, 9, tail, 13, 1.6, ink)
        c.save(name)
    combo = Canvas(100, 18)
    for i, border in enumerate((rgb('B4BDC8'), rgb('3C8CE7'))):
        x0 = 50 * i
        combo.framed(x0, 0, x0 + 50, 18, 2, border, WHITE)
        cx = x0 + 42
        combo.shape(lambda x, y, cx=cx: 7 <= y <= 11 and abs(x - cx) <= (11 - y) * 1.0, rgb('4A6A8C'))
    combo.save('cal_combo.png')

    # Presence dots of the search drop-down.
    for name, colour, mark in (('new_online.png', rgb('2FA868'), None),
                               ('new_offline.png', rgb('A3ABB5'), None),
                               ('new_mute.png', rgb('E0453A'), 'bar')):
        c = Canvas(16, 16)
        c.circle(8, 8, 6.5, WHITE)
        c.circle(8, 8, 5.5, colour)
        if mark:
            c.round_rect(5, 7, 11, 9, 0.8, WHITE)
        c.save(name)

    # Head frames: a soft ring over the round head pictures.
    for name, size in (('fheadback.png', 45), ('corner24.png', 24)):
        c = Canvas(size, size)
        half = size / 2.0
        ring(c, half, half, half, half - 1.2, rgb('D5DCE4'))
        c.save(name)

    # Unread badges of customers (repeat and left message) and senders.
    pill(26, 16, rgb('E0453A'), 'repeat.png')
    pill(26, 16, rgb('F08A24'), 'leave_msgnum.png')
    pill(40, 16, rgb('E0453A'), 'msg_number.png')
    pill(40, 16, rgb('B8322A'), 'msg_number_sel.png')

    # Colour flags, 16 x 16 cells: red, green, none (outline), blue.
    flags = Canvas(65, 16)
    for i, colour in enumerate((rgb('E0453A'), rgb('2FA868'), None, rgb('3C8CE7'))):
        x0 = 16 * i
        flags.rect(x0 + 3, 2, x0 + 4.4, 15, rgb('6B7785'))
        if colour:
            flags.shape(lambda x, y, x0=x0: 2.5 <= y <= 9.5 and x0 + 4.4 <= x <= x0 + 13 - abs(y - 6) * 0.4, colour)
        else:
            outer = lambda x, y, x0=x0: 2.5 <= y <= 9.5 and x0 + 4.4 <= x <= x0 + 13 - abs(y - 6) * 0.4
            inner = lambda x, y, x0=x0: 3.7 <= y <= 8.3 and x0 + 4.4 <= x <= x0 + 11.6 - abs(y - 6) * 0.4
            flags.shape(lambda x, y: outer(x, y) and not inner(x, y), rgb('A3ABB5'))
    flags.save('redflag.png')

    # Row marks, 16 x 16: shaken window, transferred, left message, repeat
    # customer, waiting for a reply.
    def mark(name, colour, draw_ink):
        c = Canvas(16, 16)
        c.circle(8, 8, 7.5, colour)
        draw_ink(c)
        c.save(name)

    def shake(c):
        c.round_rect(5, 4, 11, 12, 1, WHITE)
        c.line(3, 5, 3, 11, 1.2, WHITE)
        c.line(13, 5, 13, 11, 1.2, WHITE)

    def adapt(c):
        c.line(4, 8, 11, 8, 1.6, WHITE)
        c.line(8.5, 5, 11.5, 8, 1.6, WHITE)
        c.line(8.5, 11, 11.5, 8, 1.6, WHITE)

    def leave(c):
        c.round_rect(4, 5, 12, 11, 1, WHITE)
        c.line(4.5, 5.5, 8, 8.5, 1.1, colour_of['leave'])
        c.line(11.5, 5.5, 8, 8.5, 1.1, colour_of['leave'])

    def repeat(c):
        def arc(x, y):
            d = math.hypot(x - 8, y - 8)
            angle = math.degrees(math.atan2(y - 8, x - 8))
            return 2.6 <= d <= 4.2 and not (-60 <= angle <= -10)
        c.shape(arc, WHITE)
        c.line(10.8, 3.2, 12.4, 6.2, 1.3, WHITE)
        c.line(12.4, 6.2, 9.3, 6.6, 1.3, WHITE)

    def reply(c):
        ring(c, 8, 8, 4.8, 3.6, WHITE)
        c.line(8, 5.5, 8, 8.3, 1.2, WHITE)
        c.line(8, 8.3, 10, 9.5, 1.2, WHITE)

    colour_of = {'leave': rgb('F08A24')}
    mark('custom_shake.png', rgb('8E5BD9'), shake)
    mark('custom_adapt.png', rgb('3C8CE7'), adapt)
    mark('custom_leave.png', colour_of['leave'], leave)
    mark('custom_repeat.png', rgb('2FA868'), repeat)
    mark('custom_reply.png', rgb('E0453A'), reply)
