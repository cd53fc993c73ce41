"""The objects of a match scene that the game looks up by name: the overlay
canvas with the in-match display, the waiting screen, the route guide, the
match state and the replay recorder.

The display's widgets are laid out on a reference canvas of 1280 x 720 units:
the clock and its bar at the top centre, the upload and the carried data at the
top left, the accusation marks at the top right, the portrait at the bottom
left, the touch controls along the bottom edge and the pause button in the top
right corner, with the pause and settings panels in the middle over it all.
On a screen held upright the canvas is 720 units wide and at least 1280 high,
and the top row stacks: the clock, then the upload and carried data with the
marks beside them, then the portrait and the message line. What a finger
presses there is at least 96 units (52 px on a phone 390 px wide) each way."""
from scene_kit import obj

TOP_LEFT, TOP, TOP_RIGHT = (0, 1), (0.5, 1), (1, 1)
CENTRE, BOTTOM_LEFT, BOTTOM_RIGHT = (0.5, 0.5), (0, 0), (1, 0)

BAR_FRAME = [0.08, 0.1, 0.14, 0.7]
BAR_WIDTH = 400
BAR_HEIGHT = 14


def rect(kit, anchor, position, size, pivot=None, anchor_max=None):
    return kit.comp("RectTransform", anchorMin=list(anchor), anchorMax=list(anchor_max or anchor),
                    pivot=list(pivot or anchor), anchoredPosition=list(position), sizeDelta=list(size))


def upright(kit, anchor, position, size, pivot=None, anchor_max=None):
    """Where a widget goes instead on a canvas taller than wide (a phone held
    upright): a layout of [rect(...), upright(...)]."""
    return kit.comp("PortraitRect", anchorMin=list(anchor), anchorMax=list(anchor_max or anchor),
                    pivot=list(pivot or anchor), anchoredPosition=list(position), sizeDelta=list(size))


def stretch(kit):
    """A rectangle that fills its parent's."""
    return rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0.5, 0.5), anchor_max=(1, 1))


def image(kit, color, sprite=None, enabled=None, catches_pointer=True):
    fields = {"color": list(color)}
    if sprite:
        fields["sprite"] = sprite
    if enabled is not None:
        fields["enabled"] = enabled
    if not catches_pointer:
        fields["raycastTarget"] = False
    return kit.comp("Image", **fields)


UPPER_LEFT, UPPER_CENTRE, MIDDLE_LEFT, MIDDLE_CENTRE = 0, 1, 3, 4


# The dark edge of the texts drawn over the scene, so that they read in front of a lamp.
OUTLINE = [0, 0, 0, 0.8]


def text(kit, name, value="", color=(1, 1, 1), size=24, localized=False, layout=None, align=UPPER_LEFT,
         outlined=False):
    fields = {"alignment": align} if align != UPPER_LEFT else {}
    if outlined:
        fields["outlineColor"] = OUTLINE
    comps = [layout, kit.comp("Text", text=value, color=list(color), fontSize=size, **fields)]
    if localized:
        comps.append(kit.comp("SetStringtableText"))
    return obj(name, components=comps)


def tip_line(kit, layout, size, outlined=False):
    """A line that shows the gameplay tips in turn, each for six seconds."""
    line = text(kit, "Tipp", color=(0.8, 0.87, 1), size=size, layout=layout, align=MIDDLE_CENTRE, outlined=outlined)
    line["components"].append(kit.comp("Tip", displayTime=6))
    return line


UPPER_RIGHT = 2


def bar(kit, name, anchor, position, color, fill_from_right=False, caption=None, upright_position=None):
    """A frame with the bar inside it, and a caption above its right end that
    shows and hides with it. The display moves one anchor of the bar: the
    right one for bars that fill from the left, the left one for the upload
    bar, which fills from the right."""
    fill = (rect(kit, (1, 0), (0, 0), (0, 0), pivot=(1, 0.5), anchor_max=(1, 1)) if fill_from_right
            else rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0, 0.5), anchor_max=(0, 1)))
    children = [obj(name, components=[fill, image(kit, color)])]
    if caption:
        children.append(text(kit, "Beschriftung", caption, size=18, color=(0.8, 0.85, 0.95), localized=True,
                             layout=rect(kit, (1, 1), (0, 6), (240, 24), pivot=(1, 0)), align=UPPER_RIGHT,
                             outlined=True))
    return obj(f"{name} Rahmen",
               components=[rect(kit, anchor, position, (BAR_WIDTH, BAR_HEIGHT)),
                           upright(kit, anchor, upright_position, (BAR_WIDTH, BAR_HEIGHT)) if upright_position else None,
                           image(kit, BAR_FRAME)],
               children=children)


def accusation_mark(kit):
    """The template of one mark: a slot whose first child is the "used" icon."""
    return obj("Markierung", components=[rect(kit, TOP_RIGHT, (0, 0), (36, 36))], children=[
        obj("Feld", components=[stretch(kit), image(kit, (1, 1, 1, 0.35))], children=[
            obj("Benutzt", components=[stretch(kit), image(kit, (0.9, 0.15, 0.1, 1))]),
        ]),
    ])


def widget(kit, name, *comps, children=None):
    return obj(name, components=list(comps), children=children)


def held_button(kit, button):
    """Holds the named input button while a finger rests on the widget."""
    return kit.comp("OnScreenButton", button=button)


def touch_button(kit, name, position, symbol, button):
    """A touch button at the bottom right with a symbol drawn as a glyph, holding
    the named input button while a finger is on it."""
    return widget(kit, name, rect(kit, BOTTOM_RIGHT, position, (100, 100)), image(kit, (0.16, 0.22, 0.34, 0.55)),
                  held_button(kit, button),
                  children=[text(kit, "Symbol", symbol, size=56, layout=stretch(kit), align=MIDDLE_CENTRE)])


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
    ("centreMark", "Fadenkreuz"),
    ("txtWatchers", "Zuschauer"),
    ("txtConnection", "Verbindungshinweis"),
]


FIT_SCREEN_SHAPE = 2


def canvas(kit, order=0):
    """A canvas of 1280 x 720 units on a wide screen and 720 x 1280 on one held
    upright, as large as fits whole."""
    return kit.comp("Canvas", scaleMode=FIT_SCREEN_SHAPE, referenceResolution=[1280, 720], sortingOrder=order)


PANEL = [0.05, 0.07, 0.12, 0.92]
BUTTON = [0.16, 0.22, 0.34, 1]
MENU_BUTTON_SIZE = (360, 64)
# On a screen held upright: at least 48 px on a phone's 390 px of 720 units.
TOUCH = 96
UPRIGHT_BUTTON_SIZE = (520, TOUCH)


def menu_button(kit, name, position, target, operation, anchor=CENTRE, size=MENU_BUTTON_SIZE, font_size=28,
                upright_position=None, upright_size=UPRIGHT_BUTTON_SIZE):
    """A button with its label as its only child, the way the pause menu labels them."""
    return obj(name, components=[
        rect(kit, anchor, position, size),
        upright(kit, anchor, upright_position, upright_size) if upright_position is not None else None,
        image(kit, BUTTON),
        kit.comp("Button", onClick=[{"target": target, "operation": operation}]),
    ], children=[text(kit, "Text", size=font_size, layout=stretch(kit), align=MIDDLE_CENTRE)])


def panel(kit, name, size, children, upright_size=None):
    """A panel in the middle of the screen, hidden until the pause menu shows it
    (so its settings start when they are first shown)."""
    return obj(name, components=[rect(kit, CENTRE, (0, 0), size, pivot=(0.5, 0.5)),
                                 upright(kit, CENTRE, (0, 0), upright_size) if upright_size else None,
                                 image(kit, PANEL)],
               children=children, active=False)


def upright_slide_area(kit):
    """A slider's handle area: its whole height, or upright (where the slider
    is as tall as a fingertip) a band across its middle."""
    return [stretch(kit), upright(kit, (0, 0.5), (0, 0), (0, 28), pivot=CENTRE, anchor_max=(1, 0.5))]


def settings_slider(kit, name, position, low, high, value, operation, upright_position):
    """A slider below the top of its parent, whose parent holds the settings
    screen: a track with its fill, and a handle on a slide area."""
    return obj(name, components=[
        rect(kit, TOP, position, (420, 28)), upright(kit, TOP, upright_position, (560, TOUCH)),
        kit.comp("Slider", minValue=low, maxValue=high, value=value, fillRect="./Fuellung/Balken",
                 handleRect="./Griffbereich/Griff", onValueChanged=[{"target": "..", "operation": operation}]),
    ], children=[
        obj("Fuellung", components=upright_slide_area(kit), children=[
            obj("Balken", components=[rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0, 0.5), anchor_max=(0.5, 1)),
                                      image(kit, (0.3, 0.75, 1, 1))])]),
        obj("Griffbereich", components=upright_slide_area(kit), children=[
            obj("Griff", components=[rect(kit, (0.5, 0), (0, 0), (24, 12), pivot=(0.5, 0.5), anchor_max=(0.5, 1)),
                                     image(kit, (1, 1, 1, 1))])]),
    ])


SETTINGS_PANEL = "SettingsPanel"


def settings_panel(kit):
    """The settings panel of the main menu and the pause menu, a template whose
    references start from its own objects: sensitivity, volume, language and the
    crew patterns. Upright it stands above the joystick area."""
    caption = lambda name, y, y_up: text(  # noqa: E731
        kit, name, size=26, layout=[rect(kit, TOP, (0, y), (480, 36)), upright(kit, TOP, (0, y_up), (580, 36))],
        align=UPPER_CENTRE)
    return obj("PanelEinstellungen", components=[rect(kit, CENTRE, (0, -30), (540, 510)),
                                                 upright(kit, CENTRE, (0, 120), (660, 780)), image(kit, PANEL)],
               children=[
        text(kit, "Ueberschrift", size=36, layout=[rect(kit, TOP, (0, -20), (480, 48)),
                                                   upright(kit, TOP, (0, -24), (600, 48))], align=UPPER_CENTRE),
        obj("Empfindlichkeit", components=[
            rect(kit, TOP, (0, -84), (500, 350)), upright(kit, TOP, (0, -90), (620, 560)),
            kit.comp("MenuEinstellungen", txtSensi="./Beschriftung", sliderSensi="./Regler", schritt=0.1,
                     txtSprache="./Sprache/Text", txtLautstaerke="./Lautstaerke",
                     sliderLautstaerke="./Lautstaerkeregler", txtFarbenblind="./Farbenblind/Text"),
        ], children=[
            caption("Beschriftung", 0, 0),
            settings_slider(kit, "Regler", (0, -42), 0.5, 6, 2, "SliderSensi_ValueChanged", (0, -44)),
            caption("Lautstaerke", -88, -160),
            settings_slider(kit, "Lautstaerkeregler", (0, -130), 0, 1, 1, "SliderLautstaerke_ValueChanged",
                            (0, -204)),
            # Steps through the languages; it shows the one in force.
            menu_button(kit, "Sprache", (0, -180), "..", "SpracheWechseln", anchor=TOP, size=(360, 60),
                        upright_position=(0, -330), upright_size=(560, TOUCH)),
            menu_button(kit, "Farbenblind", (0, -254), "..", "FarbenblindWechseln", anchor=TOP, size=(440, 60),
                        font_size=26, upright_position=(0, -450), upright_size=(560, TOUCH)),
        ]),
        obj("Zurueck", components=[rect(kit, (0.5, 0), (0, 24), MENU_BUTTON_SIZE, pivot=(0.5, 0)),
                                   upright(kit, (0.5, 0), (0, 24), UPRIGHT_BUTTON_SIZE, pivot=(0.5, 0))], children=[
            menu_button(kit, "ZurueckButton", (0, 0), "../../Empfindlichkeit", "Zurueck", upright_position=(0, 0))]),
    ])


def settings_panel_use():
    """Where a menu shows the settings panel, hidden until it is opened."""
    return {"name": "PanelEinstellungen", "template": SETTINGS_PANEL, "active": False}


PAUSE = "Canvas Overlay/Pause"


def pause_symbols(kit):
    """The pause button's two symbols. Each is an image whose children draw it;
    the pause menu shows one of them at a time."""
    bars = [obj(f"Strich {i + 1}", components=[rect(kit, CENTRE, (x, 0), (8, 26), pivot=(0.5, 0.5)),
                                                image(kit, (1, 1, 1, 1))]) for i, x in enumerate((-7, 7))]
    return [
        obj("Pausesymbol", components=[stretch(kit), image(kit, (1, 1, 1, 0))], children=bars),
        obj("Fortsetzensymbol", components=[stretch(kit), image(kit, (1, 1, 1, 0), enabled=False)], children=[
            text(kit, "Dreieck", "\u25b6", size=30, layout=stretch(kit), align=MIDDLE_CENTRE)]),
    ]


def pause_menu(kit):
    """The pause button at the top right, the pause panel with the controls
    under its buttons, and the settings panel."""
    return obj("Pause", components=[
        stretch(kit),
        kit.comp("PauseMenu", panelStart=f"{PAUSE}/PanelStart", panelEinstellungen=f"{PAUSE}/PanelEinstellungen",
                 pauseButtonImage=f"{PAUSE}/PauseButton/Pausesymbol",
                 continueButtonImage=f"{PAUSE}/PauseButton/Fortsetzensymbol",
                 txtSteuerung=f"{PAUSE}/PanelStart/Steuerung"),
    ], children=[
        obj("PauseButton", components=[
            rect(kit, TOP_RIGHT, (-16, -16), (56, 56)), upright(kit, TOP_RIGHT, (-16, -16), (TOUCH, TOUCH)),
            image(kit, BUTTON), kit.comp("Button", onClick=[{"target": PAUSE, "operation": "EscButtonPressed"}]),
        ], children=pause_symbols(kit)),
        panel(kit, "PanelStart", (560, 440), [
            menu_button(kit, "Weiter", (0, 150), PAUSE, "SpielFortsetzen", upright_position=(0, 250)),
            menu_button(kit, "Einstellungen", (0, 70), PAUSE, "EinstellungenOffnen", upright_position=(0, 138)),
            menu_button(kit, "Verlassen", (0, -10), PAUSE, "ZumHauptmenu", upright_position=(0, 26)),
            text(kit, "Steuerung", size=19, color=(0.85, 0.9, 1),
                 layout=[rect(kit, CENTRE, (0, -135), (530, 160)), upright(kit, CENTRE, (0, -160), (600, 220))],
                 align=UPPER_CENTRE),
        ], upright_size=(660, 720)),
        settings_panel_use(),
    ])


def canvas_overlay(kit):
    return obj("Canvas Overlay", components=[
        stretch(kit),
        canvas(kit),
        kit.comp("OverlayUI", **{field: f"Canvas Overlay/{path}" for field, path in OVERLAY_FIELDS}),
    ], children=[
        text(kit, "Zeit", layout=rect(kit, TOP, (0, -12), (BAR_WIDTH, 32)), align=UPPER_CENTRE, outlined=True),
        bar(kit, "Zeitbalken", TOP, (0, -48), (0.95, 0.3, 0.25, 1)),
        # Upright, below the clock, clear of the pause button.
        text(kit, "Upload", size=20, layout=[rect(kit, TOP_LEFT, (16, -12), (BAR_WIDTH, 28)),
                                             upright(kit, TOP_LEFT, (16, -124), (BAR_WIDTH, 28))], outlined=True),
        bar(kit, "Uploadbalken", TOP_LEFT, (16, -44), (0.3, 0.75, 1, 1), fill_from_right=True,
            caption="{ReplayView.Upload}", upright_position=(16, -156)),
        text(kit, "Kapazitaet", size=20, layout=[rect(kit, TOP_LEFT, (16, -68), (BAR_WIDTH, 28)),
                                                 upright(kit, TOP_LEFT, (16, -180), (BAR_WIDTH, 28))], outlined=True),
        bar(kit, "Kapazitaetsbalken", TOP_LEFT, (16, -100), (0.4, 0.95, 0.5, 1), caption="{ReplayView.Download}",
            upright_position=(16, -212)),
        # Below the carried data's bar, right of the portrait.
        text(kit, "Info", color=(1, 0.9, 0.4), size=28,
             layout=[rect(kit, TOP, (0, -128), (900, 40)), upright(kit, TOP_RIGHT, (-16, -250), (540, 120))],
             align=UPPER_CENTRE, outlined=True),
        # A connection coming back, this client's or the other player's: above the hint, clear of the messages.
        text(kit, "Verbindungshinweis", color=(1, 0.6, 0.3), size=30,
             layout=[rect(kit, CENTRE, (0, 120), (900, 44)), upright(kit, CENTRE, (0, 160), (640, 96))],
             align=MIDDLE_CENTRE, outlined=True),
        # Up to three lines: what the device does, the amounts and a warning.
        text(kit, "Hinweis", layout=[rect(kit, CENTRE, (0, -60), (760, 96), pivot=(0.5, 1)),
                                     upright(kit, CENTRE, (0, -60), (680, 150), pivot=(0.5, 1))], align=UPPER_CENTRE,
             outlined=True),
        # Left of the pause button; upright, beside the upload.
        widget(kit, "Beschuldigungen", [rect(kit, TOP_RIGHT, (-88, -26), (200, 36)),
                                        upright(kit, TOP_RIGHT, (-16, -150), (200, 36))],
               children=[accusation_mark(kit)]),
        # Below the bars, clear of the joystick area.
        widget(kit, "Image Portrait", [rect(kit, TOP_LEFT, (16, -132), (112, 112)),
                                       upright(kit, TOP_LEFT, (16, -250), (112, 112))], image(kit, (1, 1, 1, 1))),
        # Switched on by the player setup for the traitor outside the tutorial; upright, above the joystick area.
        widget(kit, "Schulterblick", [rect(kit, (0.5, 0), (0, 16), (56, 56), pivot=(0.5, 0)),
                                      upright(kit, (0.5, 0), (0, 380), (56, 56), pivot=(0.5, 0))],
               image(kit, (1, 1, 1, 0.9), enabled=False, catches_pointer=False)),
        # Where the focus ray points, while no touch controls are shown; its picture is drawn by code.
        widget(kit, "Fadenkreuz", rect(kit, CENTRE, (0, 0), (14, 14)), image(kit, (1, 1, 1, 1), catches_pointer=False)),
        widget(kit, "Interaktionsfortschritt", rect(kit, CENTRE, (0, -44), (BAR_WIDTH, 12)),
               image(kit, (1, 1, 1, 0.9))),
        # How many spectators watch, under the accusations; shown while any do.
        text(kit, "Zuschauer", size=20, layout=[rect(kit, TOP_RIGHT, (-88, -68), (260, 28)),
                                                upright(kit, TOP_RIGHT, (-16, -192), (260, 28))],
             align=UPPER_RIGHT, outlined=True),
        # The result: headline and reason on two lines, over the middle of the view.
        text(kit, "TextGewonnen", size=40, color=(1, 0.95, 0.7),
             layout=[rect(kit, CENTRE, (0, 120), (1200, 150)), upright(kit, CENTRE, (0, 160), (680, 320))],
             align=MIDDLE_CENTRE, outlined=True),
        widget(kit, "MobileButtons", stretch(kit), children=[
            widget(kit, "JoystickArea", rect(kit, BOTTOM_LEFT, (0, 0), (360, 360)), image(kit, (1, 1, 1, 0.04))),
            # Shown with the focused device's picture by the interaction driver.
            widget(kit, "Interagieren", rect(kit, BOTTOM_RIGHT, (-40, 40), (120, 120)),
                   image(kit, (1, 1, 1, 0.5)), held_button(kit, "Interact")),
            touch_button(kit, "Rennen", (-180, 40), "\u00bb", "Run"),
            touch_button(kit, "Kopf drehen", (-40, 180), "\u21bb", "ShoulderCheck"),
        ]),
        pause_menu(kit),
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
        # Over the view of "MainCamera" gliding along its path until the match starts.
        objects.append(obj("Canvas Waiting", components=[stretch(kit), canvas(kit, order=1)], children=[
            text(kit, "Wartetext", "{CameraDrive.WaitingForPlayers}", size=40, localized=True,
                 layout=[rect(kit, (0.5, 0), (0, 80), (1000, 60), pivot=(0.5, 0)),
                         upright(kit, (0.5, 0), (0, 120), (680, 150), pivot=(0.5, 0))], align=MIDDLE_CENTRE,
                 outlined=True),
            tip_line(kit, [rect(kit, (0.5, 0), (0, 150), (1000, 90), pivot=(0.5, 0)),
                           upright(kit, (0.5, 0), (0, 280), (680, 150), pivot=(0.5, 0))], 26, outlined=True)]))
    return objects
