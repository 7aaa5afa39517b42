#!/usr/bin/python3
# Which changes of state Gecko announces: Firefox shows a small form page, the keyboard walks
# through it (Tab, space, Down and Escape on each control, page keys, the menu bar, a new tab and
# its closing, another window in front), and around each step the states of every object are
# read whole with Debian's pyatspi. An object whose states changed without sending any of the
# events the provider's change journal listens to counts as unannounced; the states it lost or
# gained are summed over all steps.
#
#   orvane-headless-desktop -- bench/computer-use/gecko_state_announcements.py
#
# Prints one line per kind of change: "announced|unannounced +gained -lost count".
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
import pyatspi  # noqa: E402
from gi.repository import Gdk, GLib  # noqa: E402

EVENTS = ["object:property-change", "object:state-changed", "object:children-changed",
          "object:text-changed", "object:attributes-changed"]

PAGE = """<!doctype html><html><head><title>Gecko State Probe</title></head><body>
<h1>State probe</h1>
<input type="text" value="hello">
<label><input type="checkbox"> Agree</label>
<label><input type="radio" name="r" checked> One</label> <label><input type="radio" name="r"> Two</label>
<details><summary>More</summary><p>Details text</p></details>
<select><option>Apple</option><option>Banana</option></select>
<select size="3"><option>Red</option><option>Green</option><option>Blue</option></select>
<button onclick="const v = document.getElementById('victim'); v.disabled = !v.disabled;
 const e = document.getElementById('ex'); e.setAttribute('aria-expanded', e.getAttribute('aria-expanded') == 'true' ? 'false' : 'true');
 document.getElementById('ac').setAttribute('aria-checked', 'true');">Toggle many</button>
<input id="victim" type="text" value="victim">
<button id="ex" aria-expanded="false">Expander</button>
<div role="checkbox" id="ac" aria-checked="false" tabindex="0">Aria check</div>
<a href="#bottom">Link to bottom</a>
<div id="long"></div><p id="bottom">Bottom</p>
<script>for (let i = 0; i < 80; ++i) { const p = document.createElement('p'); p.textContent = 'Filler ' + i;
 document.getElementById('long').appendChild(p); }</script>
</body></html>"""

announced = set()
totals = {}


def on_event(event):
    announced.add(event.source)


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def firefox():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and (app.name or "").lower().startswith("firefox"):
            return app
    return None


def states_of(app):
    found = {}

    def visit(obj, depth):
        if obj is None or depth > 80:
            return
        try:
            found[obj] = frozenset(obj.getState().getStates())
            count = obj.childCount
        except Exception:
            return
        for index in range(count):
            try:
                visit(obj.getChildAtIndex(index), depth + 1)
            except Exception:
                pass

    visit(app, 0)
    return found


def key(name):
    pyatspi.Registry.generateKeyboardEvent(Gdk.keyval_from_name(name), None, pyatspi.KEY_SYM)


def with_control(name):
    control = 37
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_PRESS)
    key(name)
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_RELEASE)


def step(action, settle=1.0):
    app = firefox()
    before = states_of(app)
    announced.clear()
    action()
    pump(settle)
    for obj, states in states_of(app).items():
        if obj not in before or before[obj] == states:
            continue
        gained = ",".join(sorted(state.value_nick for state in states - before[obj]))
        lost = ",".join(sorted(state.value_nick for state in before[obj] - states))
        kind = ("announced" if obj in announced else "unannounced", "+" + gained, "-" + lost)
        totals[kind] = totals.get(kind, 0) + 1


def main():
    folder = tempfile.mkdtemp(prefix="gecko-states-")
    page = os.path.join(folder, "page.html")
    with open(page, "w") as file:
        file.write(PAGE)
    profile = os.path.join(folder, "profile")
    os.mkdir(profile)
    with open(os.path.join(profile, "user.js"), "w") as file:
        for pref in ['"browser.shell.checkDefaultBrowser", false', '"browser.aboutwelcome.enabled", false',
                     '"datareporting.policy.dataSubmissionEnabled", false', '"app.update.auto", false',
                     '"app.normandy.enabled", false', '"network.proxy.type", 1', '"network.proxy.http", "127.0.0.1"',
                     '"network.proxy.http_port", 9']:
            file.write("user_pref(%s);\n" % pref)
    browser = subprocess.Popen(["firefox-esr", "-no-remote", "-new-instance", "-profile", profile, "file://" + page],
                               env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pyatspi.Registry.registerEventListener(on_event, *EVENTS)
        for _ in range(60):
            pump(0.5)
            app = firefox()
            if app is not None and any("Gecko State Probe" in (window.name or "") for window in app if window):
                break
        else:
            print("firefox did not show the page")
            return 1
        pump(3.0)
        for _ in range(13):
            for name in ["Tab", "space", "Down", "Escape"]:
                step(lambda name=name: key(name))
        for name in ["Next", "Prior", "Alt_L", "Escape"]:
            step(lambda name=name: key(name))
        step(lambda: with_control("t"), 2.5)
        step(lambda: with_control("w"), 2.0)
        other = subprocess.Popen(["xterm"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        step(lambda: None, 2.0)
        step(lambda: (other.terminate(), other.wait()), 2.0)
    finally:
        browser.terminate()
        browser.wait()
    for (kind, gained, lost), count in sorted(totals.items()):
        print(kind, gained, lost, count)
    return 0


sys.exit(main())
