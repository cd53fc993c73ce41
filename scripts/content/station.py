"""The station scene ("SpaceStation"): rooms joined by corridors, with windows,
terminals, transmitters, doors, crates, the crew's waypoints and spawn areas,
and every object that the game looks up by name."""
from scene_kit import (WALL_THICKNESS, floor, wall_segments, window, lamp, obj, solid_box)
from devices import (terminal, transmitter, sliding_door, vertical_door, crate, hologram, waypoint, in_front,
                     device_waypoint_groups)
import ui

T = WALL_THICKNESS
INSET = T / 2 + 0.01  # from a wall's centre line to just inside its face

# name: (x0, z0, x1, z1, {side: [(centre, width)]})   sides N (z1), S (z0), E (x1), W (x0)
ROOMS = {
    "Zentrale": (-8, -8, 8, 8, {"N": [(0, 4)], "S": [(0, 4)], "E": [(0, 4)], "W": [(0, 4)]}),
    "Aussichtsdeck": (-10, 18, 10, 32, {"S": [(0, 4)]}),
    "Serverraum": (18, -8, 32, 8, {"W": [(0, 4)]}),
    "Frachtraum": (-32, -8, -18, 8, {"E": [(0, 4)]}),
    "Quartiere": (-8, -32, 8, -18, {"N": [(0, 4)]}),
}

# name: (axis of travel, from, to)  corridors are 4 wide, centred on x = 0 or z = 0
CORRIDORS = {
    "Korridor Nord": ("z", 8, 18),
    "Korridor Sued": ("z", -18, -8),
    "Korridor Ost": ("x", 8, 18),
    "Korridor West": ("x", -18, -8),
}

# (name, position, yaw towards the room)
WINDOWS = [
    ("Fenster Aussicht 1", [-6, 1.7, 32 - INSET], 180),
    ("Fenster Aussicht 2", [0, 1.7, 32 - INSET], 180),
    ("Fenster Aussicht 3", [6, 1.7, 32 - INSET], 180),
    ("Fenster Aussicht Ost", [10 - INSET, 1.7, 25], -90),
    ("Fenster Aussicht West", [-10 + INSET, 1.7, 25], 90),
    ("Fenster Server 1", [32 - INSET, 1.7, -4], -90),
    ("Fenster Server 2", [32 - INSET, 1.7, 4], -90),
    ("Fenster Fracht", [-32 + INSET, 1.7, -4], 90),
    ("Fenster Quartiere 1", [-4, 1.7, -32 + INSET], 0),
    ("Fenster Quartiere 2", [4, 1.7, -32 + INSET], 0),
    ("Fenster Korridor Nord", [2 - 0.01, 1.7, 13], -90),
    ("Fenster Korridor Sued", [-2 + 0.01, 1.7, -13], 90),
    ("Fenster Korridor Ost", [13, 1.7, 2 - 0.01], 180),
    ("Fenster Korridor West", [-13, 1.7, -2 + 0.01], 0),
]

# (name, position, yaw, AvailableData, sammelSpeed)
TERMINALS = [
    ("Terminal Zentrale", [-5, 0, 8 - 0.47], 180, 1000, 50),
    ("Terminal Navigation", [5, 0, -8 + 0.47], 0, 800, 40),
    ("Terminal Kommunikation", [8 - 0.47, 0, 5], -90, 1200, 60),
    ("Terminal Server A", [22, 0, 8 - 0.47], 180, 1500, 80),
    ("Terminal Server B", [28, 0, -8 + 0.47], 0, 1400, 70),
    ("Terminal Fracht", [-25, 0, 8 - 0.47], 180, 600, 30),
    ("Terminal Labor", [-8 + 0.47, 0, -25], 90, 900, 45),
    ("Terminal Quartiere", [8 - 0.47, 0, -22], -90, 700, 35),
    ("Terminal Aussicht", [-6, 0, 18 + 0.47], 0, 1100, 55),
]

TRANSMITTERS = [
    ("Sender Aussichtsdeck", [6, 0, 24], 180, 10),
    ("Sender Serverraum", [26, 0, 0], -90, 10),
]

CRATES = [
    ("Kiste 1", [-28, 0.5, -5], 1.0, 0),
    ("Kiste 2", [-26.9, 0.5, -5.1], 1.0, 8),
    ("Kiste 3", [-27.5, 1.5, -5], 1.0, 20),
    ("Kiste 4", [-22, 0.5, 4], 1.0, 35),
    ("Kiste 5", [-29, 0.4, 3], 0.8, 10),
    ("Kiste 6", [-24, 0.6, -2.5], 1.2, 20),
]

SPAWN_AREAS = [
    ("Spawnbereich Zentrale", [0, 0, 0], [12, 1, 12]),
    ("Spawnbereich Aussichtsdeck", [0, 0, 25], [16, 1, 10]),
    ("Spawnbereich Serverraum", [24, 0, 0], [10, 1, 12]),
    ("Spawnbereich Frachtraum", [-25, 0, 0], [10, 1, 10]),
    ("Spawnbereich Quartiere", [0, 0, -25], [12, 1, 10]),
]

CAMERA_PATH = [
    [-4, 2.5, -4], [4, 2.5, -4], [5, 2.5, 3], [1, 2.5, 9], [1, 2.6, 16], [7, 2.8, 24],
    [0, 2.8, 29], [-7, 2.8, 24], [-1, 2.6, 16], [-1, 2.5, 9], [-5, 2.5, 3],
]


def room(kit, name, x0, z0, x1, z1, openings):
    parts = [floor(kit, "Boden", x0, z0, x1, z1)]
    parts += wall_segments(kit, "Wand Nord", "x", z1, x0 - T / 2, x1 + T / 2, openings.get("N", []))
    parts += wall_segments(kit, "Wand Sued", "x", z0, x0 - T / 2, x1 + T / 2, openings.get("S", []))
    parts += wall_segments(kit, "Wand Ost", "z", x1, z0 + T / 2, z1 - T / 2, openings.get("E", []))
    parts += wall_segments(kit, "Wand West", "z", x0, z0 + T / 2, z1 - T / 2, openings.get("W", []))
    parts.append(lamp(kit, "Lampe", [(x0 + x1) / 2, 3.3, (z0 + z1) / 2]))
    return obj(name, children=parts)


def corridor(kit, name, axis, a, b):
    half = 2
    if axis == "z":
        parts = [floor(kit, "Boden", -half, a, half, b, "FloorGrate")]
        parts += wall_segments(kit, "Wand Ost", "z", half + T / 2, a, b, [])
        parts += wall_segments(kit, "Wand West", "z", -half - T / 2, a, b, [])
        light_at = [0, 3.3, (a + b) / 2]
    else:
        parts = [floor(kit, "Boden", a, -half, b, half, "FloorGrate")]
        parts += wall_segments(kit, "Wand Nord", "x", half + T / 2, a, b, [])
        parts += wall_segments(kit, "Wand Sued", "x", -half - T / 2, a, b, [])
        light_at = [(a + b) / 2, 3.3, 0]
    parts.append(lamp(kit, "Lampe", light_at, range_=8, intensity=0.9))
    return obj(name, children=parts)


def crew_poster(kit):
    texts = [("Text Blau", [0, 0.25, -0.02], [0.3, 0.5, 1.0]),
             ("Text Gruen", [0, 0.0, -0.02], [0.3, 1.0, 0.4]),
             ("Text Gelb", [0, -0.25, -0.02], [1.0, 0.9, 0.2])]
    children = [obj("Plakat", scale=[1.2, 0.9, 1],
                    components=[kit.comp("MeshRenderer", mesh="quad", materials=["Poster"])])]
    for name, pos, colour in texts:
        # Centred on the object: a text in the world is aligned about its origin.
        text = kit.comp("Text", text="0", color=colour, fontSize=48, alignment=4, wrap=False)
        children.append(obj(name, position=pos, components=[text]))
    return obj("Crew Poster", position=[-8 + INSET, 1.8, -5], rotation=[0, -90, 0], components=[
        kit.comp("CrewPoster", textBlue="Crew Poster/Text Blau", textGreen="Crew Poster/Text Gruen",
                 textYellow="Crew Poster/Text Gelb"),
    ], children=children)


def waypoints(kit):
    windows = {name: (pos, yaw) for name, pos, yaw in WINDOWS}

    def at_window(name, distance=1.6, wait=12):
        pos, yaw = windows[name]
        spot = in_front(pos, yaw, distance)
        return waypoint(kit, f"Punkt {name}", spot, pos, wait)

    groups = [
        obj("Fenster Aussichtsdeck", children=[at_window(n) for n in windows if n.startswith("Fenster Aussicht")]),
        obj("Fenster Station", children=[at_window(n, 1.2 if "Korridor" in n else 1.6, 9)
                                         for n in windows if not n.startswith("Fenster Aussicht")]),
        *device_waypoint_groups(kit, TERMINALS, TRANSMITTERS, terminal_wait=7, sender_wait=6),
        obj("Korridore", children=[
            waypoint(kit, "Punkt Korridor Nord", [0, 0, 13], [0, 0, 30], 2),
            waypoint(kit, "Punkt Korridor Sued", [0, 0, -13], [0, 0, -30], 2),
            waypoint(kit, "Punkt Korridor Ost", [13, 0, 0], [30, 0, 0], 2),
            waypoint(kit, "Punkt Korridor West", [-13, 0, 0], [-30, 0, 0], 2),
        ]),
        obj("Zentrale", children=[
            waypoint(kit, "Punkt Poster", [-5.5, 0, -5], [-8, 0, -5], 5),
            waypoint(kit, "Punkt Hologramm", [-2, 0, -3], [-4, 0, -3], 6),
            waypoint(kit, "Punkt Mitte", [3, 0, 2], [0, 0, 8], 3),
        ]),
        obj("Frachtraum", children=[
            waypoint(kit, "Punkt Kisten", [-25.5, 0, -3.5], [-27.5, 0, -5], 5),
            waypoint(kit, "Punkt Ladung", [-23.5, 0, 2], [-22, 0, 4], 4),
        ]),
    ]
    return obj("Waypoints", children=groups)


def build(kit):
    station = [obj("Navigation", components=[kit.comp("NavMeshSettings", agentRadius=0.3, cellSize=0.15)])]
    for name, (x0, z0, x1, z1, openings) in ROOMS.items():
        station.append(room(kit, name, x0, z0, x1, z1, openings))
    for name, (axis, a, b) in CORRIDORS.items():
        station.append(corridor(kit, name, axis, a, b))
    station.append(obj("Fenster", children=[window(kit, n, p, y) for n, p, y in WINDOWS]))
    station.append(obj("Sonne", rotation=[50, -30, 0],
                       components=[kit.comp("Light", lightType=1, intensity=0.6, color=[0.8, 0.85, 1.0])]))

    interactables = [terminal(kit, n, p, y, d, s) for n, p, y, d, s in TERMINALS]
    interactables += [transmitter(kit, n, p, y, s) for n, p, y, s in TRANSMITTERS]

    doors = obj("Tueren", children=[
        sliding_door(kit, "Tuer Nord", "Tueren", [0, 0, 8], along_z=False),
        sliding_door(kit, "Tuer Sued", "Tueren", [0, 0, -8], along_z=False),
        sliding_door(kit, "Tuer Ost", "Tueren", [8, 0, 0], along_z=True),
        vertical_door(kit, "Tuer West", "Tueren", [-8, 0, 0], along_z=True),
        vertical_door(kit, "Tuer Fracht", "Tueren", [-18, 0, 0], along_z=True, wait_time=5),
    ])

    game_manager = obj("GameManager", components=[
        kit.comp("SpawnBot", botBlue="CrewBlue", botGreen="CrewGreen", botYellow="CrewYellow"),
    ], children=[obj(n, position=p, components=[kit.comp("BoxArea", center=[0, 0, 0], size=s)])
                 for n, p, s in SPAWN_AREAS])

    path = obj("Kamerafahrt", components=[kit.comp("CatmullRomSpline")],
               children=[obj(f"P{i + 1}", position=p) for i, p in enumerate(CAMERA_PATH)])
    camera = obj("MainCamera", tag="MainCamera", position=CAMERA_PATH[0], components=[
        kit.comp("Camera", fieldOfView=65, farClipPlane=300),
        kit.comp("AudioListener"),
        kit.comp("SplineWalker", spline="Kamerafahrt", schritt=0.12, startPunkt="Kamerafahrt/P1"),
        kit.comp("TakeScreenshot"),
    ])

    objects = [
        obj("Station", children=station),
        obj("Interaktion", children=interactables),
        doors,
        obj("Fracht", children=[crate(kit, n, p, s, y) for n, p, s, y in CRATES]),
        obj("Effekte", children=[hologram(kit, "Hologramm", [-4, 0, -3], 90)]),
        crew_poster(kit),
        waypoints(kit),
        game_manager,
        obj("kapSpawn", position=[0, 0.05, -5], rotation=[0, 0, 0]),
        path,
        camera,
    ]
    objects += ui.match_objects(kit, waiting_screen=True)
    return {"objects": objects}
