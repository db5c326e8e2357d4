# Watches one window of the program until its picture has settled, for the live scripts: takes
# the window's picture straight from the X server (XGetImage, a few milliseconds, so the polls
# are dense even on a loaded machine, where a picture through ImageMagick's `import` takes up
# to a second) until the program's main thread has been quiet for QUIET seconds, then reports
# when the last picture first appeared.
#
#   python3 live_window_poll.py WINDOW PID T0 POLLS FINAL [QUIET [TIMEOUT]]
#
# WINDOW is the X window's id, PID the program (its main thread's clock ticks are read from
# /proc), T0 the start (seconds since the epoch, as `date +%s.%N` prints them). Each picture is
# a line of POLLS: its time, the main thread's clock ticks then, and its digest. FINAL gets the
# last picture as a binary PPM. Prints one line:
#   SECONDS TICKS IDLE PICTURES
# SECONDS from T0 to the first picture of the last run of pictures equal to the final one (the
# picture as it stays), TICKS the main thread's clock ticks at that picture, IDLE the seconds
# from T0 to the main thread's last work (a lone tick in the quiet seconds left out), PICTURES
# how many were taken. Exits 1 when the window cannot be read or the program ends, 2 after
# TIMEOUT seconds (default 120).
import ctypes
import hashlib
import os
import sys
import time


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


def main():
    window = int(sys.argv[1], 0)
    pid = int(sys.argv[2])
    t0 = float(sys.argv[3])
    polls_path, final_path = sys.argv[4], sys.argv[5]
    quiet = float(sys.argv[6]) if len(sys.argv) > 6 else 0.5
    timeout = float(sys.argv[7]) if len(sys.argv) > 7 else 120.0

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                              ctypes.c_ulong, ctypes.c_int]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    # A window that goes away between two calls is an X error, which by default ends the process.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore = handler_type(lambda display, event: 0)
    x11.XSetErrorHandler(ignore)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit(1)

    def ticks():
        try:
            with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])   # utime and stime, fields 14 and 15
        except OSError:
            return None

    def picture():
        attributes = XWindowAttributes()
        if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) or attributes.map_state != IS_VIEWABLE:
            return None
        image = x11.XGetImage(display, window, 0, 0, attributes.width, attributes.height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        i = image.contents
        shot = (i.width, i.height, i.bytes_per_line, i.bits_per_pixel, ctypes.string_at(i.data, i.bytes_per_line * i.height))
        x11.XDestroyImage(image)
        return shot

    polls = []          # (time, ticks, digest)
    shots = {}          # digest -> picture
    # The main thread is quiet when it gained at most one tick over the last QUIET seconds: the
    # idle program's once-a-second timer is charged a tick now and then (as live_quiet counts).
    start = time.time()
    changes = [(start, ticks())]   # (time, ticks) at each change of the main thread's ticks
    quiet_since = start
    while True:
        shot = picture()
        now = time.time()
        now_ticks = ticks()
        if now_ticks is None:
            sys.exit(1)
        if now_ticks != changes[-1][1]:
            changes.append((now, now_ticks))
        # The ticks as the window began: those of the last change before it.
        before = [c for c in changes if c[0] <= now - quiet]
        settled = bool(before) and now_ticks - before[-1][1] <= 1
        if settled:
            quiet_since = before[-1][0] if now_ticks != before[-1][1] else changes[-1][0]
        if shot is not None:
            digest = hashlib.md5(shot[4]).hexdigest()
            shots.setdefault(digest, shot)
            polls.append((now, now_ticks, digest))
            if settled:
                break
        if now - t0 > timeout:
            sys.exit(2)
        time.sleep(0.01)

    final = polls[-1][2]
    first = len(polls) - 1
    while first > 0 and polls[first - 1][2] == final:
        first -= 1
    with open(polls_path, "w") as f:
        for t, k, d in polls:
            f.write("%.6f\t%d\t%s\n" % (t, k, d))
    width, height, stride, bpp, data = shots[final]
    if bpp != 32:
        sys.exit(1)
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        rgb[y * width * 3:(y + 1) * width * 3:3] = row[2::4]
        rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::4]
        rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::4]
    with open(final_path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(bytes(rgb))
    print("%.3f %d %.3f %d" % (polls[first][0] - t0, polls[first][1], quiet_since - t0, len(polls)))


if __name__ == "__main__":
    main()
