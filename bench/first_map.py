#!/usr/bin/python3
"""Milliseconds from starting a program to the X server mapping its first top-level window.

    first_map.py [--runs N] [--env NAME=VALUE ...] -- COMMAND [ARG ...]

Watches the root window of $DISPLAY (no window manager: a top-level is a child of the root) with
Xlib through ctypes, starts the command, stops the clock at the first MapNotify of a window that
is not override-redirect, then ends the program and waits for it. Prints one figure a line."""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XMapEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("override_redirect", ctypes.c_int),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


def main(argv):
    runs, extra_env = 1, {}
    while argv and argv[0] != "--":
        if argv[0] == "--runs":
            runs = int(argv[1])
            argv = argv[2:]
        elif argv[0] == "--env":
            name, _, value = argv[1].partition("=")
            extra_env[name] = value
            argv = argv[2:]
        else:
            sys.exit(__doc__)
    command = argv[1:]
    if not command:
        sys.exit(__doc__)

    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("first_map.py: no X display")
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    xlib.XFlush(display)
    env = dict(os.environ, **extra_env)
    for _ in range(runs):
        event = XEvent()
        while xlib.XPending(display):
            xlib.XNextEvent(display, ctypes.byref(event))
        started = time.monotonic()
        child = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        mapped = None
        while mapped is None:
            if time.monotonic() - started > 30:
                break
            if not xlib.XPending(display):
                import select
                select.select([xlib.XConnectionNumber(display)], [], [], 0.05)
                continue
            xlib.XNextEvent(display, ctypes.byref(event))
            if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
                mapped = time.monotonic()
        os.killpg(child.pid, signal.SIGTERM)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
        print("%.1f" % ((mapped - started) * 1000) if mapped else "nan", flush=True)
        time.sleep(0.3)


if __name__ == "__main__":
    main(sys.argv[1:])
