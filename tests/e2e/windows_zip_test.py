#!/usr/bin/env python3
"""The Windows zip, unpacked and worked under wine as a user would.

    windows_zip_test.py ZIP SAMPLE_LIBRARY ICON SHOT_FOLDER

Lists the zip: one top folder holding exactly the program, Qt's DLLs and plugins, the MinGW
runtime and the sample library, whose bytes must be the build's; Quarnel.exe must carry the
program icon. Unpacks it into a fresh folder with a Chinese name and runs the steps of
e2e_test.py there, under wine on a throwaway Xvfb display, in a throwaway wine prefix, started
from another folder. The prefix maps the Chinese system faces to free faces of the same
metrics, so that the screenshots show what a user sees.
Run it in a zh_CN UTF-8 locale (Windows code page 936, as on the users' systems; the scripts
build it, see scripts/wine-env.sh). WINE and WINESERVER name the programs where they are not
wine64 and wineserver on PATH.
Before those steps it starts and ends the program STARTS times in a row and fails on any
start that crashes (wine's crash report, "Unhandled ...", in the program's output).
Exit codes: 0 passed, 1 failed, 77 skipped (a tool or wine missing; a failure under CI=true).
"""

import os
import shutil
import struct
import subprocess
import sys
import zipfile

import e2e_test as e2e
from e2e_test import Failure, LIBRARY, Looks

# Starts in a row that must all come up and end without a crash: one start in three once
# crashed under wine as a thread that had used Qt ended.
STARTS = 20
CRASH_MARK = "Unhandled"

# Wine starts a program in a new prefix, and each restarted copy, slower than Linux does.
e2e.DEADLINE = 45.0

ZIP_FILES = {
    "Quarnel.exe", LIBRARY,
    "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll",
    "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll",
}

# The names a program asks for (Chinese and the English ones Windows also gives them) and
# the free faces of the same metrics that stand in for them, the first one installed taken:
# the Linux build's choices. AR PL UKai CN draws some ASCII wider than half a character.
KAI = ["AR PL KaitiM GB", "AR PL UKai CN"]
FACES = {
    "宋体": ["AR PL UMing CN"], "SimSun": ["AR PL UMing CN"],
    "楷体": KAI, "KaiTi": KAI,
    "黑体": ["WenQuanYi Zen Hei Mono"], "SimHei": ["WenQuanYi Zen Hei Mono"],
}


def replacement_line(name, faces):
    """A Replacements value: a list of faces (REG_MULTI_SZ, which regedit files write as
    UTF-16LE hex), of which wine maps the name onto the first one it has."""
    data = "".join(face + "\0" for face in faces) + "\0"
    return f'"{name}"=hex(7):' + ",".join(f"{b:02x}" for b in data.encode("utf-16-le")) + "\r\n"


def wine_program(name, fallback):
    found = os.environ.get(name.upper()) or shutil.which(name)
    return found or (fallback if os.access(fallback, os.X_OK) else None)


def icon_images(path):
    """The images of an .ico file, each of which windres copies into the program whole."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data)
    if kind != 1 or count == 0:
        raise Failure(f"{path} is no icon file")
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


class WineSession(e2e.Session):
    """The zip unpacked into the program's folder, the program run by wine."""

    def __init__(self, archive, sample, icon, shots, wine, wineserver):
        super().__init__(shots)
        self.archive, self.sample, self.icon = archive, sample, icon
        self.wine, self.wineserver = wine, wineserver
        self.program = os.path.join(self.program_folder, "Quarnel.exe")
        self.prefix = os.path.join(self.folder, "wine")

    def prepare(self):
        self.step_name = "zip"
        self.unpack()
        self.step_name = "wine prefix"
        self.make_prefix()

    def unpack(self):
        with zipfile.ZipFile(self.archive) as archive:
            entries = [i for i in archive.infolist() if not i.is_dir()]
            tops = {i.filename.split("/", 1)[0] for i in entries}
            if len(tops) != 1 or not next(iter(tops)).startswith("Quarnel-"):
                raise Failure(f"the zip should hold one top folder Quarnel-...: it holds {sorted(tops)}")
            names = {i.filename.split("/", 1)[1] for i in entries}
            if names != ZIP_FILES:
                raise Failure(f"the zip lacks {sorted(ZIP_FILES - names)} "
                              f"and has more: {sorted(names - ZIP_FILES)}")
            library_entry = next(i for i in entries if i.filename.endswith("/" + LIBRARY))
            # Without the UTF-8 flag, Windows' own unzip shows the name in the wrong code page.
            if not library_entry.flag_bits & 0x800:
                raise Failure(f"the zip stores {LIBRARY} without the UTF-8 name flag")
            archive.extractall(os.path.join(self.folder, "unpacked"))
        unpacked = os.path.join(self.folder, "unpacked", entries[0].filename.split("/", 1)[0])
        os.rename(unpacked, self.program_folder)
        with open(self.sample, "rb") as f:
            self.check_library(f.read(), "the zip")
        with open(self.program, "rb") as f:
            program = f.read()
        if not all(image in program for image in icon_images(self.icon)):
            raise Failure("Quarnel.exe does not carry the program icon")

    def wine_environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        env.update(self.program_environment())
        env.pop("DISPLAY", None)
        return env

    def make_prefix(self):
        env = self.wine_environment()
        try:
            subprocess.run([self.wine, "wineboot", "--init"], env=env, check=True, timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            faces = os.path.join(self.folder, "faces.reg")
            with open(faces, "w", encoding="utf-16") as f:
                f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n")
                f.writelines(replacement_line(name, faces) for name, faces in FACES.items())
            subprocess.run([self.wine, "regedit", "/S", faces], env=env, check=True, timeout=120,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([self.wineserver, "-w"], env=env, timeout=120)
            # Any program's font trace tells which face each name was mapped onto.
            trace = subprocess.run([self.wine, "reg", "query", "HKCU\\Software\\Wine\\Fonts"],
                                   env=dict(env, WINEDEBUG="trace+font"), capture_output=True,
                                   timeout=120).stderr.decode(errors="replace")
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
            raise Failure(f"wine could not make its prefix: {error}")
        for name, faces in FACES.items():
            if name.isascii() and f'mapping L"{faces[0]}" to L"{name}"' not in trace:
                raise Failure(f"wine does not map {name} onto {faces[0]} (is its font installed?)")

    def program_environment(self):
        return dict(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                    WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko installer

    def command(self):
        return [self.wine, self.program]

    def unix_path(self, argument):
        """A copy started by the program names itself by its Windows path (Z: is /)."""
        if argument[1:3] in (":\\", ":/") and argument[0] in "Zz":
            return "/" + argument[3:].replace("\\", "/")
        return argument

    def program_pids(self):
        """The copies of the program in this prefix, by the file they were started as."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if f"WINEPREFIX={self.prefix}".encode() not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    started_as = f.read().split(b"\0")[0].decode("utf-8", errors="replace")
            except OSError:
                continue
            if self.unix_path(started_as) == self.program:
                pids.append(int(entry))
        return pids

    def stop_programs(self):
        subprocess.run([self.wineserver, "-k"], env=self.wine_environment(), timeout=60)

    def crash_report(self):
        """Wine's crash report in the program's output, if any: from its first line on."""
        try:
            with open(self.log, "rb") as f:
                said = f.read().decode("utf-8", errors="backslashreplace")
        except OSError:
            return None
        at = said.find(CRASH_MARK)
        return None if at < 0 else said[at:at + 1500]

    def wait(self, what, condition):
        """As any wait, but a crash ends it at once instead of at the deadline."""
        def settled():
            report = self.crash_report()
            if report:
                self.fail(f"the program crashed while waiting for {what}:\n{report}")
            return condition()
        return super().wait(what, settled)


def repeated_starts(s):
    """Starts the program STARTS times, each up to its painted main window, and ends it by
    Alt+F4 as a user would; fails on a crash or a copy that does not end."""
    s.start_display()
    for number in range(1, STARTS + 1):
        s.step_name = f"start {number} of {STARTS}"
        s.start_program()
        dialog, _ = s.window("提示")
        s.focus(dialog, "提示")
        s.key("Return")  # OK with the default name
        s.gone(dialog, "提示")
        main, origin = s.window("Quarnel")
        look = Looks(origin)
        s.screen_until("the main window with its titles", look.window_up)
        s.focus(main, "Quarnel")
        s.key("alt+F4")
        s.wait("the program to end after Alt+F4", lambda: s.app.poll() is not None)
        s.wait("wine to be done with the copy", lambda: not s.program_pids())
        report = s.crash_report()
        if report:
            s.fail(f"the program crashed as it ended:\n{report}")
        s.app = None
    s.shoot("after-repeated-starts")


def steps(s):
    repeated_starts(s)
    e2e.run(s)


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    archive, sample, icon, shots = argv[1:]
    wine = (os.environ.get("WINE") or wine_program("wine64", "/usr/lib/wine/wine64")
            or wine_program("wine", "/usr/bin/wine"))
    wineserver = wine_program("wineserver", "/usr/lib/wine/wineserver")
    missing = e2e.missing_tools() + ([] if wine and wineserver else ["wine64 (wine)"])
    if missing:
        return e2e.skipped(f"{', '.join(missing)} not installed (scripts/deps windows-window installs them)")
    if not os.environ.get("LC_ALL", os.environ.get("LANG", "")).startswith("zh_CN"):
        print("FAILED: run in a zh_CN locale, as the users' systems are (scripts/wine-env.sh)",
              file=sys.stderr)
        return 1
    e2e.clear_shots(shots)
    return e2e.run_session(lambda: WineSession(archive, sample, icon, shots, wine, wineserver),
                           steps)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
