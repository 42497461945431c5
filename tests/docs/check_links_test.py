#!/usr/bin/env python3
"""docs/check_links.py on a small site of its own: a missing page and a
missing anchor are found, a page, an anchor, an image, a folder's index and
links that leave the site are not.   check_links_test.py DOCS_DIR"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, sys.argv[1])
import check_links  # noqa: E402

PAGES = {
    "index.html": '<a href="guide/a.html#part">a</a> <a href="gone.html">gone</a> <img src="_images/p.png">'
                  '<a href="https://example.org/x.html">out</a> <a href="#top">top</a> <a id="top"></a>'
                  '<a href="guide/">folder</a> <a href="mailto:x@example.org">mail</a>',
    "guide/a.html": '<h2 id="part">Part</h2><a href="../index.html#nowhere">back</a><a href="a.html#part">self</a>',
    "guide/index.html": "<p>the folder's page</p>",
    "_images/p.png": "",
}

with tempfile.TemporaryDirectory() as site:
    for name, text in PAGES.items():
        os.makedirs(os.path.dirname(os.path.join(site, name)), exist_ok=True)
        with open(os.path.join(site, name), "w", encoding="utf-8") as f:
            f.write(text)
    found = sorted(check_links.broken_links(site))
want = ["guide/a.html: ../index.html#nowhere: no such anchor", "index.html: gone.html: no such file"]
if found != want:
    print("FAIL: found", found, "not", want)
    sys.exit(1)
print("ok: the two broken links and no other")
