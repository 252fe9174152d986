#!/usr/bin/env python3
"""The rooms' include graph: which room's sources include which room's headers.

Every room includes only from the rooms it stands on (ALLOWED below, the
table of ARCHITECTURE.md), and the rooms form no circle. A room is the
folder of a source file; its tests/ folder belongs to it and may also stand
on the testing rooms. Only quoted includes of our own headers count.

  include_graph.py SOURCE_DIR           check; exit 1 naming each fault
  include_graph.py SOURCE_DIR --print   the graph as it is, one room a line
  include_graph.py --self-test          the check finds what it is to find
"""
import os
import re
import sys

TESTING = {"link/testing", "store/testing", "tools/metersim/testing"}

# room -> the rooms it stands on; it may include from them and from all they
# stand on in turn. A new arrow is added here and in ARCHITECTURE.md.
STANDS_ON = {
    "link": set(),
    "link/qt": {"link"},
    "link/win": {"link"},
    "link/factory": {"link/qt", "link/win"},
    "link/fuzz": {"link"},
    "link/testing": {"link"},
    "params": {"link"},
    "current": {"params"},
    "archives": {"current"},
    "charts": {"archives"},
    "charts/qt": {"charts"},
    "session": {"archives"},
    "store": {"session", "charts"},
    "store/testing": {"store"},
    "summary": {"archives"},
    "summary/stored": {"summary", "store"},
    "summary/qt": {"summary/stored"},
    "history": {"store", "charts/qt"},
    "viewer": {"link"},
    "start": set(),
    "start/qt": set(),
    "poll": {"store", "link/factory", "summary"},
    "window": {"session", "store", "history", "summary/qt", "charts/qt", "viewer", "start", "start/qt",
               "link/factory"},
    "web": {"store", "summary/stored", "poll", "viewer"},
    "web/bench": {"web", "store/testing"},
    "cli": {"poll", "summary/stored", "start/qt"},
    "modemprep": {"link/qt", "link/win", "start", "start/qt"},
    "tools/metersim": set(),
    "tools/metersim/testing": set(),
    "tools/tour_kit": {"tools/metersim/testing"},
    "tools/talvarc_tour": {"tools/tour_kit", "window"},
    "tools/modemprep_tour": {"tools/tour_kit", "modemprep"},
    "tools/text_check": set(),
    "tools/jobrun": {"session", "link/factory"},
    "tools/probe": {"params", "link/factory"},
    "bench": {"poll", "summary/stored", "window", "store/testing", "link/testing", "tools/metersim/testing"},
}

# A room's tests stand on the room, on the testing rooms and on the real
# lines (the simulated meter is read through them); a few test a lower room
# from above.
TESTS_ALSO = {"link/qt", "link/factory"}
TESTS_EXTRA = {
    "link/factory": {"session"},   # a job over the factory's line
    "charts": {"charts/qt"},
    "start": {"start/qt"},
    "viewer": {"archives"},        # the archive tests' report files
}

# What the window may take from poll/: nothing, it reads no fleet.
WINDOW_FROM_POLL = set()


def below(room, seen=None):
    """Every room `room` stands on, directly or through another."""
    seen = set() if seen is None else seen
    for r in STANDS_ON.get(room, ()):
        if r not in seen:
            seen.add(r)
            below(r, seen)
    return seen


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(top):
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build" and not d.startswith("build")]
        for f in files:
            if f.endswith((".cpp", ".h")):
                yield os.path.relpath(os.path.join(folder, f), top)


def room_of(path):
    parts = path.split("/")[:-1]
    if "tests" in parts:
        return "/".join(parts[: parts.index("tests")]), True
    return "/".join(parts), False


def faults_of(top):
    files = sorted(sources(top))
    by_name = {}
    for f in files:
        if f.endswith(".h"):
            by_name.setdefault(os.path.basename(f), []).append(f)
    edges = {}  # (from room, to room) -> an example "file includes header"
    faults = []
    for f in files:
        room, test = room_of(f)
        with open(os.path.join(top, f), encoding="utf-8", errors="replace") as text:
            for name in INCLUDE.findall(text.read()):
                here = os.path.normpath(os.path.join(os.path.dirname(f), name))
                if here in files:
                    target = here
                else:
                    found = by_name.get(os.path.basename(name), [])
                    if not found:
                        continue  # generated or a library's own header
                    if len(found) > 1:
                        faults.append(f"{f}: \"{name}\" names several headers: {', '.join(found)}")
                        continue
                    target = found[0]
                to, _ = room_of(target)
                if to == room:
                    continue
                edges.setdefault((room, to, test), f"{f} includes {target}")
    for (a, b, test), example in sorted(edges.items()):
        if a not in STANDS_ON:
            faults.append(f"room {a} is not in the table of rooms ({example})")
            continue
        allowed = below(a)
        if test:
            allowed |= TESTING | TESTS_ALSO | {a}
            for r in TESTS_EXTRA.get(a, ()):
                allowed |= {r} | below(r)
        if b not in allowed:
            faults.append(f"{a}{'/tests' if test else ''} must not include from {b}: {example}")
        if a == "window" and b == "poll" and os.path.basename(example.split(" includes ")[1]) not in WINDOW_FROM_POLL:
            faults.append(f"window includes an internal header of poll: {example}")
    # No circle among the rooms as they include (tests apart).
    graph = {}
    for (a, b, test) in edges:
        if not test:
            graph.setdefault(a, set()).add(b)
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                faults.append("circle of rooms: " + " -> ".join(path[path.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return faults, edges


def self_test():
    """A small tree with each fault once: poll over cli, the window on a poll
    header, a circle; and a tree without one."""
    import tempfile
    cases = [
        ({"cli/fleet.h": "", "poll/queue.h": '#include "fleet.h"\n'}, "poll must not include from cli"),
        ({"poll/queue.h": "", "window/form.cpp": '#include "queue.h"\n'}, "window includes an internal header"),
        ({"link/a.h": '#include "b.h"\n', "params/b.h": '#include "a.h"\n'}, "circle of rooms"),
        ({"link/a.h": "", "params/b.h": '#include "a.h"\n', "cli/tests/t.cpp": '#include "b.h"\n'}, None),
    ]
    bad = 0
    for tree, expected in cases:
        with tempfile.TemporaryDirectory() as top:
            for path, text in tree.items():
                os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(top, path), "w", encoding="utf-8") as f:
                    f.write(text)
            faults, _ = faults_of(top)
            found = any(expected in f for f in faults) if expected else not faults
            if not found:
                bad += 1
                print(f"self-test: {sorted(tree)}: expected {expected!r}, got {faults}")
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    faults, edges = faults_of(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--print":
        rooms = {}
        for (a, b, test) in edges:
            if not test:
                rooms.setdefault(a, set()).add(b)
        for a in sorted(rooms):
            print(f"{a}: {' '.join(sorted(rooms[a]))}")
        return 0
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
