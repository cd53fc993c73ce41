"""Small builders for scene objects as the engine's JSON scene format has them
(see engine/core/scenes.h)."""
import math
import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

WALL_HEIGHT = 3.5
WALL_THICKNESS = 0.3
NOT_WALKABLE = 1


def registered_kinds():
    """Component kinds registered anywhere in engine/ and src/."""
    kinds = set()
    # registry.add<T>("Name"), and helpers that take the registry and the name
    # (selectable<T>(registry, "Name") for the widgets).
    pattern = re.compile(r'(?:add|selectable)<[^>]+>\(\s*(?:registry\s*,\s*)?"([A-Za-z_][A-Za-z0-9_]*)"\s*\)')
    for top in ("engine", "src"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith(".cpp"):
                    with open(os.path.join(folder, f), encoding="utf-8") as fh:
                        kinds.update(pattern.findall(fh.read()))
    return kinds


class Kit:
    """Makes components, leaving out kinds that no code registers yet (they come
    with later work; the scenes are made again then)."""

    def __init__(self):
        self.kinds = registered_kinds()
        self.left_out = set()

    def comp(self, kind, **fields):
        if kind not in self.kinds:
            self.left_out.add(kind)
            return None
        c = {"type": kind}
        c.update(fields)
        return c


def r3(v):
    return [round(float(x), 4) for x in v]


def obj(name, position=None, rotation=None, scale=None, components=None, children=None, tag=None,
        layer=None, active=None):
    o = {"name": name}
    if tag is not None:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = r3(position)
    if rotation is not None:
        o["rotation"] = r3(rotation)
    if scale is not None:
        o["scale"] = r3(scale)
    # A widget's layout may be a pair: its placement and its upright one.
    comps = [c for entry in (components or []) for c in (entry if isinstance(entry, list) else [entry])
             if c is not None]
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def yaw_towards(frm, to):
    """The yaw (degrees about y) that turns forward (+z) from frm towards to."""
    dx, dz = to[0] - frm[0], to[2] - frm[2]
    return round(math.degrees(math.atan2(dx, dz)), 3)


def forward_of(yaw):
    a = math.radians(yaw)
    return (math.sin(a), 0.0, math.cos(a))


def solid_box(kit, name, center, size, material, nav_area=None, collider=True):
    """A box that is drawn, collides, and adds to the navigation geometry."""
    comps = [kit.comp("MeshRenderer", mesh="cube", materials=[material])]
    if collider:
        comps.append(kit.comp("BoxCollider", size=[1, 1, 1]))
    if nav_area is not None:
        comps.append(kit.comp("NavSurface", shape=0, size=[1, 1, 1], area=nav_area))
    return obj(name, position=center, scale=size, components=comps)


def floor(kit, name, x0, z0, x1, z1, material="Floor"):
    return solid_box(kit, name, [(x0 + x1) / 2, -0.1, (z0 + z1) / 2], [x1 - x0, 0.2, z1 - z0], material,
                     nav_area=0)


def wall_segments(kit, name, axis, fixed, start, end, gaps):
    """Walls along x (axis 'x', at z = fixed) or z (axis 'z', at x = fixed) from
    start to end, leaving gaps [(centre, width)]."""
    spans = []
    cursor = start
    for centre, width in sorted(gaps):
        a, b = centre - width / 2, centre + width / 2
        if a > cursor:
            spans.append((cursor, a))
        cursor = max(cursor, b)
    if cursor < end:
        spans.append((cursor, end))
    walls = []
    for i, (a, b) in enumerate(spans):
        length = b - a
        if length < 0.05:
            continue
        mid = (a + b) / 2
        if axis == "x":
            center, size = [mid, WALL_HEIGHT / 2, fixed], [length, WALL_HEIGHT, WALL_THICKNESS]
        else:
            center, size = [fixed, WALL_HEIGHT / 2, mid], [WALL_THICKNESS, WALL_HEIGHT, length]
        walls.append(solid_box(kit, f"{name} {i + 1}", center, size, "Wall", nav_area=NOT_WALKABLE))
    return walls


def window(kit, name, position, facing_yaw, width=2.6, height=1.6):
    """A window: a pane of glass with space behind it, on the inner face of a
    wall. facing_yaw turns the pane towards the room."""
    # A quad faces -z; turned by facing_yaw + 180 it faces along forward_of(facing_yaw).
    yaw = facing_yaw + 180
    return obj(name, position=position, rotation=[0, yaw, 0], children=[
        obj("Weltraum", position=[0, 0, 0.03], scale=[width, height, 1],
            components=[kit.comp("MeshRenderer", mesh="quad", materials=["Space"], castShadows=False)]),
        obj("Scheibe", scale=[width, height, 1],
            components=[kit.comp("MeshRenderer", mesh="quad", materials=["Glass"], castShadows=False)]),
        obj("Rahmen", position=[0, -height / 2 - 0.05, 0], scale=[width + 0.2, 0.1, 0.12],
            components=[kit.comp("MeshRenderer", mesh="cube", materials=["Metal"])]),
    ])


def lamp(kit, name, position, range_=14, intensity=1.2, color=(1.0, 0.96, 0.9)):
    return obj(name, position=position, children=[
        obj("Licht", components=[kit.comp("Light", lightType=2, range=range_, intensity=intensity, color=list(color))]),
        obj("Leuchte", scale=[1.2, 0.08, 0.4],
            components=[kit.comp("MeshRenderer", mesh="cube", materials=["Lamp"], castShadows=False)]),
    ])
