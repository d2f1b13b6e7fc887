#!/usr/bin/python3
"""Drives the real Klimo Zazaver through its accessibility tree as a user would.

Started by user_journey.sh inside its own X server, session bus and notification area. Every
step prints what it does; a failed step names what it waited for and ends the run with status 1.
"""
import argparse
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

DEADLINE = 60.0  # generous: the machine may be busy with other builds


class JourneyError(Exception):
    pass


def step(text):
    print(f"- {text}", flush=True)


def wait_for(what, probe, deadline=DEADLINE):
    """Polls probe() until it returns something true; returns that value."""
    end = time.monotonic() + deadline
    last_error = None
    while time.monotonic() < end:
        try:
            value = probe()
            if value:
                return value
        except (GLib.Error, RuntimeError, LookupError, IndexError) as error:
            last_error = error
        time.sleep(0.1)
    raise JourneyError(f"waited in vain for {what}" + (f" ({last_error})" if last_error else ""))


def role(acc):
    return acc.getRoleName()


def find(root, role_name=None, name=None, description=None, showing=False):
    def match(acc):
        if acc is None:
            return False
        if role_name is not None and role(acc) != role_name:
            return False
        if name is not None and acc.name != name:
            return False
        if description is not None and acc.description != description:
            return False
        if showing and not acc.getState().contains(pyatspi.STATE_SHOWING):
            return False
        return True

    return pyatspi.findDescendant(root, match)


def text_of(acc):
    return acc.queryText().getText(0, -1)


def press(acc):
    """Runs the accessible's default action. A modal dialog that the action opens keeps the
    program from answering until it closes, so a missing reply is expected there."""
    try:
        acc.queryAction().doAction(0)
    except GLib.Error as error:
        if "reply" not in str(error):
            raise


class Program:
    def __init__(self, path, args, env, log_path):
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen([path, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.app = wait_for("the program on the accessibility bus", self._find_app)
        self.window = wait_for("the main window", lambda: self.top_level("frame"))

    def _find_app(self):
        if self.process.poll() is not None:
            raise JourneyError(f"the program ended early with status {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "Klimo Zazaver":
                return app
        return None

    def top_level(self, role_name, name=None):
        for child in self.app:
            if child is not None and role(child) == role_name and (name is None or child.name == name):
                return child
        return None

    def dialog(self, title):
        return wait_for(f'the dialog "{title}"', lambda: self.top_level("dialog", title))

    def menu(self, caption):
        item = wait_for(f'the menu item "{caption}"',
                        lambda: find(self.window, "menu item", caption))
        press(item)

    def page(self, caption):
        tab = wait_for(f'the page "{caption}"', lambda: find(self.window, "page tab", caption))
        press(tab)
        # The page tab list is named after its current page.
        wait_for(f'the page "{caption}" to be shown', lambda: tab.parent.name == caption)

    def showing(self, role_name, name):
        return wait_for(f'"{name}" on screen',
                        lambda: find(self.window, role_name, name, showing=True))

    def status_panel(self, prefix):
        bar = find(self.window, "status bar")
        for label in bar:
            if label.name.startswith(prefix):
                return label.name
        return None

    def value_field(self, description):
        return text_of(find(self.window, "text", description=description))

    def log_text(self):
        return text_of(find(self.window, "text", description="Meldungen"))


def save_through_dialog(program, title, path):
    dialog = program.dialog(title)
    name_field = wait_for("the file name field", lambda: find(dialog, "text", "Dateiname:"))
    name_field.queryEditableText().setTextContents(path)
    press(find(dialog, "push button", "Speichern"))
    wait_for(f'the dialog "{title}" to close', lambda: program.top_level("dialog", title) is None)


def event_row(program, name):
    """The cells of the event list's row for the rule `name`, by column caption."""
    tree = find(program.window, "tree", showing=True)
    headers = [c.name for c in tree if role(c) == "table column header"]
    cells = [c.name for c in tree if role(c) == "table cell"]
    for start in range(0, len(cells), len(headers)):
        row = dict(zip(headers, cells[start:start + len(headers)]))
        if row.get("Name") == name:
            return row
    return None


def red_pixels(work):
    """Counts the pure red pixels of a screenshot: the temperature curve's colour."""
    shot = os.path.join(work, "diagramm.png")
    subprocess.run(["import", "-window", "root", shot], check=True)
    pixels = subprocess.run(["convert", shot, "txt:-"], check=True, capture_output=True,
                            text=True).stdout
    return sum(1 for line in pixels.splitlines() if "#FF0000" in line)


def create_rule(program, name, threshold):
    program.page("Ereignisse")
    press(program.showing("push button", "Neu"))
    dialog = program.dialog("Neues Ereignis")
    press(wait_for("the quantity Temperatur", lambda: find(dialog, "radio button", "Temperatur")))
    press(find(dialog, "push button", "OK"))
    properties = program.dialog("Eigenschaften von Temperaturereignis")
    find(properties, "text", "Name").queryEditableText().setTextContents(name)
    find(properties, "text", "Grenzwert:").queryEditableText().setTextContents(threshold)
    above = find(properties, "radio button", "Beim Überschreiten des Grenzwerts")
    if not above.getState().contains(pyatspi.STATE_CHECKED):
        press(above)
    message = find(properties, "check box", "Meldung ausgeben")
    if not message.getState().contains(pyatspi.STATE_CHECKED):
        press(message)
    press(find(properties, "push button", "OK"))
    wait_for("both dialogs to close",
             lambda: program.top_level("dialog") is None)


def journey(args):
    env = dict(os.environ)
    # A German user: decimal commas in every value and in the threshold typed above. Qt reads
    # the variables itself, so the C library's locale need not be installed.
    env.update(LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
    export_file = os.path.join(args.work, "messwerte.txt")
    events_file = os.path.join(args.work, "regeln.kme")

    step("start klimo-zazaver with a simulated box on COM%d" % args.port)
    program = Program(args.program, [f"/com:{args.port}", "/interval:1"], env,
                      os.path.join(args.work, "program.log"))
    wait_for("the start line in the log",
             lambda: "Klimo Zazaver wurde gestartet." in program.log_text())

    step('choose COM%d and press "Verbinden"' % args.port)
    port_box = find(program.window, "combo box", description="Schnittstelle auswählen")
    wait_for(f"COM{args.port} selected", lambda: port_box.name == f"COM{args.port}")
    press(find(program.window, "push button", "Verbinden"))
    wait_for('"Verbunden: ja" in the status bar',
             lambda: program.status_panel("Verbunden:") == "Verbunden: ja")

    step("watch the values change")
    first = wait_for("the first measurement",
                     lambda: int(program.value_field("Anzahl der Messwerte") or "0") >= 1
                     and program.value_field("Anzahl der Messwerte"))
    temperature = program.value_field("Letzte Temperatur")
    wait_for("three more measurements",
             lambda: int(program.value_field("Anzahl der Messwerte")) >= int(first) + 3)
    print(f"  {program.value_field('Anzahl der Messwerte')} measurements, "
          f"temperature {temperature} °C, switch {program.value_field('Letzter Schalterzustand')}")

    step('create the rule "Warm": temperature above 10,5 °C, with a message')
    create_rule(program, "Warm", "10,5")
    row = wait_for('the rule "Warm" in the list', lambda: event_row(program, "Warm"))
    print(f"  row: {row}")
    if row.get("Auslösen") != "Überschreiten von 10,5 °C":
        raise JourneyError(f"unexpected trigger text {row.get('Auslösen')!r}")

    step("see it fire in the log and in its count")
    wait_for('"#" counting the firing', lambda: int(event_row(program, "Warm")["#"]) >= 1)
    wait_for("the log line of the firing",
             lambda: 'Das Ereignis "Warm" wurde ausgelöst.' in program.log_text())
    print(f"  fired {event_row(program, 'Warm')['#']} time(s)")

    step('see the temperature curve on "Diagramm"')
    program.page("Diagramm")
    red = wait_for("a red temperature curve on the screen",
                   lambda: (lambda count: count > 40 and count)(red_pixels(args.work)))
    print(f"  {red} pixels of the curve's red on screen")

    step('save the rules as "regeln.kme"')
    program.menu("Ereignisse speichern unter...")
    save_through_dialog(program, "Ereignisse speichern unter", events_file)
    wait_for("the title to name the file",
             lambda: program.window.name.endswith("regeln.kme"))

    step('export the measurements as "messwerte.txt"')
    program.menu("Messwerte exportieren...")
    save_through_dialog(program, "Messwerte exportieren", export_file)
    wait_for("the export file", lambda: os.path.exists(export_file))

    step('quit with "Beenden"')
    program.menu("Beenden")
    status = program.process.wait(timeout=DEADLINE)
    if status != 0:
        raise JourneyError(f"the program ended with status {status}")

    step("check the files on disk")
    with open(events_file, "rb") as f:
        data = f.read()
    if not data.startswith(b"KlimoWatch\x00\x01\x00\x00\x00"):
        raise JourneyError("the event file does not hold one rule after its header")
    if b"Warm" not in data:
        raise JourneyError('the event file does not hold the rule "Warm"')
    with open(export_file, "rb") as f:
        lines = f.read().split(b"\r\n")
    records = [line for line in lines[1:] if line.strip()]
    if len(records) < 4:
        raise JourneyError(f"the export holds {len(records)} records, expected at least 4")
    print(f"  event file {len(data)} bytes, export with {len(records)} records")


def main(scenario=None, passed="The journey passed."):
    """Runs a scenario (a function of the parsed arguments) and reports it; on a failure the
    program's last output follows the reason."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    try:
        (scenario or journey)(args)
    except (JourneyError, subprocess.TimeoutExpired) as error:
        print(f"FAILED: {error}", file=sys.stderr)
        log = os.path.join(args.work, "program.log")
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                print("--- the program's output ---\n" + f.read()[-4000:], file=sys.stderr)
        return 1
    print(passed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
