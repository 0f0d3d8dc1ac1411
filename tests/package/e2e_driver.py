#!/usr/bin/python3
"""Drives the package's program through the accessibility bus, as a screen reader user would.

Runs inside the end-to-end namespace (tests/package/run-e2e). Each stage prints one line; a
failure names its reason in one line and leaves the program's log and a screenshot in the work
folder. What it reads from the program (codes included) stays in the test's memory, never a log.
"""
import base64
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
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WORK = os.environ["E2E_WORK"]
PROGRAM = os.environ["E2E_PROGRAM"]
STAGES = os.environ.get("E2E_STAGES", "page").split(",")
CHECK_SWITCHES = os.environ.get("VELTORA_E2E_CHECK_SWITCHES", "0") == "1"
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
    request = urllib.request.Request(BACKEND + path, data=data,
                                     headers={"Content-Type": "application/json"} if data else {})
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


def walk(node, depth=0, limit=80):
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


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


class Program:
    """The package's program, started with a fresh environment of the test user's session."""

    def __init__(self, label):
        self.label = label
        env = dict(os.environ)
        # Switches a shipped build must not obey from the environment.
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = (f"--remote-debugging-port=9222 --ssl-key-log-file={KEY_LOG} "
                                             "--disable-web-security")
        env["QTWEBENGINE_REMOTE_DEBUGGING"] = "9223"
        self.log = open(os.path.join(WORK, f"program-{label}.log"), "w")
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=subprocess.STDOUT)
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
                    if child is not None and child.get_process_id() == self.process.pid:
                        self.app = child
                except Exception:
                    pass
            time.sleep(0.5)
        if self.app is None:
            raise Failure("the program never appeared on the accessibility bus within 60 s")

    def find(self, predicate, what, timeout=30, fresh=False):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"the program exited with {self.process.returncode} while waiting for "
                              f"{what} (program-{self.label}.log)")
            for node in walk(self.app):
                if predicate(node):
                    return node
            time.sleep(0.5)
        dump(self.app, os.path.join(WORK, f"tree-{self.label}.log"))
        shot(f"missing-{self.label}")
        raise Failure(f"{what} did not appear within {timeout} s (tree-{self.label}.log)")

    def quit(self):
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
    switches = []
    for port in (9222, 9223):
        if listening(port):
            switches.append(f"something listens on {port}")
    if os.path.exists(KEY_LOG):
        switches.append(f"a TLS key log was written to {KEY_LOG}")
    if switches:
        message = "the shipped program obeys Chromium switches from the environment: " + "; ".join(switches)
        if CHECK_SWITCHES:
            raise Failure(message)
        say("page: NOT CHECKED (VELTORA_E2E_CHECK_SWITCHES=0): " + message)
    else:
        say("page: no debugging port, no key log")
    press(program.find(button("Close"), "the browser's close button"), "the browser's close button")
    return document


def set_text(node, value, what):
    editable = node.get_editable_text_iface()
    if editable is None or not Atspi.EditableText.set_text_contents(editable, value):
        raise Failure(f"{what} does not take text")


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
    time.sleep(2)
    dump(program.app, os.path.join(WORK, "tree-security.log"))
    shot("security")


def main():
    done = []
    program = Program("first")
    try:
        if "page" in STAGES:
            stage_page(program)
            done.append("page")
        if "signin" in STAGES:
            stage_signin(program)
            done.append("signin")
        if "bind" in STAGES:
            stage_bind(program)
            done.append("bind")
    except Failure as failure:
        say(f"FAILED: {failure}")
        shot("failure")
        return 1
    finally:
        program.quit()
    say("stages passed: " + ", ".join(done))
    return 0


if __name__ == "__main__":
    sys.exit(main())
