"""The replay scene: the station map from above with the playback controls."""
from scene_kit import obj
from ui import text


def replay(kit):
    return {"objects": [
        obj("ReplayCanvas", components=[kit.comp("ReplayView")], children=[
            text(kit, "Titel", "{ReplayView.Heading}", size=40, localized=True),
            obj("Karte"),
            obj("Zeitleiste"),
            obj("Beschuldigungen"),
            text(kit, "Upload"),
            text(kit, "Tragen"),
            obj("Zurueck"),
        ]),
        obj("Replay Camera", tag="MainCamera", position=[0, 60, 0], rotation=[90, 0, 0], components=[
            kit.comp("Camera", orthographic=True, orthographicSize=36, clearFlags=2,
                     backgroundColor=[0.02, 0.02, 0.06, 1]),
            kit.comp("AudioListener"),
        ]),
    ]}
