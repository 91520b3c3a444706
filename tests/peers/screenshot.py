"""Saves an X window (or the whole screen) as a PNG, standard library only.

  python3 -m peers screenshot OUT.png [--title TEXT] [--size WxH] [--pid PID] [--wait S] [--settle S]
                                     [--click X,Y]

Without --title/--size/--pid the whole root window is saved; with them, the
first viewable top-level window that matches all given ones, waiting up to
--wait seconds for it (giving up early when --pid has ended) and --settle
seconds more once it is there; each --click presses the left button at that
point of the window first (through xdotool), as a person would. Exit 1 when there is no display or no such
window.
"""
import argparse
import ctypes
import os
import subprocess
import time
import ctypes.util
import struct
import sys
import zlib

_x11 = None


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _lib():
    global _x11
    if _x11 is None:
        _x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        _x11.XOpenDisplay.restype = ctypes.c_void_p
        _x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _x11.XDefaultRootWindow.restype = ctypes.c_ulong
        _x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_uint)]
        _x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        _x11.XGetImage.restype = ctypes.POINTER(XImage)
        _x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _x11.XInternAtom.restype = ctypes.c_ulong
        _x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                            ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                            ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        _x11.XFree.argtypes = [ctypes.c_void_p]
        _x11.XDestroyImage = None
        _x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return _x11


def _property(display, window, name, kind):
    x = _lib()
    atom = x.XInternAtom(display, name.encode(), 0)
    actual, fmt, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.POINTER(ctypes.c_ubyte)()
    if x.XGetWindowProperty(display, window, atom, 0, 1024, 0, 0, ctypes.byref(actual), ctypes.byref(fmt),
                            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
        return None
    try:
        if kind == "text":
            return ctypes.string_at(data, count.value).decode("utf-8", "replace")
        if fmt.value == 32 and count.value:
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        return None
    finally:
        x.XFree(data)


def top_windows(display):
    """(id, x, y, width, height, title, pid) of every viewable top-level window."""
    x = _lib()
    root = x.XDefaultRootWindow(display)
    r, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not x.XQueryTree(display, root, ctypes.byref(r), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return []
    found = []
    for i in range(count.value):
        window = children[i]
        attributes = XWindowAttributes()
        if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)) or attributes.map_state != 2:
            continue
        found.append((window, attributes.x, attributes.y, attributes.width, attributes.height,
                      _property(display, window, "_NET_WM_NAME", "text") or "",
                      _property(display, window, "_NET_WM_PID", "card")))
    if children:
        x.XFree(children)
    return found


def write_png(path, width, height, rows):
    """Writes 8-bit RGB rows (bytes of 3 × width) as a PNG file."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def save(path, title=None, size=None, pid=None):
    """Saves the matching window (the root without criteria); False when none."""
    x = _lib()
    display = x.XOpenDisplay(None)
    if not display:
        return False
    try:
        root = x.XDefaultRootWindow(display)
        target = None
        if title is None and size is None and pid is None:
            attributes = XWindowAttributes()
            x.XGetWindowAttributes(display, root, ctypes.byref(attributes))
            target = (root, 0, 0, attributes.width, attributes.height)
        else:
            for window, wx, wy, w, h, name, owner in top_windows(display):
                if (title is None or name == title) and (size is None or (w, h) == size) and \
                        (pid is None or owner == pid):
                    target = (window, wx, wy, w, h)
                    break
        if target is None:
            return False
        # Read from the root: what the screen shows, pop-ups over it included.
        _, wx, wy, w, h = target
        image = x.XGetImage(display, root, wx, wy, w, h, 0xFFFFFFFF, 2)
        if not image:
            return False
        img = image.contents
        if img.bits_per_pixel != 32:
            return False
        data = ctypes.string_at(img.data, img.bytes_per_line * h)
        rows = []
        for row in range(h):
            line = data[row * img.bytes_per_line: row * img.bytes_per_line + 4 * w]
            out = bytearray(3 * w)
            out[0::3], out[1::3], out[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(out))
        write_png(path, w, h, rows)
        return True
    finally:
        x.XCloseDisplay(display)


def main(argv):
    p = argparse.ArgumentParser(description="save an X window as PNG")
    p.add_argument("out")
    p.add_argument("--title")
    p.add_argument("--size")
    p.add_argument("--pid", type=int)
    p.add_argument("--wait", type=float, default=0.0)
    p.add_argument("--settle", type=float, default=0.0)
    p.add_argument("--click", action="append", default=[])
    p.add_argument("--list", action="store_true", help="print the top-level windows instead")
    args = p.parse_args(argv)
    if args.list:
        display = _lib().XOpenDisplay(None)
        if not display:
            return 1
        for window in top_windows(display):
            print("0x%x %d,%d %dx%d %r pid=%s" % window)
        return 0
    size = tuple(int(v) for v in args.size.split("x")) if args.size else None
    end = time.monotonic() + args.wait
    while not find(args.title, size, args.pid):
        if time.monotonic() >= end or (args.pid and not _alive(args.pid)):
            return 1
        time.sleep(0.1)
    time.sleep(args.settle)
    for point in args.click:
        origin = find(args.title, size, args.pid)
        cx, cy = (int(v) for v in point.split(","))
        subprocess.run(["xdotool", "mousemove", str(origin[0] + cx), str(origin[1] + cy), "click", "1"], check=False)
        time.sleep(1.0)
    return 0 if save(args.out, args.title, size, args.pid) else 1


def _alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def find(title=None, size=None, pid=None):
    """The screen position of a matching window shown now, or None."""
    display = _lib().XOpenDisplay(None)
    if not display:
        return False
    try:
        for _, wx, wy, w, h, name, owner in top_windows(display):
            if (title is None or name == title) and (size is None or (w, h) == size) and (pid is None or owner == pid):
                return (wx, wy)
        return None
    finally:
        _lib().XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
