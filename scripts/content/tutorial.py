"""The tutorial scene: a training room with the first (red) terminal, three
more terminals and two transmitters, a corridor through a sliding door to the
exit room where the security guard stands."""
from scene_kit import obj, WALL_THICKNESS
from devices import (terminal, transmitter, sliding_door, waypoint, device_waypoint_groups, OUTLINE,
                     TERMINAL_BUTTON, IGNORE_RAYCAST)
from station import room, corridor
import ui

T = WALL_THICKNESS

# The first terminal holds no more than the tutorial's carry limit, so one
# load empties it; the others hold enough to reach the upload goal after it.
FIRST_TERMINAL = ("Terminal Rot", [-6, 0, 8 - 0.47], 180, 800, 60)
OTHER_TERMINALS = [
    ("Terminal Uebung 1", [6, 0, 8 - 0.47], 180, 500, 50),
    ("Terminal Uebung 2", [-10 + 0.47, 0, -3], 90, 500, 50),
    ("Terminal Uebung 3", [6, 0, -8 + 0.47], 0, 500, 50),
]
TRANSMITTERS = [
    ("Sender Uebung 1", [-4, 0, -4], 0, 40),
    ("Sender Uebung 2", [3, 0, 2], 180, 40),
]
GUARD = [21, 0, 0]
# Markers are placed in their canvas' units, which scale like the display's.
MARKER_SIZE = (300, 96)
MARKER_PANEL = [0.05, 0.07, 0.12, 0.8]
MARKER_TEXT = [1.0, 0.85, 0.3]
MIDDLE_CENTRE = 4


def marker_spot(kit, name, position):
    """A spot a marker points at. The marker needs a collider to tell whether
    the spot is in view; this one is a trigger that rays pass through."""
    return obj(name, position=position, layer=IGNORE_RAYCAST, components=[
        kit.comp("BoxCollider", isTrigger=True, size=[0.4, 0.4, 0.4])])


def with_marker_spot(kit, device):
    """A device whose "MarkerPunkt" child carries a marker spot's collider."""
    for i, child in enumerate(device.get("children", [])):
        if child["name"] == "MarkerPunkt":
            device["children"][i] = marker_spot(kit, "MarkerPunkt", child["position"])
    return device


def marker_canvas(kit):
    """The markers' canvas with the inactive marker the tutorial copies: a dark
    panel above the point it marks, with the step's instruction inside."""
    template = obj("Marker", active=False, components=[
        ui.rect(kit, (0, 0), (0, 0), MARKER_SIZE, pivot=(0.5, 0)), ui.image(kit, MARKER_PANEL),
    ], children=[
        obj("Markertext", components=[
            ui.rect(kit, (0, 0), (0, 0), (-16, -8), pivot=(0.5, 0.5), anchor_max=(1, 1)),
            kit.comp("Text", text="", color=MARKER_TEXT, fontSize=22, alignment=MIDDLE_CENTRE,
                     outlineColor=ui.OUTLINE)]),
    ])
    return obj("Tutorial Markers", components=[
        ui.stretch(kit),
        ui.canvas(kit, order=-1),
    ], children=[template])


def guard(kit):
    return obj("Sicherheitsmann", position=GUARD, rotation=[0, -90, 0], components=[
        kit.comp("TutorialQuit", outlineMaterial=OUTLINE, ButtonInteractMobile=TERMINAL_BUTTON),
        kit.comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.35, height=1.8),
        kit.comp("NavSurface", shape=0, center=[0, 0.9, 0], size=[0.7, 1.8, 0.7], area=1),
        kit.comp("Animator", createRig=True),
    ], children=[
        obj("Zugang", position=[0, 0, 1.2]),
        obj("Figur", components=[kit.comp("MeshRenderer", mesh="body", materials=[
            "CrewSkin", "CrewDetails", "SecuritySuit", "SecurityCap", "CrewHair", "CrewHairThin"])]),
        marker_spot(kit, "MarkerPunkt", [0, 2.2, 0]),
    ])


def build(kit):
    training = room(kit, "Trainingsraum", -10, -8, 10, 8, {"E": [(0, 4)]})
    exit_room = room(kit, "Ausgangsraum", 16, -5, 26, 5, {"W": [(0, 4)]})
    hall = corridor(kit, "Korridor Ausgang", "x", 10, 16)

    terminals = [terminal(kit, *FIRST_TERMINAL, screen="ScreenRed", glow=(1.0, 0.15, 0.1))]
    terminals += [terminal(kit, *t) for t in OTHER_TERMINALS]
    senders = [transmitter(kit, *s) for s in TRANSMITTERS]
    terminals = [with_marker_spot(kit, t) for t in terminals]
    senders = [with_marker_spot(kit, s) for s in senders]

    others = [t[0] for t in OTHER_TERMINALS]
    sender_names = [s[0] for s in TRANSMITTERS]
    manager = obj("TutorialManager", components=[kit.comp(
        "TutorialManager",
        dataDownloadTV=f"Interaktion/{FIRST_TERMINAL[0]}",
        dataUpload=[f"Interaktion/{n}" for n in sender_names],
        dataDownloadRest=[f"Interaktion/{n}" for n in others],
        tutorialQuit="Interaktion/Sicherheitsmann",
        markerTemplate="Tutorial Markers/Marker",
        redScreenMarkerTarget=f"Interaktion/{FIRST_TERMINAL[0]}/MarkerPunkt",
        downloadMarkerTargets=[f"Interaktion/{n}/MarkerPunkt" for n in others],
        uploadMarkerTargets=[f"Interaktion/{n}/MarkerPunkt" for n in sender_names],
        botMarkerTarget="MarkerTarget Crew",
        quitMarkerTarget="Interaktion/Sicherheitsmann/MarkerPunkt",
    )])

    all_terminals = [FIRST_TERMINAL] + OTHER_TERMINALS
    groups = [
        *device_waypoint_groups(kit, all_terminals, TRANSMITTERS, terminal_wait=6, sender_wait=5),
        obj("Raum", children=[
            waypoint(kit, "Punkt Ecke Nordost", [8, 0, 6], [10, 0, 8], 3),
            waypoint(kit, "Punkt Ecke Suedwest", [-8, 0, -6], [-10, 0, -8], 3),
            waypoint(kit, "Punkt Mitte", [0, 0, -2], [0, 0, -8], 2),
        ]),
    ]

    objects = [
        obj("Station", children=[
            obj("Navigation", components=[kit.comp("NavMeshSettings", agentRadius=0.3, cellSize=0.15)]),
            training, hall, exit_room,
            obj("Sonne", rotation=[50, -30, 0],
                components=[kit.comp("Light", lightType=1, intensity=0.6, color=[0.8, 0.85, 1.0])]),
        ]),
        obj("Interaktion", children=terminals + senders + [guard(kit)]),
        obj("Tueren", children=[sliding_door(kit, "Tuer Ausgang", "Tueren", [10, 0, 0], along_z=True)]),
        obj("Waypoints", children=groups),
        obj("GameManager", components=[
            kit.comp("SpawnBot", botBlue="CrewBlue", botGreen="CrewGreen", botYellow="CrewYellow"),
        ], children=[obj("Spawnbereich Training", position=[2, 0, -1],
                         components=[kit.comp("BoxArea", center=[0, 0, 0], size=[12, 1, 8])])]),
        obj("Saboteur Spawn", position=[-7, 0.05, -5], rotation=[0, 45, 0]),
        marker_spot(kit, "MarkerTarget Crew", [2, 2.2, -1]),
        {"name": "PlayerMultiplayer", "template": "PlayerMultiplayer", "position": [-7, 0.05, -5],
         "rotation": [0, 45, 0]},
        obj("MainCamera", tag="MainCamera", position=[0, 6, -12], rotation=[25, 0, 0],
            components=[kit.comp("Camera", fieldOfView=60), kit.comp("AudioListener")]),
        marker_canvas(kit),
        manager,
    ]
    objects += ui.match_objects(kit, waiting_screen=False)
    return {"objects": objects}
