"""The reference of vexil render's options, written from the parser's own table
(vexil._core.option_reference(): name, value, default, help, group), the table
--help and the manual page are written from too.

    .. vexil-options::

puts a section for each group, each a table of its options in the parser's
order, where it stands.

Every page is checked for option words too: a ``--word`` that is no option
of vexil render (an option renamed or gone) is a warning, so an error of the
build, unless OTHER_PROGRAMS says whose it is.
"""
import re

from sphinx.util import logging
from docutils.parsers.rst import Directive
from docutils.statemachine import StringList

UNDERLINE = "-"

# --words the pages name that belong to other programs, and whose they are.
OTHER_PROGRAMS = {
    "center": "vexil-import", "execute": "jupyter nbconvert", "to": "jupyter nbconvert", "export": "sbatch",
    "parsable": "sbatch", "dependency": "sbatch", "wrap": "sbatch",
    "gen3d": "obabel", "install": "cmake", "prefix": "cmake", "list": "scripts/install-deps",
    "sise": "the misspelling an error message names",
}
OPTION_WORD = re.compile(r"(?<![\w-])--([a-z][a-z0-9]*(?:-[a-z0-9]+)*)")
logger = logging.getLogger(__name__)


def table():
    from vexil import _core
    return _core.option_reference()


def check_option_words(app, docname, source):
    try:
        rows = table()
    except ImportError:
        return  # the reference's directive says so
    known = {"help", "version"} | {r["name"] for r in rows} | {r["negation"] for r in rows if r["negation"]}
    for line_number, line in enumerate(source[0].split("\n"), 1):
        for word in OPTION_WORD.findall(line):
            if word not in known and word not in OTHER_PROGRAMS:
                logger.warning(f"--{word} is no option of vexil render (another program's? add it to "
                               "OTHER_PROGRAMS in docs/_ext/vexil_options.py)", location=(docname, line_number))


def literal(text):
    """Text as an inline literal; a backquote would end it, so it is spelt out."""
    return "``" + text.replace("``", "`\\ `") + "``" if text else ""


def option_words(row):
    names = ([f"-{row['letter']}"] if row["letter"] else []) + [f"--{row['name']}"]
    if row["negation"]:
        names.append(f"--{row['negation']}")
    return ", ".join(names) + (f" {row['value']}" if row["value"] else "")


def escape(text):
    """Help text as rst shows it: the characters that start markup escaped."""
    for c in "\\*`|_[]":
        text = text.replace(c, "\\" + c)
    return text


def reference_lines(table):
    lines = []
    group = None
    for row in table:
        if row["group"] != group:
            group = row["group"] or "Other"
            lines += ["", group, UNDERLINE * len(group), "", ".. list-table::", "   :header-rows: 1",
                      "   :widths: 30 50 20", "", "   * - Option", "     - Meaning", "     - Default"]
        lines += [f"   * - {literal(option_words(row))}", f"     - {escape(row['help'])}",
                  f"     - {literal(row['default'])}"]
    return lines + [""]


class VexilOptions(Directive):
    has_content = False

    def run(self):
        try:
            from vexil import _core
        except ImportError as e:
            raise self.error(f"vexil-options: the module is not importable ({e}): set PYTHONPATH (make docs does)")
        source = self.state_machine.input_lines.source(self.lineno - self.state_machine.input_offset - 1)
        self.state_machine.insert_input(StringList(reference_lines(_core.option_reference()), source=source), source)
        return []


def setup(app):
    app.add_directive("vexil-options", VexilOptions)
    app.connect("source-read", check_option_words)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
