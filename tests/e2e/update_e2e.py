#!/usr/bin/python3
"""Drives a program update of the real client end to end, over AT-SPI.

Run by tests/e2e/session.sh in the scenario "update" of run-e2e.sh: the client runs as
E2E_BASE/orbelin from that base folder, stamped 2020-01-02 03:04:05; the simulator offers
a tampered update at the file channel's version check. The agent logs in and is told the
update was refused, and the desk goes on working. The simulator then pushes, on the
messaging channel, an older version signed with the site's key and the running version
signed again: both are refused with their versions named. Then it pushes the signed newer
version under another name; while its box is up the messaging channel is dropped, the
client connects again and is sent the update once more, which it does not take. The agent
confirms, the client closes, and the newer version starts in the same base folder, is
logged in and reports its own stamp on the file channel. Exit status 0 only when every
check held.

In the scenario "installed" the program was installed by `cmake --install` into a prefix of
root's and the session runs as an unprivileged user, the base folder in that user's
~/.local/share/orbelin: the signed newer version pushed on the messaging channel is refused
in words before anything is stored, the program file stays as installed, and the desk goes
on working.
"""

import os
import re
import sys
import time

import pyatspi

import desk_e2e as d
from desk_e2e import ENV, Failure, expect, note, step, wait_for

PROGRAM = os.path.join(ENV.get("E2E_BASE", ""), "orbelin")
UPDATE_FILE = os.path.join(ENV.get("E2E_BASE", ""), "update.exe")
OLD_STAMP = "2020-01-02 03:04:04"  # 03:04:05 on the two-second grid
REFUSED = "프로그램 업데이트를 설치하지 않았습니다."
ACCEPTED = "프로그램이 업데이트 되었습니다. 확인버튼을 누르면 다시 시작합니다."
CANNOT = "이 설치에서는 프로그램을 스스로 바꿀 수 없습니다. 관리자에게 알려 주십시오."


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def box_with(text):
    """The showing message box of the client whose text holds text; None while none."""
    app = d.the_app()
    if app is None:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is None or not d.showing(w):
            continue
        if w.getRole() not in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
            continue
        labels = d.descendants(w, lambda a: a.getRole() == d.ROLE_LABEL and text in (a.name or ""))
        if labels:
            return w, labels[0].name
    return None


def confirm(box):
    for caption in ("확인", "OK"):
        button = d.control(box, d.ROLE_BUTTON, caption)
        if button is not None:
            d.press(button)
            return
    raise Failure("the box has no button 확인")


def version_checks(lines):
    """The stamps of the version checks the simulator received on the file channel."""
    head = re.compile(r"^> f\d+ ")
    out = []
    for line in lines:
        m = head.match(line)
        if not m:
            continue
        body = line[m.end():]
        c = re.fullmatch(r'\{"filename":"([^"]*)","ucode":"([^"]*)","cmd":"updateAPP"\}', body)
        if c:
            out.append((c[1], c[2]))
    return out


def ended(pid):
    """True once the process is gone or only a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def stamp_of(path):
    t = time.localtime(os.stat(path).st_mtime)
    return time.strftime("%Y-%m-%d %H:%M:", t) + f"{t.tm_sec - t.tm_sec % 2:02d}"


def refused_update(old_program):
    step("3. the tampered update offered at the version check is refused")
    checks = wait_for(
        "orbsim got no version check from the client",
        lambda: version_checks(d.sim_log_from(0)),
    )
    expect("version check of the running version", checks[0], ("orbelin", OLD_STAMP))
    box, text = wait_for(
        "no box told of the refused update; showing: " + d.showing_windows(),
        lambda: box_with(REFUSED),
    )
    note("box: " + " / ".join(text.splitlines()))
    if "서명" not in text:
        raise Failure(f"the box does not say the signature failed: {text!r}")
    confirm(box)
    wait_for("the refusal box did not close", lambda: box_with(REFUSED) is None)
    if os.path.exists(UPDATE_FILE):
        raise Failure("update.exe was kept after the refusal")
    if read_bytes(PROGRAM) != old_program:
        raise Failure("the program file changed after the refusal")
    note("no update.exe; the program file is as it was")


def refused_versions(old_program):
    step("3b. an older signed version and the running one signed again are refused")
    running = ENV["E2E_RUNNING_VERSION"]
    older = ENV["E2E_OLD_VERSION"]
    cases = (
        ("older version", ENV["E2E_OLDER"], f"받은 파일의 버전({older})이 지금 쓰는 버전({running})보다 낮습니다."),
        ("running version", ENV["E2E_REPLAY"], f"받은 파일은 지금 쓰는 버전({running})과 같은 버전입니다."),
    )
    for what, path, reason in cases:
        reply = d.console(f"update {path} orbelin")
        expect(f"orbsim's reply to the {what}", reply, "ok sent to 1")
        box, text = wait_for(
            f"no box told of the refused {what}; showing: " + d.showing_windows(),
            lambda: box_with(REFUSED),
        )
        note(f"{what}: " + " / ".join(text.splitlines()))
        if reason not in text:
            raise Failure(f"the box of the {what} does not say {reason!r}: {text!r}")
        confirm(box)
        wait_for(f"the box of the {what} did not close", lambda: box_with(REFUSED) is None)
        if os.path.exists(UPDATE_FILE):
            raise Failure(f"update.exe was kept after the {what} was refused")
        if read_bytes(PROGRAM) != old_program:
            raise Failure(f"the program file changed after the {what} was refused")
    log = open(ENV["E2E_CLIENT_LOG"], encoding="utf-8", errors="replace").read()
    for line in (f"version {older} is not newer", f"version {running} is not newer"):
        if line not in log:
            raise Failure(f"the client's log does not say {line!r}")
    note("both logged as not newer than the running version")


def messaging_connections():
    return [l for l in d.sim_log_from(0) if re.match(r"^\* m\d+ connected from ", l)]


RING_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_FILLER, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)


def desk_still_works():
    step("4. the desk goes on working")
    reply = d.console(f"ring {ENV['E2E_RING_NUMBER']}")
    if not reply.startswith("ok ring row") or "no client" in reply:
        raise Failure(f"orbsim's console answered {reply!r} to the ring")
    wait_for(
        "the window 전화수신 did not appear after the refusal",
        lambda: d.window("전화수신", RING_ROLES),
    )
    note("the window 전화수신 opened")
    reply = d.console("hangup")
    if not reply.startswith("ok"):
        raise Failure(f"orbsim's console answered {reply!r} to the hangup")
    wait_for(
        "the window 전화수신 did not close when the caller gave up",
        lambda: d.window("전화수신", RING_ROLES) is None,
    )
    note("and closed when the caller gave up")


def accepted_update():
    step("5. the signed newer version pushed on the messaging channel")
    old_pid = int(ENV["E2E_CLIENT_PID"])
    reply = d.console(f"update {ENV['E2E_RELEASE']} Orbelin-next.bin")
    expect("orbsim's reply", reply, "ok sent to 1")
    box, text = wait_for(
        "no box told of the update; showing: " + d.showing_windows(),
        lambda: box_with(ACCEPTED),
    )
    expect("box", text, ACCEPTED)
    release = read_bytes(ENV["E2E_RELEASE"])
    expect("update.exe as received", read_bytes(UPDATE_FILE) == release, True)
    # The link goes and comes back while the box is up, and the server sends the update
    # again, as it would after any reconnection: the box stays, nothing is taken twice.
    before = len(messaging_connections())
    expect("orbsim's reply to the drop", d.console("drop messaging"), "ok 1 closed")
    wait_for("the client did not connect again under the box",
             lambda: len(messaging_connections()) > before, 30)
    note("the messaging channel was dropped and connected again under the box")
    wait_for(
        "the client sent no login on its new connection",
        lambda: d.console(f"update {ENV['E2E_RELEASE']} Orbelin-next.bin") == "ok sent to 1",
        20,
    )
    wait_for(
        "the client did not log the second push as not taken",
        lambda: "not taken: an accepted update waits for the restart"
        in open(ENV["E2E_CLIENT_LOG"], encoding="utf-8", errors="replace").read(),
    )
    if box_with(ACCEPTED) is None:
        raise Failure("the box closed by itself under the reconnection")
    expect("update.exe after the second push", read_bytes(UPDATE_FILE) == release, True)
    note("the second push was not taken; the box is still up")
    confirm(box)
    note("confirmed")
    wait_for("the old version did not end after the confirmation", lambda: ended(old_pid), 30)
    note(f"the old version (pid {old_pid}) ended")
    return release


def next_version_started(release, old_mode):
    step("6. the newer version starts in the same base folder")
    log = ENV["E2E_CLIENT_LOG"]

    def step_pid():
        with open(log, encoding="utf-8", errors="replace") as f:
            m = re.findall(r"replacement step started \(pid (\d+)\)", f.read())
        return int(m[-1]) if m else None

    pid = wait_for("the old version logged no replacement step", step_pid)
    started = f"Orbelin {ENV['E2E_NEXT_VERSION']} started from {PROGRAM}"
    wait_for(
        f"the log never said {started!r}",
        lambda: started in open(log, encoding="utf-8", errors="replace").read(),
        30,
    )
    note(started)
    expect("program file", read_bytes(PROGRAM) == release, True)
    expect("program file's permissions", oct(os.stat(PROGRAM).st_mode & 0o7777), oct(old_mode))
    expect("update.exe left", os.path.exists(UPDATE_FILE), False)
    expect("working folder of the new version", os.readlink(f"/proc/{pid}/cwd"), ENV["E2E_BASE"])
    expect("program of the new version", os.readlink(f"/proc/{pid}/exe"), PROGRAM)
    return pid


def next_version_reports(pid):
    step("7. the second version logs in and reports its own stamp")
    ENV["E2E_CLIENT_PID"] = str(pid)
    before = len(version_checks(d.sim_log_from(0)))
    d.login()
    d.open_desk()
    checks = wait_for(
        "the second version sent no version check",
        lambda: version_checks(d.sim_log_from(0))[before:],
    )
    stamp = stamp_of(PROGRAM)
    expect("version check of the second version", checks[0], ("orbelin", stamp))
    if stamp == OLD_STAMP:
        raise Failure("the second version reported the old version's stamp")
    wait_for(
        "orbsim did not take the second version as current",
        lambda: any(f"orbelin of {stamp} is current" in l for l in d.sim_log_from(0)),
    )
    note("orbsim: current, nothing offered")


def uid_of(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Uid:"):
                return int(line.split()[1])
    raise Failure(f"no Uid line for process {pid}")


def refused_where_installed():
    step("3. a signed newer version pushed to the installed program is refused in words")
    program = ENV["E2E_INSTALLED_PROGRAM"]
    uid = uid_of(ENV["E2E_CLIENT_PID"])
    if uid == 0 or os.access(os.path.dirname(program), os.W_OK):
        raise Failure(f"the client runs as uid {uid}, who may write {os.path.dirname(program)}")
    note(f"the client runs as uid {uid}; {os.path.dirname(program)} is not writable by it")
    installed = read_bytes(program)
    reply = d.console(f"update {ENV['E2E_RELEASE']} orbelin")
    expect("orbsim's reply", reply, "ok sent to 1")
    box, text = wait_for(
        "no box told of the refused update; showing: " + d.showing_windows(),
        lambda: box_with(REFUSED),
    )
    note("box: " + " / ".join(text.splitlines()))
    if CANNOT not in text:
        raise Failure(f"the box does not say {CANNOT!r}: {text!r}")
    confirm(box)
    wait_for("the refusal box did not close", lambda: box_with(REFUSED) is None)
    stored = [n for n in os.listdir(ENV["E2E_BASE"]) if n.startswith("update.exe")]
    if stored:
        raise Failure(f"the refused update left {stored} in the base folder")
    if read_bytes(program) != installed:
        raise Failure("the installed program file changed")
    log = open(ENV["E2E_CLIENT_LOG"], encoding="utf-8", errors="replace").read()
    if "is not writable by this user" not in log:
        raise Failure("the client's log does not say why the program cannot be replaced")
    note("nothing stored; the installed program is as it was; the log says why")


def run_installed():
    d.Atspi.set_timeout(5000, 20000)
    d.login()
    d.open_desk()
    refused_where_installed()
    desk_still_works()


def run():
    if ENV.get("E2E_SCENARIO") == "installed":
        run_installed()
        return
    d.Atspi.set_timeout(5000, 20000)
    old_program = read_bytes(PROGRAM)
    old_mode = os.stat(PROGRAM).st_mode & 0o7777
    d.login()
    d.open_desk()
    refused_update(old_program)
    refused_versions(old_program)
    desk_still_works()
    release = accepted_update()
    pid = next_version_started(release, old_mode)
    next_version_reports(pid)


if __name__ == "__main__":
    sys.exit(d.outcome(run))
