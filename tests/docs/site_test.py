#!/usr/bin/env python3
"""The documentation site built and then opened in a real browser.

    site_test.py build DOCS_DIR VEXIL MODULE_DIR   builds the site (warnings are errors, every example
                                                  drawn, links inside it checked) into a temporary
                                                  folder, then opens it in Chromium when installed
    site_test.py browse HTML_DIR                  opens a site built already (make docs)

In the browser (headless Chromium, the site served on 127.0.0.1 by this
script): the front page and the gallery load every image they show (natural
width > 0), and the search page finds `supercell`.  Exit 77 (skipped) when
Sphinx is not installed; without Chromium the build is checked and the
browser part is said to be skipped.  Everything this test writes (the site,
the browser's profile) is in its temporary folder, removed at the end.
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

SKIP = 77
BROWSER_SECONDS = 180  # a machine under heavy load starts Chromium slowly

# Loads each page in a frame, waits until its images are complete (and, on the
# search page, results are listed), and posts what it saw back to the server.
CHECK_PAGE = """<!doctype html><html><body><script>
const pages = %s;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function look(page) {
  const frame = document.createElement("iframe");
  frame.style.width = "1200px"; frame.style.height = "900px";
  const loaded = new Promise((r) => (frame.onload = r));
  frame.src = page.url;
  document.body.appendChild(frame);
  await loaded;
  const doc = frame.contentDocument;
  const hits = () => doc.querySelectorAll("#search-results ul.search li").length;
  for (let i = 0; i < 300; ++i) {
    const complete = [...doc.images].every((img) => img.complete);
    if (complete && (!page.search || hits() > 0)) break;
    await sleep(100);
  }
  return { url: page.url, hits: hits(),
           images: [...doc.images].map((img) => ({ src: img.getAttribute("src"), width: img.naturalWidth })) };
}
(async () => {
  const seen = [];
  for (const page of pages) seen.push(await look(page));
  return seen;
})().then((seen) => fetch("/__seen__", { method: "POST", body: JSON.stringify(seen) }),
          (e) => fetch("/__seen__", { method: "POST", body: JSON.stringify({ error: String(e) }) }));
</script></body></html>"""

PAGES = [
    {"url": "index.html", "search": False, "min_images": 1},
    {"url": "gallery.html", "search": False, "min_images": 10},
    {"url": "search.html?q=supercell", "search": True, "min_images": 0},
]


def build(docs, vexil, module, out):
    """Builds the site into out/html as make docs does; the faults found."""
    env = dict(os.environ, VEXIL=os.path.realpath(vexil), PYTHONPATH=os.path.realpath(module),
               HOME=out, TMPDIR=out, MPLCONFIGDIR=out, PYTHONDONTWRITEBYTECODE="1")
    html = os.path.join(out, "html")
    run = subprocess.run([sys.executable, "-m", "sphinx", "-W", "--keep-going", "-q", "-b", "html",
                          "-d", os.path.join(out, "doctrees"), docs, html],
                         env=env, capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        return [f"sphinx-build ended with status {run.returncode}:\n{run.stderr}"], html
    links = subprocess.run([sys.executable, os.path.join(docs, "check_links.py"), html],
                           capture_output=True, text=True, timeout=120)
    if links.returncode != 0:
        return [f"links: {links.stderr}"], html
    # the reference lists every option of the parser's table
    table = subprocess.run([sys.executable, "-c", "import json, vexil._core as c; print(json.dumps(c.option_reference()))"],
                           env=env, capture_output=True, text=True, timeout=60, check=True)
    with open(os.path.join(html, "options.html"), encoding="utf-8") as f:
        reference = f.read()
    missing = [row["name"] for row in json.loads(table.stdout) if f"--{row['name']}" not in reference]
    return ([f"options.html lacks {missing}"] if missing else []), html


def browser():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browse(chromium, html, tmp):
    """Opens the pages in headless Chromium; the faults found."""
    seen = {}
    got = threading.Event()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=html, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path != "/__check__.html":
                return super().do_GET()
            body = (CHECK_PAGE % json.dumps(PAGES)).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            seen["result"] = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
            self.send_response(204)
            self.end_headers()
            got.set()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = os.path.join(tmp, "chromium")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-extensions", "--mute-audio",
             f"--user-data-dir={profile}", f"--crash-dumps-dir={profile}"]
    if os.geteuid() == 0:  # Chromium refuses to run as root inside its sandbox
        flags.append("--no-sandbox")
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp, XDG_CACHE_HOME=tmp, TMPDIR=tmp)
    url = f"http://127.0.0.1:{server.server_address[1]}/__check__.html"
    process = subprocess.Popen([chromium, *flags, url], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        got.wait(BROWSER_SECONDS)
    finally:
        process.terminate()
        try:
            _, stderr = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            _, stderr = process.communicate()
        server.shutdown()
        server.server_close()
    if "result" not in seen:
        return [f"Chromium reported nothing in {BROWSER_SECONDS} s: {stderr[-2000:]}"]
    result = seen["result"]
    if isinstance(result, dict):
        return [f"the check page failed: {result.get('error')}"]
    faults = []
    for page, want in zip(result, PAGES):
        broken = [img["src"] for img in page["images"] if img["width"] <= 0]
        if broken:
            faults.append(f"{page['url']}: images that did not load: {broken}")
        if len(page["images"]) < want["min_images"]:
            faults.append(f"{page['url']}: {len(page['images'])} images, fewer than {want['min_images']}")
        if want["search"] and page["hits"] == 0:
            faults.append(f"{page['url']}: no result")
        print(f"{page['url']}: {len(page['images'])} images loaded" +
              (f", {page['hits']} results" if want["search"] else ""))
    return faults


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "build":
        try:
            import sphinx  # noqa: F401
            import sphinx_rtd_theme  # noqa: F401
        except ImportError:
            print("Sphinx or its theme is not installed (scripts/install-deps docs): skipped")
            sys.exit(SKIP)
    elif not (len(sys.argv) == 3 and sys.argv[1] == "browse"):
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as tmp:
        if sys.argv[1] == "build":
            faults, html = build(sys.argv[2], sys.argv[3], sys.argv[4], tmp)
        else:
            faults, html = [], sys.argv[2]
        chromium = browser()
        if not faults and chromium:
            faults = browse(chromium, html, tmp)
        elif not chromium:
            print("Chromium is not installed (scripts/install-deps docs): the browser check is skipped")
            if sys.argv[1] == "browse":
                sys.exit(SKIP)
    for fault in faults:
        print("FAIL", fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
