"""The main menu and the replay scene."""
from scene_kit import obj
from ui import text


def main_menu(kit):
    buttons = [("Button Tutorial", "{MainMenu.Tutorial}"), ("Button Host", "{MainMenu.Host}"),
               ("Button Join", "{MainMenu.Join}"), ("Button Credits", "{MainMenu.CreditsButton}"),
               ("Button Quit", "{MainMenu.QuitGame}")]
    return {"objects": [
        obj("Einstellungen", components=[
            kit.comp("EinstellungenLaden", defaultLanguages=["localization/German.json"])]),
        obj("QVNetworkManager", components=[
            kit.comp("QVNetworkManager", playerTemplate="PlayerMultiplayer",
                     outfits=["AussehenBlue", "AussehenGreen", "AussehenYellow"]),
        ]),
        obj("MainMenuCanvasOverlay", components=[kit.comp("MenuStart")], children=[
            text(kit, "Titel", "Quorvane", size=64),
            text(kit, "Verbindung", "{MainMenu.Connecting}", localized=True),
        ] + [obj(name, children=[text(kit, "Text", label, localized=True)]) for name, label in buttons]),
        obj("Menu Camera", tag="MainCamera", position=[0, 1.6, -6], components=[
            kit.comp("Camera", fieldOfView=60, clearFlags=2, backgroundColor=[0.02, 0.02, 0.06, 1]),
            kit.comp("AudioListener"),
        ]),
        obj("Licht", rotation=[40, 20, 0], components=[kit.comp("Light", lightType=1, intensity=1.0)]),
    ]}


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
