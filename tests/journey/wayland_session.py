#!/usr/bin/python3
"""The program on Wayland, driven through its accessibility tree: started by wayland_session.sh
inside its own weston and session bus. Every step prints what it does; a failed step names what
it waited for and ends the run with status 1."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_journey import (DEADLINE, JourneyError, Program, create_rule, find,  # noqa: E402
                          main, press, step, wait_for)


def session(args):
    env = dict(os.environ)
    env.update(LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
    log = os.path.join(args.work, "program.log")

    step("start klimo-zazaver on Wayland, connected to a simulated box on COM%d" % args.port)
    program = Program(args.program, [f"/com:{args.port}", "/connect", "/interval:1"], env, log)
    wait_for('"Verbunden: ja" in the status bar',
             lambda: program.status_panel("Verbunden:") == "Verbunden: ja")

    step("watch the count grow")
    first = int(wait_for("the first measurement",
                         lambda: int(program.value_field("Anzahl der Messwerte") or "0") >= 1
                         and program.value_field("Anzahl der Messwerte")))
    wait_for("two more measurements",
             lambda: int(program.value_field("Anzahl der Messwerte")) >= first + 2)

    step("open and close the about box")
    program.menu("Über...")
    about = program.dialog("Über Klimo Zazaver")
    press(wait_for("its OK button", lambda: find(about, "push button", "OK")))
    wait_for("the about box to close",
             lambda: program.top_level("dialog", "Über Klimo Zazaver") is None)

    step('create a rule through "Neues Ereignis" and its properties')
    create_rule(program, "Warm", "10,5")

    step('quit with "Beenden", without saving the new rule')
    program.menu("Beenden")
    # A message box is an "alert" to the accessibility tree.
    question = wait_for("the question whether to save the rules",
                        lambda: program.top_level("alert", "Klimo Zazaver")
                        or program.top_level("dialog", "Klimo Zazaver"))
    press(wait_for('its button "Nein"', lambda: find(question, "push button", "Nein")))
    status = program.process.wait(timeout=DEADLINE)
    if status != 0:
        raise JourneyError(f"the program ended with status {status}")

    step("the program wrote no warning")
    program.log.close()
    with open(log, encoding="utf-8", errors="replace") as f:
        output = f.read().strip()
    if output:
        raise JourneyError(f"the program wrote:\n{output}")


if __name__ == "__main__":
    sys.exit(main(session, "The Wayland session passed."))
