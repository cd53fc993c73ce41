"""The objects of a match scene that the game looks up by name: the overlay
canvas with the in-match display, the waiting screen, the route guide, the
match state and the replay recorder."""
from scene_kit import obj


def text(kit, name, value="", color=(1, 1, 1), size=24, localized=False):
    comps = [kit.comp("Text", text=value, color=list(color), fontSize=size)]
    if localized:
        comps.append(kit.comp("SetStringtableText"))
    return obj(name, components=comps)


def bar(name):
    return obj(f"{name} Rahmen", children=[obj(name)])


def canvas_overlay(kit):
    mark = obj("Markierung", children=[obj("Feld", children=[obj("Benutzt")])])
    return obj("Canvas Overlay", children=[
        text(kit, "Zeit"), bar("Zeitbalken"),
        text(kit, "Upload"), bar("Uploadbalken"),
        text(kit, "Kapazitaet"), bar("Kapazitaetsbalken"),
        text(kit, "Info", color=(1, 0.9, 0.4)),
        text(kit, "Hinweis"),
        obj("Beschuldigungen", children=[mark]),
        obj("Image Portrait"),
        obj("Schulterblick"),
        obj("Interaktionsfortschritt"),
        text(kit, "TextGewonnen", size=40),
        obj("MobileButtons", children=[
            obj("JoystickArea"),
            obj("Interagieren"),
            obj("Rennen"),
            obj("Kopf drehen"),
        ]),
    ])


def match_objects(kit, waiting_screen):
    objects = [
        canvas_overlay(kit),
        obj("Route", components=[kit.comp("LineRenderer", materials=["RouteLine"], width=0.15,
                                          color=[0.2, 0.9, 1.0, 0.8])]),
        obj("PlayerMessages", components=[
            kit.comp("NetworkView", masterOnly=True),
            kit.comp("PlayerMessages", canvasWaiting="Canvas Waiting" if waiting_screen else None),
        ]),
        obj("ReplayManager", components=[kit.comp("ReplayManager")]),
    ]
    if waiting_screen:
        objects.append(obj("Canvas Waiting", children=[
            text(kit, "Wartetext", "{CameraDrive.WaitingForPlayers}", size=36, localized=True)]))
    return objects
