#!/usr/bin/python3
"""Drives the package's program through the accessibility bus, as a screen reader user would.

Runs inside the end-to-end namespace (tests/package/run-e2e). Each stage prints one line; a
failure names its reason in one line and leaves the program's log and a screenshot in the work
folder. What it reads from the program (codes included) stays in the test's memory, never a log.
"""
import base64
import ctypes
import hashlib
import hmac
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import time
import urllib.error
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WORK = os.environ["E2E_WORK"]
PROGRAM = os.environ["E2E_PROGRAM"]
STAGES = os.environ.get("E2E_STAGES", "page").split(",")
SHOTS = os.path.join(WORK, "shots")
KEY_LOG = os.path.join(WORK, "keys.log")
BACKEND = "https://veltora.net"


class Failure(Exception):
    pass


def say(text):
    print(f"e2e: {text}", flush=True)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20, check=False)


def backend(path, body=None):
    context = ssl.create_default_context(cafile=os.environ["E2E_CA"])
    data = json.dumps(body).encode() if body is not None else None
    headers = {"X-VELTORA-API-Version": "1"}
    if data:
        headers["Content-Type"] = "application/json"
    request = urllib.request.Request(BACKEND + path, data=data, headers=headers)
    with urllib.request.urlopen(request, context=context, timeout=10) as answer:
        return json.loads(answer.read() or b"null")


# --- the accessibility tree ---------------------------------------------------------------------

def role(node):
    try:
        return node.get_role_name()
    except Exception:  # a node that went away while we walked
        return ""


def name(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def text(node):
    try:
        iface = node.get_text_iface()
        if iface:
            return Atspi.Text.get_text(iface, 0, Atspi.Text.get_character_count(iface)) or ""
    except Exception:
        pass
    return ""


def walk(node, web=False, depth=0, limit=80):
    """The tree; the web content's only with web (a page's tree is large and slow to read)."""
    if node is None or depth > limit:
        return
    yield node
    if not web and role(node) in ("document web", "document frame"):
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, web, depth + 1, limit)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def dump(app, path):
    with open(path, "w", encoding="utf-8") as out:
        def rec(node, depth):
            if depth > 80:
                return
            out.write("  " * depth + f"[{role(node)}] {name(node)!r} {text(node)[:80]!r}"
                      f"{' showing' if showing(node) else ''}\n")
            try:
                for i in range(node.get_child_count()):
                    rec(node.get_child_at_index(i), depth + 1)
            except Exception:
                pass
        rec(app, 0)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


# A window may be gone when its message arrives (the first one closed the others): Xlib's default
# error handler would end this driver for it.
IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


class Program:
    """The package's program, started with a fresh environment of the test user's session."""

    def __init__(self, label):
        self.label = label
        env = dict(os.environ)
        # Switches a shipped build must not obey from the environment.
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = (f"--remote-debugging-port=9222 --ssl-key-log-file={KEY_LOG} "
                                             "--disable-web-security")
        env["QTWEBENGINE_REMOTE_DEBUGGING"] = "9223"
        # A shipped build reads no TPM variable: obeyed, this one would fail the device set-up.
        env["VELTORA_TPM_TCTI"] = "swtpm:host=127.0.0.1,port=9"
        # Qt keeps the web content's accessibility tree off on Linux unless asked, as a screen
        # reader's user does.
        env["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1"
        self.log = open(os.path.join(WORK, f"program-{label}.log"), "w")
        command = [PROGRAM]
        if os.environ.get("E2E_GDB") == "1":
            # A backtrace of a crash, for whoever chases it.
            command = ["gdb", "-q", "-batch", "-ex", "handle SIGPIPE nostop noprint", "-ex", "run",
                       "-ex", "thread apply all bt 25", "-ex", "info sharedlibrary", "--args", PROGRAM]
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.app is None:
            if self.process.poll() is not None:
                raise Failure(f"the program exited with {self.process.returncode} at start "
                              f"(program-{label}.log)")
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                try:
                    if child is not None and self.owns(child.get_process_id()):
                        self.app = child
                except Exception:
                    pass
            time.sleep(0.5)
        if self.app is None:
            raise Failure("the program never appeared on the accessibility bus within 60 s")
        # A screen reader that follows the page reads the tree while pages open and close, which
        # is when a program's accessibility code meets widgets that changed under it.
        self.reader = None
        if os.environ.get("E2E_READER", "1") == "1":
            self.reader = subprocess.Popen([sys.executable, "-B", "-W", "ignore::DeprecationWarning",
                                            os.path.abspath(__file__), "--reader", str(self.app.get_process_id())])
        self.focus()

    def owns(self, pid):
        """The program's own process, or its child when it runs under gdb."""
        if pid == self.process.pid:
            return True
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return int(stat.read().rsplit(")", 1)[1].split()[1]) == self.process.pid
        except (OSError, ValueError, IndexError):
            return False

    def pids(self):
        return [p for p in os.listdir("/proc") if p.isdigit() and self.owns(int(p))]

    def focus(self):
        """Gives the window the keyboard focus (no window manager here), so the app is active and its
        privacy cover down."""
        for window in self.windows():
            subprocess.run(["xdotool", "windowfocus", window], capture_output=True, timeout=20)

    def windows(self):
        found = []
        for pid in self.pids():
            answer = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", pid],
                                    capture_output=True, text=True, timeout=20)
            found += [window for window in answer.stdout.split() if window not in found]
        return found

    def find(self, predicate, what, timeout=30, web=False):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"the program exited with {self.process.returncode} while waiting for "
                              f"{what} (program-{self.label}.log)")
            for node in walk(self.app, web):
                if predicate(node):
                    return node
            time.sleep(0.5)
        dump(self.app, os.path.join(WORK, f"tree-{self.label}.log"))
        shot(f"missing-{self.label}")
        raise Failure(f"{what} did not appear within {timeout} s (tree-{self.label}.log)")

    def close(self):
        """Closes the window as a window manager does (WM_DELETE_WINDOW) and waits for the exit."""
        windows = self.windows()
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(IGNORE_X_ERRORS, ctypes.c_void_p))
        display = x11.XOpenDisplay(None)
        if not display:
            raise Failure("cannot open the X display to close the window")
        protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        for window in windows:
            event = XClientMessageEvent(type=33, window=int(window), message_type=protocols, format=32)
            event.data[0] = delete
            event.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(XEvent(client=event)))
        x11.XFlush(display)
        x11.XCloseDisplay(display)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not quit within 30 s of its window being closed")

    def quit(self):
        if self.reader is not None:
            self.reader.kill()
            self.reader.wait()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()


def press(node, what):
    action = node.get_action_iface()
    if action is None:
        raise Failure(f"{what} cannot be pressed")
    names = [Atspi.Action.get_action_name(action, i) for i in range(Atspi.Action.get_n_actions(action))]
    for wanted in ("Press", "press", "click", "Toggle", "toggle", "activate", "SetFocus"):
        if wanted in names:
            Atspi.Action.do_action(action, names.index(wanted))
            return
    raise Failure(f"{what} offers no press action ({names})")


def button(label):
    """A control whose name is the label, or starts with it (a row with its description)."""
    return lambda n: role(n) in ("push button", "toggle button", "link", "page tab", "menu item",
                                 "check box", "radio button", "list item") and \
        (name(n) == label or name(n).startswith(label + "，") or name(n).startswith(label + ",")) and showing(n)


def tab(label):
    return lambda n: role(n) == "page tab" and name(n) == label


def web_document(n):
    return role(n) in ("document web", "document frame") and showing(n)


def check_sandbox(program):
    """The web view's renderers run in Chromium's sandbox: a user namespace of their own."""
    renderers = []
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                # A forked zygote child rewrites its title: one string, arguments split by spaces.
                arguments = cmdline.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        if arguments and arguments[0].endswith(b"QtWebEngineProcess") and b"--type=renderer" in arguments:
            renderers.append((pid, arguments))
    if not renderers:
        seen = []
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    seen.append(cmdline.read().replace(b"\0", b" ")[:200].decode(errors="replace"))
            except OSError:
                pass
        with open(os.path.join(WORK, "processes.log"), "w") as out:
            out.write("\n".join(seen))
        raise Failure("no renderer process of the web view is running (processes.log)")
    mine = os.readlink("/proc/self/ns/user")
    separate = 0
    for pid, arguments in renderers:
        if b"--no-sandbox" in arguments:
            raise Failure(f"the web view's renderer {pid} runs with --no-sandbox")
        try:
            theirs = os.readlink(f"/proc/{pid}/ns/user")
        except OSError:
            continue  # a sandboxed renderer may hide it; its own namespace shows in the others
        if theirs == mine:
            raise Failure(f"the web view's renderer {pid} shares this user namespace: no sandbox")
        separate += 1
    say(f"page: {len(renderers)} renderer process(es) without --no-sandbox, {separate} seen in a user "
        "namespace of their own")


def busy(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.BUSY)
    except Exception:
        return True


def listening(port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


# --- stages -------------------------------------------------------------------------------------

def stage_page(program):
    """The in-app browser opens a page of the website and draws it."""
    press(program.find(tab("More"), "the More tab"), "the More tab")
    press(program.find(button("Privacy Policy"), "the privacy policy entry"), "the privacy policy entry")
    document = program.find(web_document, "the in-app browser's web page", timeout=60)
    # Drawn, not only there: the page's area holds text and colours, where a module that failed
    # leaves one flat colour.
    deadline = time.monotonic() + 45
    colours = 0
    while time.monotonic() < deadline and colours < 20:
        shot("page")
        answer = subprocess.run(["convert", os.path.join(SHOTS, "page.png"), "-crop", "900x300+0+60", "+repage",
                                 "-format", "%k", "info:"], capture_output=True, text=True, timeout=20)
        colours = int(answer.stdout.strip() or 0)
        time.sleep(1)
    if colours < 20:
        raise Failure(f"the in-app browser's page stayed blank ({colours} colours; shots/page.png)")
    say(f"page: the in-app browser drew the privacy policy ({colours} colours)")
    check_sandbox(program)
    switches = []
    for port in (9222, 9223):
        if listening(port):
            switches.append(f"something listens on {port}")
    if os.path.exists(KEY_LOG):
        switches.append(f"a TLS key log was written to {KEY_LOG}")
    if switches:
        raise Failure("the shipped program obeys Chromium switches from the environment: " + "; ".join(switches))
    else:
        say("page: no debugging port, no key log")
    press(program.find(button("Close"), "the browser's close button"), "the browser's close button")
    return document


def holds(node, value, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text(node) == value:
            return True
        time.sleep(0.2)
    return False


def focus_on(node, what, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        node.grab_focus()
        try:
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                return
        except Exception:
            pass
        time.sleep(0.2)
    raise Failure(f"{what} does not take the keyboard focus")


def set_text(node, value, what):
    editable = node.get_editable_text_iface()
    if editable is None or not Atspi.EditableText.set_text_contents(editable, value):
        raise Failure(f"{what} does not take text")


def click(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"],
                   timeout=30, check=True)


def field(label):
    return lambda n: role(n) in ("text", "password text", "entry") and showing(n) and \
        (name(n) == label or name(n).startswith(label))


def outbox_code(username, purpose_part):
    """The newest e-mailed code for the user whose purpose contains purpose_part."""
    messages = backend("/__dev/outbox").get("messages", [])
    for message in reversed(messages):
        if message.get("username") == username and purpose_part in message.get("purpose", ""):
            return message["code"]
    return None


def stage_signin(program):
    """Signs in as demo with the e-mailed code."""
    press(program.find(tab("Home"), "the Home tab"), "the Home tab")
    press(program.find(button("Sign in to VELTORA"), "the sign-in button"), "the sign-in button")
    set_text(program.find(field("VELTORA account"), "the account field"), "demo", "the account field")
    set_text(program.find(field("Password"), "the password field"), "demo-pass-2024", "the password field")
    press(program.find(button("Sign in to VELTORA"), "the form's sign-in button"), "the form's sign-in button")
    code_field = program.find(field("Verification Code"), "the e-mailed code's field")
    code = None
    deadline = time.monotonic() + 20
    while code is None and time.monotonic() < deadline:
        code = outbox_code("demo", "login")
        time.sleep(0.5)
    if code is None:
        raise Failure("the backend's outbox holds no sign-in code for demo")
    set_text(code_field, code, "the e-mailed code's field")
    press(program.find(button("Complete sign-in"), "the complete sign-in button"), "the complete sign-in button")
    press(program.find(tab("Home"), "the Home tab"), "the Home tab")
    program.find(lambda n: role(n) == "label" and name(n) == "Signed in" and showing(n), "Home's 'Signed in'")
    dump(program.app, os.path.join(WORK, "tree-signin.log"))
    shot("signed-in")
    say("signin: signed in as demo with the e-mailed code")


def stage_bind(program):
    """Sets the device up, binds it on the website and checks the code it shows."""
    press(program.find(tab("Security"), "the Security tab"), "the Security tab")
    code_label = program.find(lambda n: role(n) == "label" and name(n).startswith("Token binding code: ") and
                              showing(n), "the binding code", timeout=60)
    binding_code = name(code_label).split(": ", 1)[1].strip()
    press(program.find(button("Manage security devices"), "the security devices button"),
          "the security devices button")
    program.find(lambda n: web_document(n) and name(n).startswith("Account Center"),
                 "the security-devices page", timeout=60)
    program.focus()
    program.find(lambda n: role(n) == "label" and name(n) == "Signed in as demo" and showing(n),
                 "the website signed in as demo (single sign-on)", timeout=30, web=True)
    web_field = program.find(lambda n: role(n) == "text" and name(n) == "Binding code" and showing(n),
                             "the website's binding code field", timeout=30, web=True)
    try:
        set_text(web_field, binding_code, "the website's binding code field")
    except Failure:
        pass
    # The page may still be taking its first input (or the field takes no text over the bus):
    # what the field holds is read back, and typed as a user does where it does not hold the code.
    if not holds(web_field, binding_code):
        focus_on(web_field, "the website's binding code field")
        subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], timeout=30, check=True)
        subprocess.run(["xdotool", "type", "--delay", "30", binding_code], timeout=30, check=True)
        if not holds(web_field, binding_code):
            raise Failure("the website's binding code field does not hold the code typed into it")
    # Enter in the field sends the form, as it does for a user.
    focus_on(web_field, "the website's binding code field")
    subprocess.run(["xdotool", "key", "Return"], timeout=30, check=True)
    program.find(lambda n: web_document(n) and name(n).startswith("Security devices"),
                 "the website's answer to the binding", timeout=30)
    program.find(lambda n: role(n) == "label" and name(n).startswith("Mac · ") and "PENDING" not in name(n) and
                 showing(n), "the device listed as bound on the website", timeout=30, web=True)
    shot("bound-on-website")
    press(program.find(button("Close"), "the browser's close button"), "the browser's close button")
    program.find(lambda n: role(n) == "label" and name(n) == "Bound" and showing(n), "the token tab's 'Bound'",
                 timeout=60)
    check_code(program, "bind")
    shot("bound")


def stored_secret():
    """The shared secret as the app stored it in the keyring (test memory only)."""
    answer = subprocess.run(["secret-tool", "lookup", "server", "net.veltora.token", "user", "totp.secret.base32"],
                            capture_output=True, text=True, timeout=20)
    secret = answer.stdout.strip()
    if answer.returncode != 0 or not secret:
        raise Failure("the keyring holds no shared secret of the app (totp.secret.base32)")
    return secret


def totp(secret, at):
    """HMAC-SHA-256, 60-second steps, six digits: computed here, apart from the app's generator."""
    key = base64.b32decode(secret.upper() + "=" * (-len(secret) % 8))
    digest = hmac.new(key, struct.pack(">Q", int(at) // 60), hashlib.sha256).digest()
    offset = digest[-1] & 0x0F
    return "%06d" % ((struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF) % 1_000_000)


def shown_code(node):
    return name(node).replace(" ", "")


def check_code(program, stage, ask_backend=True):
    secret = stored_secret()
    label = program.find(lambda n: role(n) == "label" and len(shown_code(n)) == 6 and shown_code(n).isdigit() and
                         showing(n), "the six-digit code", timeout=30)
    before = time.time()
    code = shown_code(label)
    after = time.time()
    if code not in (totp(secret, before), totp(secret, after)):
        raise Failure("the code shown is not the TOTP of the stored secret at this time")
    say(f"{stage}: the code shown matches an independent HMAC-SHA-256 TOTP of the stored secret")
    if not ask_backend:
        return
    # The service takes it too: a sign-in of demo now asks for the device's code and accepts this one.
    try:
        login = backend("/api/account/login", {"username": "demo", "password": "demo-pass-2024",
                                               "login_purpose": "WEB_ACCOUNT_2FA", "client_context": "e2e"})
    except urllib.error.HTTPError as error:
        raise Failure(f"the backend refused demo's password after binding ({error.code})")
    if login.get("mfa_method") != "SENTREL_TOTP":
        raise Failure(f"after binding, sign-in asks for {login.get('mfa_method')}, not the device's code")
    try:
        backend("/api/account/login/mfa", {"auth_challenge_id": login["challenge_id"], "otp_code": code})
    except urllib.error.HTTPError as error:
        raise Failure(f"the backend refused the code shown ({error.code})")
    say(f"{stage}: the backend accepts the code shown as the bound device's code")


def stage_register(program):
    """Opens registration as far as its human check, which the in-app web view draws."""
    press(program.find(tab("Home"), "the Home tab"), "the Home tab")
    press(program.find(button("Create account"), "the create account button"), "the create account button")
    set_text(program.find(field("VELTORA account"), "the new account's name field"), "e2epilot", "the name field")
    set_text(program.find(field("Email"), "the e-mail field"), "e2epilot@example.org", "the e-mail field")
    set_text(program.find(lambda n: role(n) == "password text" and name(n) == "Password" and showing(n),
                          "the password field"), "E2e-pass-2027!", "the password field")
    set_text(program.find(field("Confirm password"), "the confirmation field"), "E2e-pass-2027!",
             "the confirmation field")
    country = program.find(lambda n: role(n) == "combo box" and name(n) == "Country or region" and showing(n),
                           "the country chooser")
    # The chooser's list is not selectable over the bus: open it and type the name, as a user does.
    click(country)
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "40", "Germany"], timeout=30, check=True)
    subprocess.run(["xdotool", "key", "Return"], timeout=30, check=True)
    adult = program.find(lambda n: role(n) == "check box" and name(n) == "I am at least 18" and showing(n),
                         "the age box")
    press(adult, "the age box")
    time.sleep(1)
    dump(program.app, os.path.join(WORK, "tree-register0.log"))
    # No waiting out the policy's reading time in a test.
    backend("/__dev/switches", {"policy_wait_seconds": 0})
    press(program.find(button("Review terms"), "the review terms button"), "the review terms button")
    program.find(lambda n: role(n) == "document web" and showing(n), "the human check's web view", timeout=60)
    for document in ("User rules", "Privacy policy", "Data processing notice"):
        press(program.find(button(document), f"the '{document}' button"), f"the '{document}' button")
        program.find(lambda n: role(n) == "dialog" and name(n).startswith(document) and showing(n),
                     f"the '{document}' document", timeout=30)
        press(program.find(button("Close"), "the document's close button"), "the document's close button")
    for box in ("I agree to the user rules", "I agree to the privacy policy"):
        press(program.find(lambda n: role(n) == "check box" and name(n) == box and showing(n), f"'{box}'"), box)
    press(program.find(button("Send email code"), "the send e-mail code button"), "the send e-mail code button")
    # The service sends the code only with a good proof of the human check.
    deadline = time.monotonic() + 60
    sent = False
    while not sent and time.monotonic() < deadline:
        sent = any(m.get("to") == "e2epilot@example.org" and m.get("purpose") == "registration"
                   for m in backend("/__dev/outbox").get("messages", []))
        time.sleep(0.5)
    shot("register")
    if not sent:
        dump(program.app, os.path.join(WORK, "tree-register.log"))
        raise Failure("registration's human check gave no proof the service took: no e-mail code was sent "
                      "(tree-register.log, shots/register.png)")
    say("register: the human check passed in the in-app web view and the service sent the e-mail code")
    press(program.find(button("Back"), "registration's back button"), "registration's back button")


def stage_content(program):
    """Reads Tessari Plaza and the Museum."""
    press(program.find(tab("Tessari Plaza"), "the Tessari Plaza tab"), "the Tessari Plaza tab")
    post = program.find(lambda n: role(n) == "push button" and name(n).startswith("Welcome to Tessari Plaza") and
                        showing(n), "the board's welcome post", timeout=60)
    press(post, "the welcome post")
    program.find(lambda n: role(n) == "text" and "Sample post for" in text(n) and showing(n),
                 "the welcome post's text", timeout=60)
    shot("plaza")
    say("content: Tessari Plaza lists the board's posts and opens the welcome post")
    press(program.find(button("Back"), "the post's back button"), "the post's back button")
    press(program.find(tab("Museum"), "the Museum tab"), "the Museum tab")
    # The Museum's blocks are read as what they are: headings, links and paragraphs.
    entry = program.find(lambda n: role(n) == "link" and name(n) == "Phantom beasts" and showing(n),
                         "the Museum's 'Phantom beasts'", timeout=60)
    program.find(lambda n: role(n) == "heading" and name(n) == "Game guide" and showing(n),
                 "the Museum's guide", timeout=30)
    click(entry)
    program.find(lambda n: role(n) == "paragraph" and name(n) == "Fire beasts excel at attacking." and showing(n),
                 "the 'Phantom beasts' page of the Museum", timeout=60)
    shot("museum")
    say("content: the Museum shows the guide and opens its 'Phantom beasts' page")
    press(program.find(button("Back"), "the Museum page's back button"), "the Museum page's back button")


def stage_restart(program):
    """Quits and starts again: the code is still shown."""
    program.close()
    if program.process.returncode != 0:
        raise Failure(f"the program exited with {program.process.returncode} when its window closed")
    program.quit()
    again = Program("second")
    press(again.find(tab("Security"), "the Security tab after the restart"), "the Security tab")
    again.find(lambda n: role(n) == "label" and name(n) == "Bound" and showing(n),
               "the token tab's 'Bound' after the restart", timeout=60)
    check_code(again, "restart", ask_backend=False)
    return again


def main():
    done = []
    program = None
    try:
        program = Program("first")
        # In this order; the restart hands on the program it started.
        stages = [("page", stage_page), ("register", stage_register), ("signin", stage_signin),
                  ("bind", stage_bind), ("content", stage_content), ("restart", stage_restart)]
        for stage, run in stages:
            if stage in STAGES:
                started = run(program)
                if stage == "restart":
                    program = started
                done.append(stage)
    except Failure as failure:
        say(f"FAILED: {failure}")
        shot("failure")
        return 1
    finally:
        if program is not None:
            program.quit()
    say("stages passed: " + ", ".join(done))
    return 0


def read_continuously(pid):
    """Reads the program's whole tree, web content included, over and over, as a screen reader
    that follows the page does, until the program is gone."""
    while os.path.exists(f"/proc/{pid}"):
        app = None
        try:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_process_id() == pid:
                    app = child
        except Exception:
            pass
        if app is None:
            time.sleep(0.2)
            continue
        for node in walk(app, web=True):
            name(node)
            text(node)
            showing(node)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--reader":
        read_continuously(int(sys.argv[2]))
        sys.exit(0)
    sys.exit(main())
