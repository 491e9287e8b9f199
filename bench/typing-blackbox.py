#!/usr/bin/python3
"""The real program typed into from outside, as a user would: 5 keys a second at the end of a page of
ordinary lines, with the copies of unsaved text kept and without. Prints, for each page size, the
bytes written to the disk a minute (from /proc/PID/io), the processor time of the thread of the
windows and of the writer (per thread, from /proc/PID/task), the memory before and at its peak; then
the program is killed, started again and asked to recover: how long the question took to come, how
long Yes took beside opening the file, and how many of the typed keys came back.

Run it on an X display with a window manager, for instance:
    tests/with-x-display --window-manager python3 bench/typing-blackbox.py build/kavelpad
    tests/with-x-display --window-manager python3 bench/typing-blackbox.py build/kavelpad --sizes 1MB --seconds 20
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def answer(window, key):
    """Presses and releases a key in a window that the key may close or that may open another one.
    Given a window, xdotool decides per event whether to go through the server (the window has the
    focus) or to send the event to the window alone: when the press closes the window, the release
    then bypasses the server, which takes the key as held and repeats it, 25 times a second, into
    whatever has the focus next. Sent to the focus, both go through the server, as a keyboard's do."""
    if xdotool("getwindowfocus") != [window]:
        xdotool("windowactivate", "--sync", window)
    xdotool("key", key)


def frame_windows(pid):
    return xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Kavel Pad$")


def transient(window):
    out = subprocess.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    return "window id" in out


def wait_for(condition, limit, step=0.01):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        found = condition()
        if found:
            return found, time.monotonic() - start
        time.sleep(step)
    sys.exit("gave up waiting")


def thread_ticks(pid):
    ticks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except FileNotFoundError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ticks[(int(tid), name)] = int(fields[11]) + int(fields[12])
    return ticks


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def written(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("write_bytes:"):
                return int(line.split()[1])
    return 0


def idle(pid, quiet=0.5, limit=600, main_only=False):
    """Waits until the program's threads (or the thread of its windows) have used no processor time
    for a while; returns how long they were busy."""
    def used():
        return sum(t for (tid, _), t in thread_ticks(pid).items() if not main_only or tid == pid)
    start = time.monotonic()
    last, since = used(), time.monotonic()
    while time.monotonic() - start < limit:
        # As often as the kernel counts the threads' time: busy until the last count that moved.
        time.sleep(1 / TICK)
        now = used()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return since - start
    sys.exit("the program never went idle")


def start(program, state):
    env = dict(os.environ, XDG_STATE_HOME=state)
    env.pop("QT_QPA_PLATFORM", None)
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc


def open_page(proc, frame, path):
    answer(frame, "ctrl+o")
    dialog, _ = wait_for(lambda: xdotool("search", "--all", "--onlyvisible", "--pid", str(proc.pid), "--name", "^Open$"), 10)
    xdotool("type", "--window", dialog[0], path)
    # Timed as Yes is below: from the key that closes the box until the thread of the windows is done.
    answer(dialog[0], "Return")
    return idle(proc.pid, main_only=True)


def run(program, path, keys, kept, folder):
    state = os.path.join(folder, "state") if kept else os.path.join(folder, "no-state-folder")
    if not kept:
        open(state, "w").close()  # a file where the folder would go: no copies are kept
    proc = start(program, state)
    (frame,), _ = wait_for(lambda: frame_windows(proc.pid)[:1], 20)
    opened = open_page(proc, frame, path)
    xdotool("windowactivate", "--sync", frame)
    xdotool("key", "--window", frame, "ctrl+End")
    idle(proc.pid)
    before = {"rss": status(proc.pid, "VmRSS"), "written": written(proc.pid), "ticks": thread_ticks(proc.pid)}
    began = time.monotonic()
    for i in range(keys):
        xdotool("key", "--window", frame, "x")
        time.sleep(max(0, began + (i + 1) * 0.2 - time.monotonic()))
    typed = time.monotonic() - began
    figures = {"opened": opened, "typed": typed, "rss": before["rss"]}
    if kept:
        # Killed as soon as the last key is in: what the next start brings back is what a crash keeps.
        time.sleep(0.05)
        figures.update(measure(proc, before, typed))
        copies = os.path.join(state, "kavelpad")
        figures["base"] = sum(os.path.getsize(os.path.join(copies, name)) for name in os.listdir(copies) if ".base-" in name)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        figures.update(recover(program, state, path, keys))
    else:
        time.sleep(1.5)
        figures.update(measure(proc, before, typed))
        proc.kill()
        proc.wait()
    return figures


def measure(proc, before, typed):
    after = thread_ticks(proc.pid)
    main = writer = 0
    for (tid, name), ticks in after.items():
        used = ticks - before["ticks"].get((tid, name), 0)
        if tid == proc.pid:
            main += used
        elif name == "copy writer":
            writer += used
    return {"written": written(proc.pid) - before["written"], "peak": status(proc.pid, "VmHWM"),
            "main": main / TICK / typed * 100, "writer": writer / TICK / typed * 100}


def recover(program, state, path, keys):
    size_before = os.path.getsize(path)
    began = time.monotonic()
    proc = start(program, state)
    question, asked = wait_for(lambda: [w for w in frame_windows(proc.pid) if transient(w)], 60)
    yes = time.monotonic()
    answer(question[0], "Return")
    # Shown once the thread of the windows is done; the writer may go on in the background.
    shown = idle(proc.pid, main_only=True)
    (frame,) = [w for w in frame_windows(proc.pid) if not transient(w)][:1]
    answer(frame, "ctrl+s")
    idle(proc.pid)
    # The keys typed came at the end of the page: those that came back are the x's it ends with.
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - keys - 4096))
        tail = f.read()
    back = len(tail) - len(tail.rstrip(b"x"))
    proc.kill()
    proc.wait()
    return {"question": asked, "yes": shown, "lost": keys - back, "started": yes - began}


def page(path, size):
    line = b"<P>An ordinary line of a page, with <B>some</B> words in it and a <A HREF=\"x.htm\">link</A>.</P>\n"
    with open(path, "wb") as f:
        left = size
        block = line * 4096
        while left > 0:
            f.write(block[:left])
            left -= len(block)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--sizes", default="1MB,256MB,1GiB")
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    units = {"MB": 10**6, "MiB": 2**20, "GiB": 2**30}
    keys = args.seconds * 5
    print("| page | MiB written a minute after the base (no copies) | the base, once | CPU main / writer |"
          " memory before -> peak (no copies) | question after | Yes shows it (opening; opening, copies kept) | keys lost of %d |" % keys)
    print("|---|---|---|---|---|---|---|---|")
    for size in args.sizes.split(","):
        number = size.rstrip("MBGi")
        count = int(number) * units[size[len(number):]]
        with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR", "/tmp")) as folder:
            path = os.path.join(folder, "page.htm")
            page(path, count)
            bare = run(args.program, path, keys, False, folder)
            page(path, count)
            kept = run(args.program, path, keys, True, folder)
        minute = 60 / kept["typed"]
        print("| %s | %.2f (%.2f) | %.1f MiB | %.1f %% / %.1f %% | %.0f -> %.0f MiB (%.0f -> %.0f) | %.2f s | %.2f s (%.2f s; %.2f s) | %d |" % (
            size, max(0, kept["written"] - kept["base"]) / 2**20 * minute, bare["written"] / 2**20 * 60 / bare["typed"],
            kept["base"] / 2**20, kept["main"], kept["writer"],
            kept["rss"] / 1024, kept["peak"] / 1024, bare["rss"] / 1024, bare["peak"] / 1024, kept["question"], kept["yes"],
            bare["opened"], kept["opened"], kept["lost"]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
