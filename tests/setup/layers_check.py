#!/usr/bin/env python3
"""Keeps the runtime's layers one-way.

Every folder directly under setup/ is a layer; calls run down only:

    base < package < services < engine < actions < install < ui < app

(resources/ holds the program's resources and belongs to no layer: any layer
may include its headers.)

  layers_check.py includes SETUP_DIR
      Reads every #include "layer/..." of the runtime's sources and fails on
      an include from a lower layer into a higher one, and on a circle of
      includes between files of different layers (a file and its header count
      as one).

  layers_check.py symbols BUILD_SETUP_DIR NM
      Reads the symbols of the runtime's objects in the mingw tree (nm) and
      fails on a call or a data reference from a lower layer into a higher
      one, and on a circle of such references between objects of different
      layers. This catches what the compiler cannot: a function declared in
      the header of another layer than the one that defines it.

  layers_check.py self-test
      Runs the include check on small trees of its own: a sound one must pass,
      one with an upward include and one with a circle must fail.

Exit code 0 when the layers hold, 1 with one line per fault otherwise.
"""

import os
import re
import subprocess
import sys
import tempfile

LAYERS = ["base", "package", "services", "engine", "actions", "install", "ui", "app"]
NEUTRAL = {"resources"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank(layer):
    return LAYERS.index(layer)


def layer_of(relative):
    first = relative.split("/", 1)[0]
    return first if first in LAYERS else None


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; answers the components of more than one node."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]
    for root in graph:
        if root in index:
            continue
        work = [(root, iter(graph.get(root, ())))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for succ in edges:
                if succ not in index:
                    index[succ] = low[succ] = counter[0]
                    counter[0] += 1
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(graph.get(succ, ()))))
                    advanced = True
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def check_graph(edges, layer_of_node, what):
    """edges: {(a, b): reason}. Answers the faults: upward arrows, circles across layers."""
    faults = []
    graph = {}
    for (a, b), reason in sorted(edges.items()):
        la, lb = layer_of_node(a), layer_of_node(b)
        if la is None or lb is None:
            continue
        graph.setdefault(a, set()).add(b)
        if rank(la) < rank(lb):
            faults.append(f"{what} from a lower layer into a higher one: {a} ({la}) -> {b} ({lb}): {reason}")
    for component in strongly_connected(graph):
        layers = sorted({layer_of_node(n) for n in component}, key=rank)
        if len(layers) > 1:
            faults.append(f"circle of {what}s between layers {', '.join(layers)}: {' '.join(component)}")
    return faults


def unit(relative):
    """A file and its header are one unit: engine/plan.h and engine/plan.cpp are engine/plan."""
    return re.sub(r"\.(h|cpp|c)$", "", relative)


def check_includes(setup_dir):
    edges = {}
    sources = 0
    for folder, _, files in os.walk(setup_dir):
        for name in files:
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, setup_dir).replace(os.sep, "/")
            if layer_of(relative) is None:
                continue
            sources += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if target.split("/", 1)[0] in NEUTRAL or layer_of(target) is None:
                    continue
                a, b = unit(relative), unit(target)
                if a != b:
                    edges.setdefault((a, b), f'#include "{target}"')
    if sources == 0:
        return [f"no runtime sources under {setup_dir}"]
    return check_graph(edges, lambda n: layer_of(n), "include")


OBJECT = re.compile(r"CMakeFiles/(qf_(\w+?)(?:_pure)?|qfsetup)\.dir/(.+)\.(?:cpp|c)\.obj$")


def object_node(path):
    """The layer and name of an object of the runtime, or None for other objects."""
    match = OBJECT.search(path.replace(os.sep, "/"))
    if not match:
        return None
    target, layer, source = match.group(1), match.group(2), match.group(3)
    if target == "qfsetup":
        # The program's own objects are named by their path below setup/.
        return source if layer_of(source) else None
    return f"{layer}/{source}" if layer in LAYERS else None


def check_symbols(build_setup_dir, nm):
    objects = {}
    for folder, _, files in os.walk(build_setup_dir):
        for name in files:
            path = os.path.join(folder, name)
            node = object_node(path)
            if node:
                objects[node] = path
    if not objects:
        return [f"no runtime objects under {build_setup_dir}"]
    defined, undefined = {}, {}
    for node, path in sorted(objects.items()):
        out = subprocess.run([nm, path], capture_output=True, text=True, check=True).stdout
        needs = set()
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0] == "U":
                needs.add(parts[1])
            elif len(parts) == 3 and parts[1] in "TDBRC":
                defined.setdefault(parts[2], node)
        undefined[node] = needs
    edges = {}
    for node, needs in undefined.items():
        for symbol in sorted(needs):
            owner = defined.get(symbol)
            if owner and owner != node:
                edges.setdefault((node, owner), symbol)
    return check_graph(edges, lambda n: layer_of(n), "reference")


def self_test():
    def tree(files):
        root = tempfile.mkdtemp(prefix="layers_check_")
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    sound = {
        "base/memory.h": "#pragma once\n",
        "engine/plan.cpp": '#include "engine/plan.h"\n#include "base/memory.h"\n#include "resources/ids.h"\n',
        "engine/plan.h": '#include "format/filetable.h"\n',
        "ui/wizard/frame.cpp": '#include "engine/plan.h"\n#include "ui/backdrop/paint.h"\n',
        "ui/backdrop/paint.cpp": '#include "ui/wizard/frame.h"\n',
    }
    upward = dict(sound, **{"base/memory.cpp": '#include "base/memory.h"\n#include "engine/plan.h"\n'})
    circle = dict(sound, **{"engine/plan.h": '#include "engine/plan2.h"\n',
                            "engine/plan2.h": '#include "engine/plan3.h"\n',
                            "engine/plan3.h": '#include "actions/entries.h"\n',
                            "actions/entries.h": '#include "engine/plan.h"\n'})
    cases = [("sound tree", sound, 0), ("upward include", upward, 1), ("circle across layers", circle, 2)]
    failed = []
    for what, files, expected in cases:
        faults = check_includes(tree(files))
        ups = [f for f in faults if "lower layer into a higher" in f]
        circles = [f for f in faults if f.startswith("circle")]
        ok = (not faults) if expected == 0 else (ups if expected == 1 else circles)
        if not ok:
            failed.append(f"self-test {what}: expected {'no faults' if expected == 0 else 'a fault'}, got {faults}")
    return failed


def main(argv):
    if len(argv) == 3 and argv[1] == "includes":
        faults = check_includes(argv[2])
    elif len(argv) == 4 and argv[1] == "symbols":
        faults = check_symbols(argv[2], argv[3])
    elif len(argv) == 2 and argv[1] == "self-test":
        faults = self_test()
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if not faults:
        print("layers hold: " + " < ".join(LAYERS))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
