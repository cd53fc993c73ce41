"""The objects of a match scene that the game looks up by name: the overlay
canvas with the in-match display, the waiting screen, the route guide, the
match state and the replay recorder.

The display's widgets are laid out on a reference canvas of 1280 x 720 units:
the clock and its bar at the top centre, the upload and the carried data at the
top left, the accusation marks at the top right, the portrait at the bottom
left and the touch controls along the bottom edge."""
from scene_kit import obj

TOP_LEFT, TOP, TOP_RIGHT = (0, 1), (0.5, 1), (1, 1)
CENTRE, BOTTOM_LEFT, BOTTOM_RIGHT = (0.5, 0.5), (0, 0), (1, 0)

BAR_FRAME = [0.08, 0.1, 0.14, 0.7]
BAR_WIDTH = 400
BAR_HEIGHT = 14


def rect(kit, anchor, position, size, pivot=None, anchor_max=None):
    return kit.comp("RectTransform", anchorMin=list(anchor), anchorMax=list(anchor_max or anchor),
                    pivot=list(pivot or anchor), anchoredPosition=list(position), sizeDelta=list(size))


def stretch(kit):
    """A rectangle that fills its parent's."""
    return rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0.5, 0.5), anchor_max=(1, 1))


def image(kit, color, sprite=None, enabled=None):
    fields = {"color": list(color)}
    if sprite:
        fields["sprite"] = sprite
    if enabled is not None:
        fields["enabled"] = enabled
    return kit.comp("Image", **fields)


def text(kit, name, value="", color=(1, 1, 1), size=24, localized=False, layout=None):
    comps = [layout, kit.comp("Text", text=value, color=list(color), fontSize=size)]
    if localized:
        comps.append(kit.comp("SetStringtableText"))
    return obj(name, components=comps)


def bar(kit, name, anchor, position, color, fill_from_right=False):
    """A frame with the bar inside it. The display moves one anchor of the bar:
    the right one for bars that fill from the left, the left one for the
    upload bar, which fills from the right."""
    fill = (rect(kit, (1, 0), (0, 0), (0, 0), pivot=(1, 0.5), anchor_max=(1, 1)) if fill_from_right
            else rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0, 0.5), anchor_max=(0, 1)))
    return obj(f"{name} Rahmen",
               components=[rect(kit, anchor, position, (BAR_WIDTH, BAR_HEIGHT)), image(kit, BAR_FRAME)],
               children=[obj(name, components=[fill, image(kit, color)])])


def accusation_mark(kit):
    """The template of one mark: a slot whose first child is the "used" icon."""
    return obj("Markierung", components=[rect(kit, TOP_RIGHT, (0, 0), (36, 36))], children=[
        obj("Feld", components=[stretch(kit), image(kit, (1, 1, 1, 0.35))], children=[
            obj("Benutzt", components=[stretch(kit), image(kit, (0.9, 0.15, 0.1, 1))]),
        ]),
    ])


def widget(kit, name, *comps, children=None):
    return obj(name, components=list(comps), children=children)


# The display's fields and the widgets they name, below "Canvas Overlay".
OVERLAY_FIELDS = [
    ("txtTimeLeft", "Zeit"),
    ("txtTraitorProgress", "Upload"),
    ("txtCapacity", "Kapazitaet"),
    ("barTimeLeft", "Zeitbalken Rahmen/Zeitbalken"),
    ("barTraitorProgress", "Uploadbalken Rahmen/Uploadbalken"),
    ("barCapacity", "Kapazitaetsbalken Rahmen/Kapazitaetsbalken"),
    ("txtInfo", "Info"),
    ("txtHint", "Hinweis"),
    ("accusationsBar", "Beschuldigungen"),
    ("mobileButtons", "MobileButtons"),
    ("shoulderCheckImage", "Schulterblick"),
    ("_imgPortrait", "Image Portrait"),
    ("imgInteractionProgress", "Interaktionsfortschritt"),
    ("interagierImage", "MobileButtons/Interagieren"),
]


def canvas_overlay(kit):
    return obj("Canvas Overlay", components=[
        stretch(kit),
        kit.comp("OverlayUI", **{field: f"Canvas Overlay/{path}" for field, path in OVERLAY_FIELDS}),
    ], children=[
        text(kit, "Zeit", layout=rect(kit, TOP, (0, -12), (BAR_WIDTH, 32))),
        bar(kit, "Zeitbalken", TOP, (0, -48), (0.95, 0.3, 0.25, 1)),
        text(kit, "Upload", size=20, layout=rect(kit, TOP_LEFT, (16, -12), (BAR_WIDTH, 28))),
        bar(kit, "Uploadbalken", TOP_LEFT, (16, -44), (0.3, 0.75, 1, 1), fill_from_right=True),
        text(kit, "Kapazitaet", size=20, layout=rect(kit, TOP_LEFT, (16, -68), (BAR_WIDTH, 28))),
        bar(kit, "Kapazitaetsbalken", TOP_LEFT, (16, -100), (0.4, 0.95, 0.5, 1)),
        text(kit, "Info", color=(1, 0.9, 0.4), size=28, layout=rect(kit, TOP, (0, -110), (900, 40))),
        text(kit, "Hinweis", layout=rect(kit, CENTRE, (0, -60), (700, 36), pivot=(0.5, 1))),
        widget(kit, "Beschuldigungen", rect(kit, TOP_RIGHT, (-16, -16), (200, 36)),
               children=[accusation_mark(kit)]),
        widget(kit, "Image Portrait", rect(kit, BOTTOM_LEFT, (16, 16), (128, 128)), image(kit, (1, 1, 1, 1))),
        # Switched on by the player setup for the traitor outside the tutorial.
        widget(kit, "Schulterblick", rect(kit, CENTRE, (0, 0), (64, 64)),
               image(kit, (1, 1, 1, 0.8), enabled=False)),
        widget(kit, "Interaktionsfortschritt", rect(kit, CENTRE, (0, -110), (BAR_WIDTH, 12)),
               image(kit, (1, 1, 1, 0.9))),
        text(kit, "TextGewonnen", size=40, layout=rect(kit, CENTRE, (0, 80), (1000, 160))),
        widget(kit, "MobileButtons", stretch(kit), children=[
            widget(kit, "JoystickArea", rect(kit, BOTTOM_LEFT, (0, 0), (360, 360)), image(kit, (1, 1, 1, 0.08))),
            widget(kit, "Interagieren", rect(kit, BOTTOM_RIGHT, (-40, 40), (120, 120)),
                   image(kit, (1, 1, 1, 0.5))),
            widget(kit, "Rennen", rect(kit, BOTTOM_RIGHT, (-180, 40), (100, 100)), image(kit, (1, 1, 1, 0.4))),
            widget(kit, "Kopf drehen", rect(kit, BOTTOM_RIGHT, (-40, 180), (100, 100)),
                   image(kit, (1, 1, 1, 0.4))),
        ]),
    ])


def match_objects(kit, waiting_screen):
    objects = [
        canvas_overlay(kit),
        obj("Route", components=[
            kit.comp("LineRenderer", materials=["RouteLine"], width=0.15, color=[0.2, 0.9, 1.0, 0.8]),
            kit.comp("Route"),
        ]),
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
