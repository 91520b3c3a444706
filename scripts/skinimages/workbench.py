"""The workbench's pictures: the list-mode icons and the sub-menu arrow."""
from .canvas import Canvas, rgb


def list_mode(name, rows):
    """A 14-pixel icon of `rows` list rows: detailed rows carry a head."""
    c = Canvas(14, 14)
    blue, grey = rgb('3A7FC6'), rgb('8A96A3')
    step = 14 // rows
    for i in range(rows):
        top = i * step + 1
        if rows == 2:
            c.round_rect(1, top, 6, top + 5, 1, blue)
            c.rect(7, top + 1, 13, top + 2, grey)
            c.rect(7, top + 3, 11, top + 4, grey)
        else:
            c.rect(1, top, 3, top + 2, blue)
            c.rect(4, top, 13, top + 2, grey)
    c.save(name)


def sub_mark():
    """The 4 x 7 arrow beside a menu item that opens a sub-menu."""
    c = Canvas(4, 7)
    c.shape(lambda x, y: x <= 3.5 - abs(y - 3.5), rgb('555555'))
    c.save('submark.png')


def draw():
    list_mode('full.png', 2)
    list_mode('simple.png', 4)
    sub_mark()
