"""Templates: the crew member of each colour, the player object and the
settings panel of the menus."""
from scene_kit import obj
from library import body_materials
import ui

# Green crew linger longer at every waypoint; only blue ones turn their heads.
CREW = {
    "CrewBlue": ("Blue", 1.0, True),
    "CrewGreen": ("Green", 1.6, False),
    "CrewYellow": ("Yellow", 1.0, False),
}

# Every layer but 9, where the local player's own body is.
ALL_BUT_OWN_BODY = 0xFFFFFFFF & ~(1 << 9)


def crew(kit, name):
    colour, wait_factor, turns_head = CREW[name]
    comps = [
        kit.comp("NetworkView"),
        kit.comp("MovementSync", syncAnimator=True),
        kit.comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.3, height=1.8),
        kit.comp("Rigidbody", isKinematic=True, useGravity=False),
        # Medium avoidance: a third of the velocity samples of High, and at a
        # walking pace in a full station the crew still keep apart.
        kit.comp("NavMeshAgent", speed=1.4, acceleration=6, angularSpeed=240, radius=0.3, height=1.8,
                 stoppingDistance=0.2, obstacleAvoidanceType=2),
        kit.comp("Animator", createRig=True),
        # Named with its identity before the path finder's first log line.
        kit.comp("UniqueBotName"),
        kit.comp("PathFinder", waitFactor=wait_factor),
        kit.comp("Interakt_Besatzung", aussehen=f"Aussehen{colour}", MainRenderer="#Koerper", outlineMaterial="Highlight"),
        kit.comp("HautUndHaare"),
    ]
    if turns_head:
        comps += [kit.comp("SyncHeadRotation"), kit.comp("RandomShoulderCheck")]
    comps.append(kit.comp("Footsteps"))
    return obj(name, components=comps, children=[
        obj("Koerper", components=[kit.comp("MeshRenderer", mesh="body", materials=body_materials(colour))]),
    ])


def player(kit):
    return obj("PlayerMultiplayer", tag="Player", components=[
        kit.comp("NetworkView"),
        kit.comp("MovementSync", syncAnimator=True),
        kit.comp("CharacterController", enabled=False, center=[0, 0.9, 0], radius=0.3, height=1.8,
                 stepOffset=0.3),
        kit.comp("NavMeshObstacle", enabled=False, shape=0, center=[0, 0.9, 0], radius=0.35, height=1.8),
        kit.comp("Animator", createRig=True),
        kit.comp("SyncHeadRotation"),
        # Switched on for the local player when the match starts.
        kit.comp("FPController", enabled=False, m_StickToGroundForce=0.05, m_GravityMultiplier=1),
        kit.comp("SpielerNetworkSetup", FirstPersonCharacterCamera="#FirstPersonCharacter", MainRenderer="#Koerper"),
        kit.comp("SpielerInterakt", myCamera="#FirstPersonCharacter", MainRenderer="#Koerper"),
        kit.comp("HautUndHaare"),
        kit.comp("Footsteps"),
    ], children=[
        obj("FirstPersonCharacter", position=[0, 1.65, 0], components=[
            kit.comp("Camera", enabled=False, fieldOfView=70, nearClipPlane=0.05, cullingMask=ALL_BUT_OWN_BODY),
            kit.comp("AudioListener", enabled=False),
        ]),
        obj("Koerper", components=[kit.comp("MeshRenderer", mesh="body", materials=body_materials())]),
    ])


def build_all(kit):
    out = {name: crew(kit, name) for name in CREW}
    out["PlayerMultiplayer"] = player(kit)
    out[ui.SETTINGS_PANEL] = ui.settings_panel(kit)
    return out
