"""Pictures the documentation draws itself, each shown beside the command or
script that made it.

    .. vexil-example::
       :caption: cisplatin, turned to face the view

       vexil render docs/molecules/cisplatin.xyz -o cisplatin.png --orient --rotate 0,0,45

runs the command as a user at the top of a checkout would (``vexil`` is the
program the build was given in the environment variable VEXIL) and shows the
picture its ``-o`` names (the classic command's: its ``/t``). With ``:python:`` the body is a script run by this
interpreter with the module of PYTHONPATH, and ``:picture: NAME`` says which
file it writes. A Targa picture is shown as a PNG. A command or script that
fails, or a picture that is not made, fails the build.

Each example runs in a folder of its own under the build's doctrees folder
(``vexil-examples/``), holding links to the checkout's ``docs/`` and
``examples/``.
"""
import os
import shlex
import subprocess
import sys

from docutils import nodes
from docutils.parsers.rst import Directive, directives

TIMEOUT = 120


class VexilExample(Directive):
    has_content = True
    option_spec = {"caption": directives.unchanged, "python": directives.flag, "picture": directives.unchanged,
                   "alt": directives.unchanged}

    def run(self):
        env = self.state.document.settings.env
        app = env.app
        text = "\n".join(self.content).strip()
        if not text:
            raise self.error("vexil-example: no command")
        python = "python" in self.options
        count = env.temp_data.setdefault("vexil_examples", 0) + 1
        env.temp_data["vexil_examples"] = count
        name = f"{env.docname.replace('/', '-')}-{count}"
        work = os.path.join(os.path.abspath(app.doctreedir), "vexil-examples", name)
        picture = self._run(text, python, work, app)
        shown = os.path.splitext(picture)[0] + ".png"
        if not picture.endswith(".png"):
            self._to_png(picture, shown)
        # an image node by a path from the page's folder, so that Sphinx copies it into the site
        page_dir = os.path.dirname(env.doc2path(env.docname))
        image = nodes.image(uri=os.path.relpath(shown, page_dir), alt=self.options.get("alt", text))
        image["classes"].append("vexil-picture")
        code = nodes.literal_block(text, text, language="python" if python else "bash")
        code["classes"].append("vexil-command")
        box = nodes.container(classes=["vexil-example"])
        box += nodes.container("", image, classes=["vexil-example-picture"])
        side = nodes.container("", code, classes=["vexil-example-source"])
        if "caption" in self.options:
            caption, _ = self.state.inline_text(self.options["caption"], self.lineno)
            side += nodes.paragraph("", "", *caption, classes=["vexil-caption"])
        box += side
        return [box]

    def _run(self, text, python, work, app):
        """Runs the example in `work`; the path of the picture it made."""
        source = os.path.abspath(app.srcdir)
        examples = os.path.join(os.path.dirname(source), "examples")
        for kept in (source, examples):  # the examples write only into the build's own folders
            if (os.path.realpath(work) + os.sep).startswith(os.path.realpath(kept) + os.sep):
                raise self.error(f"vexil-example: the build's folder {work} lies inside {kept}")
        os.makedirs(work, exist_ok=True)
        for link, target in (("docs", source), ("examples", os.path.join(os.path.dirname(source), "examples"))):
            if not os.path.lexists(os.path.join(work, link)):
                os.symlink(target, os.path.join(work, link))
        run_env = dict(os.environ, HOME=work, TMPDIR=work, PYTHONDONTWRITEBYTECODE="1", MPLCONFIGDIR=work)
        if python:
            if "picture" not in self.options:
                raise self.error("vexil-example: a script needs :picture: the file it writes")
            command, picture = [sys.executable, "-c", text], self.options["picture"]
        else:
            vexil = os.environ.get("VEXIL")
            if not vexil:
                raise self.error("vexil-example: set VEXIL to the vexil program (make docs does)")
            words = shlex.split(text.replace("\\\n", " "))
            targets = [w[2:] for w in words[1:] if w[:2].lower() == "/t"]  # the classic command's
            if words[0] != "vexil" or ("-o" not in words[:-1] and not targets):
                raise self.error(f"vexil-example: a command is 'vexil ... -o PICTURE', not '{text}'")
            picture = words[words.index("-o") + 1] if "-o" in words[:-1] else targets[-1]
            command = [vexil] + words[1:]
        picture = os.path.join(work, picture)
        if os.path.exists(picture):
            os.remove(picture)
        try:
            done = subprocess.run(command, cwd=work, env=run_env, capture_output=True, text=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise self.error(f"vexil-example: '{text}' took more than {TIMEOUT} s")
        if done.returncode != 0:
            raise self.error(f"vexil-example: '{text}' ended with status {done.returncode}: {done.stderr.strip()}")
        if not os.path.isfile(picture) or os.path.getsize(picture) == 0:
            raise self.error(f"vexil-example: '{text}' made no picture {os.path.relpath(picture, work)}")
        if picture.endswith(".png"):
            with open(picture, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    raise self.error(f"vexil-example: '{text}' wrote {os.path.relpath(picture, work)}, not a PNG")
        return picture

    def _to_png(self, picture, shown):
        try:
            from PIL import Image
        except ImportError:
            raise self.error("vexil-example: showing a Targa picture needs Pillow (python3-pil)")
        with Image.open(picture) as im:
            im.save(shown)


def setup(app):
    app.add_directive("vexil-example", VexilExample)
    app.add_css_file("vexil.css")
    return {"parallel_read_safe": False, "parallel_write_safe": True}
