#!/usr/bin/env python3
"""Drives the built program in a real X window, as a user would.

    e2e_test.py PROGRAM SAMPLE_LIBRARY SHOT_FOLDER

Copies PROGRAM and the sample library into a fresh folder with a Chinese name, runs the copy
from another folder on a throwaway Xvfb display and works it with xdotool: the name dialog,
a title click, a search, the keys (Ctrl+F, F3, Ctrl+C, Ctrl+N, Tab and Ctrl+Tab in the content
box, Tab from the search box and Enter on 查找, Delete, Escape, Y in a question), the More panel, a new entry with the restart, the new entry last in
the list, a change in place (F2), the search of contents (Shift+Enter, Shift+F3) and the
tooltip of a search that finds nothing, a deletion and the font window's sizes and faces. After every step it compares the library file's bytes with the bytes the
file format rules give, and it keeps a numbered screenshot of every step in SHOT_FOLDER.
Every wait has a deadline; on expiry the test names the step and the window, prints the
program's last words and the screenshot it took. It ends what it started, also on failure.
The content view's text is read back exactly, through the clipboard (xclip).
Exit codes: 0 passed, 1 failed, 77 skipped (Xvfb, xdotool, xclip or ImageMagick's import
missing; under CI=true a missing tool fails instead: CI must never pass windows it did not drive). windows_zip_test.py runs the same steps on the Windows build under wine.
"""

import ctypes
import difflib
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
DEADLINE = 20.0  # seconds for any one wait; a window that takes longer is not coming
POLL = 0.05
SCREEN = (1360, 880)
IMPORT = "/usr/bin/import"  # another "import" may come first on PATH
LIBRARY = "代码记录文档.txt"  # the name dialog's default, plus ".txt"
CRLF = b"\r\n"
MARKER = b"-" * 10
PANEL_SPOT = (884, 0)  # secondary windows are moved here, right of the main window


# ----------------------------------------------------------------------------------------
# The library file's rules, as the expected bytes of every step are computed from them.

def file_lines(data):
    """Lines end at CR LF or at a lone CR; an LF alone is part of its line."""
    lines, start, i = [], 0, 0
    while i < len(data):
        if data[i] == 0x0D:
            lines.append(data[start:i])
            i += 2 if data[i + 1:i + 2] == b"\n" else 1
            start = i
        else:
            i += 1
    if start < len(data):
        lines.append(data[start:])
    return lines


def compacted(data):
    """What a start does to the file: every empty line dropped, every line ending in CR LF."""
    return b"".join(line + CRLF for line in file_lines(data) if line)


def entries_of(data):
    """[title, [content lines]] for each title line; empty lines, which the next start
    removes, belong to no entry."""
    entries = []
    for line in file_lines(data):
        if line[:10] == MARKER:
            entries.append([line[10:], []])
        elif line:
            entries[-1][1].append(line)
    return entries


def appended(data, title, content_lines):
    return data + CRLF + MARKER + title + CRLF + CRLF.join(content_lines) + CRLF


def rewritten(entries):
    """The whole file written from the table; a deleted slot (empty title) leaves one empty
    line, as the content of every slot is written with a leading CR LF per line."""
    out = b""
    for title, lines in entries:
        if title:
            out += MARKER + title + CRLF
        out += b"".join(CRLF + line for line in lines) + CRLF
    return out


# ----------------------------------------------------------------------------------------
# Screen captures: raw RGB of the whole screen, checked by regions and kept as PNG.

class Capture:
    def __init__(self, rgb):
        self.rgb = rgb
        self.width, self.height = SCREEN

    def pixels(self, rect, step=2):
        x0, y0, w, h = rect
        for y in range(y0, y0 + h, step):
            row = (y * self.width + x0) * 3
            line = self.rgb[row:row + w * 3]
            for i in range(0, w * 3, 3 * step):
                yield line[i], line[i + 1], line[i + 2]

    def fraction(self, rect, test):
        total = hits = 0
        for p in self.pixels(rect):
            total += 1
            hits += test(p)
        return hits / total

    def white(self, rect):
        return self.fraction(rect, lambda p: min(p) >= 235)

    def ink(self, rect):
        """Text strokes: dark, or the mid grey of a thin face smoothed (wine's)."""
        return self.fraction(rect, lambda p: max(p) <= 150)

    def differs(self, other, rect):
        """Fraction of pixels that changed visibly between two captures."""
        total = hits = 0
        for a, b in zip(self.pixels(rect), other.pixels(rect)):
            total += 1
            hits += max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2])) > 48
        return hits / total

    def save_png(self, path):
        w, h = SCREEN
        raw = b"".join(b"\0" + self.rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# ----------------------------------------------------------------------------------------
# Layout of the windows, in twips (15 twips = 1 pixel), relative to their client areas.

def px(left, top, width, height, origin=(0, 0)):
    return (origin[0] + left // 15, origin[1] + top // 15, width // 15, height // 15)


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


MAIN = {
    "more": px(11760, 2040, 1095, 735),           # Command1 "更多" / "收起"
    "search_box": px(7200, 1920, 2775, 975),      # Text2
    "content": px(240, 3240, 12735, 4335),        # Text1
    "list": px(240, 1680, 6735, 1260),            # List1
    "panel": px(7320, 1680, 4215, 1215),          # Frame1
}
PANEL = MAIN["panel"][:2]
MAIN.update({
    "new_entry": px(2880, 360, 975, 735, PANEL),  # Command7 "新建一条代码"
    "font": px(1560, 360, 975, 735, PANEL),       # Command6 "设置内容字体"
    "delete": px(240, 360, 975, 735, PANEL),      # Command5 "删除选中代码"
})
ENTRY = {
    "title": px(600, 480, 4455, 375),             # Text1
    "content": px(600, 1200, 6135, 3255),         # Text2
    "confirm": px(5280, 480, 1335, 495),          # Command1 "确认添加"
}
FONT_SIZES = px(120, 120, 4935, 735)[:2]            # Frame1
FONT_FACES = px(120, 1800, 4935, 735)[:2]           # Frame3
FONT = {
    "22": px(4080, 240, 615, 375, FONT_SIZES),      # Option5
    "宋体": px(360, 240, 735, 375, FONT_FACES),      # Option7
    "楷体": px(1320, 240, 735, 375, FONT_FACES),     # Option12
    "黑体": px(2280, 240, 735, 375, FONT_FACES),     # Option13
}


def inner(rect, margin=6, right=26):
    """A box's inside without its frame and its vertical scroll bar."""
    x, y, w, h = rect
    return (x + margin, y + margin, w - margin - right, h - 2 * margin)


def first_row(rect):
    """A point inside the first row of a list, whatever its row height."""
    return rect[0] + rect[2] // 3, rect[1] + 9


# ----------------------------------------------------------------------------------------

class Failure(Exception):
    pass


def readable(data):
    return data.decode("gbk", errors="backslashreplace")


def byte_diff(expected, actual):
    first = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
                 min(len(expected), len(actual)))
    out = [f"expected {len(expected)} bytes, found {len(actual)}; first difference at byte {first}"]
    exp = [repr(line) for line in readable(expected).splitlines(keepends=True)]
    act = [repr(line) for line in readable(actual).splitlines(keepends=True)]
    out += difflib.unified_diff(exp, act, "expected", "library file", lineterm="", n=2)
    return "\n".join(out)


def parent_death_signal():
    """Child processes get SIGTERM if this test dies without cleaning up (say, killed by
    ctest): an Xvfb left behind would outlive every run."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Session:
    """One run of the program on its own display. The program's folder and the folder it is
    started from are apart, and both have Chinese names with a space; the library file lies
    beside the program. Subclasses say how the program gets there and runs."""

    def __init__(self, shots):
        self.shots = shots
        self.folder = tempfile.mkdtemp(prefix="quarnel-e2e-")
        self.program_folder = os.path.join(self.folder, "代码 工具")
        self.working_folder = os.path.join(self.folder, "别的 文件夹")
        os.mkdir(self.working_folder)
        self.library = os.path.join(self.program_folder, LIBRARY)
        self.log = os.path.join(self.folder, "program.log")
        self.xvfb = None
        self.app = None
        self.env = None
        self.step_name = "start"
        self.shot_number = 0
        self.last_shot = None

    # --- processes -----------------------------------------------------------------------

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb_log = os.path.join(self.folder, "xvfb.log")
        with open(xvfb_log, "wb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=[write_end], stdout=log, stderr=log, preexec_fn=parent_death_signal)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + DEADLINE
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                if select.select([pipe], [], [], POLL)[0]:
                    chunk = pipe.read(16)
                    if not chunk:
                        break
                    number += chunk
        if not number.endswith(b"\n"):
            with open(xvfb_log, "rb") as log:
                said = log.read().decode(errors="backslashreplace")[-2000:]
            raise Failure(f"Xvfb reported no display within {DEADLINE:.0f} s; it said:\n{said}")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        self.env.update(self.program_environment(), DISPLAY=":" + number.decode().strip())

    def start_program(self):
        with open(self.log, "ab") as log:
            self.app = subprocess.Popen(self.command(), cwd=self.working_folder, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        preexec_fn=parent_death_signal, start_new_session=True)

    def stop(self):
        if self.app:
            try:
                os.killpg(self.app.pid, signal.SIGKILL)  # the copy we started and its children
            except ProcessLookupError:
                pass
        self.stop_programs()
        if self.app:
            self.app.wait()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if os.path.exists(self.log):
            shutil.copyfile(self.log, os.path.join(self.shots, "program.log"))
        shutil.rmtree(self.folder, ignore_errors=True)

    def program_output(self, lines=25):
        try:
            with open(self.log, "rb") as f:
                tail = f.read().decode("utf-8", errors="backslashreplace").splitlines()[-lines:]
        except OSError:
            tail = []
        return "\n".join(tail) if tail else "(nothing)"

    # --- X -------------------------------------------------------------------------------

    def tool(self, command):
        try:
            return subprocess.run(command, env=self.env, capture_output=True, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure(f"step '{self.step_name}': {' '.join(command)} hung for {DEADLINE:.0f} s")

    def xdotool(self, *args):
        done = self.tool(["xdotool", *args])
        return done.stdout.decode() if done.returncode == 0 else None

    def capture(self):
        done = self.tool([IMPORT, "-silent", "-window", "root", "-depth", "8", "rgb:-"])
        if done.returncode != 0 or len(done.stdout) != SCREEN[0] * SCREEN[1] * 3:
            raise Failure(f"step '{self.step_name}': import took no screenshot: "
                          f"{done.stderr.decode(errors='replace')}")
        return Capture(done.stdout)

    def shoot(self, label, capture=None):
        capture = capture or self.capture()
        self.shot_number += 1
        self.last_shot = os.path.join(self.shots, f"{self.shot_number:02d}-{label}.png")
        capture.save_png(self.last_shot)
        return capture

    def fail(self, message):
        try:
            self.shoot("failed")
        except Exception:  # the display may be what failed
            pass
        raise Failure(f"step '{self.step_name}': {message}")

    def wait(self, what, condition):
        deadline = time.monotonic() + DEADLINE
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                self.fail(f"gave up after {DEADLINE:.0f} s waiting for {what}")
            time.sleep(POLL)

    def visible_windows(self, title):
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$")
        return [int(w) for w in out.split()] if out else []

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window)) or ""
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
            self.fail(f"xdotool gave no geometry for window {window}: {out!r}")
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def window(self, title):
        """Waits for a visible window of that title; returns its id and the position of its
        client area (there is no window manager, so no frame around it)."""
        window = self.wait(f"the window '{title}' to show", lambda: self.visible_windows(title))[0]
        return window, self.geometry(window)[:2]

    def focus(self, window, title):
        def focused():
            if (self.xdotool("getwindowfocus") or "").strip() == str(window):
                return True
            self.xdotool("windowfocus", str(window))
            return False
        self.wait(f"the window '{title}' to take the keyboard focus", focused)

    def gone(self, window, title):
        self.wait(f"the window '{title}' to close",
                  lambda: window not in self.visible_windows(title))

    def move(self, window, spot):
        self.xdotool("windowmove", str(window), str(spot[0]), str(spot[1]))
        self.wait("a moved window to arrive", lambda: self.geometry(window)[:2] == spot)
        return spot

    def click(self, origin, rect_or_point):
        x, y = centre(rect_or_point) if len(rect_or_point) == 4 else rect_or_point
        self.xdotool("mousemove", str(origin[0] + x), str(origin[1] + y), "click", "1")

    def key(self, *keys):
        self.xdotool("key", "--delay", "40", *keys)

    def clipboard(self):
        done = self.tool(["xclip", "-selection", "clipboard", "-o"])
        return done.stdout.decode("utf-8", errors="backslashreplace") if done.returncode == 0 else None

    def check_content(self, origin, entry):
        """Copies the content view's whole text and compares it with the entry's content
        lines. Leaves the keyboard focus in the content view and the text selected."""
        expected = "\n".join(readable(line) for line in entry[1])
        self.click(origin, inner(MAIN["content"]))
        self.key("ctrl+a", "ctrl+c")
        found = []

        def copied():
            text = self.clipboard()
            if text is None:
                return False
            found[:] = [text]
            # One line break before each content line, however the toolkit writes it.
            return text.replace("\r\n", "\n").replace("\u2029", "\n") == "\n" + expected
        deadline = time.monotonic() + DEADLINE
        while not copied():
            if time.monotonic() > deadline:
                self.fail(f"the content view holds {found[0] if found else None!r}, "
                          f"not the content of '{readable(entry[0])}': {expected!r}")
            self.key("ctrl+a", "ctrl+c")
            time.sleep(POLL)

    def check_copied(self, entry):
        """Waits for the clipboard to hold the entry's content as the title list's copy
        gives it: without the leading line break."""
        expected = "\n".join(readable(line) for line in entry[1])
        found = []

        def copied():
            found[:] = [self.clipboard()]
            return found[0] is not None and found[0].replace("\r\n", "\n") == expected
        deadline = time.monotonic() + DEADLINE
        while not copied():
            if time.monotonic() > deadline:
                self.fail(f"the clipboard holds {found[0]!r}, not the content of "
                          f"'{readable(entry[0])}': {expected!r}")
            time.sleep(POLL)

    def type(self, text):
        assert text.isascii(), "only ASCII arrives reliably through xdotool type"
        self.xdotool("type", "--delay", "30", text)

    def screen_until_clicked(self, origin, rect, what, test):
        self.click(origin, rect)
        return self.screen_until(what, test)

    def screen_until(self, what, test):
        """Captures until the screen passes test; returns the capture that passed."""
        def passed():
            capture = self.capture()
            return capture if test(capture) else None
        return self.wait(what, passed)

    # --- the library file --------------------------------------------------------------

    def library_bytes(self):
        with open(self.library, "rb") as f:
            return f.read()

    def check_library(self, expected, when):
        actual = self.library_bytes()
        if actual != expected:
            self.fail(f"the library file is not what {when} should leave:\n{byte_diff(expected, actual)}")


class NativeSession(Session):
    """The program built for this machine, copied alone into its folder."""

    def __init__(self, program, sample, shots):
        super().__init__(shots)
        self.source, self.sample = program, sample
        self.program = os.path.join(self.program_folder, "Quarnel")

    def prepare(self):
        os.mkdir(self.program_folder)
        shutil.copy2(self.source, self.program)
        shutil.copyfile(self.sample, self.library)

    def program_environment(self):
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        return dict(QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=runtime)

    def command(self):
        return [self.program]

    def program_pids(self):
        """Every running copy of the program: the restarted one is no child of ours."""
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") == self.program:
                        pids.append(int(entry))
                except OSError:
                    pass
        return pids

    def stop_programs(self):
        for pid in self.program_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def at(origin, rect):
    return (origin[0] + rect[0], origin[1] + rect[1], rect[2], rect[3])


class Looks:
    """What the main window shows, told from a capture by thresholds (text rendering and the
    style's shades may vary; the differences tested for are large)."""

    def __init__(self, origin):
        self.content = at(origin, inner(MAIN["content"]))
        self.titles = at(origin, inner(MAIN["list"]))
        self.panel = at(origin, inner(MAIN["panel"], 4, 4))

    def window_up(self, c):
        """The title list is painted: white rows with text."""
        return c.white(self.titles) > 0.4 and c.ink(self.titles) > 0.01

    def content_hidden(self, c):
        """The background picture shows where the content view would be."""
        return self.window_up(c) and c.white(self.content) < 0.3

    def content_shown(self, c, like=None, unlike=()):
        """The content view shows text: the same as in capture like, or not as in unlike."""
        return (self.window_up(c) and c.white(self.content) > 0.7 and c.ink(self.content) > 0.0005
                and (like is None or c.differs(like, self.content) < 0.002)
                and all(c.differs(other, self.content) > 0.005 for other in unlike))

    def panel_shown(self, c):
        """The More panel's plain grey fill, where the search group shows the picture and a
        white box (the buttons on it are white in some styles: the fill is half of it)."""
        return c.fraction(self.panel, lambda p: 228 <= min(p) and max(p) <= 246
                          and max(p) - min(p) <= 4) > 0.3


def skipped(why):
    """Exit code for a run that cannot drive the windows: skipped, except under CI."""
    if os.environ.get("CI", "").lower() == "true":
        print(f"FAILED: {why}; under CI the windows must be driven", file=sys.stderr)
        return 1
    print(f"SKIPPED: {why}")
    return SKIP


def run(session):
    s = session
    sample = s.library_bytes()
    if s.xvfb is None:
        s.start_display()
    s.start_program()

    s.step_name = "name dialog"
    dialog, _ = s.window("提示")
    s.focus(dialog, "提示")
    s.shoot("name-dialog")
    s.check_library(sample, "showing the name dialog")
    s.key("Return")  # OK with the default name
    s.gone(dialog, "提示")

    s.step_name = "main window"
    main, origin = s.window("Quarnel")
    look = Looks(origin)
    s.shoot("main-window", s.screen_until(
        "the main window with its titles, the search group and no content view",
        lambda c: look.content_hidden(c) and not look.panel_shown(c)))
    library = compacted(sample)
    s.check_library(library, "the start's compaction")

    s.step_name = "click the first title"
    s.click(origin, first_row(MAIN["list"]))
    s.focus(main, "Quarnel")  # a click activates the main window; keys come later
    first = s.screen_until("the first entry's content to show", look.content_shown)
    s.shoot("first-title", first)
    s.check_content(origin, entries_of(library)[0])
    s.check_library(library, "a click on a title")

    s.step_name = "search"
    s.click(origin, MAIN["search_box"])  # selects the initial text: typing replaces it
    s.type("SQL")
    s.key("Return")
    s.shoot("search-SQL", s.screen_until(
        "the found entry's content to replace the first entry's",
        lambda c: look.content_shown(c, unlike=[first])))
    s.check_content(origin, next(e for e in entries_of(library) if b"SQL" in e[0]))
    s.check_library(library, "a search")

    s.step_name = "keys: Ctrl+F, F3, Ctrl+C"
    entries = entries_of(library)
    python = [i for i, e in enumerate(entries) if e[0].startswith(b"Python")]
    if len(python) < 2 or python[-1] > 3:
        s.fail("the sample library needs two Python titles before the SQL one")
    s.key("ctrl+f")
    s.type("Python")
    s.key("F3")  # from the SQL entry on, wrapping to the top
    s.screen_until("F3 to show the first Python entry", lambda c: look.content_shown(c, like=first))
    s.check_content(origin, entries[python[0]])
    s.key("F3")
    s.shoot("f3-next-python", s.screen_until(
        "a second F3 to show the next Python entry",
        lambda c: look.content_shown(c, unlike=[first])))
    s.check_content(origin, entries[python[1]])
    s.click(origin, first_row(MAIN["list"]))
    s.key("ctrl+c")
    s.check_copied(entries[0])
    s.check_library(library, "finding and copying with the keyboard")

    s.step_name = "More panel"
    s.click(origin, MAIN["more"])
    s.shoot("more-panel", s.screen_until("the More panel to replace the search group",
                                         look.panel_shown))
    s.check_library(library, "opening the More panel")

    s.step_name = "new entry"
    s.key("ctrl+n")
    form2, _ = s.window("添加一条代码")
    form2_origin = s.move(form2, PANEL_SPOT)
    s.click(origin, MAIN["new_entry"])  # the window that is open, shown again
    s.focus(form2, "添加一条代码")
    title, lines = b"e2e added entry", [b"first line", b"\tsecond line;"]
    s.click(form2_origin, ENTRY["title"])
    s.type(title.decode())
    s.click(form2_origin, ENTRY["content"])
    s.type(lines[0].decode())
    s.key("Return", "Tab")  # Tab types a tab in the content box
    s.type(lines[1].decode().lstrip("\t"))
    s.shoot("new-entry-typed")
    s.check_library(library, "typing into the new-entry window")
    s.key("ctrl+Tab", "space")  # Ctrl+Tab moves on to the confirm button
    question, _ = s.window("提示")
    s.focus(question, "提示")
    s.shoot("added-restart-question")
    library = appended(library, title, lines)
    s.check_library(library, "adding an entry")

    s.step_name = "restart"
    first_run = s.app
    s.key("Return")  # Yes: start a new copy and end this one
    try:
        first_run.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        s.fail("the first copy did not end after Yes to the restart")
    dialog, _ = s.window("提示")
    s.focus(dialog, "提示")
    s.shoot("restarted-name-dialog")
    if not s.program_pids():
        s.fail("no restarted copy is running")
    s.check_library(library, "the restart, before the name is given")
    s.key("Return")
    s.gone(dialog, "提示")

    s.step_name = "new entry last"
    main, origin = s.window("Quarnel")
    look = Looks(origin)
    s.screen_until("the restarted main window with the search group and no content view",
                   lambda c: look.content_hidden(c) and not look.panel_shown(c))
    library = compacted(library)
    s.check_library(library, "the restarted copy's compaction")
    s.click(origin, first_row(MAIN["list"]))
    s.focus(main, "Quarnel")
    s.key("End")
    last = s.screen_until("the last entry's content to show",
                          lambda c: look.content_shown(c, unlike=[first]))
    s.shoot("new-entry-last", last)
    s.check_content(origin, [title, lines])
    # The search finds the entry by its title, which no other entry shares: the view must
    # show what the last row showed.
    s.click(origin, first_row(MAIN["list"]))
    s.key("Home")
    s.screen_until("the first entry's content to show again",
                   lambda c: look.content_shown(c, like=first))
    s.click(origin, MAIN["search_box"])
    s.type("e2e")
    s.key("Tab", "Return")  # Tab moves on to 查找, and Enter presses it
    s.screen_until("the search for 'e2e' to show what the last row shows",
                   lambda c: look.content_shown(c, like=last))
    s.check_library(library, "browsing after the restart")

    library = daily_use(s, main, origin, look, library)

    s.step_name = "delete"
    s.click(origin, first_row(MAIN["list"]))
    s.focus(main, "Quarnel")
    s.key("Home", "Down")  # the second entry
    s.screen_until("the second entry's content to show",
                   lambda c: look.content_shown(c, unlike=[first, last]))
    s.key("Delete")
    question, _ = s.window("提示")
    s.focus(question, "提示")
    s.key("Escape")  # No
    s.gone(question, "提示")
    s.check_library(library, "answering No to the Delete key's question")
    s.click(origin, MAIN["more"])
    s.screen_until("the More panel", look.panel_shown)
    s.click(origin, MAIN["delete"])
    question, _ = s.window("提示")
    s.focus(question, "提示")
    s.shoot("delete-question")
    s.check_library(library, "asking whether to delete")
    s.key("y")  # 是
    s.gone(question, "提示")
    s.shoot("deleted", s.screen_until("the content view to empty and hide",
                                      look.content_hidden))
    entries = entries_of(library)
    entries[1] = [b"", []]
    library = rewritten(entries)
    s.check_library(library, "deleting the second entry")

    s.step_name = "font size"
    s.click(origin, first_row(MAIN["list"]))
    s.focus(main, "Quarnel")
    s.key("Home")
    small = s.screen_until("the first entry's content to show again",
                           lambda c: look.content_shown(c, like=first))
    s.click(origin, MAIN["font"])
    form3, _ = s.window("字体设置")
    form3_origin = s.move(form3, PANEL_SPOT)
    s.shoot("font-window")
    s.click(form3_origin, FONT["22"])
    big = s.screen_until(
        "the content to show in a bigger font",
        lambda c: look.content_shown(c) and c.ink(look.content) > 1.6 * small.ink(look.content))
    s.shoot("font-size-22", big)
    s.check_library(library, "changing the font size")

    s.step_name = "font faces"
    kai = s.screen_until_clicked(form3_origin, FONT["楷体"], "the content in 楷体",
                                 lambda c: look.content_shown(c, unlike=[big]))
    s.shoot("font-kai", kai)
    hei = s.screen_until_clicked(form3_origin, FONT["黑体"], "the content in 黑体",
                                 lambda c: look.content_shown(c, unlike=[big, kai]))
    s.shoot("font-hei", hei)
    s.shoot("font-song", s.screen_until_clicked(
        form3_origin, FONT["宋体"], "the content in 宋体 again, as at the start",
        lambda c: look.content_shown(c, like=big)))
    s.check_library(library, "changing the font face")
    s.focus(form3, "字体设置")
    s.key("Escape")
    s.gone(form3, "字体设置")

    s.step_name = "end"
    report = s.program_output(10_000)
    for mark in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
        if mark in report:
            s.fail(f"the program reported '{mark}'")


def shared_word(entries):
    """An ASCII word in the contents of two entries and in no title: (word, first, second)."""
    seen = {}
    for i, (_, lines) in enumerate(entries):
        for line in lines:
            for word in bytes(c if chr(c).isalnum() or c == 0x5F else 0x20 for c in line).split():
                if len(word) < 6 or not word.isascii() or any(word in t for t, _ in entries):
                    continue
                if word in seen and seen[word] != i:
                    return word, seen[word], i
                seen.setdefault(word, i)
    return None


def highlight(c, rect):
    """The selection's blue in the content view."""
    return c.fraction(rect, lambda p: p[2] >= 150 and p[0] <= 110 and p[2] - p[0] >= 80)


def daily_use(s, main, origin, look, library):
    """Changing an entry in place (F2), the search of contents (Shift+Enter, Shift+F3) with
    the match selected, and the tooltip of a search that finds nothing. Returns the library's
    bytes as these steps leave them."""
    s.step_name = "change an entry in place"
    entries = entries_of(library)
    s.click(origin, first_row(MAIN["list"]))
    s.focus(main, "Quarnel")
    s.key("Home")
    s.screen_until("the first entry's content to show", look.content_shown)
    s.key("F2")
    form2, _ = s.window("修改一条代码")
    form2_origin = s.move(form2, PANEL_SPOT)
    s.focus(form2, "修改一条代码")
    s.shoot("change-window")
    s.check_library(library, "opening the change window")
    s.click(form2_origin, ENTRY["title"])
    s.key("End")
    s.type(" v2")
    s.click(form2_origin, ENTRY["content"])
    s.key("ctrl+End", "Return", "Return")  # a blank line inside the content, then a line
    s.type("changed line")
    s.key("ctrl+Tab", "space")  # 确认修改
    s.gone(form2, "修改一条代码")
    entries[0] = [entries[0][0] + b" v2", entries[0][1] + [b" ", b"changed line"]]
    library = rewritten(entries)
    s.check_library(library, "confirming the change")
    s.shoot("changed", s.screen_until("the changed content to show", look.content_shown))
    s.check_content(origin, [entries[0][0], entries[0][1][:-2] + [b"", b"changed line"]])

    s.step_name = "search of contents"
    found = shared_word(entries)
    if not found:
        s.fail("the sample library needs an ASCII word in two contents and in no title")
    word, first_hit, second_hit = found
    s.click(origin, MAIN["search_box"])
    s.key("ctrl+a")
    s.type(word.decode())
    s.key("shift+Return")
    hit = s.screen_until(f"Shift+Enter to show '{word.decode()}' selected in its entry",
                         lambda c: look.content_shown(c) and highlight(c, look.content) > 0.001)
    s.shoot("content-search", hit)
    s.key("shift+F3")
    s.shoot("content-search-next", s.screen_until(
        "Shift+F3 to show the next entry with the word, selected",
        lambda c: look.content_shown(c, unlike=[hit]) and highlight(c, look.content) > 0.001))
    s.check_content(origin, entries[second_hit])
    s.check_library(library, "searching the contents")

    s.step_name = "nothing found"
    s.click(origin, MAIN["search_box"])
    s.key("ctrl+a")
    s.type("zzq_absent_word")
    before = s.capture()
    below = (origin[0] + MAIN["search_box"][0], origin[1] + MAIN["search_box"][1]
             + MAIN["search_box"][3], 160, 20)
    s.key("shift+Return")
    s.shoot("nothing-found", s.screen_until(
        "a tooltip below the search box", lambda c: c.differs(before, below) > 0.05
        and c.differs(before, look.content) < 0.002 and c.differs(before, look.titles) < 0.002))
    s.screen_until("the tooltip to go after a few seconds", lambda c: c.differs(before, below) < 0.01)
    if s.visible_windows("提示"):
        s.fail("a search that found nothing showed a dialog")
    s.check_library(library, "a search that found nothing")
    return library


def missing_tools():
    missing = [tool for tool in ("Xvfb", "xdotool", "xclip") if not shutil.which(tool)]
    return missing + ([] if os.access(IMPORT, os.X_OK) else [IMPORT + " (ImageMagick)"])


def clear_shots(shots):
    os.makedirs(shots, exist_ok=True)
    for old in os.listdir(shots):
        if old.endswith(".png") or old == "program.log":
            os.remove(os.path.join(shots, old))


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, sample, shots = argv[1:]
    if missing_tools():
        return skipped(f"{', '.join(missing_tools())} not installed (scripts/deps test installs them)")
    clear_shots(shots)
    return run_session(lambda: NativeSession(program, sample, shots))


def run_session(make_session, steps=None):
    """Runs the steps (run by default) in the session make_session gives, reports and
    cleans up."""
    steps = steps or run
    session = make_session()
    shots = session.shots

    def terminated(number, _frame):
        raise Failure(f"step '{session.step_name}': stopped by signal {number}")
    # A test runner that gives up on us sends a signal: still report and clean up.
    signal.signal(signal.SIGTERM, terminated)
    signal.signal(signal.SIGINT, terminated)
    started = time.monotonic()
    try:
        session.prepare()
        steps(session)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"--- the program's output (last lines):\n{session.program_output()}", file=sys.stderr)
        print(f"--- screenshot: {session.last_shot}", file=sys.stderr)
        return 1
    finally:
        session.stop()
    print(f"passed in {time.monotonic() - started:.1f} s; screenshots in {shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
