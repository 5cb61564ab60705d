"""Reads the program's window through at-spi, as a screen reader does.

read.py PID TS_FILE LANG: finds the application of process PID on the
accessibility bus, checks that every push button of its window has a name,
presses "Add Device" through its action and finds the fields of the dialog
that opens by the labels that name them. Texts are looked up in TS_FILE for
LANG "de", taken as written for "en". Exits 1 with the faults it found.
"""
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi

pid, ts_file, lang = int(sys.argv[1]), sys.argv[2], sys.argv[3]
TIMEOUT = 30.0


def text(context, source):
    if lang != "de":
        return source
    for ctx in ET.parse(ts_file).getroot().iter("context"):
        if ctx.findtext("name") != context:
            continue
        for message in ctx.iter("message"):
            if message.findtext("source") == source:
                return message.findtext("translation") or source
    return source


def ended():
    """Whether the program's process is gone (or only its zombie is left)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def until(what, find):
    """What `find` returns once it returns something, polled on the bus."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        if ended():
            sys.exit("the program ended while looking for: %s" % what)
        time.sleep(0.05)
    sys.exit("not found within %d s: %s" % (TIMEOUT, what))


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def window(app, role, name):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getRole() == role and (name is None or child.name == name):
            return child
    return None


faults = []
app = until("the program on the accessibility bus", application)
main = until("the main window", lambda: window(app, pyatspi.ROLE_FRAME, None) or
             window(app, pyatspi.ROLE_DIALOG, "Kestrovane"))
buttons = [n for n in walk(main) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
if len(buttons) < 17:
    faults.append("only %d buttons in the window" % len(buttons))
nameless = [b for b in buttons if not b.name.strip()]
if nameless:
    faults.append("%d of %d buttons have no name" % (len(nameless), len(buttons)))
print("%d buttons, all named: %s" % (len(buttons), ", ".join(b.name for b in buttons)))

add_name = text("CKestrovaneDlg", "Add Device")
add = [b for b in buttons if b.name == add_name]
if not add:
    sys.exit("; ".join(faults + ["no button named %r" % add_name]))
action = add[0].queryAction()
names = [action.getName(i).lower() for i in range(action.nActions)]
action.doAction(names.index("press") if "press" in names else 0)

heading = text("CDeviceAddDlg", "Add Device")
dialog = until("the dialog %r" % heading, lambda: window(app, pyatspi.ROLE_DIALOG, heading))
for label in ("*Device Name:", "*IP:", "MAC:", "Firmware:"):
    wanted = text("CDeviceAddDlg", label)
    found = []
    for node in walk(dialog):
        if node.getRole() not in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
            continue
        for relation in node.getRelationSet():
            if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                continue
            for t in range(relation.getNTargets()):
                if relation.getTarget(t).name == wanted:
                    found.append(node)
        if not found and node.name == wanted:
            found.append(node)
    if len(found) != 1:
        faults.append("%d fields labelled %r" % (len(found), wanted))
    else:
        print("field labelled %r found" % wanted)

if faults:
    sys.exit("; ".join(faults))
print("read in %s: passed" % lang)
