"""The colour names and colour maps as vexil draws them, read from the very
tables the program is built from (src/render/run/css_colors.inc and
src/render/scene/colormap_tables.inc, which scripts/colour-tables writes).

    .. vexil-colour-names::     every CSS name with a swatch of its colour
    .. vexil-colour-maps::      every map as a strip of its entries
"""
import html
import os
import re

from docutils import nodes
from docutils.parsers.rst import Directive

NAME_ROW = re.compile(r'^\s*\{"([a-z]+)", (\d+), (\d+), (\d+)\},$')
MAP_START = re.compile(r"^// (\w+): (.*)$")
ENTRY = re.compile(r"^\s*\{([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\},$")


def source_file(app, *parts):
    return os.path.join(os.path.dirname(os.path.abspath(app.srcdir)), "src", "render", *parts)


def css_names(path):
    with open(path, encoding="utf-8") as f:
        return [(m[1], int(m[2]), int(m[3]), int(m[4])) for m in map(NAME_ROW.match, f) if m]


def colour_maps(path):
    maps, current = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            start, entry = MAP_START.match(line), ENTRY.match(line)
            if start:
                current = (start[1], start[2], [])
                maps.append(current)
            elif entry and current:
                current[2].append(tuple(round(255 * float(c)) for c in entry.groups()))
    return maps


class TableDirective(Directive):
    has_content = False

    def html(self, app):
        raise NotImplementedError

    def run(self):
        app = self.state.document.settings.env.app
        try:
            text = self.html(app)
        except OSError as e:
            raise self.error(f"{self.name}: {e}")
        if not text:
            raise self.error(f"{self.name}: the table read is empty")
        return [nodes.raw("", text, format="html")]


class ColourNames(TableDirective):
    def html(self, app):
        names = css_names(source_file(app, "run", "css_colors.inc"))
        cells = "".join(
            f'<div class="vexil-swatch"><span style="background: rgb({r},{g},{b})"></span>'
            f"<code>{html.escape(name)}</code> <small>#{r:02x}{g:02x}{b:02x}</small></div>"
            for name, r, g, b in names)
        return f'<div class="vexil-swatches">{cells}</div>' if names else ""


class ColourMaps(TableDirective):
    def html(self, app):
        maps = colour_maps(source_file(app, "scene", "colormap_tables.inc"))
        rows = []
        for name, source, entries in maps:
            n = len(entries)
            # hard stops: each entry its own band, as the picture takes them
            stops = ", ".join(f"rgb({r},{g},{b}) {100 * i / n:.3f}% {100 * (i + 1) / n:.3f}%"
                              for i, (r, g, b) in enumerate(entries))
            rows.append(f'<div class="vexil-map"><code>{html.escape(name)}</code> '
                        f'<span style="background: linear-gradient(to right, {stops})"></span>'
                        f"<small>{n} entries; {html.escape(source)}</small></div>")
        return "".join(rows)


def setup(app):
    app.add_directive("vexil-colour-names", ColourNames)
    app.add_directive("vexil-colour-maps", ColourMaps)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
