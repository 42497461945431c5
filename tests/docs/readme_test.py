#!/usr/bin/env python3
"""The README's commands as a new user types them at the top of a checkout.

    readme_test.py README.md VEXIL_BINARY [PYTHON MODULE_DIR]

Every `build/vexil ...` line of its indented code blocks runs in a temporary
folder that holds links to the checkout's docs/ and examples/ and a build/
with the programs, and must end with status 0 having written the picture its
-o names; the Python block (the one that starts with `import vexil`) runs too
when the module is given.  The README stays short: at most 180 lines.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

MAX_LINES = 180


def code_blocks(text):
    """The README's indented blocks, each a list of lines without the indent."""
    blocks, current = [], []
    for line in text.split("\n") + [""]:
        if line.startswith("    "):
            current.append(line[4:])
        elif line.strip() == "" and current:
            current.append("")
        else:
            if current:
                while current and current[-1] == "":
                    current.pop()
                blocks.append(current)
            current = []
    return blocks


def outputs(words):
    """The files a command's -o names, a %02d pattern as its first two frames."""
    if "-o" not in words:
        return []
    name = words[words.index("-o") + 1]
    if "%" in name:
        return [name % 0, name % 1]
    return [name]


def main():
    readme, vexil = sys.argv[1], os.path.realpath(sys.argv[2])
    python = sys.argv[3] if len(sys.argv) > 4 else None
    module = os.path.realpath(sys.argv[4]) if python else None
    checkout = os.path.dirname(os.path.realpath(readme))
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    faults = []
    if text.count("\n") > MAX_LINES:
        faults.append(f"the README has {text.count(chr(10))} lines, more than {MAX_LINES}")
    blocks = code_blocks(text)
    commands = [line.split("#")[0].strip() for block in blocks for line in block if line.startswith("build/vexil ")]
    scripts = ["\n".join(block) for block in blocks if block[0].startswith("import vexil")]
    if not commands:
        faults.append("no build/vexil command found in the README")
    if python and len(scripts) != 1:
        faults.append(f"{len(scripts)} Python blocks starting with 'import vexil', not 1")

    with tempfile.TemporaryDirectory() as tmp:
        for name in ("docs", "examples"):
            os.symlink(os.path.join(checkout, name), os.path.join(tmp, name))
        os.mkdir(os.path.join(tmp, "build"))
        os.symlink(vexil, os.path.join(tmp, "build", "vexil"))
        env = dict(os.environ, HOME=tmp, TMPDIR=tmp, PYTHONDONTWRITEBYTECODE="1")
        for command in commands:
            words = shlex.split(command)
            run = subprocess.run(words, cwd=tmp, env=env, capture_output=True, text=True, timeout=60)
            missing = [o for o in outputs(words) if not os.path.isfile(os.path.join(tmp, o))]
            if run.returncode != 0 or missing:
                faults.append(f"{command}: status {run.returncode}, missing {missing}: {run.stderr.strip()}")
        if python:
            os.symlink(module, os.path.join(tmp, "build", "python"))
            env["PYTHONPATH"] = os.path.join(tmp, "build", "python")
            for script in scripts:
                run = subprocess.run([python, "-c", script], cwd=tmp, env=env, capture_output=True, text=True,
                                     timeout=60)
                names = [n % 0 if "%" in n else n for n in re.findall(r'"([^"]+\.png)"', script)]
                missing = [n for n in names if not os.path.isfile(os.path.join(tmp, n))]
                if run.returncode != 0 or missing:
                    faults.append(f"the Python block: status {run.returncode}, missing {missing}: {run.stderr.strip()}")
    for fault in faults:
        print("FAIL", fault)
    if not faults:
        print(f"ok: {len(commands)} commands" + (f" and {len(scripts)} Python block" if python else ""))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
