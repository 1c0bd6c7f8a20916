#!/usr/bin/python3
"""Drives the real client as an agent would, through its named controls over AT-SPI.

Run by tests/e2e/session.sh inside a private D-Bus session with the accessibility bus up,
the client started and the simulator listening; everything it needs comes in E2E_*
variables. Every wait is bounded and says what did not happen; the steps are printed as
they go. Exit status 0 only when every check held.
"""

import os
import re
import subprocess
import sys
import time
import traceback

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

ROLE_LABEL = pyatspi.ROLE_LABEL
ROLE_TEXT = pyatspi.ROLE_TEXT
ROLE_BUTTON = pyatspi.ROLE_PUSH_BUTTON

POLL = 0.2
WAIT = 20.0

ENV = os.environ


class Failure(Exception):
    pass


# Checks that are not worth stopping the run for: the later steps still tell something.
# Any of them still fails the run at the end.
problems = []


def step(text):
    print(text, flush=True)


def note(text):
    print("   " + text, flush=True)


def problem(text):
    print("   PROBLEM: " + text, flush=True)
    problems.append(text)


def wait_for(what, probe, timeout=WAIT):
    """Polls probe until it gives something true; Failure names what did not happen."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as e:  # objects come and go while the client works
            last_error = e
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"{what} within {timeout:g} s{detail}")
        time.sleep(POLL)


# --- the accessible tree -----------------------------------------------------------------


def states(acc):
    return acc.getState()


def showing(acc):
    try:
        return states(acc).contains(pyatspi.STATE_SHOWING)
    except GLib.GError:
        return False  # gone since it was found: not on screen any more


def enabled(acc):
    s = states(acc)
    return s.contains(pyatspi.STATE_ENABLED) and s.contains(pyatspi.STATE_SENSITIVE)


def descendants(root, predicate):
    """Breadth first below root. Tables are not entered: their cells are thousands of
    children and are reached through the Table interface instead.

    The tree changes while it is walked (an announcement is an object that lives for a
    moment; a list being read replaces its rows), so a walk that meets an object already
    gone starts again rather than answering from half a tree."""
    for attempt in range(5):
        try:
            return _walk(root, predicate)
        except GLib.GError as e:
            if attempt == 4:
                raise Failure(f"the accessible tree kept changing while it was read: {e}")
            time.sleep(0.2)


def _walk(root, predicate):
    found = []
    queue = [root]
    while queue:
        acc = queue.pop(0)
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is None:
                continue
            if predicate(child):
                found.append(child)
            if child.getRole() != pyatspi.ROLE_TABLE:
                queue.append(child)
    return found


def control(root, role, name):
    """The one showing control of this role and name below root; None while there is none."""
    matches = [
        a
        for a in descendants(root, lambda a: a.getRole() == role and a.name == name)
        if showing(a)
    ]
    if len(matches) > 1:
        kind = Atspi.role_get_name(role)
        raise Failure(f"{len(matches)} showing controls ({kind}) named {name!r}")
    return matches[0] if matches else None


def value_label(root, name):
    """The one showing label that carries name as the accessible name of a value, not as
    its caption: a caption is the label for another control, a value label is not."""
    labels = [
        a
        for a in descendants(root, lambda a: a.getRole() == ROLE_LABEL and a.name == name)
        if showing(a)
    ]
    values = []
    for a in labels:
        relations = [r.getRelationType() for r in a.getRelationSet()]
        if pyatspi.RELATION_LABEL_FOR not in relations:
            values.append(a)
    if len(values) > 1:
        raise Failure(f"{len(values)} showing value labels named {name!r}")
    return values[0] if values else None


def the_app():
    pid = int(ENV["E2E_CLIENT_PID"])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window(name, roles):
    app = the_app()
    if app is None:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == name and w.getRole() in roles and showing(w):
            return w
    return None


def showing_windows():
    """What the client shows, for failure messages: window names and their label texts."""
    app = the_app()
    if app is None:
        return "the client has no accessible application (did it start? see orbelin.log)"
    out = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is None or not showing(w):
            continue
        labels = [a.name for a in descendants(w, lambda a: a.getRole() == ROLE_LABEL)]
        out.append(f"{w.getRoleName()} {w.name!r} labels {labels[:8]}")
    return "; ".join(out) or "no window showing"


def text_of(acc):
    return acc.queryText().getText(0, -1)


def label_value(acc):
    """What a value label (one that has a caption as its accessible name) shows, if AT-SPI
    can see it at all: its Text interface, or else its description. None when neither is
    exposed."""
    try:
        return acc.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    return acc.description or None


def set_text(acc, value):
    if not acc.queryEditableText().setTextContents(value):
        raise Failure(f"{acc.getRoleName()} {acc.name!r} refused the text")


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(names):
        if n.lower() == "press":
            action.doAction(i)
            return
    if action.nActions == 0:
        raise Failure(f"{acc.name!r} offers no action")
    action.doAction(0)


def double_click(x, y):
    # Qt 6.4 gives AT-SPI its own device-independent pixels; the X server wants the screen's.
    scale = float(os.environ.get("QT_SCALE_FACTOR") or 1)
    x, y = round(x * scale), round(y * scale)
    subprocess.run(
        ["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1"],
        check=True,
        timeout=10,
    )


# --- the simulator and the database ------------------------------------------------------


def console(command):
    """One line to the simulator's console; its reply is the next line of its output."""
    before = len(read_lines(ENV["E2E_SIM_OUT"]))
    with open(ENV["E2E_CONSOLE"], "w", encoding="utf-8") as f:
        f.write(command + "\n")
    return wait_for(
        f"orbsim did not answer {command!r}",
        lambda: (read_lines(ENV["E2E_SIM_OUT"])[before:] or [None])[0],
        timeout=10,
    )


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def sim_log_from(start):
    return read_lines(ENV["E2E_SIM_LOG"])[start:]


def frames(lines, direction, cmd):
    """The simulator's logged frames "> mN {json}" (received) or "< mN {json}" (sent)."""
    head = re.compile("^" + re.escape(direction) + r" m\d+ ")
    body = '{"cmd":"' + cmd + '"'
    out = []
    for line in lines:
        m = head.match(line)
        if m and line[m.end():].startswith(body):
            out.append(line)
    return out


def query(sql):
    """Rows of a statement as the admin, each a list of texts (NULL as None)."""
    result = subprocess.run(
        [
            "mariadb",
            "--defaults-file=" + ENV["E2E_DB_CNF"],
            "--default-character-set=utf8mb4",
            "--batch",
            "--raw",
            "--skip-column-names",
            "-e",
            sql,
        ],
        capture_output=True,
        text=True,
        timeout=30,
    )
    if result.returncode != 0:
        raise Failure(f"the statement failed: {sql}\n{result.stderr.strip()}")
    rows = []
    for line in result.stdout.splitlines():
        rows.append([None if v == "NULL" else v for v in line.split("\t")])
    return rows


def scalar(sql):
    rows = query(sql)
    if len(rows) != 1 or len(rows[0]) != 1:
        raise Failure(f"expected one value from: {sql}; got {rows}")
    return rows[0][0]


def expect(what, actual, expected):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, found {actual!r}")
    note(f"{what}: {actual!r}")


# --- the run -----------------------------------------------------------------------------

# The timer's text, or its description: the status in words before the count.
TIME_FORM = re.compile(r"^(?:\S+ )?(\d\d):(\d\d):(\d\d)$")
NOTE_TEXT = "고객이 설명에 만족함 e2e"


def seconds_shown(text):
    m = TIME_FORM.match(text or "")
    return int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3]) if m else None


def sim_log_size():
    return len(read_lines(ENV["E2E_SIM_LOG"]))


class Desk:
    """The desk's controls the steps share, found once."""

    def __init__(self, frame):
        self.frame = frame
        self.grid = None
        self.table = None
        self.headers = []
        self.number_edit = None
        self.buttons = {}

    def find(self, role, name):
        return wait_for(
            f"the control {name!r} did not show", lambda: control(self.frame, role, name)
        )

    def column(self, caption):
        if caption not in self.headers:
            raise Failure(f"the grid 호출자료 has no column {caption}; columns: {self.headers}")
        return self.headers.index(caption)

    def cell(self, row, caption):
        return self.table.getAccessibleAt(row, self.column(caption))

    def rows_with_number(self, number):
        return [r for r in range(self.table.nRows) if self.cell(r, "전화번호").name == number]

    # A connected call that the far end ended: the results of a connected call are on, those
    # of an unanswered call off, and there is nothing left to hang up or to dial.
    def hung_up_after_talk(self):
        b = self.buttons
        return (
            enabled(b["통화완료"])
            and not enabled(b["결번"])
            and not enabled(b["전화끊기"])
            and not enabled(b["전화걸기"])
        )


def login():
    step("1. login dialog")
    dialog = wait_for(
        'the login dialog "Orbelin" did not appear',
        lambda: window("Orbelin", (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME)),
    )
    fields = (
        ("아이디", ROLE_TEXT, ENV["E2E_LOGIN_ID"]),
        ("패스워드", pyatspi.ROLE_PASSWORD_TEXT, ENV["E2E_LOGIN_PASSWORD"]),
        ("휴대폰번호", ROLE_TEXT, ENV["E2E_MOBILE"]),
    )
    for name, role, value in fields:
        edit = wait_for(
            f"the login edit {name!r} did not show", lambda: control(dialog, role, name)
        )
        set_text(edit, value)
        # A password edit gives nothing of its text away; the login itself tells.
        if role != pyatspi.ROLE_PASSWORD_TEXT:
            expect(name, text_of(edit), value)
    press(wait_for('the button "확인" did not show', lambda: control(dialog, ROLE_BUTTON, "확인")))
    note("pressed 확인")


def open_desk():
    step("2. desk")
    try:
        frame = wait_for(
            'the desk "Orbelin-" did not appear',
            lambda: window("Orbelin-", (pyatspi.ROLE_FRAME,)),
        )
    except Failure as e:
        raise Failure(f"{e}; showing: {showing_windows()}")
    desk = Desk(frame)
    open_rows = int(
        scalar("SELECT COUNT(*) FROM orbdata.userData WHERE ucode = 'U001' AND done = 0")
    )

    def list_tab():
        for tab in descendants(frame, lambda a: a.getRole() == pyatspi.ROLE_PAGE_TAB):
            m = re.fullmatch(r"호출자료\((\d+)\)", tab.name)
            if m and int(m[1]) > 0:
                return tab.name
        return None

    tab = wait_for("the list 호출자료 was not read (its tab never showed a count above 0)", list_tab)
    expect("tab of the call targets", tab, f"호출자료({open_rows})")
    wait_for(
        "the title strip did not show the agent U001[김상담]",
        lambda: control(frame, ROLE_LABEL, "U001[김상담]"),
    )
    note("title strip: U001[김상담]")

    desk.grid = wait_for(
        "the grid 호출자료 did not show", lambda: control(frame, pyatspi.ROLE_TABLE, "호출자료")
    )
    desk.table = desk.grid.queryTable()
    wait_for(
        f"the grid 호출자료 did not hold {open_rows} rows", lambda: desk.table.nRows == open_rows
    )
    desk.headers = [desk.table.getColumnDescription(c) for c in range(desk.table.nColumns)]
    desk.number_edit = desk.find(ROLE_TEXT, "전화번호")
    for name in ("전화걸기", "전화끊기", "통화완료", "결번"):
        desk.buttons[name] = desk.find(ROLE_BUTTON, name)
    return desk


def day_at_a_glance(desk):
    """The day's figures as a screen reader reads them, then F9 puts them away: the lists
    get their height back for the steps after."""
    step("2b. the day at a glance")
    figures = desk.find(pyatspi.ROLE_TABLE, "오늘과 이번 주 통화").queryTable()
    rows = {figures.getRowDescription(r): r for r in range(figures.nRows)}
    if "걸은 통화" not in rows or "받은 통화" not in rows:
        raise Failure(f"the day's table has no rows for calls made and received: {list(rows)}")
    for caption, condition in (("걸은 통화", "recId >= 0"), ("받은 통화", "recId < 0")):
        count = int(
            scalar(
                "SELECT COUNT(*) FROM orbdata.called WHERE ucode = 'U001' AND "
                f"date = CURDATE() AND {condition}"
            )
        )
        wait_for(
            f"the day's table did not show {count}건 for {caption} today",
            lambda: figures.getAccessibleAt(rows[caption], 0).name == f"{count}건",
        )
        note(f"{caption} today: {count}건")
    results = desk.find(pyatspi.ROLE_TABLE, "결과별 건수").queryTable()
    if results.nRows == 0:
        raise Failure("the chart's table of results by kind is empty")
    note(f"results by kind: {results.nRows} rows beside the chart")
    # No window manager gives the desk the X input focus: the key needs it.
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", ENV["E2E_CLIENT_PID"]]
        + ["--name", "^Orbelin-$"],
        capture_output=True,
        text=True,
        timeout=10,
    ).stdout.split()
    if not found:
        raise Failure("no X window of the desk to give the key to")
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True, timeout=30)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "F9"], check=True, timeout=30)
    wait_for(
        "F9 did not hide the day at a glance",
        lambda: control(desk.frame, pyatspi.ROLE_TABLE, "오늘과 이번 주 통화") is None,
    )
    note("F9 hid it")


def take_row(desk, number, name):
    step("3. take a row")
    rows = desk.rows_with_number(number)
    if len(rows) != 1:
        raise Failure(f"the grid 호출자료 shows {number} in {len(rows)} rows, not one")
    row = rows[0]
    target_id = int(
        scalar(f"SELECT Id FROM orbdata.userData WHERE ucode = 'U001' AND number = '{number}'")
    )
    note(f"{number} is row {row + 1} of the grid, userData Id {target_id}")

    for attempt in (1, 2):
        cell = desk.cell(row, "전화번호")
        if not showing(cell):
            raise Failure(f"the cell of {number} is scrolled out of sight")
        x, y, w, h = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        gx, gy, gw, gh = desk.grid.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        inside = gx <= x and x + w <= gx + gw and gy <= y and y + h <= gy + gh
        if w <= 0 or h <= 0 or not inside:
            raise Failure(
                f"the cell of {number} at {(x, y, w, h)} lies outside its grid at "
                f"{(gx, gy, gw, gh)}"
            )
        double_click(x + w // 2, y + h // 2)
        note(f"double-clicked ({x + w // 2}, {y + h // 2})")
        try:
            wait_for(
                f"the customer panel's 전화번호 did not take {number}",
                lambda: text_of(desk.number_edit) == number,
                timeout=5 if attempt == 1 else WAIT,
            )
            break
        except Failure:
            if attempt == 2 or text_of(desk.number_edit):
                raise
            # Two clicks too far apart for the X server's clock make two single clicks,
            # which change nothing; the same double-click again is safe.
            note("the double-click did not take; once more")
    expect("customer panel 전화번호", text_of(desk.number_edit), number)
    name_edit = control(desk.frame, ROLE_TEXT, "이름")
    if name_edit is None:
        raise Failure("the customer panel has no edit named 이름 (the caption of infor1)")
    expect("customer panel 이름", text_of(name_edit), name)
    return target_id


def call_and_record(desk, number, target_id):
    step("4. call")
    b = desk.buttons
    wait_for("the button 전화걸기 did not become enabled", lambda: enabled(b["전화걸기"]))
    timer = wait_for("the call timer 통화시간 did not show", lambda: value_label(desk.frame, "통화시간"))
    before = None
    if label_value(timer) is None:
        problem(
            "the call timer label 통화시간 does not expose what it shows over AT-SPI "
            "(no Text interface, empty description), so no count can be read"
        )
    else:
        # The timer counts from the phone's login; a count of a few seconds first makes its
        # restart for the call visible as a smaller number.
        wait_for(
            "the call timer 통화시간 did not count to 00:00:04 before the call",
            lambda: (seconds_shown(label_value(timer)) or 0) >= 4,
        )
        before = seconds_shown(label_value(timer))
        note(f"call timer before the call: {label_value(timer)}")

    log_start = sim_log_size()
    press(b["전화걸기"])
    note("pressed 전화걸기")

    if before is not None:

        def restarted():
            shown = seconds_shown(label_value(timer))
            return shown is not None and shown < before

        wait_for(
            f"the call timer 통화시간 did not restart for the call (it showed {before} s before)",
            restarted,
        )
        note(f"call timer restarted: {label_value(timer)}")

    wait_for(
        "the call did not connect and end by itself (the result buttons of a connected call)",
        desk.hung_up_after_talk,
    )
    log = sim_log_from(log_start)
    calls = frames(log, ">", "call")
    sent = f'"v1":"U001","v2":"{number}","v3":"{target_id}"'
    if len(calls) != 1 or sent not in calls[0]:
        raise Failure(f"orbsim did not receive one call of {number} for {target_id}: {calls}")
    for cmd in ("offhook", "connect", "idle"):
        if len(frames(log, "<", cmd)) != 1:
            raise Failure(f'orbsim did not send "{cmd}" once during the call: {log}')
    note("orbsim: call, offhook, connect, idle")
    # Still so a moment after the phone went idle: the agent takes the time needed to pick.
    time.sleep(1.0)
    if not desk.hung_up_after_talk():
        raise Failure("the result buttons did not stay as they were after the phone went idle")
    if before is not None:
        shown = label_value(timer)
        if seconds_shown(shown) is None:
            raise Failure(f"the call timer shows {shown!r}, not a count")
        note(f"call timer after the call: {shown}")

    memo = desk.find(ROLE_TEXT, "콜노트")
    set_text(memo, NOTE_TEXT)
    expect("call note", text_of(memo), NOTE_TEXT)
    log_start = sim_log_size()
    press(b["통화완료"])
    note("pressed 통화완료")
    wait_for(
        "the result buttons did not turn off after the result", lambda: not enabled(b["통화완료"])
    )
    wait_for(
        "the customer panel was not cleared after the result",
        lambda: text_of(desk.number_edit) == "",
    )

    def row_shows_result():
        rows = desk.rows_with_number(number)
        return len(rows) == 1 and (
            desk.cell(rows[0], "결과").name == "통화완료" and desk.cell(rows[0], "횟수").name == "1"
        )

    wait_for(f"the grid's row of {number} did not show 통화완료 and 1 call", row_shows_result)
    note("grid row: 통화완료, 1 call")
    buttons_sent = frames(sim_log_from(log_start), ">", "button")
    if len(buttons_sent) != 1 or '"v3":"3"' not in buttons_sent[0]:
        raise Failure(f"orbsim did not receive one result 3: {buttons_sent}")


def check_database(number, target_id):
    step("5. database")

    def stored():
        rows = query(
            "SELECT result, callcnt, note, "
            "lastcall IS NOT NULL AND lastcall > NOW() - INTERVAL 1 HOUR "
            f"FROM orbdata.userData WHERE Id = {target_id}"
        )
        return rows[0] if rows and rows[0][0] == "3" else None

    result, callcnt, stored_note, recent = wait_for(
        "userData did not get result 3", stored, timeout=10
    )
    expect("userData.result", result, "3")
    expect("userData.callcnt", callcnt, "1")
    expect("userData.note", stored_note, "/" + NOTE_TEXT)
    expect("userData.lastcall set within the hour", recent, "1")

    def call_log():
        rows = query(
            "SELECT number, recId, calltime, recfile, result, note, date FROM orbdata.called "
            f"WHERE ucode = 'U001' AND number = '{number}'"
        )
        return rows if rows and rows[-1][4] == "3" else None

    rows = wait_for("the simulator did not store result 3 on the call", call_log, timeout=10)
    if len(rows) != 1:
        raise Failure(f"expected one called row for {number}, found {rows}")
    dialled, rec_id, calltime, recfile, result, stored_note, day = rows[0]
    expect("called.number", dialled, number)
    expect("called.recId", rec_id, str(target_id))
    if int(calltime) <= 0:
        raise Failure(f"called.calltime is {calltime}, not above 0")
    note(f"called.calltime: {calltime}")
    if not recfile:
        raise Failure("called.recfile is empty")
    recording = os.path.join(ENV["E2E_RECORDINGS"], day, recfile)
    if not os.path.isfile(recording):
        raise Failure(f"the recording {recording} named by called.recfile does not exist")
    note(f"called.recfile: {recfile} (on disk)")
    expect("called.result", result, "3")
    expect("called.note", stored_note, NOTE_TEXT)


def incoming_call(desk, number):
    step("6. incoming call")
    count = "SELECT COUNT(*) FROM orbdata.{} WHERE number = '{}' AND ucode = 'U001'"
    rings_before = int(scalar(count.format("ring", number)))
    calls_before = int(scalar(count.format("called", number)))
    log_start = sim_log_size()
    reply = console(f"ring {number}")
    if not reply.startswith("ok ring row") or "no client" in reply:
        raise Failure(f"orbsim's console answered {reply!r} to the ring")
    note(f"orbsim: {reply}")
    expect("ring rows for the number", int(scalar(count.format("ring", number))), rings_before + 1)

    roles = (pyatspi.ROLE_FRAME, pyatspi.ROLE_FILLER, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)
    ring = wait_for("the window 전화수신 did not appear", lambda: window("전화수신", roles))
    label = wait_for(
        "the ring window's 전화번호 did not show", lambda: value_label(ring, "전화번호")
    )
    shown = label_value(label)
    if shown is None:
        problem(
            "the ring window's number label 전화번호 does not expose what it shows over AT-SPI "
            "(no Text interface, empty description)"
        )
    else:
        expect("ring window 전화번호", shown, number)
    press(wait_for("the button 콜응답 did not show", lambda: control(ring, ROLE_BUTTON, "콜응답")))
    note("pressed 콜응답")
    wait_for("the window 전화수신 did not go away", lambda: window("전화수신", roles) is None)
    wait_for(
        f"the desk's 전화번호 did not take {number}",
        lambda: text_of(desk.number_edit) == number,
    )
    note(f"desk 전화번호: {number}")

    def answered():
        log = sim_log_from(log_start)
        return frames(log, ">", "answer") and frames(log, "<", "connect")

    wait_for("orbsim did not get the answer and connect the call", answered, timeout=10)
    note("orbsim: answer, connect")
    wait_for("the answered call did not connect and end by itself", desk.hung_up_after_talk)

    def logged():
        rows = query(
            "SELECT recId, calltime FROM orbdata.called "
            f"WHERE number = '{number}' AND ucode = 'U001' ORDER BY Id DESC"
        )
        return rows[0] if len(rows) == calls_before + 1 else None

    rec_id, calltime = wait_for("the answered call was not written to the call log", logged, 10)
    expect("called.recId of the incoming call", rec_id, "-1")
    if int(calltime) <= 0:
        raise Failure(f"the incoming call's calltime is {calltime}, not above 0")
    note(f"incoming call's calltime: {calltime}")


def decoded(path):
    """A text file of the client: UTF-8 with its mark, UTF-16 with its mark, else CP949."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        raise Failure(f"{path} was not written") from None
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16")
    return data.decode("cp949")


def mode_of(path):
    return oct(os.lstat(path).st_mode & 0o7777)[2:]


def stopped_by_sigterm(desk):
    """A session's logout: SIGTERM ends the client by its window's own close. The template
    and the message typed only into the window reach their files, the settings are written,
    and the lock and the socket are gone."""
    step("7. SIGTERM")
    base = os.path.join(ENV["E2E_WORK"], "base")
    template = "끝나기 전 콜노트"
    message = "끝나기 전 문자"
    set_text(desk.find(ROLE_TEXT, "콜노트"), template)
    add = desk.find(ROLE_BUTTON, "콜노트 추가")
    wait_for('the button "콜노트 추가" did not turn on for a new note', lambda: enabled(add))
    press(add)
    set_text(desk.find(ROLE_TEXT, "메시지"), message)
    expect("message memo", text_of(desk.find(ROLE_TEXT, "메시지")), message)
    runtime = ENV["XDG_RUNTIME_DIR"]
    held = sorted(n for n in os.listdir(runtime) if n.startswith("orbelin-"))
    if not any(n.endswith(".lock") for n in held) or not any(n.endswith(".socket") for n in held):
        raise Failure(f"the client holds no lock and socket in {runtime}: {held}")

    pid = int(ENV["E2E_CLIENT_PID"])
    # session.sh takes the client's end as asked for, and checks its status.
    open(os.path.join(ENV["E2E_WORK"], "client-stopped"), "w").close()
    os.kill(pid, 15)
    note(f"sent SIGTERM to {pid}")

    def ended():
        try:
            with open(f"/proc/{pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except FileNotFoundError:
            return True

    wait_for("the client did not end after SIGTERM", ended, timeout=30)
    note("the client ended")
    note_file = os.path.join(base, "db", "note.txt")
    send_file = os.path.join(base, "db", "send.txt")
    ini = os.path.join(base, os.path.basename(ENV["E2E_CLIENT"]) + ".ini")
    templates = decoded(note_file).splitlines()
    if template not in templates:
        raise Failure(f"db/note.txt does not hold the template {template!r}: {templates}")
    expect("db/send.txt", decoded(send_file), message)
    settings = decoded(ini)
    if "[RightWin]" not in settings or "width=" not in settings:
        raise Failure(f"the desk's settings were not written to {ini}: {settings!r}")
    # The window's layout lives beside the settings; a logout must keep it as a close does.
    layout = os.path.join(base, os.path.basename(ENV["E2E_CLIENT"]) + ".layout.ini")
    if not os.path.exists(layout):
        raise Failure(f"the window's layout was not written to {layout}")
    kept = decoded(layout)
    if "[Window]" not in kept or "width=" not in kept or "widths=" not in kept:
        raise Failure(f"the window's layout in {layout} lacks the window or the columns: {kept!r}")
    note("note.txt, send.txt, the settings and the layout written")
    for path, mode in ((note_file, "600"), (send_file, "600"), (ini, "600"),
                       (os.path.join(base, "db"), "700"), (os.path.join(base, "sms"), "700")):
        expect(f"mode of {os.path.relpath(path, base)}", mode_of(path), mode)
    left = sorted(n for n in os.listdir(runtime) if n.startswith("orbelin-"))
    if left:
        raise Failure(f"the lock or socket stayed behind in {runtime}: {left}")
    note("lock and socket gone")


def run():
    # A client under the sanitizers answers slowly at times; the default of 0.8 s per call
    # would turn that into spurious errors.
    Atspi.set_timeout(5000, 20000)
    number = ENV["E2E_TARGET_NUMBER"]
    login()
    desk = open_desk()
    day_at_a_glance(desk)
    target_id = take_row(desk, number, ENV["E2E_TARGET_NAME"])
    call_and_record(desk, number, target_id)
    check_database(number, target_id)
    incoming_call(desk, ENV["E2E_RING_NUMBER"])
    stopped_by_sigterm(desk)


def outcome(script_run):
    """Runs one script's steps and answers its exit status: every e2e script ends so."""
    try:
        script_run()
    except Failure as e:
        print(f"FAILED: {e}", flush=True)
        return 1
    except Exception:  # a vanished object or a broken bus: still a failure, with its trace
        traceback.print_exc()
        print("FAILED: unexpected error (trace above)", flush=True)
        return 1
    if problems:
        print(f"FAILED: {len(problems)} problem(s):", flush=True)
        for p in problems:
            print(f" - {p}", flush=True)
        return 1
    print("PASSED", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(outcome(run))
