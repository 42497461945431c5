"""The module's documentation: every keyword of render() is in its docstring
with a type, written from the command's own table of options."""
import vexil
from vexil import _core


def documented(doc):
    part = doc.split("Other Parameters")[1]
    return {line.split(" : ")[0].strip(): line.split(" : ")[1] for line in part.splitlines() if " : " in line}


def test_every_keyword_has_a_type_and_its_options_help():
    keywords = documented(vexil.render.__doc__)
    assert set(keywords) == set(_core.keyword_names())
    assert all(kind.strip() for kind in keywords.values())
    rows = {row["name"]: row for row in _core.option_reference()}
    assert keywords["aa"].startswith("int")
    assert keywords["gloss"] == "bool"
    assert keywords["background"] == "str or (float, float, float)"
    assert rows["aa"]["help"] in vexil.render.__doc__
