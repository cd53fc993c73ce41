"""Terminals, transmitters, doors and effects of the station and the tutorial."""
from scene_kit import obj, forward_of, NOT_WALKABLE

# The highlight drawn round a focused device, and the pictures of the touch
# interact button at terminals and transmitters.
OUTLINE = "Highlight"
TERMINAL_BUTTON = "ScreenGreen"
TRANSMITTER_BUTTON = "ScreenRed"
# Rays pass through this layer: a door's sensor volume must not stop the
# player's focus ray in front of a device.
IGNORE_RAYCAST = 2


def terminal(kit, name, position, yaw, available_data, speed, screen="ScreenGreen", glow=(0.2, 1.0, 0.45)):
    """A data terminal facing along yaw. Its first child is the spot in front of
    it where a player stands (the route guide leads there)."""
    screen_glow = list(glow) + [1.0]
    return obj(name, position=position, rotation=[0, yaw, 0], components=[
        kit.comp("Interakt_Sammel", AvailableData=available_data, sammelSpeed=speed, outlineMaterial=OUTLINE,
                 ButtonInteractMobile=TERMINAL_BUTTON),
        kit.comp("BoxCollider", center=[0, 0.7, 0], size=[1.2, 1.4, 0.6]),
        kit.comp("NavSurface", shape=0, center=[0, 0.7, 0], size=[1.2, 1.4, 0.6], area=NOT_WALKABLE),
        kit.comp("AudioSource", clip="downloadHum", loop=True, playOnAwake=False, spatialBlend=1),
    ], children=[
        obj("Zugang", position=[0, 0, 1.2]),
        obj("Gehaeuse", position=[0, 0.7, 0], scale=[1.2, 1.4, 0.6],
            components=[kit.comp("MeshRenderer", mesh="cube", materials=["Terminal"])]),
        obj("Bildschirm", position=[0, 1.05, 0.31], rotation=[-15, 180, 0], scale=[0.9, 0.5, 1], components=[
            kit.comp("MeshRenderer", mesh="quad", materials=[screen], castShadows=False),
            kit.comp("HDRColorChange", colorStart=screen_glow),
        ]),
        obj("MarkerPunkt", position=[0, 1.9, 0]),
    ])


def transmitter(kit, name, position, yaw, send_speed=10):
    """A transmitter: a mast with a beacon and sparks. Its first child is the
    spot in front of it."""
    return obj(name, position=position, rotation=[0, yaw, 0], components=[
        kit.comp("Interakt_Sender", sendSpeed=send_speed, outlineMaterial=OUTLINE,
                 ButtonInteractMobile=TRANSMITTER_BUTTON),
        kit.comp("BoxCollider", center=[0, 1.1, 0], size=[1.0, 2.2, 1.0]),
        kit.comp("NavSurface", shape=0, center=[0, 1.1, 0], size=[1.0, 2.2, 1.0], area=NOT_WALKABLE),
        kit.comp("AudioSource", clip="uploadChirp", playOnAwake=False, spatialBlend=1),
    ], children=[
        obj("Zugang", position=[0, 0, 1.3]),
        obj("Sockel", position=[0, 0.4, 0], scale=[1.0, 0.8, 1.0],
            components=[kit.comp("MeshRenderer", mesh="cube", materials=["Transmitter"])]),
        obj("Mast", position=[0, 1.5, 0], scale=[0.25, 0.7, 0.25],
            components=[kit.comp("MeshRenderer", mesh="cylinder", materials=["Metal"])]),
        obj("Leuchtfeuer", position=[0, 2.3, 0], scale=[0.35, 0.35, 0.35], components=[
            kit.comp("MeshRenderer", mesh="sphere", materials=["Beacon"]),
            kit.comp("HDRColorChange", colorStart=[0.3, 0.8, 2.0, 1.0]),
        ]),
        obj("Funken", position=[0, 2.3, 0], components=[
            kit.comp("ParticleSystem", materials=["Spark"], rateOverTime=1.5, startLifetime=0.6,
                     startSpeed=1.5, startSize=0.08, gravityModifier=0.3, maxParticles=40, randomSeed=7),
            kit.comp("AudioSource", clip="particleCrackle", playOnAwake=False, spatialBlend=1, volume=0.4),
            kit.comp("ParticleSound", OnBirthSound="particleCrackle"),
        ]),
        obj("MarkerPunkt", position=[0, 2.8, 0]),
    ])


def sliding_door(kit, name, root_path, position, along_z, ease_time=0.8, wait_time=3, width=4.0):
    """A pair of panels across a doorway, opened by bodies in the sensor volume.
    The door's parent is not turned, so panel offsets are world offsets."""
    half = width / 2
    panel_scale = [half, 3.0, 0.12]
    # Each panel slides against its own x axis, so it is turned to slide away
    # from the middle of the doorway.
    if along_z:
        sides = [("Links", [0, 1.5, -half / 2], -90), ("Rechts", [0, 1.5, half / 2], 90)]
        sensor_size = [6.0, 3.0, width]
    else:
        sides = [("Links", [-half / 2, 1.5, 0], 0), ("Rechts", [half / 2, 1.5, 0], 180)]
        sensor_size = [width, 3.0, 6.0]
    panels = []
    for side, local, yaw in sides:
        panels.append(obj(f"{name} {side}", position=local, rotation=[0, yaw, 0], scale=panel_scale, components=[
            kit.comp("MeshRenderer", mesh="cube", materials=["Door"]),
            kit.comp("BoxCollider", size=[1, 1, 1]),
            kit.comp("AudioSource", clip="doorSlide", playOnAwake=False, spatialBlend=1),
            kit.comp("DoorHori", translateValue=half - 0.1, easeTime=ease_time, ease=2, waitTime=wait_time),
        ]))
    sensor = obj(f"{name} Sensor", position=[0, 1.5, 0], layer=IGNORE_RAYCAST, components=[
        kit.comp("BoxCollider", isTrigger=True, size=sensor_size),
        kit.comp("HoriDoorManager", door1=f"{root_path}/{name}/{name} Links",
                 door2=f"{root_path}/{name}/{name} Rechts"),
    ])
    return obj(name, position=position, children=panels + [sensor])


def vertical_door(kit, name, root_path, position, along_z, ease_time=1.0, wait_time=4, width=4.0):
    """A single panel that sinks into the floor (against its own y axis) when a
    body enters its sensor volume, and rises again after wait_time."""
    yaw = 90 if along_z else 0
    sensor_size = [6.0, 3.0, width] if along_z else [width, 3.0, 6.0]
    panel = obj(f"{name} Schott", position=[0, 1.5, 0], rotation=[0, yaw, 0], scale=[width, 3.0, 0.15], components=[
        kit.comp("MeshRenderer", mesh="cube", materials=["Door"]),
        kit.comp("BoxCollider", size=[1, 1, 1]),
        kit.comp("AudioSource", clip="doorSlide", playOnAwake=False, spatialBlend=1),
        kit.comp("DoorVert", translateValue=3.1, easeTime=ease_time, ease=1, waitTime=wait_time),
    ])
    sensor = obj(f"{name} Sensor", position=[0, 1.5, 0], layer=IGNORE_RAYCAST, components=[
        kit.comp("BoxCollider", isTrigger=True, size=sensor_size),
        kit.comp("VertDoorManager", door1=f"{root_path}/{name}/{name} Schott"),
    ])
    return obj(name, position=position, children=[panel, sensor])


def crate(kit, name, position, size=1.0, yaw=0):
    return obj(name, position=position, rotation=[0, yaw, 0], scale=[size, size, size], components=[
        kit.comp("MeshRenderer", mesh="cube", materials=["Crate"]),
        kit.comp("BoxCollider", size=[1, 1, 1]),
        kit.comp("Rigidbody", mass=25 * size ** 3, drag=0.5, angularDrag=0.5),
        kit.comp("NavMeshObstacle", shape=1, size=[1, 1, 1]),
    ])


def hologram(kit, name, position, yaw):
    """A sprite-sheet hologram over a projector."""
    return obj(name, position=position, rotation=[0, yaw, 0], children=[
        obj("Projektor", position=[0, 0.15, 0], scale=[0.6, 0.3, 0.6],
            components=[kit.comp("MeshRenderer", mesh="cylinder", materials=["Metal"])]),
        obj("Bild", position=[0, 1.3, 0], scale=[1.4, 1.4, 1], components=[
            kit.comp("MeshRenderer", mesh="quad", materials=["Spark"], castShadows=False),
            kit.comp("AnimateSpriteSheet", Columns=5, Rows=5, FramesPerSecond=10, RunOnce=False),
        ]),
    ])


def waypoint(kit, name, position, look_at, wait, kind=2, device=None):
    """A waypoint at position, turned so its forward looks at look_at."""
    from scene_kit import yaw_towards
    fields = {"warteZeit": wait, "waypointType": kind}
    if device:
        fields["waypointObject"] = device
    return obj(name, position=position, rotation=[0, yaw_towards(position, look_at), 0],
               components=[kit.comp("Waypoint", **fields)])


def in_front(position, yaw, distance):
    f = forward_of(yaw)
    return [position[0] + f[0] * distance, 0.0, position[2] + f[2] * distance]


def device_waypoint_groups(kit, terminals, transmitters, terminal_wait, sender_wait):
    """The waypoint groups in front of the terminals and the transmitters."""
    return [
        obj("Terminals", children=[
            waypoint(kit, f"Punkt {name}", in_front(pos, yaw, 1.2), pos, terminal_wait, kind=0,
                     device=f"Interaktion/{name}")
            for name, pos, yaw, _, _ in terminals]),
        obj("Sender", children=[
            waypoint(kit, f"Punkt {name}", in_front(pos, yaw, 1.3), pos, sender_wait, kind=1,
                     device=f"Interaktion/{name}")
            for name, pos, yaw, _ in transmitters]),
    ]
