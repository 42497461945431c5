#!/usr/bin/env python3
"""The layout's promises, read from the #include lines under src/:
the classic command (src/classic) and the modern one (src/render) never
include each other; no file outside src/classic reaches the header of the
classic globals, directly or through another header; base includes only
base.   layout_test.py PATH/TO/src"""
import os
import re
import sys

src = sys.argv[1]
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
files = {}
for folder, _, names in os.walk(src):
    for name in names:
        if name.endswith((".h", ".cpp", ".inc")):  # .inc: tables written by scripts
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                files[os.path.relpath(path, src)] = include.findall(f.read())

globals_header = "classic/scene/scene.h"
faults = []


def reaches(start):
    seen, todo = set(), [start]
    while todo:
        for inc in files.get(todo.pop(), []):
            if inc not in seen:
                seen.add(inc)
                todo.append(inc)
    return seen


for path, includes in sorted(files.items()):
    part = path.split("/")[0]
    for inc in includes:
        if inc not in files:
            faults.append(f"{path}: includes {inc}, which is not under src/ (or is not a path from src/)")
        other = inc.split("/")[0]
        if {part, other} == {"classic", "render"}:
            faults.append(f"{path}: includes {inc} (classic and render stand apart)")
        if part == "base" and other != "base":
            faults.append(f"{path}: includes {inc} (base includes only base)")
    if part != "classic" and globals_header in reaches(path):
        faults.append(f"{path}: reaches {globals_header}, the classic globals")

for fault in faults:
    print(fault)
print(f"{len(files)} files, {len(faults)} faults")
sys.exit(1 if faults else 0)
