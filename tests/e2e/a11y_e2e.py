#!/usr/bin/python3
"""What a screen reader gets from the desk on a 1366x768 screen (or the run's E2E_SCREEN:
1920x1080 at 150 %), read over AT-SPI.

Run by tests/e2e/session.sh like desk_e2e.py, whose helpers it shares. It listens to the
accessibility bus from before the login, as a screen reader does, and checks that:
- no work-list grid hands its hidden columns (the row's Id) to assistive technology:
  neither as a column of its table nor as a header or a cell among its children;
- the phone's link coming up, the server's link lost and back, and a call's status changes (dialling, talking) are announced in
  words, as a notification showing, without the keyboard going to the status.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk_e2e as e2e  # noqa: E402
from desk_e2e import ENV, Atspi, Failure, descendants, note, pyatspi, step  # noqa: E402
from gi.repository import GLib  # noqa: E402

# Every announcement received: (event type, role of its source, its name).
heard = []


def on_event(event):
    try:
        source = event.source
        if source is None:
            return
        # What the object says now, not what an earlier event left in the cache.
        source.clear_cache()
        role = source.getRole()
        name = source.get_name()
    except Exception:  # the object may be gone by the time it is asked
        return
    if event.type.startswith("object:state-changed:showing") and event.detail1 != 1:
        return
    heard.append((event.type, role, name or ""))


def pump_until(what, probe, timeout=e2e.WAIT):
    """wait_for, with the events that arrived in the meantime delivered to on_event."""
    context = GLib.MainContext.default()

    def pumped():
        end = time.monotonic() + e2e.POLL
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.02)
        return probe()

    return e2e.wait_for(what, pumped, timeout=timeout)


def announced(words):
    """The notification that said words, if one has."""
    for kind, role, name in heard:
        if role == pyatspi.ROLE_NOTIFICATION and kind.startswith("object:state-changed:showing"):
            if words in name:
                return name
    return None


def heard_names():
    """What the notifications said, each event in turn; else every source heard."""
    notes = [f"{k} {n!r}" for k, r, n in heard if r == pyatspi.ROLE_NOTIFICATION]
    if notes:
        return notes
    return sorted({f"{Atspi.role_get_name(r) if r is not None else '?'} {n!r}" for _, r, n in heard})


def listen():
    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:showing", "object:property-change:accessible-name"):
        listener.register(kind)
    return listener


def screen_size():
    """The X screen's width and height; AT-SPI's desktop object has a size of its own."""
    out = subprocess.run(
        ["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True, timeout=10
    ).stdout.split()
    return int(out[0]), int(out[1])


DAY_TABLES = ("오늘과 이번 주 통화", "결과별 건수")


def check_grids(desk):
    step("3. the grids without their hidden columns")
    tables = descendants(desk.frame, lambda a: a.getRole() == pyatspi.ROLE_TABLE)
    # The day at a glance's tables are figures with row captions, not work lists: their
    # row headers are what a screen reader must read there.
    tables = [t for t in tables if t.name not in DAY_TABLES]
    if len(tables) < 7:
        raise Failure(f"the desk shows {len(tables)} tables, not the seven work lists")
    for grid in tables:
        # A list still being read replaces its cells while they are counted.
        for attempt in range(5):
            try:
                check_grid(grid)
                break
            except GLib.GError as e:
                if attempt == 4:
                    raise Failure(f"the cells of the grid {grid.name!r} kept going away: {e}")
                time.sleep(1)
    desk_row(desk)


def check_grid(grid):
    """No hidden column in the table, its headers or its children."""
    table = grid.queryTable()
    columns = [table.getColumnDescription(c) for c in range(table.nColumns)]
    if any(c.strip().lower() == "id" for c in columns):
        raise Failure(f"the grid {grid.name!r} has the hidden column Id: {columns}")
    headers = []
    for i in range(grid.childCount):
        child = grid.getChildAtIndex(i)
        if child is None:
            raise Failure(f"the grid {grid.name!r} has an empty child at {i}")
        if child.getRole() in (pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_COLUMN_HEADER):
            headers.append(child.name)
    if headers != columns:
        raise Failure(
            f"the grid {grid.name!r} has the column headers {headers} among its children, "
            f"its table the columns {columns}"
        )
    expected = (table.nRows + 1) * table.nColumns
    if grid.childCount != expected:
        raise Failure(
            f"the grid {grid.name!r} has {grid.childCount} children, not a header row and "
            f"{table.nRows} rows of {table.nColumns} cells ({expected})"
        )
    note(f"{grid.name}: {table.nRows} rows, columns {columns}")


def desk_row(desk):
    # For the log: what a screen reader reads of the row the next step takes.
    number = ENV["E2E_TARGET_NUMBER"]
    rows = desk.rows_with_number(number)
    if len(rows) != 1:
        raise Failure(f"the grid 호출자료 shows {number} in {len(rows)} rows, not one")
    target_id = e2e.scalar(
        f"SELECT Id FROM orbdata.userData WHERE ucode = 'U001' AND number = '{number}'"
    )
    cells = {desk.headers[c]: desk.table.getAccessibleAt(rows[0], c).name for c in range(desk.table.nColumns)}
    note(f"row of {number}: {cells} (userData Id {target_id})")


def run():
    e2e.Atspi.set_timeout(5000, 20000)
    listener = listen()  # noqa: F841 (kept alive for the whole run)
    w, h = screen_size()
    want = tuple(int(n) for n in os.environ.get("E2E_SCREEN", "1366x768x24").split("x")[:2])
    if (w, h) != want:
        raise Failure(f"the screen is {w}x{h}, not {want[0]}x{want[1]}")
    e2e.login()
    desk = e2e.open_desk()
    fx, fy, fw, fh = desk.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    note(f"desk at {(fx, fy, fw, fh)} on a {w}x{h} screen")
    check_grids(desk)
    # The day's figures read as the desk's own run reads them; F9 then gives the lists the
    # height in which the row the call takes is in sight on this screen.
    e2e.day_at_a_glance(desk)

    step("4. the link announced")
    said = pump_until(
        f"no notification said the phone light 폰접속중 went on; heard: {heard_names()}",
        lambda: announced("폰접속중 연결됨"),
    )
    note(f"announced: {said!r}")
    # The server light went on before the desk showed: a link lost and back is news.
    reply = e2e.console("drop messaging")
    if not reply.startswith("ok"):
        raise Failure(f"orbsim's console answered {reply!r} to the drop")
    for words in ("서버접속중 연결 안 됨", "서버접속중 연결됨"):
        said = pump_until(
            f"no notification said {words}; heard: {heard_names()}", lambda: announced(words)
        )
        note(f"announced: {said!r}")

    step("5. a call's status announced")
    number = ENV["E2E_TARGET_NUMBER"]
    e2e.take_row(desk, number, ENV["E2E_TARGET_NAME"])
    button = desk.buttons["전화걸기"]
    pump_until("전화걸기 did not become enabled", lambda: e2e.enabled(button))
    e2e.press(button)
    note("pressed 전화걸기")
    for words in ("발신중", "통화중"):
        said = pump_until(
            f"no notification said {words}; heard: {heard_names()}", lambda: announced(words)
        )
        note(f"announced: {said!r}")
    pump_until("the call did not end by itself", desk.hung_up_after_talk)
    said = pump_until(
        f"no notification said 통화종료; heard: {heard_names()}", lambda: announced("통화종료")
    )
    note(f"announced: {said!r}")


if __name__ == "__main__":
    sys.exit(e2e.outcome(run))
