"""Ray-traced pictures of molecules: the renderer of ``vexil render`` in Python::

    import vexil
    image = vexil.render("caffeine.xyz", orient=True)      # a file, as the command reads it
    image = vexil.render(atoms, size=(800, 600), ao=16)    # ASE Atoms, RDKit Mol, MDAnalysis
    image = vexil.render(numbers=[8, 1, 1], positions=xyz)  # or plain arrays
    image.save("water.png")                                 # the bytes vexil render writes
    pixels = numpy.asarray(image)                           # H x W x 3 (or 4) uint8, no copy

The keywords are the settings of ``vexil render``, by its options' names with
underscores for dashes (``atom_scale=0.3``, ``no_hydrogens=True``, ``size=(w, h)``,
``rotate=(x, y, z)``); a flag takes ``True`` or ``False`` (``gloss=False`` is
``--no-gloss``), and the settings are checked as the command checks its options,
the messages naming keywords.  Besides the command's words, ``color_by=`` takes
a value per atom (a numpy array), ``highlight=``, ``only=`` and ``hide=`` an
array of atom indices counted from 0 (or a boolean mask), ``color=`` a list of
``"SEL=COLOR"`` or a dict ``{SEL: COLOR}``, ``labels=`` a name every atom is
labelled by (``"element"``, ``"index"``, a property) or a text per atom, and
``bond_rules=`` a dict of element pairs, and ``camera=`` an earlier picture's
``image.camera``, to frame this one exactly so.  Molecules of other libraries are
recognised by what they offer, so importing vexil imports none of those
libraries.
"""

import os

import numpy as np

from . import _core
from ._core import Camera, Image

__all__ = ["render", "render_frames", "Image", "Camera"]


def _show(self):
    """Shows the picture: inline in a notebook, else in the system's image
    viewer (Pillow needed there)."""
    try:
        from IPython import get_ipython
        from IPython.display import display
    except ImportError:
        get_ipython = None
    if get_ipython is not None and get_ipython() is not None:
        display(self)
    else:
        self.to_pil().show()


Image.show = _show

def _is_path(obj):
    return isinstance(obj, (str, bytes, os.PathLike))


def _index_selection(key, value):
    """The atoms an index array (from 0) or a boolean mask names, as sorted indices."""
    picked = np.asarray(value)
    if picked.dtype.kind == "b":
        return np.flatnonzero(picked).astype(np.int64)
    if picked.size and picked.dtype.kind not in "iu":
        raise TypeError(f"{key}= is a selection, or atom indices from 0, not {picked.dtype}")
    picked = np.unique(picked.astype(np.int64).ravel())
    if picked.size and picked[0] < 0:
        raise ValueError(f"{key}: atom indices count from 0, not {picked[0]}")
    return picked


def _looks(options):
    """The keywords with arrays made what _core takes: color_by= values as
    float64, index selections as sorted indices, labels= texts as str."""
    options = dict(options)
    by = options.get("color_by")
    if by is not None and not isinstance(by, str):
        options["color_by"] = np.ascontiguousarray(np.asarray(by, dtype=np.float64).ravel())
    for key in ("highlight", "only", "hide"):
        value = options.get(key)
        if value is not None and not isinstance(value, str):
            options[key] = _index_selection(key, value)
    labels = options.get("labels")
    if labels is not None and not isinstance(labels, str):
        options["labels"] = ["" if t is None else str(t) for t in labels]
    return options


def _cell(cell, pbc):
    """A cell as _core takes it: 9 numbers (the vectors, a first), 3 lengths or 6
    lengths and angles, or None; and pbc as three flags (one for all, or all
    True when not given)."""
    if cell is not None:
        cell = np.ascontiguousarray(np.asarray(cell, dtype=np.float64).ravel())
        if cell.size not in (3, 6, 9):
            raise ValueError(f"cell= wants 3 x 3 vectors, 3 lengths or 6 lengths and angles, not {cell.size} numbers")
    if pbc is None:
        pbc = (True, True, True)
    elif np.ndim(pbc) == 0:
        pbc = (bool(pbc),) * 3
    else:
        pbc = tuple(bool(p) for p in np.asarray(pbc).ravel())
        if len(pbc) != 3:
            raise ValueError(f"pbc= wants one flag or three, not {len(pbc)}")
    return cell, pbc


# The per-atom fields that are the atoms' own (the others are properties by name).
_TEXT_FIELDS = ("name", "resname", "chain", "icode")


def _fields(given):
    """Per-atom fields as _core takes them: {name: float64 array or list of
    str}, "resid" a list of int; None for none."""
    if given is None:
        return None
    if not isinstance(given, dict):
        raise TypeError(f"fields= is a dict of per-atom arrays, as {{'charge': q}}, not {type(given).__name__}")
    out = {}
    for name, values in given.items():
        if not isinstance(name, str):
            raise TypeError(f"fields= names are str, not {name!r}")
        values = np.asarray(values)
        if values.ndim != 1:
            raise ValueError(f"fields['{name}']: want one value per atom, not an array of shape {values.shape}")
        if name == "resid":
            out[name] = [int(v) for v in values]
        elif name in _TEXT_FIELDS or values.dtype.kind in "UOS":
            out[name] = ["" if v is None else str(v).strip() for v in values.tolist()]
        elif values.dtype.kind in "iufb":
            out[name] = np.ascontiguousarray(values, dtype=np.float64)
        else:
            raise TypeError(f"fields['{name}'] holds numbers or text, not {values.dtype}")
    return out


def _arrays(numbers, positions, bonds=None, complete=False, residues=None, cell=None, pbc=None, cell_by_default=True,
            orders=None, fields=None):
    """A molecule as _core takes it: (numbers, positions, bonds, bonds_complete,
    residues, cell, pbc, cell_by_default, orders, fields); orders, when given,
    one per bond: 1, 2, 3, or 4 for aromatic; fields per-atom columns."""
    if isinstance(numbers, (list, tuple)) and any(isinstance(n, str) and "\0" in n for n in numbers):
        # numpy would drop a trailing NUL as padding and read "C\0" as carbon
        raise ValueError("numbers=: an element symbol holds a NUL byte")
    numbers = np.asarray(numbers)
    if numbers.dtype.kind in "iu":
        numbers = np.ascontiguousarray(numbers, dtype=np.int64)
    elif numbers.dtype.kind in "UOS":
        numbers = [str(n) for n in numbers.ravel()]
    elif numbers.size:
        raise TypeError(f"numbers= holds atomic numbers or element symbols, not {numbers.dtype}")
    else:
        numbers = np.zeros(0, dtype=np.int64)
    positions = np.ascontiguousarray(positions, dtype=np.float64)
    if bonds is not None:
        bonds = np.asarray(bonds)
        if bonds.size and bonds.dtype.kind not in "iu":
            raise TypeError(f"bonds= holds atom indices, not {bonds.dtype}")
        bonds = np.ascontiguousarray(bonds, dtype=np.int64)
    if residues is not None:
        residues = [str(r).strip() for r in residues]
    cell, pbc = _cell(cell, pbc)
    if orders is not None:
        orders = np.ascontiguousarray(orders, dtype=np.uint8)
    fields = _fields(fields)
    if residues is None and fields and "resname" in fields:
        residues = fields["resname"]
    return numbers, positions, bonds, bool(complete), residues, cell, pbc, bool(cell_by_default), orders, fields


def _rdkit_fields(mol, atoms):
    """An RDKit molecule's per-atom fields: formal charges, PDB residue info,
    and the molecule's properties (an SD file's data) of one number per atom."""
    fields = {"charge": [a.GetFormalCharge() for a in atoms]}
    infos = [a.GetPDBResidueInfo() for a in atoms]
    if all(infos) and infos:
        fields.update(name=[i.GetName() for i in infos], resname=[i.GetResidueName() for i in infos],
                      resid=[i.GetResidueNumber() for i in infos], chain=[i.GetChainId() for i in infos],
                      icode=[i.GetInsertionCode() for i in infos],
                      occupancy=[i.GetOccupancy() for i in infos], bfactor=[i.GetTempFactor() for i in infos])
    for name in mol.GetPropNames():
        words = str(mol.GetProp(name)).split()
        if len(words) == len(atoms) and name not in fields:
            try:
                fields[name] = [float(w) for w in words]
            except ValueError:
                pass
    return fields


def _conformer(mol, conf_id):
    if mol.GetNumConformers() == 0:
        raise ValueError("the RDKit molecule has no conformer: give it coordinates first "
                         "(AllChem.EmbedMolecule, or read it from a file that has them)")
    if conf_id is None:
        return mol.GetConformer()
    ids = [c.GetId() for c in mol.GetConformers()]
    if not isinstance(conf_id, (int, np.integer)) or isinstance(conf_id, bool) or int(conf_id) not in ids:
        raise ValueError(f"conf_id={conf_id!r}: the molecule's conformers are {ids}")
    return mol.GetConformer(int(conf_id))


def _from_rdkit(mol, conf_id):
    conformer = _conformer(mol, conf_id)
    atoms = list(mol.GetAtoms())
    numbers = [a.GetAtomicNum() for a in atoms]
    bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
    # RDKit's bond types: 1.0, 2.0, 3.0, and 1.5 for aromatic; others none.
    orders = [4 if b.GetIsAromatic() else {1.0: 1, 2.0: 2, 3.0: 3}.get(b.GetBondTypeAsDouble(), 0)
              for b in mol.GetBonds()]
    infos = [a.GetPDBResidueInfo() for a in atoms]
    residues = [i.GetResidueName() if i else "" for i in infos] if any(infos) else None
    return _arrays(numbers, conformer.GetPositions(), np.array(bonds, dtype=np.int64).reshape(-1, 2),
                   True, residues, orders=orders, fields=_rdkit_fields(mol, atoms))


def _atom_group(obj):
    """The MDAnalysis AtomGroup of a Universe or an AtomGroup, else None."""
    atoms = getattr(obj, "atoms", None)
    if atoms is not None and hasattr(atoms, "positions") and hasattr(atoms, "universe"):
        return atoms
    return None


def _from_group(group):
    try:
        elements = list(group.elements)
    except AttributeError:  # MDAnalysis's NoDataError is one
        elements = [""] * len(group)
    if not all(elements):
        from MDAnalysis.topology.guessers import guess_atom_element
        elements = [e or guess_atom_element(n) for e, n in zip(elements, group.names)]
    bonds = None
    try:
        pairs = group.bonds.indices
    except AttributeError:
        pairs = None
    if pairs is not None and len(pairs):
        place = np.full(group.universe.atoms.n_atoms, -1, dtype=np.int64)
        place[group.indices] = np.arange(len(group))
        pairs = place[pairs]
        bonds = pairs[(pairs >= 0).all(axis=1)]
    fields = _group_fields(group)
    # a simulation's box, as a GRO file's: drawn and bonded across with cell="on"
    box = group.dimensions
    return _arrays(elements, group.positions, bonds, False, fields.get("resname"), box, None, False, fields=fields)


# An MDAnalysis group's attributes and the fields they are, as a file's reader names them.
_GROUP_FIELDS = (("name", "names"), ("resname", "resnames"), ("resid", "resids"), ("icode", "icodes"),
                 ("chain", "chainIDs"), ("bfactor", "tempfactors"), ("occupancy", "occupancies"),
                 ("charge", "formalcharges"), ("partial_charge", "charges"), ("type", "types"))


def _group_fields(group):
    """The per-atom fields an MDAnalysis group has; its segments as chains
    when it has no chain IDs."""
    fields = {}
    for field, attribute in _GROUP_FIELDS:
        try:
            fields[field] = np.asarray(getattr(group, attribute))
        except (AttributeError, ValueError):  # MDAnalysis's NoDataError is both
            pass
    if "chain" not in fields or not any(str(c).strip() for c in fields["chain"]):
        try:
            fields["chain"] = np.asarray(group.segids)
        except (AttributeError, ValueError):
            pass
    return fields


def _ase_fields(atoms):
    """Every per-atom array of ASE Atoms but its numbers and positions, by its
    own name (an N x K array as NAME_0 ... NAME_K-1, as an extended XYZ file's
    columns are named)."""
    fields = {}
    for name, values in atoms.arrays.items():
        if name in ("numbers", "positions"):
            continue
        values = np.asarray(values)
        if values.ndim == 1:
            fields[name] = values
        elif values.ndim == 2:
            for k in range(values.shape[1]):
                fields[f"{name}_{k}"] = values[:, k]
    return fields


def _molecule(obj, conf_id=None):
    """The arrays of an ASE Atoms, an RDKit Mol, an MDAnalysis Universe or
    AtomGroup, or a (numbers, positions[, bonds]) tuple."""
    if conf_id is not None and not hasattr(obj, "GetConformer"):
        raise TypeError("conf_id= is for RDKit molecules")
    if hasattr(obj, "get_atomic_numbers") and hasattr(obj, "get_positions"):
        cell = obj.get_cell() if hasattr(obj, "get_cell") else None
        pbc = obj.get_pbc() if hasattr(obj, "get_pbc") else None
        fields = _ase_fields(obj) if isinstance(getattr(obj, "arrays", None), dict) else None
        return _arrays(obj.get_atomic_numbers(), obj.get_positions(), cell=cell, pbc=pbc, fields=fields)
    if hasattr(obj, "GetConformer") and hasattr(obj, "GetAtoms"):
        return _from_rdkit(obj, conf_id)
    group = _atom_group(obj)
    if group is not None:
        return _from_group(group)
    if isinstance(obj, tuple) and len(obj) in (2, 3):
        return _arrays(*obj)
    raise TypeError(f"cannot draw a {type(obj).__name__}: give a file name, ASE Atoms, an RDKit Mol, "
                    "an MDAnalysis Universe or AtomGroup, or numbers= and positions=")


def _grid(volume, origin, axes):
    """A grid as _core takes it, (values, origin, axes), from an array and its
    origin and steps (angstroms), or from the dict ase.io.cube.read_cube
    returns; None when `volume` is a file name or None."""
    if volume is None or _is_path(volume):
        if origin is not None or axes is not None:
            raise TypeError("volume_origin= and volume_axes= go with volume= an array")
        return None
    if isinstance(volume, dict):
        if origin is None:
            origin = volume.get("origin", (0.0, 0.0, 0.0))
        if axes is None:
            axes = volume.get("spacing")
        if axes is None and "atoms" in volume:
            # ASE's cube cell is the grid's steps times its points.
            shape = np.shape(volume["data"])
            axes = np.asarray(volume["atoms"].cell)[:3] / np.reshape(shape, (3, 1))
        volume = volume["data"]
    if axes is None:
        raise TypeError("volume= an array needs volume_axes=: the grid's three steps (3 x 3, angstroms)")
    if origin is None:
        origin = (0.0, 0.0, 0.0)
    return (np.asarray(volume, dtype=np.float32), np.asarray(origin, dtype=np.float64),
            np.asarray(axes, dtype=np.float64))


def render(obj=None, *, numbers=None, positions=None, bonds=None, conf_id=None, volume=None, volume_origin=None,
           volume_axes=None, **options):
    """The picture of a molecule, as ``vexil render`` draws it.

    Parameters
    ----------
    obj : str, os.PathLike, ase.Atoms, rdkit.Chem.Mol, MDAnalysis Universe or AtomGroup, optional
        A file name (any format the command reads; ``frame=`` and ``format=``
        as its options), ASE ``Atoms`` (its ``cell`` and ``pbc`` come along),
        an RDKit ``Mol`` with a conformer, or an MDAnalysis ``Universe`` or
        ``AtomGroup`` (its current frame; its box drawn with ``cell="on"``,
        as a GRO file's).
    numbers : sequence of int or str, optional
        Without ``obj``: the atoms' atomic numbers or element symbols.
    positions : array_like of float, shape (N, 3), optional
        Without ``obj``: the atoms' positions in angstroms.
    bonds : array_like of int, shape (M, 2), optional
        Without ``obj``: bonds as atom indices from 0; the atoms they name
        keep just those, the others get theirs by distance.
    conf_id : int, optional
        The RDKit conformer to draw (default the first).
    cell : array_like of float or str, optional
        For arrays, or over an object's own: 3 x 3 vectors (a first), 3
        lengths of a box, or 6 lengths and angles; or ``"auto"``, ``"on"`` or
        ``"off"``, the command's ``--cell``.
    pbc : bool or sequence of 3 bool, optional
        Which cell directions repeat (all when not given).
    volume : str, os.PathLike, numpy.ndarray or dict, optional
        A grid file to draw surfaces of, or an nx x ny x nz array of values
        with ``volume_origin`` and ``volume_axes``, or the dict
        ``ase.io.cube.read_cube`` returns (which may also be ``obj``, its
        atoms then drawn); ``iso=``, ``iso_enclose=`` and the other grid
        keywords say which surfaces.
    volume_origin : array_like of float, shape (3,), optional
        The array's first point, angstroms (default the origin).
    volume_axes : array_like of float, shape (3, 3), optional
        The array's three steps, from one point to the next along each of
        its axes, angstroms.
    **options
        The options of ``vexil render`` with underscores for dashes, checked
        by the command's own parser (see the options' reference): flags take
        ``bool``; ``size=(w, h)``, ``rotate=(x, y, z)``, ``color_range=(lo,
        hi)`` and ``supercell=(a, b, c)`` tuples; colours a colour word or
        ``(r, g, b)`` from 0 to 1. ``color_by=`` also takes an array of one
        number per atom; ``highlight=``, ``only=`` and ``hide=`` an array of
        atom indices from 0 or a boolean mask; ``color=`` one ``"SEL=COLOR"``,
        a list of them or a dict ``{SEL: COLOR}``; ``label=`` one
        ``"SEL=WHAT"`` or a list; ``labels=`` a name every atom is labelled by
        or a list of one text per atom.

    Returns
    -------
    Image
        The picture, its PNG already encoded.

    Raises
    ------
    ValueError
        A wrong shape, a coordinate that is not finite, an unknown element or
        an option value the command refuses, with the command's message.
    TypeError
        An unknown keyword or a value of the wrong kind.
    OSError
        A file that cannot be read (``FileNotFoundError``, ...).
    """
    if isinstance(obj, dict) and "data" in obj and "atoms" in obj:
        if volume is None:
            volume = obj
        obj = obj["atoms"]
    grid = _grid(volume, volume_origin, volume_axes)
    if grid is None and volume is not None:
        options["volume"] = volume
    options = _looks(options)
    # cell="auto", "on" or "off" is the option; an array is the molecule's cell
    cell = options.pop("cell", None)
    if isinstance(cell, str):
        options["cell"] = cell
        cell = None
    pbc = options.pop("pbc", None)
    fields = options.pop("fields", None)
    if obj is None:
        if numbers is None or positions is None:
            raise TypeError("render() needs a molecule: a file name, an object, or numbers= and positions=")
        return _core.render_arrays(options, _arrays(numbers, positions, bonds, cell=cell, pbc=pbc, fields=fields),
                                   grid)
    if numbers is not None or positions is not None or bonds is not None:
        raise TypeError("render() takes a molecule or numbers=, positions= and bonds=, not both")
    if _is_path(obj):
        if conf_id is not None:
            raise TypeError("conf_id= is for RDKit molecules")
        if cell is not None or pbc is not None or fields is not None:
            raise TypeError("render(): a file gives its own cell and fields: cell=, pbc= and fields= are for "
                            "molecules given as objects or arrays")
        return _core.render_file(os.fsdecode(obj), options, grid)
    arrows = options.get("arrows")
    if isinstance(arrows, str):
        vectors = _object_vectors(obj, arrows)
        if vectors is not None:
            options["arrows"] = vectors
    parts = _molecule(obj, conf_id)
    if cell is not None or pbc is not None:  # over the object's own
        given, flags = _cell(cell, pbc)
        parts = parts[:5] + (given if cell is not None else parts[5], flags if pbc is not None else parts[6],
                             True) + parts[8:]
    if fields is not None:  # over the object's own
        parts = parts[:9] + ({**(parts[9] or {}), **_fields(fields)},)
    return _core.render_arrays(options, parts, grid)


def _object_vectors(obj, name):
    """The per-atom vectors `name` of an ASE Atoms (its arrays, or the
    calculator's forces) or an MDAnalysis group (velocities, forces), as an
    N x 3 array; None for another object, which says nothing of them."""
    group = _atom_group(obj)
    if group is not None:
        return np.asarray(getattr(group, name), dtype=np.float64)
    arrays = getattr(obj, "arrays", None)
    if isinstance(arrays, dict) and hasattr(obj, "get_positions"):
        if name in arrays:
            return np.asarray(arrays[name], dtype=np.float64)
        if name == "forces" and getattr(obj, "calc", None) is not None:
            return np.asarray(obj.get_forces(), dtype=np.float64)
        if name == "magmoms" and "initial_magmoms" in arrays:
            return np.asarray(arrays["initial_magmoms"], dtype=np.float64)
        raise ValueError(f"arrows={name!r}: the atoms have no such array (theirs: {', '.join(sorted(arrays))})")
    return None


class _Frames:
    """The frames of a trajectory as _core reads them, once per pass."""

    def __init__(self, frames, atoms):
        group = _atom_group(atoms) if atoms is not None else _atom_group(frames)
        if atoms is not None and group is None:
            raise TypeError("atoms= is an MDAnalysis AtomGroup or Universe")
        if group is not None:
            self._steps = frames if atoms is not None else group.universe.trajectory
            self._group = group
            return
        self._group = None
        self._mol = None
        if hasattr(frames, "GetConformers") and hasattr(frames, "GetAtoms"):  # each conformer a frame
            self._mol = frames
            self._steps = [c.GetId() for c in frames.GetConformers()]
            return
        if iter(frames) is frames:  # read once: kept, so that it can be read again
            frames = [tuple(np.array(a, copy=True) if isinstance(a, np.ndarray) else a for a in _molecule(f))
                      for f in frames]
            self._read = True
        else:
            self._read = False
        self._steps = frames

    def __iter__(self):
        for step in self._steps:
            if self._group is not None:
                yield _from_group(self._group)
            elif self._mol is not None:
                yield _from_rdkit(self._mol, step)
            elif self._read:
                yield step
            else:
                yield _molecule(step)


def render_frames(frames, pattern, *, atoms=None, topology=None, **options):
    """Draws every frame into a file named by ``pattern`` with one camera
    fitted to all of them, as ``vexil render --frames all`` does.

    Parameters
    ----------
    frames : str, os.PathLike, list, iterable or MDAnalysis trajectory
        A file name, a list of ASE ``Atoms`` (or of anything ``render``
        takes), an iterable of ``(numbers, positions)``, an MDAnalysis
        ``Universe`` or ``AtomGroup`` (its whole trajectory), or an MDAnalysis
        trajectory or slice of one (``u.trajectory[::10]``) with ``atoms=``.
        An iterator that can be read only once is kept in memory.
    pattern : str or os.PathLike
        The pictures' names with a printf number, ``frames/%05d.png``; frames
        are counted from 0 in the order given.
    atoms : MDAnalysis AtomGroup or Universe, optional
        With a trajectory: the atoms to draw.
    topology : str or os.PathLike, optional
        With ``frames`` a trajectory file (XTC, TRR, DCD, NetCDF, a LAMMPS
        dump, ...) or a list of them, played in turn: the file whose atoms
        they move (GRO, PDB, PSF, PRMTOP, LAMMPS data, ...), read by vexil.
    **options
        As for `render`.

    Returns
    -------
    list of str
        The names written.
    """
    pattern = os.fsdecode(pattern)
    options = _looks(options)
    if topology is not None:
        files = [frames] if _is_path(frames) else list(frames)
        if not files or not all(_is_path(f) for f in files):
            raise TypeError("render_frames(): with topology=, frames is a trajectory file or a list of them")
        options["trajectories"] = [os.fsdecode(f) for f in files]
        return _core.render_frames(options, None, pattern, os.fsdecode(topology))
    if _is_path(frames):
        return _core.render_frames(options, None, pattern, os.fsdecode(frames))
    return _core.render_frames(options, _Frames(frames, atoms), pattern)


# The Python type each kind of value takes, by the value the command's
# table names; the rest take what the command's word takes, as a str.
_KEYWORD_TYPES = {"WxH": "(int, int) or str", "X,Y,Z": "(float, float, float) or str",
                  "LO,HI": "(float, float) or str", "A,B,C": "(int, int, int) or str",
                  "COLOR": "str or (float, float, float)", "SEL": "str, or array of int or bool",
                  "SEL=COLOR": "str, list of str or dict", "SEL=WHAT": "str or list of str",
                  "WORD": "str", "N": "int", "FILE": "str or os.PathLike", "a|b|c|U,V,W": "str or (int, int, int)"}
# Keywords that take more than their option's words.
_KEYWORD_TYPE_OF = {"color_by": "str or array of float"}


def _keyword_type(row):
    value = row["value"]
    if row["name"].replace("-", "_") in _KEYWORD_TYPE_OF:
        return _KEYWORD_TYPE_OF[row["name"].replace("-", "_")]
    if row["flag"]:
        return "bool"
    if value.startswith("INT"):
        return "int, " + value[3:].strip() if value[3:].strip() else "int"
    if value.startswith("FLOAT"):
        return "float, " + value[5:].strip() if value[5:].strip() else "float"
    if value.startswith("{"):
        return "str, one of " + ", ".join(value.strip("{}").split(","))
    return _KEYWORD_TYPES.get(value, "str")


# Keywords that are no option of the command, or take Python values the
# command's words do not: their type and help.
_PYTHON_KEYWORDS = {
    "bond_rules": ("dict", "{'A-B': MAX, 'A-B': (MIN, MAX), 'A-B': None}: the bonding distances of element pairs "
                           "(* for any element), None for a pair that never bonds; the command's --bond-pair and "
                           "--no-bond"),
    "camera": ("Camera", "an earlier picture's image.camera: this one framed exactly as that one was (its size, "
                         "turn, centre and zoom), so that pictures of a trajectory's frames drawn one by one keep one "
                         "view; size=, rotate=, orient=, view_along=, fov=, ortho= and zoom= then frame nothing"),
    "labels": ("str or list of str", "a name every atom is labelled by (element, name, index, resname or a "
                                     "property), or one text per atom (None or \"\" for none)"),
}


def _keywords_doc():
    """The keywords, written from the command's own table of options (name,
    type, default and help) as numpydoc's "Other Parameters", with those the
    module adds."""
    keywords = _core.keyword_names()
    rows = {row["name"].replace("-", "_"): row for row in _core.option_reference()}
    negations = {row["negation"].replace("-", "_"): name for name, row in rows.items() if row["negation"]}
    lines = ["", "    Other Parameters", "    ----------------"]
    for name in keywords:
        if name in _PYTHON_KEYWORDS:
            kind, text = _PYTHON_KEYWORDS[name]
        elif name in negations:
            kind, text = "bool", f"True turns {negations[name]} off, as the command's --{rows[negations[name]]['negation']}"
        elif name in rows:
            row = rows[name]
            kind = _keyword_type(row)
            text = row["help"] + (f" (default: {row['default']})" if row["default"] else "")
            text += f"; the command's --{row['name']}"
        else:
            kind, text = "str", "the command's option of this name"
        lines += [f"    {name} : {kind}", f"        {text}."]
    return "\n".join(lines) + "\n"


render.__doc__ += _keywords_doc()
