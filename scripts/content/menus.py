"""The main menu."""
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
