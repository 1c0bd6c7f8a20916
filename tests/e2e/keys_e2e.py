#!/usr/bin/python3
"""The agent's daily path by the keyboard alone, read back over AT-SPI.

Run by tests/e2e/session.sh like desk_e2e.py, whose helpers it shares: every action here
is a key pressed on the virtual X server (xdotool), every check reads the accessible tree,
the simulator's log or the database. The lights and the call status are read as text.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk_e2e as e2e  # noqa: E402
from desk_e2e import (  # noqa: E402
    ENV,
    Failure,
    control,
    descendants,
    expect,
    frames,
    note,
    pyatspi,
    scalar,
    sim_log_from,
    sim_log_size,
    step,
    text_of,
    wait_for,
    window,
)

ROLE_TEXT = pyatspi.ROLE_TEXT
ROLE_BUTTON = pyatspi.ROLE_PUSH_BUTTON
KEYS_NOTE = "keys only e2e note"
KEYS_TEXT = "keys only e2e message"


def xdotool(*args, timeout=30):
    subprocess.run(["xdotool", *args], check=True, timeout=timeout)


def key(*names):
    xdotool("key", "--clearmodifiers", *names)
    note("key " + " ".join(names))


def type_text(text):
    xdotool("type", "--delay", "40", text)
    note(f"typed {text!r}")


def focus_window(title):
    """Gives the client's window of this title the X input focus: the virtual X server has
    no window manager to do it when a window appears."""
    pid = ENV["E2E_CLIENT_PID"]

    def found():
        r = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", pid, "--name", f"^{re.escape(title)}$"],
            capture_output=True,
            text=True,
            timeout=10,
        )
        return r.stdout.split()[0] if r.stdout.split() else None

    wid = wait_for(f"no X window {title!r} of the client", found)
    xdotool("windowfocus", "--sync", wid)


def focused(acc):
    return acc is not None and e2e.states(acc).contains(pyatspi.STATE_FOCUSED)


def the_focused(root, role, name):
    return wait_for(
        f"the keyboard is not in {name!r}",
        lambda: (lambda a: a if focused(a) else None)(control(root, role, name)),
    )


def tab_to(root, acc, what, limit=80):
    """Tab until acc has the keyboard focus: the way a keyboard user gets anywhere."""
    for _ in range(limit):
        if focused(acc):
            return
        key("Tab")
        time.sleep(0.15)
    raise Failure(f"{limit} presses of Tab never reached {what}")


def light(frame, name):
    """What a status light says: its description, the state in words."""
    for a in descendants(frame, lambda a: a.getRole() == e2e.ROLE_LABEL and a.name == name):
        if a.description:
            return a.description
    return None


def call_state(frame):
    timer = e2e.value_label(frame, "통화시간")
    return timer.description if timer is not None else None


def showing_box(words):
    """A message box of the client showing these words, or None."""
    app = e2e.the_app()
    if app is None:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is None or not e2e.showing(w):
            continue
        texts = [a.name for a in descendants(w, lambda a: a.getRole() == e2e.ROLE_LABEL)]
        if any(words in t for t in texts):
            return w
    return None


def say_yes_to_registering(number):
    """A result for a number that is no call target yet: the desk asks to register it, in a
    box with Qt's standard buttons in Korean; Enter says 예."""
    words = f"전화번호[{number}]를 호출자료에 등록하시겠습니까?"
    question = wait_for(f"no question to register {number}", lambda: showing_box(words))
    buttons = [a.name for a in descendants(question, lambda a: a.getRole() == ROLE_BUTTON)]
    if not any(n.startswith("예") for n in buttons) or "취소" not in buttons:
        raise Failure(f"the question's buttons are not in Korean: {buttons}")
    note(f"question with {buttons}")
    key("Return")
    wait_for("the question did not go away", lambda: showing_box(words) is None)
    # Without a window manager nobody hands the keyboard back to the desk.
    focus_window("Orbelin-")


def login():
    step("1. login dialog, by keys")
    dialog = wait_for(
        'the login dialog "Orbelin" did not appear',
        lambda: window("Orbelin", (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME)),
    )
    focus_window("Orbelin")
    user = the_focused(dialog, ROLE_TEXT, "아이디")
    type_text(ENV["E2E_LOGIN_ID"])
    key("Tab")
    the_focused(dialog, pyatspi.ROLE_PASSWORD_TEXT, "패스워드")
    type_text(ENV["E2E_LOGIN_PASSWORD"])
    key("Tab")
    key("Tab")  # past "계정정보 저장"
    phone = the_focused(dialog, ROLE_TEXT, "휴대폰번호")
    type_text(ENV["E2E_MOBILE"])
    expect("아이디", text_of(user), ENV["E2E_LOGIN_ID"])
    expect("휴대폰번호", text_of(phone), ENV["E2E_MOBILE"])
    # 확인 takes no focus and Enter presses nothing there: its key is Alt+O.
    key("alt+o")


def lights_and_desk():
    desk = e2e.open_desk()
    focus_window("Orbelin-")
    step("2b. lights and call status as text")
    expect(
        "서버접속중 light",
        wait_for("the server light never said 연결됨", lambda: light(desk.frame, "서버접속중") == "연결됨" and "연결됨"),
        "연결됨",
    )
    expect(
        "폰접속중 light",
        wait_for("the phone light never said 연결됨", lambda: light(desk.frame, "폰접속중") == "연결됨" and "연결됨"),
        "연결됨",
    )
    state = wait_for("the call timer has no status in words", lambda: call_state(desk.frame))
    if not state.startswith("대기"):
        raise Failure(f"the call status before any call reads {state!r}, not 대기")
    note(f"call status: {state!r}")
    for name in ("결번", "부재", "SMS발송"):
        desk.buttons[name] = desk.find(ROLE_BUTTON, name)
    desk.note = desk.find(ROLE_TEXT, "콜노트")
    desk.message = desk.find(ROLE_TEXT, "메시지")
    return desk


def take_row(desk, number):
    step("3. take a row, by keys")
    rows = desk.rows_with_number(number)
    if len(rows) != 1:
        raise Failure(f"the grid 호출자료 shows {number} in {len(rows)} rows, not one")
    row = rows[0]
    tab_to(desk.frame, desk.grid, "the grid 호출자료")
    for _ in range(desk.table.nRows + 1):
        if desk.table.isRowSelected(row):
            break
        key("Down")
        time.sleep(0.1)
    if not desk.table.isRowSelected(row):
        raise Failure(f"Down never reached row {row + 1} of 호출자료")
    key("Return")
    wait_for(
        f"Enter did not take {number} into the customer panel",
        lambda: text_of(desk.number_edit) == number,
    )
    note(f"customer panel 전화번호: {number}")
    return int(scalar(f"SELECT Id FROM orbdata.userData WHERE ucode = 'U001' AND number = '{number}'"))


def call_by_keys(desk, number, target_id):
    step("4. dial F2, note, result Ctrl+3")
    b = desk.buttons
    wait_for("전화걸기 did not become enabled", lambda: e2e.enabled(b["전화걸기"]))
    log_start = sim_log_size()
    key("F2")
    wait_for("after dialling the keyboard is not in the note 콜노트", lambda: focused(desk.note))
    note("keyboard in 콜노트")
    wait_for(
        "the call status never read 통화중",
        lambda: (call_state(desk.frame) or "").startswith("통화중"),
    )
    note(f"call status: {call_state(desk.frame)!r}")
    type_text(KEYS_NOTE)
    wait_for("the call did not end by itself", desk.hung_up_after_talk)
    state = call_state(desk.frame) or ""
    if not state.startswith("통화종료"):
        raise Failure(f"after the call the status reads {state!r}, not 통화종료")
    note(f"call status: {state!r}")
    calls = frames(sim_log_from(log_start), ">", "call")
    if len(calls) != 1 or f'"v2":"{number}","v3":"{target_id}"' not in calls[0]:
        raise Failure(f"orbsim did not receive one call of {number} for {target_id}: {calls}")
    expect("call note", text_of(desk.note), KEYS_NOTE)
    log_start = sim_log_size()
    key("ctrl+3")
    wait_for("Ctrl+3 did not record the result", lambda: not e2e.enabled(b["통화완료"]))
    sent = frames(sim_log_from(log_start), ">", "button")
    if len(sent) != 1 or '"v3":"3"' not in sent[0]:
        raise Failure(f"orbsim did not receive one result 3: {sent}")
    wait_for("after the result the keyboard is not in 전화번호", lambda: focused(desk.number_edit))
    note("keyboard in 전화번호")
    e2e.NOTE_TEXT = KEYS_NOTE
    e2e.check_database(number, target_id)


def hang_up_by_keys(desk):
    step("6. a call nobody answers: F3 hangs up, Ctrl+8 records 부재")
    b = desk.buttons
    # Typed into the number field: letters are dropped, digits stay.
    type_text("010x5551y0000")
    expect("전화번호 after typing", text_of(desk.number_edit), "01055510000")
    wait_for("전화걸기 did not become enabled", lambda: e2e.enabled(b["전화걸기"]))
    log_start = sim_log_size()
    key("F2")
    wait_for(
        "the call status never read 발신중",
        lambda: (call_state(desk.frame) or "").startswith("발신중"),
    )
    note(f"call status: {call_state(desk.frame)!r}")
    key("F3")
    wait_for(
        "after F3 the call did not end with only 결번 and 부재 on offer",
        lambda: not e2e.enabled(b["전화끊기"])
        and e2e.enabled(b["부재"])
        and not e2e.enabled(b["통화완료"]),
    )
    if not frames(sim_log_from(log_start), ">", "hangup"):
        raise Failure("orbsim did not receive the hang-up")
    state = call_state(desk.frame) or ""
    if not state.startswith("통화종료"):
        raise Failure(f"after hanging up the call status reads {state!r}, not 통화종료")
    note(f"call status: {state!r}")
    wait_for("after hanging up the keyboard is not on 결번", lambda: focused(b["결번"]))
    note("keyboard on 결번")
    log_start = sim_log_size()
    key("ctrl+8")
    say_yes_to_registering("01055510000")
    wait_for("Ctrl+8 did not record the result", lambda: not e2e.enabled(b["부재"]))
    sent = frames(sim_log_from(log_start), ">", "button")
    if len(sent) != 1 or '"v3":"8"' not in sent[0]:
        raise Failure(f"orbsim did not receive one result 8: {sent}")
    note("orbsim: hangup, button 8")


def text_by_keys(desk, number):
    step("7. a text message: Tab to 메시지, F6")
    tab_to(desk.frame, desk.number_edit, "the number field 전화번호")
    type_text(number)
    tab_to(desk.frame, desk.message, "the message 메시지")
    type_text(KEYS_TEXT)
    wait_for("SMS발송 did not become enabled", lambda: e2e.enabled(desk.buttons["SMS발송"]))
    log_start = sim_log_size()
    key("F6")
    toast = wait_for(
        "no alert said the message went",
        lambda: window("SMS를 발송하였습니다", (pyatspi.ROLE_ALERT,)),
    )
    note(f"alert: {toast.name!r}")
    sent = wait_for(
        "orbsim did not receive the text message",
        lambda: frames(sim_log_from(log_start), ">", "reqsms"),
        timeout=10,
    )
    if number not in sent[0] or KEYS_TEXT not in sent[0]:
        raise Failure(f"orbsim received another message: {sent}")
    note("orbsim: reqsms")


def ring_by_keys(desk, number):
    step("8. an incoming call: the ring window, F2 answers")
    log_start = sim_log_size()
    reply = e2e.console(f"ring {number}")
    if not reply.startswith("ok ring row"):
        raise Failure(f"orbsim's console answered {reply!r} to the ring")
    ring = wait_for(
        "the dialog 전화수신 did not appear", lambda: window("전화수신", (pyatspi.ROLE_DIALOG,))
    )
    if number not in (ring.description or ""):
        raise Failure(f"the ring window does not announce {number}: {ring.description!r}")
    note(f"ring window: {ring.name!r}, {ring.description!r}")
    wait_for(
        "the ring window did not take the keyboard",
        lambda: e2e.states(ring).contains(pyatspi.STATE_ACTIVE),
    )
    key("F2")
    wait_for("the window 전화수신 did not go away", lambda: window("전화수신", (pyatspi.ROLE_DIALOG,)) is None)
    wait_for(f"the desk's 전화번호 did not take {number}", lambda: text_of(desk.number_edit) == number)

    def answered():
        log = sim_log_from(log_start)
        return frames(log, ">", "answer") and frames(log, "<", "connect")

    wait_for("orbsim did not get the answer and connect the call", answered, timeout=10)
    note("orbsim: answer, connect")
    wait_for("the answered call did not end by itself", desk.hung_up_after_talk)
    focus_window("Orbelin-")
    key("ctrl+3")
    say_yes_to_registering(number)
    wait_for("Ctrl+3 did not record the answered call", lambda: not e2e.enabled(desk.buttons["통화완료"]))
    note("answered call recorded")


def run():
    e2e.Atspi.set_timeout(5000, 20000)
    login()
    desk = lights_and_desk()
    number = ENV["E2E_TARGET_NUMBER"]
    target_id = take_row(desk, number)
    call_by_keys(desk, number, target_id)
    hang_up_by_keys(desk)
    text_by_keys(desk, "01055517771")
    ring_by_keys(desk, ENV["E2E_RING_NUMBER"])


if __name__ == "__main__":
    sys.exit(e2e.outcome(run))
