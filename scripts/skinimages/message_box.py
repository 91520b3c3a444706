"""The message box's pictures and the shared frame, buttons and check box."""
import math

from .canvas import Canvas, WHITE, rgb, rounded


def draw():
    # Window background, the 1-pixel frame (nine-sliced, hollow) and the panel.
    Canvas(8, 8, rgb('EEF3F8')).save('bg14.png')
    frame = Canvas(12, 12)
    outer, inner = rounded(0, 0, 12, 12, 4), rounded(1, 1, 11, 11, 3)
    frame.shape(lambda x, y: outer(x, y) and not inner(x, y), rgb('7A9CC0'))
    frame.save('border.png')
    Canvas(8, 8, WHITE).save('bg_setting_l.png')
    Canvas(8, 8, rgb('F2F4F7')).save('login_back.png')

    # Close button: a grey cross; hot and pushed on red.
    for name, back, ink in (('btn_close_normal.png', None, rgb('6B7785')),
                            ('btn_close_highlight.png', rgb('E8473C'), WHITE),
                            ('btn_close_down.png', rgb('B8322A'), WHITE)):
        c = Canvas(32, 19)
        if back:
            c.rect(0, 0, 32, 19, back)
        c.line(12, 5.5, 20, 13.5, 1.6, ink)
        c.line(20, 5.5, 12, 13.5, 1.6, ink)
        c.save(name)

    # Push buttons, three states side by side (53 x 24 each).
    states = Canvas(159, 24)
    for i, (border, fill) in enumerate(((rgb('B4BDC8'), rgb('F7F9FB')),
                                        (rgb('3C8CE7'), rgb('E6F1FD')),
                                        (rgb('2A6DB8'), rgb('CFE3FA')))):
        states.framed(53 * i, 0, 53 * i + 53, 24, 3, border, fill)
    states.save('button.png')

    # Check box: empty, checked, disabled (12 x 12 each).
    check = Canvas(36, 12)
    check.framed(0, 0, 12, 12, 2, rgb('8A96A3'), WHITE)
    check.framed(12, 0, 24, 12, 2, rgb('3C8CE7'), rgb('3C8CE7'))
    check.line(14.5, 6, 17, 8.8, 1.6, WHITE)
    check.line(17, 8.8, 21.5, 3.5, 1.6, WHITE)
    check.framed(24, 0, 36, 12, 2, rgb('C5CCD3'), rgb('EDEFF2'))
    check.save('sys_check_btn.png')

    # Message icons, 32 x 32: a disc with a white mark.
    def icon(name, colour, mark):
        c = Canvas(32, 32)
        c.circle(16, 16, 15, colour)
        mark(c)
        c.save(name)

    def exclamation(c):
        c.round_rect(14.5, 7, 17.5, 19, 1.5, WHITE)
        c.circle(16, 23.5, 2, WHITE)

    def info(c):
        c.circle(16, 9, 2, WHITE)
        c.round_rect(14.5, 13, 17.5, 25, 1.5, WHITE)

    def cross(c):
        c.line(10.5, 10.5, 21.5, 21.5, 3, WHITE)
        c.line(21.5, 10.5, 10.5, 21.5, 3, WHITE)

    def question(c):
        # An arc over a stem and a dot.
        def arc(x, y):
            d = math.hypot(x - 16, y - 12)
            angle = math.degrees(math.atan2(y - 12, x - 16))
            return 3.5 <= d <= 6.5 and not (90 <= angle <= 180)
        c.shape(arc, WHITE)
        c.round_rect(14.5, 16, 17.5, 21, 1.2, WHITE)
        c.circle(16, 24.5, 1.9, WHITE)

    icon('msgIcon_ask.png', rgb('3C8CE7'), question)
    icon('msgIcon_waring.png', rgb('F0A020'), exclamation)
    icon('msgIcon_stop.png', rgb('E0453A'), cross)
    icon('msgIcon_tips.png', rgb('2FA868'), info)
