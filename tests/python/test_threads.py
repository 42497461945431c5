"""Python threads: the GIL released while tracing, renders at once with the
same bytes, and Ctrl-C stopping a long render."""

import os
import signal
import threading
import time

import pytest

import vexil
from conftest import CAFFEINE

LOOK = dict(size=(240, 180), ao=4, soft_shadows=2)


def test_four_threads_at_once_get_the_bytes_of_one(tmp_path):
    alone = vexil.render(CAFFEINE, **LOOK)._repr_png_()
    results, errors = {}, []
    start = threading.Barrier(4)

    def draw(i):
        try:
            start.wait()
            image = vexil.render(CAFFEINE, threads=1 + i, **LOOK)
            image.save(tmp_path / f"{i}.png")
            results[i] = image._repr_png_()
        except Exception as e:  # reported below, on the test's thread
            errors.append(e)

    pool = [threading.Thread(target=draw, args=(i,)) for i in range(4)]
    for t in pool:
        t.start()
    for t in pool:
        t.join(timeout=60)
    assert errors == [] and len(results) == 4
    for i in range(4):
        assert results[i] == alone
        assert (tmp_path / f"{i}.png").read_bytes() == alone
    assert sorted(p.name for p in tmp_path.iterdir()) == ["0.png", "1.png", "2.png", "3.png"]


def test_other_threads_run_while_a_picture_is_traced():
    drawing = threading.Thread(target=vexil.render, args=(CAFFEINE,), kwargs=dict(threads=1, size=(600, 450), ao=8))
    drawing.start()
    turns = 0
    while drawing.is_alive():
        turns += 1
        time.sleep(0.001)
    drawing.join()
    assert turns > 20  # the render took long enough, and this thread ran meanwhile


def test_ctrl_c_stops_a_long_render_promptly():
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach the main thread only")
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            vexil.render(CAFFEINE, size=(3000, 2250), ao=64, threads=2)  # a minute or more
    finally:
        timer.cancel()
    assert time.monotonic() - start < 5
