"""Fails when a page of the built site links to a file or an anchor that is not there.

    check_links.py HTML_DIR

Every href and src of every page is followed when it stays inside the site
(no scheme, no host): the file must exist and, for a fragment, hold an
element with that id (or a named anchor).
"""
import html.parser
import os
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name in ("href", "src"):
                self.links.append(value)
            elif name == "id" or (tag == "a" and name == "name"):
                self.ids.add(value)


def parse(path, cache):
    if path not in cache:
        page = Page()
        with open(path, encoding="utf-8") as f:
            page.feed(f.read())
        cache[path] = page
    return cache[path]


def broken_links(root):
    cache = {}
    broken = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(".html"):
                continue
            page_path = os.path.join(folder, name)
            for link in parse(page_path, cache).links:
                url = urllib.parse.urlsplit(link)
                if url.scheme or url.netloc or link.startswith("#") and not url.fragment:
                    continue
                target = page_path
                if url.path:
                    target = os.path.normpath(os.path.join(folder, urllib.parse.unquote(url.path)))
                    if os.path.isdir(target):
                        target = os.path.join(target, "index.html")
                rel = os.path.relpath(page_path, root)
                if not os.path.isfile(target):
                    broken.append(f"{rel}: {link}: no such file")
                elif url.fragment and target.endswith(".html"):
                    if urllib.parse.unquote(url.fragment) not in parse(target, cache).ids:
                        broken.append(f"{rel}: {link}: no such anchor")
    return broken


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_links.py HTML_DIR")
    broken = broken_links(sys.argv[1])
    for line in broken:
        print("broken link:", line, file=sys.stderr)
    if broken:
        sys.exit(f"{len(broken)} broken links in {sys.argv[1]}")


if __name__ == "__main__":
    main()
