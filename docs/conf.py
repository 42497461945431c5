# Sphinx configuration of vexil's documentation: `make docs` builds it into
# build/docs/html, every warning an error.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "_ext"))

project = "vexil"
author = "the vexil developers"
copyright = "the vexil developers"

extensions = ["vexil_examples", "vexil_options", "vexil_colours", "sphinx.ext.autodoc", "sphinx.ext.napoleon"]
napoleon_use_rtype = False
html_static_path = ["_static"]

# Only the pages; the molecules, scripts and pictures beside them are data.
exclude_patterns = ["_build"]
root_doc = "index"
templates_path = []
html_theme = "sphinx_rtd_theme"
html_title = "vexil"
# "--dpi" stays two dashes, as the command takes it.
smartquotes = False
# Literal blocks are commands and their output, not Python.
highlight_language = "none"
html_show_sourcelink = False
html_theme_options = {"navigation_depth": 3}
# A reference to a page or label that is not there is a warning, so an error
# (nitpicky stays off: the API's types name other libraries' classes, which
# this site does not hold).


class _QuietEmptyGuideGlob:
    """The guide's glob gathers the pages not listed by name; none left over is fine."""

    def filter(self, record):
        return "glob pattern 'guide/*'" not in record.getMessage()


def _plain_keyword_help(app, what, name, obj, options, lines):
    """The keywords' help lines (written from the command's table into the
    docstrings) as plain text: their | and * are not markup."""
    if "Other Parameters" not in lines:
        return
    for i in range(lines.index("Other Parameters"), len(lines)):
        lines[i] = lines[i].replace("|", "\\|").replace("*", "\\*")


def setup(app):
    import logging
    logging.getLogger("sphinx.sphinx.directives.other").addFilter(_QuietEmptyGuideGlob())
    app.connect("autodoc-process-docstring", _plain_keyword_help, priority=400)
