"""The documentation's picture of the example notebook, as a notebook page shows it:
runs examples/notebook.ipynb headless and lays out its cells (code in grey
boxes, the pictures and text it printed below each) into docs/python-notebook.png.

    PYTHONPATH=build/python /usr/bin/python3 docs/notebook_screenshot.py
"""

import base64
import io
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
NOTEBOOK = HERE.parent / "examples" / "notebook.ipynb"
FONTS = Path("/usr/share/fonts/truetype/dejavu")
WIDTH, MARGIN, PAD, PICTURE_WIDTH = 860, 24, 10, 520


def executed():
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute", "--output-dir", tmp,
                        "--output", "run", str(NOTEBOOK)], check=True, capture_output=True,
                       env={**os.environ, "HOME": tmp, "JUPYTER_RUNTIME_DIR": tmp, "IPYTHONDIR": tmp})
        return json.loads((Path(tmp) / "run.ipynb").read_text())["cells"]


def blocks(cells):
    """(kind, content) in page order: 'md' and 'code' text, 'png' images, 'out' text."""
    for cell in cells:
        text = "".join(cell["source"])
        if cell["cell_type"] == "markdown":
            yield "md", text
            continue
        yield "code", text
        for out in cell.get("outputs", []):
            data = out.get("data", {})
            if "image/png" in data:
                yield "png", Image.open(io.BytesIO(base64.b64decode(data["image/png"])))
            elif "text/plain" in data:
                yield "out", "".join(data["text/plain"])


def main():
    mono = ImageFont.truetype(str(FONTS / "DejaVuSansMono.ttf"), 13)
    sans = ImageFont.truetype(str(FONTS / "DejaVuSans.ttf"), 14)
    bold = ImageFont.truetype(str(FONTS / "DejaVuSans-Bold.ttf"), 20)
    pieces = []  # (height, draw(page, y))
    for kind, content in blocks(executed()):
        if kind == "png":
            picture = content.resize((PICTURE_WIDTH, round(content.height * PICTURE_WIDTH / content.width)),
                                     Image.LANCZOS)
            pieces.append((picture.height + PAD, lambda page, y, p=picture: page.paste(p, (MARGIN + 60, y))))
            continue
        if kind == "md":
            lines = []
            for line in content.splitlines():
                heading = line.startswith("#")
                words, current = line.lstrip("# ").replace("`", "").split(), ""
                for w in words:  # wrapped to the page
                    font = bold if heading else sans
                    if font.getlength(current + " " + w) > WIDTH - 2 * MARGIN:
                        lines.append((current, font))
                        current = w
                    else:
                        current = (current + " " + w).strip()
                lines.append((current, bold if heading else sans))
            height = sum(26 if f is bold else 19 for _, f in lines) + PAD

            def draw(page, y, lines=lines):
                for text, font in lines:
                    ImageDraw.Draw(page).text((MARGIN, y), text, font=font, fill=(30, 30, 30))
                    y += 26 if font is bold else 19
            pieces.append((height, draw))
            continue
        lines = content.splitlines()
        height = 17 * len(lines) + 2 * PAD

        def draw(page, y, lines=lines, kind=kind, height=height):
            d = ImageDraw.Draw(page)
            if kind == "code":
                d.text((MARGIN, y + PAD), "In:", font=mono, fill=(48, 63, 159))
                d.rectangle((MARGIN + 56, y, WIDTH - MARGIN, y + height - PAD // 2), fill=(245, 245, 245),
                            outline=(224, 224, 224))
            for i, line in enumerate(lines):
                d.text((MARGIN + 64, y + PAD // 2 + 17 * i), line, font=mono, fill=(20, 20, 20))
        pieces.append((height + PAD, draw))
    page = Image.new("RGB", (WIDTH, MARGIN * 2 + sum(h for h, _ in pieces)), "white")
    y = MARGIN
    for height, draw in pieces:
        draw(page, y)
        y += height
    page.save(HERE / "python-notebook.png", optimize=True)


if __name__ == "__main__":
    main()
