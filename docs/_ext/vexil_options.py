"""The reference of vexil render's options, written from the parser's own table
(vexil._core.option_reference(): name, value, default, help, group), the table
--help and the manual page are written from too.

    .. vexil-options::

puts a section for each group, each a table of its options in the parser's
order, where it stands.
"""
from docutils.parsers.rst import Directive
from docutils.statemachine import StringList

UNDERLINE = "-"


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
    return {"parallel_read_safe": True, "parallel_write_safe": True}
