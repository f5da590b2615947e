#!/usr/bin/env python3
"""The include graph of src/ folder by folder: prints each folder's includes of other folders,
and fails when folders include each other in a cycle or a layer reaches where it must not.

  python3 tools/layers/include_graph.py [SRC_DIR]

Folders are the first level under src/ (src/app/desktop counts as app). Rules:
  - no cycle between folders;
  - platform/ includes only platform/;
  - engine/ includes only engine/ and platform/;
  - game folders (play, stops, menus, controls, traffic, tools) include only platform/ and
    game folders;
  - app/ (the front ends) includes only engine/ and platform/: what it needs of the game comes
    through the platform.
"""
import os
import re
import sys

GAME = {"play", "stops", "menus", "controls", "traffic", "tools"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"', re.M)


def folder_graph(src):
    edges = {}
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src)
        if rel == ".":
            continue
        here = rel.split(os.sep)[0]
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(root, f), encoding="utf-8") as text:
                for target in INCLUDE.findall(text.read()):
                    if target != here and os.path.isdir(os.path.join(src, target)):
                        edges.setdefault(here, {}).setdefault(target, []).append(
                            os.path.join(rel, f))
    return edges


def cycles(edges):
    found, state = [], {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == "open":
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return found


def allowed(a, b):
    if a == "platform":
        return False
    if a == "engine":
        return b == "platform"
    if a in GAME:
        return b == "platform" or b in GAME
    if a == "app":
        return b in ("engine", "platform")
    return True


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
    edges = folder_graph(src)
    for a in sorted(edges):
        print(a, "->", ", ".join(f"{b} ({len(edges[a][b])})" for b in sorted(edges[a])))
    bad = 0
    for c in cycles(edges):
        print("cycle:", " -> ".join(c))
        bad += 1
    for a in sorted(edges):
        for b in sorted(edges[a]):
            if not allowed(a, b):
                print(f"{a} must not include {b}:", ", ".join(sorted(set(edges[a][b]))))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
