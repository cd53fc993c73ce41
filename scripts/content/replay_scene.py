"""The replay scene: the station's map seen from above with the playback
controls, and the templates the replay screen makes at run time (a marker per
tracked object, a mark on the time slider, a slot of the accusation bar).

The controls are laid out on a reference canvas of 1280 x 720 units: the
heading and the traitor's data at the top left, the accusation bar at the top
right, and along the bottom edge the back, pause and speed buttons and the time
slider. The camera looks straight down, north up, and shows the station above
the controls. On a screen held upright (720 units wide) the controls take two
rows, the buttons above the time slider, each at least 96 units high."""
import station
from scene_kit import obj
from ui import FIT_SCREEN_SHAPE, TOUCH, image, rect, stretch, text, upright, upright_slide_area

CANVAS = "ReplayCanvas"
CONTROLS = f"{CANVAS}/Steuerung"
SLIDER = f"{CONTROLS}/Zeitleiste"
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, CENTRE = (0, 1), (1, 1), (0, 0), (0.5, 0.5)
MIDDLE_CENTRE = 4
BUTTON = [0.16, 0.22, 0.34, 1]
STRIP = [0.05, 0.07, 0.12, 0.85]

MARKER, SLIDER_MARK, ACCUSATION_SLOT = "ReplayMarker", "ReplaySliderMark", "ReplayAccusationSlot"


def centred(label):
    for c in label.get("components", []):
        if c["type"] == "Text":
            c["alignment"] = MIDDLE_CENTRE
    return label


def button(kit, name, position, size, operation, children, upright_position, upright_width):
    return obj(name, components=[
        rect(kit, BOTTOM_LEFT, position, size), upright(kit, BOTTOM_LEFT, upright_position, (upright_width, TOUCH)),
        image(kit, BUTTON),
        kit.comp("Button", onClick=[{"target": CANVAS, "operation": operation}]),
    ], children=children)


def pause_symbols(kit):
    """Two bars while the replay runs; a triangle while it is paused."""
    bars = [obj(f"Strich {i + 1}", components=[rect(kit, CENTRE, (x, 0), (8, 26)), image(kit, (1, 1, 1, 1))])
            for i, x in enumerate((-7, 7))]
    return [
        obj("Pausesymbol", components=[stretch(kit)], children=bars),
        obj("Fortsetzensymbol", active=False, components=[stretch(kit)], children=[
            centred(text(kit, "Dreieck", "\u25b6", size=30, layout=stretch(kit)))]),
    ]


def time_slider(kit):
    """The slider spans the recording; the replay screen puts its marks
    beneath the track, handle and fill."""
    return obj("Zeitleiste", components=[
        rect(kit, BOTTOM_LEFT, (384, 30), (872, 28)), upright(kit, BOTTOM_LEFT, (16, 16), (688, TOUCH)),
        kit.comp("Slider", minValue=0, maxValue=1, value=0, fillRect=f"{SLIDER}/Fuellbereich/Fuellung",
                 handleRect=f"{SLIDER}/Griffbereich/Griff",
                 onValueChanged=[{"target": CANVAS, "operation": "sliderValueChanged"}]),
    ], children=[
        obj("Spur", components=[rect(kit, (0, 0.5), (0, 0), (0, 8), pivot=(0.5, 0.5), anchor_max=(1, 0.5)),
                                image(kit, (0.25, 0.3, 0.4, 1))]),
        obj("Fuellbereich", components=[rect(kit, (0, 0.5), (0, 0), (0, 8), pivot=(0.5, 0.5), anchor_max=(1, 0.5))],
            children=[obj("Fuellung", components=[
                rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0, 0.5), anchor_max=(0, 1)),
                image(kit, (0.3, 0.75, 1, 1))])]),
        obj("Griffbereich", components=upright_slide_area(kit), children=[
            obj("Griff", components=[rect(kit, (0, 0), (0, 0), (14, 0), pivot=(0.5, 0.5), anchor_max=(0, 1)),
                                     image(kit, (1, 1, 1, 1))])]),
    ])


def controls(kit):
    return obj("Steuerung", components=[
        rect(kit, (0, 0), (0, 0), (0, 88), pivot=(0.5, 0), anchor_max=(1, 0)),
        upright(kit, (0, 0), (0, 0), (0, 240), pivot=(0.5, 0), anchor_max=(1, 0)), image(kit, STRIP),
    ], children=[
        button(kit, "Zurueck", (16, 18), (200, 52), "goBackToMainMenu", [
            centred(text(kit, "Text", "{MainMenu.BackButton}", size=26, localized=True, layout=stretch(kit)))],
            (16, 128), 260),
        button(kit, "Pause", (232, 18), (52, 52), "didPressPauseButton", pause_symbols(kit), (292, 128), TOUCH),
        button(kit, "Tempo", (300, 18), (68, 52), "didPressSpeedButton", [
            centred(text(kit, "Text", "x1", size=26, layout=stretch(kit)))], (404, 128), 120),
        time_slider(kit),
    ])


def replay_canvas(kit):
    view = kit.comp("ReplayView", bot=MARKER, sliderMarker=SLIDER_MARK, accusationSlot=ACCUSATION_SLOT,
                    pauseButtonImage=f"{CONTROLS}/Pause/Pausesymbol",
                    continueButtonImage=f"{CONTROLS}/Pause/Fortsetzensymbol",
                    timeSlider=SLIDER, timeSliderArea=SLIDER, replaySpeedText=f"{CONTROLS}/Tempo/Text",
                    accusationsBar=f"{CANVAS}/Beschuldigungen", uploadText=f"{CANVAS}/Upload",
                    carryText=f"{CANVAS}/Tragen")
    return obj(CANVAS, components=[
        kit.comp("Canvas", scaleMode=FIT_SCREEN_SHAPE, referenceResolution=[1280, 720]), view,
    ], children=[
        text(kit, "Titel", "{ReplayView.Heading}", size=40, localized=True,
             layout=rect(kit, TOP_LEFT, (16, -12), (320, 48))),
        text(kit, "Upload", size=22, layout=rect(kit, TOP_LEFT, (16, -70), (320, 30))),
        text(kit, "Tragen", size=22, layout=rect(kit, TOP_LEFT, (16, -102), (320, 30))),
        obj("Beschuldigungen", components=[rect(kit, TOP_RIGHT, (-16, -16), (200, 36))],
            children=[{"name": "Feld 1", "template": ACCUSATION_SLOT}]),
        controls(kit),
    ])


def map_only(node):
    """The station's geometry as drawn: renderers kept, colliders, navigation and lamps left out."""
    out = dict(node)
    out["components"] = [c for c in node.get("components", []) if c["type"] == "MeshRenderer"]
    if not out["components"]:
        del out["components"]
    children = [map_only(c) for c in node.get("children", []) if c["name"] != "Lampe"]
    if children:
        out["children"] = children
    else:
        out.pop("children", None)
    return out


def station_map(kit):
    parts = [station.room(kit, name, *shape) for name, shape in station.ROOMS.items()]
    parts += [station.corridor(kit, name, *shape) for name, shape in station.CORRIDORS.items()]
    devices = [obj(name, position=[p[0], 0.3, p[2]], scale=[1.4, 0.6, 1.4],
                   components=[kit.comp("MeshRenderer", mesh="cube", materials=[material])])
               for material, entries in (("Terminal", station.TERMINALS), ("Transmitter", station.TRANSMITTERS))
               for name, p, *_ in entries]
    # Sunk below every marker: the recorder takes a metre off a player's height,
    # so a player on the floor is drawn at 1 + (-1) x 2 = -1.
    return obj("Karte", position=[0, -4, 0], children=[map_only(p) for p in parts] + devices)


def replay(kit):
    return {"objects": [
        replay_canvas(kit),
        station_map(kit),
        obj("Licht", rotation=[90, 0, 0], components=[kit.comp("Light", lightType=1, intensity=1.1)]),
        obj("Replay Camera", tag="MainCamera", position=[0, 60, -6], rotation=[90, 0, 0], components=[
            kit.comp("Camera", orthographic=True, orthographicSize=40, clearFlags=2,
                     backgroundColor=[0.02, 0.02, 0.06, 1]),
            kit.comp("AudioListener"),
        ]),
    ]}


def templates(kit):
    marker = obj(MARKER, components=[kit.comp("MeshRenderer", mesh="sphere", materials=["MapMarker"],
                                              castShadows=False)], children=[
        # The ring of the traitor's disguise, beneath the marker.
        obj("Ring", position=[0, -0.3, 0], scale=[1.7, 0.05, 1.7],
            components=[kit.comp("MeshRenderer", mesh="cylinder", materials=["MapMarker"], castShadows=False)]),
    ])
    mark = obj(SLIDER_MARK, components=[rect(kit, CENTRE, (0, 0), (6, 28)), image(kit, (1, 1, 1, 1))])
    slot = obj(ACCUSATION_SLOT, components=[rect(kit, TOP_RIGHT, (0, 0), (36, 36)), image(kit, (1, 1, 1, 0.35))],
               children=[obj("Markierung", components=[rect(kit, CENTRE, (0, 0), (26, 26)),
                                                       image(kit, (0.9, 0.15, 0.1, 1))])])
    return {MARKER: marker, SLIDER_MARK: mark, ACCUSATION_SLOT: slot}
