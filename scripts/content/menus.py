"""The main menu: the start screen with its two columns, the choose-side panel
with the enter-key popup, the private game's rules screen, the error popup and
the rate prompt over it, and the spaceship that flies off when a game starts.

The widgets are laid out on a reference canvas of 1280 x 720 units: the title
at the top, the main buttons in the left column, the credits or the search
display in the right column, the version line at the bottom right. Panels sit
in the middle. Boxes leave room for the longer German texts.

On a screen held upright (720 units wide, at least 1280 high) the main buttons
form one column in the middle with the credits below them, wide panels stack
what stands side by side, and every button is at least 96 units each way."""
from scene_kit import obj
from ui import FIT_SCREEN_SHAPE, TOUCH, image, rect, settings_panel_use, stretch, text, tip_line, upright, upright_slide_area

CANVAS = "MainMenuCanvasOverlay"
MENU = f"{CANVAS}/Menu"
SIDES = f"{MENU}/Seitenwahl"
KEY_POPUP = f"{MENU}/Schluesselfenster"
RULES = f"{MENU}/Spieleinstellungen"
AREA = f"{RULES}/Bereich"
ROWS = f"{AREA}/Inhalt"
ERROR = f"{CANVAS}/Fehlermeldung"
RATE = f"{CANVAS}/Bewertung"

TOP, TOP_LEFT, TOP_RIGHT, CENTRE = (0.5, 1), (0, 1), (1, 1), (0.5, 0.5)
LEFT, RIGHT, BOTTOM_RIGHT = (0, 0.5), (1, 0.5), (1, 0)
UPPER_LEFT, MIDDLE_LEFT, MIDDLE_CENTRE, LOWER_RIGHT = 0, 3, 4, 8

PANEL = [0.05, 0.07, 0.12, 1]
POPUP = [0.09, 0.12, 0.2, 1]
BUTTON = [0.16, 0.22, 0.34, 1]
FIELD = [0.1, 0.13, 0.2, 1]
ACCENT = [0.3, 0.75, 1, 1]

# The rules screen's sliders: field, row name, lowest and highest value. The
# ranges take every preset's value and snap cleanly to the steps the menu
# stores (500 for the goal, 30 s for the time, 100 for the carried data).
SLIDERS = [
    ("AllowedAccusations", "Beschuldigungen", 1, 10),
    ("UploadGoal", "Uploadziel", 500, 10000),
    ("TimeLimit", "Zeitlimit", 60, 1800),
    ("CarryLimit", "Tragegrenze", 100, 3000),
    ("BlueAmount", "Blaue", 0, 12),
    ("GreenAmount", "Gruene", 0, 12),
    ("YellowAmount", "Gelbe", 0, 12),
]
ROW_HEIGHT = 64
UPRIGHT_ROW_HEIGHT = TOUCH + 12

# The store page the rate prompt opens, with the game's package as its "id".
STORE_PAGE = "https://play.google.com/store/apps/details"
PACKAGE = "com.Kestrune.Quorvane"
AUTHORS = ["Ilka Marwen", "Tobit Sandrell"]

# The loading animation's frames: the lit and the dark screen, in turn.
LOADING_FRAMES = ["ScreenGreen", "Metal", "ScreenGreen", "Metal"]


def aligned(label, alignment, wrap=None):
    for c in label.get("components", []):
        if c["type"] == "Text":
            c["alignment"] = alignment
            if wrap is not None:
                c["wrap"] = wrap
    return label


def label(kit, name, value, size=24, layout=None, alignment=MIDDLE_CENTRE, color=(1, 1, 1)):
    """A text from the string table ("{Group.Entry}" placeholders)."""
    return aligned(text(kit, name, value, color=color, size=size, localized=True, layout=layout), alignment)


def button(kit, name, caption, layout, operation, target=CANVAS, size=26, interactable=None, active=None):
    fields = {"onClick": [{"target": target, "operation": operation}]}
    if interactable is not None:
        fields["interactable"] = interactable
    return obj(name, active=active, components=[layout, image(kit, BUTTON), kit.comp("Button", **fields)],
               children=[label(kit, "Text", caption, size=size, layout=stretch(kit))])


def column_button(kit, name, caption, index, operation):
    return button(kit, name, caption, [rect(kit, TOP_LEFT, (60, -190 - 78 * index), (360, 64)),
                                       upright(kit, TOP, (0, -200 - 108 * index), (560, TOUCH))], operation)


def text_input(kit, name, path, placeholder, layout, target, operation):
    return obj(name, components=[
        layout, image(kit, FIELD),
        kit.comp("TextInput", textComponent=f"{path}/Text", placeholder=f"{path}/Platzhalter", characterLimit=24,
                 onValueChanged=[{"target": target, "operation": operation}]),
    ], children=[
        aligned(text(kit, "Text", size=26, layout=rect(kit, (0, 0), (14, 0), (-28, 0), pivot=CENTRE,
                                                       anchor_max=(1, 1))), MIDDLE_LEFT, wrap=False),
        label(kit, "Platzhalter", placeholder, size=24, color=(0.6, 0.65, 0.75), alignment=MIDDLE_LEFT,
              layout=rect(kit, (0, 0), (14, 0), (-28, 0), pivot=CENTRE, anchor_max=(1, 1))),
    ])


def panel(kit, name, layout, children, active=False, color=PANEL):
    return obj(name, active=active, components=[layout, image(kit, color)], children=children)


# ---------------------------------------------------------------- the start screen

def left_column(kit):
    entries = [("Button Tutorial", "{MainMenu.Tutorial}", "Tutorial"),
               ("Button Online", "{MainMenu.Multiplayer}", "BtnOnlineGame"),
               ("Button Privat", "{MainMenu.PrivateMatch}", "BtnPrivateGame"),
               ("Button Credits", "{MainMenu.CreditsButton}", "Credits"),
               ("Button Einstellungen", "{SettingsMenu.Settings}", "Einstellungen"),
               ("Button Quit", "{MainMenu.QuitGame}", "QuitGame")]
    return obj("Linke Spalte", components=[stretch(kit)],
               children=[column_button(kit, n, c, i, op) for i, (n, c, op) in enumerate(entries)])


def right_column(kit):
    # Upright, below the column of buttons.
    return obj("Rechte Spalte", components=[rect(kit, TOP_RIGHT, (-60, -190), (520, 420)),
                                            upright(kit, (0.5, 0), (0, 56), (660, 300))], children=[
        obj("Credits", components=[stretch(kit), image(kit, PANEL)], children=[
            aligned(text(kit, "Text", size=24, layout=rect(kit, (0, 0), (0, 0), (-48, -40), pivot=CENTRE,
                                                           anchor_max=(1, 1))), UPPER_LEFT)]),
        obj("Suche", components=[stretch(kit)], children=[
            label(kit, "Text", "{MainMenu.SearchGames}", size=28, layout=rect(kit, TOP, (0, 0), (520, 80))),
            obj("Ladebild", active=False, components=[rect(kit, TOP, (0, -110), (96, 96)),
                                                      image(kit, (1, 1, 1, 1))]),
            tip_line(kit, rect(kit, TOP, (0, -230), (500, 150)), 22),
        ]),
    ])


# ---------------------------------------------------------------- choose side and the key popup

def side_choice(kit, name, caption, info, x, operation, upright_y):
    """One side: its button with what the side does below it. Side by side on
    a wide screen, one above the other upright."""
    return obj(name, components=[rect(kit, CENTRE, (x, -10), (380, 250)),
                                 upright(kit, TOP, (0, upright_y), (620, 300))], children=[
        button(kit, "Button", caption, [rect(kit, TOP, (0, 0), (380, 72)), upright(kit, TOP, (0, 0), (620, TOUCH))],
               operation, size=30),
        label(kit, "Info", info, size=20, alignment=UPPER_LEFT,
              layout=[rect(kit, TOP, (0, -88), (380, 160)), upright(kit, TOP, (0, -110), (620, 180))]),
    ])


def key_popup(kit):
    return panel(kit, "Schluesselfenster", [rect(kit, CENTRE, (0, -30), (700, 360)),
                                            upright(kit, CENTRE, (0, -30), (680, 480))], color=POPUP, children=[
        label(kit, "Info", "{MainMenu.EnterKeyPopupInfo}", size=26,
              layout=[rect(kit, TOP, (0, -24), (580, 70)), upright(kit, TOP, (0, -24), (620, 110))]),
        text_input(kit, "Schluessel", f"{KEY_POPUP}/Schluessel", "{MainMenu.EnterKey}",
                   [rect(kit, CENTRE, (0, 10), (480, 60)), upright(kit, CENTRE, (0, 20), (600, TOUCH))], CANVAS,
                   "OnPopupEnterKey"),
        button(kit, "Button Beitreten", "{MainMenu.JoinGame}",
               [rect(kit, (0.5, 0), (-225, 30), (210, 64), pivot=(0.5, 0)),
                upright(kit, (0.5, 0), (-220, 30), (210, TOUCH), pivot=(0.5, 0))],
               "EnterKeyPopupFindGame", interactable=False),
        # Beside Join: the same game as a spectator, where its host allows them.
        button(kit, "Button Zuschauen", "{MainMenu.Watch}",
               [rect(kit, (0.5, 0), (0, 30), (210, 64), pivot=(0.5, 0)),
                upright(kit, (0.5, 0), (0, 30), (210, TOUCH), pivot=(0.5, 0))],
               "EnterKeyPopupWatchGame", interactable=False),
        button(kit, "Button Abbrechen", "{MainMenu.Cancel}",
               [rect(kit, (0.5, 0), (225, 30), (210, 64), pivot=(0.5, 0)),
                upright(kit, (0.5, 0), (220, 30), (210, TOUCH), pivot=(0.5, 0))], "BtnEnterKeyPopupCancel"),
    ])


def choose_side(kit):
    return panel(kit, "Seitenwahl", [rect(kit, CENTRE, (0, -30), (900, 480)),
                                     upright(kit, CENTRE, (0, -40), (680, 940))], [
        label(kit, "Anleitung", "", size=32,
              layout=[rect(kit, TOP, (0, -24), (860, 56)), upright(kit, TOP, (0, -20), (640, 100))]),
        side_choice(kit, "Verraeter", "{MainMenu.Host}", "{MainMenu.TraitorInfo}", -210, "BtnTraitor", -140),
        side_choice(kit, "Sicherheit", "{MainMenu.Join}", "{MainMenu.SecurityInfo}", 210, "BtnSecurity", -460),
        button(kit, "Button Zurueck", "{MainMenu.BackButton}",
               [rect(kit, (0.5, 0), (0, 24), (260, 60), pivot=(0.5, 0)),
                upright(kit, (0.5, 0), (0, 24), (400, TOUCH), pivot=(0.5, 0))], "Back"),
    ])


# ---------------------------------------------------------------- the private game's rules

def row_layout(kit, index):
    """A row of the rules, from the top of the list down."""
    return [rect(kit, (0, 1), (0, -ROW_HEIGHT * index), (0, ROW_HEIGHT), pivot=(0.5, 1), anchor_max=(1, 1)),
            upright(kit, (0, 1), (0, -UPRIGHT_ROW_HEIGHT * index), (0, UPRIGHT_ROW_HEIGHT), pivot=(0.5, 1),
                    anchor_max=(1, 1))]


def slider_row(kit, index, field, row, low, high):
    path = f"{ROWS}/{row}/Regler"
    # Upright the label may take two lines beside a shorter slider.
    return obj(row, components=row_layout(kit, index), children=[
        aligned(text(kit, "Beschriftung", size=24, layout=[rect(kit, LEFT, (20, 0), (430, 56), pivot=(0, 0.5)),
                                                           upright(kit, LEFT, (16, 0), (330, TOUCH), pivot=(0, 0.5))]),
                MIDDLE_LEFT),
        obj("Regler", components=[
            rect(kit, RIGHT, (-20, 0), (300, 28), pivot=(1, 0.5)),
            upright(kit, RIGHT, (-16, 0), (280, TOUCH), pivot=(1, 0.5)),
            kit.comp("Slider", minValue=low, maxValue=high, wholeNumbers=True, value=low,
                     fillRect=f"{path}/Fuellbereich/Fuellung", handleRect=f"{path}/Griffbereich/Griff"),
        ], children=[
            obj("Spur", components=[rect(kit, (0, 0.5), (0, 0), (0, 8), pivot=CENTRE, anchor_max=(1, 0.5)),
                                    image(kit, (0.25, 0.3, 0.4, 1))]),
            obj("Fuellbereich", components=[rect(kit, (0, 0.5), (0, 0), (0, 8), pivot=CENTRE, anchor_max=(1, 0.5))],
                children=[obj("Fuellung", components=[rect(kit, (0, 0), (0, 0), (0, 0), pivot=(0, 0.5),
                                                           anchor_max=(0, 1)), image(kit, ACCENT)])]),
            obj("Griffbereich", components=upright_slide_area(kit), children=[
                obj("Griff", components=[rect(kit, (0, 0), (0, 0), (20, 0), pivot=CENTRE, anchor_max=(0, 1)),
                                         image(kit, (0.9, 0.95, 1, 1))])]),
        ]),
    ])


# The rows of buttons that switch or step one rule: row, operation, label.
TOGGLES = [
    ("Kopfdrehen", "BtnAllowHeadTurn", "{GameplayMenu.AllowHeadTurn}"),
    ("Zuschauer", "BtnAllowSpectators", "{GameplayMenu.AllowSpectators}"),
    ("Zuschauerverzoegerung", "BtnSpectatorDelay", "{GameplayMenu.SpectatorDelay}"),
]


def toggle_row(kit, index, row, operation, caption):
    return obj(row, components=row_layout(kit, index), children=[
        obj("Schalter", components=[rect(kit, LEFT, (20, 0), (420, 52), pivot=(0, 0.5)),
                                    upright(kit, LEFT, (16, 0), (628, TOUCH), pivot=(0, 0.5)), image(kit, BUTTON),
                                    kit.comp("Button", onClick=[{"target": RULES, "operation": operation}])],
            children=[label(kit, "Text", caption, size=24, layout=stretch(kit))]),
    ])


def rules_area(kit):
    rows = [slider_row(kit, i, *entry) for i, entry in enumerate(SLIDERS)] + [
        toggle_row(kit, len(SLIDERS) + i, *entry) for i, entry in enumerate(TOGGLES)]
    height, upright_height = ROW_HEIGHT * len(rows), UPRIGHT_ROW_HEIGHT * len(rows)
    return obj("Bereich", components=[
        rect(kit, TOP, (0, -150), (820, 330)), upright(kit, TOP, (0, -190), (660, 700)), image(kit, (0, 0, 0, 0.25)),
        kit.comp("RectMask"), kit.comp("ScrollView", content=f"{ROWS}", movementType=1),
    ], children=[obj("Inhalt", components=[
        rect(kit, (0, 1), (0, 0), (0, height), pivot=(0.5, 1), anchor_max=(1, 1)),
        upright(kit, (0, 1), (0, 0), (0, upright_height), pivot=(0.5, 1), anchor_max=(1, 1))], children=rows)])


def gameplay_settings(kit):
    sliders = {f"sld{field}": f"{ROWS}/{row}/Regler" for field, row, _, _ in SLIDERS}
    screen = kit.comp("MenuGameplay", buttonStart=f"{RULES}/Button Start", scrollArea=AREA,
                      roomNameField=f"{RULES}/Schluessel", txtAllowHeadTurn=f"{ROWS}/Kopfdrehen/Schalter/Text",
                      txtAllowSpectators=f"{ROWS}/Zuschauer/Schalter/Text",
                      txtSpectatorDelay=f"{ROWS}/Zuschauerverzoegerung/Schalter/Text",
                      txtPreset=f"{RULES}/Voreinstellung/Name", mainMenu=CANVAS, menuStart=SIDES, **sliders)
    bottom = lambda x, y, size: upright(kit, (0.5, 0), (x, y), size, pivot=(0.5, 0))  # noqa: E731
    # Upright: the list scrolls between the presets and the key, with start and back below.
    return obj("Spieleinstellungen", components=[rect(kit, CENTRE, (0, -20), (900, 640)),
                                                 upright(kit, CENTRE, (0, 0), (700, 1240)), image(kit, PANEL), screen],
               children=[
        label(kit, "Titel", "{GameplayMenu.Title}", size=32,
              layout=[rect(kit, TOP, (0, -16), (860, 48)), upright(kit, TOP, (0, -16), (660, 48))]),
        obj("Voreinstellung", components=[rect(kit, TOP, (0, -78), (820, 56)), upright(kit, TOP, (0, -76), (660, TOUCH))],
            children=[
            button(kit, "Zurueck", "<", [rect(kit, LEFT, (0, 0), (64, 56), pivot=(0, 0.5)),
                                         upright(kit, LEFT, (0, 0), (TOUCH, TOUCH), pivot=(0, 0.5))],
                   "BtnPrevPreset", target=RULES),
            aligned(text(kit, "Name", size=28, color=ACCENT[:3],
                         layout=[rect(kit, CENTRE, (0, 0), (640, 56)), upright(kit, CENTRE, (0, 0), (440, TOUCH))]),
                    MIDDLE_CENTRE),
            button(kit, "Weiter", ">", [rect(kit, RIGHT, (0, 0), (64, 56), pivot=(1, 0.5)),
                                        upright(kit, RIGHT, (0, 0), (TOUCH, TOUCH), pivot=(1, 0.5))],
                   "BtnNextPreset", target=RULES),
        ]),
        rules_area(kit),
        label(kit, "Schluesselinfo", "{MainMenu.EnterKeyInfo}", size=20, alignment=MIDDLE_LEFT,
              layout=[rect(kit, TOP, (0, -494), (820, 30)), bottom(0, 240, (620, 56))]),
        text_input(kit, "Schluessel", f"{RULES}/Schluessel", "{MainMenu.EnterKey}",
                   [rect(kit, (0, 0), (40, 24), (400, 60), pivot=(0, 0)), bottom(0, 136, (620, TOUCH))], RULES,
                   "OnInputFieldValueChange"),
        button(kit, "Button Start", "{MainMenu.GoOn}",
               [rect(kit, BOTTOM_RIGHT, (-220, 24), (200, 60), pivot=(1, 0)), bottom(-160, 24, (300, TOUCH))],
               "BtnStart", target=RULES, interactable=False),
        button(kit, "Button Zurueck", "{MainMenu.BackButton}",
               [rect(kit, BOTTOM_RIGHT, (-16, 24), (190, 60), pivot=(1, 0)), bottom(160, 24, (300, TOUCH))], "BtnBack",
               target=RULES),
    ])


# ---------------------------------------------------------------- popups over the menu

def error_popup(kit):
    return obj("Fehlermeldung", components=[
        stretch(kit), kit.comp("ErrorPopup", popup=f"{ERROR}/Popup", menu=MENU, text=f"{ERROR}/Popup/Text")],
        children=[panel(kit, "Popup", [rect(kit, CENTRE, (0, 0), (700, 300)), upright(kit, CENTRE, (0, 0), (660, 420))],
                        color=POPUP, children=[
            aligned(text(kit, "Text", size=28, layout=[rect(kit, TOP, (0, -30), (640, 160)),
                                                       upright(kit, TOP, (0, -30), (600, 240))]), MIDDLE_CENTRE),
            button(kit, "Button", "{MainMenu.GoOn}", [rect(kit, (0.5, 0), (0, 30), (260, 64), pivot=(0.5, 0)),
                                                      upright(kit, (0.5, 0), (0, 30), (400, TOUCH), pivot=(0.5, 0))],
                   "HidePopup", target=ERROR),
        ])])


def rate_prompt(kit):
    return obj("Bewertung", components=[
        stretch(kit), kit.comp("RateApp", popup=f"{RATE}/Fenster", menu=MENU, storeAddress=STORE_PAGE,
                               packageIdentifier=PACKAGE)],
        children=[panel(kit, "Fenster", [rect(kit, CENTRE, (0, 0), (760, 380)), upright(kit, CENTRE, (0, 0), (680, 560))],
                        color=POPUP, children=[
            label(kit, "Titel", "{MainMenu.RateTitle}", size=34,
                  layout=[rect(kit, TOP, (0, -24), (700, 56)), upright(kit, TOP, (0, -24), (640, 56))]),
            label(kit, "Text", "{MainMenu.RateText}", size=26,
                  layout=[rect(kit, TOP, (0, -96), (680, 150)), upright(kit, TOP, (0, -96), (620, 260))]),
            button(kit, "Button Bewerten", "{MainMenu.RateNow}",
                   [rect(kit, (0.5, 0), (-170, 30), (300, 64), pivot=(0.5, 0)),
                    upright(kit, (0.5, 0), (-160, 30), (300, TOUCH), pivot=(0.5, 0))], "GoToPlayStore", target=RATE),
            button(kit, "Button Nein", "{MainMenu.Dismiss}",
                   [rect(kit, (0.5, 0), (170, 30), (300, 64), pivot=(0.5, 0)),
                    upright(kit, (0.5, 0), (160, 30), (300, TOUCH), pivot=(0.5, 0))], "HidePopup", target=RATE),
        ])])


# ---------------------------------------------------------------- the scene

def menu_controller(kit):
    return kit.comp(
        "MenuStart", roomInputField=f"{KEY_POPUP}/Schluessel", enterKeyPopup=KEY_POPUP,
        popupJoinGameButton=f"{KEY_POPUP}/Button Beitreten", popupWatchGameButton=f"{KEY_POPUP}/Button Zuschauen",
        imgDrehen=f"{MENU}/Rechte Spalte/Suche/Ladebild",
        sprLaden=LOADING_FRAMES, leftColumn=f"{MENU}/Linke Spalte", creditsText=f"{MENU}/Rechte Spalte/Credits",
        searchGames=f"{MENU}/Rechte Spalte/Suche", spaceship="Raumschiff", menuStartGame=SIDES,
        menuGameplay=RULES, chooseSideInstructions=f"{SIDES}/Anleitung",
        buttonPlayOnline=f"{MENU}/Linke Spalte/Button Online", buttonPrivateGame=f"{MENU}/Linke Spalte/Button Privat",
        cancelJoinButton=f"{MENU}/Abbrechen", connectionStatusText=f"{MENU}/Verbindung", txtVersion=f"{MENU}/Version",
        authorNames=AUTHORS, settingsPanel=f"{MENU}/PanelEinstellungen")


def overlay(kit):
    return obj(CANVAS, components=[
        kit.comp("Canvas", scaleMode=FIT_SCREEN_SHAPE, referenceResolution=[1280, 720]),
        menu_controller(kit),
    ], children=[
        obj("Menu", components=[stretch(kit)], children=[
            aligned(text(kit, "Titel", "Quorvane", size=72, layout=[rect(kit, TOP, (0, -40), (800, 100)),
                                                                    upright(kit, TOP, (0, -40), (680, 100))]),
                    MIDDLE_CENTRE),
            label(kit, "Verbindung", "{MainMenu.Connecting}", size=24, color=(1, 0.75, 0.4),
                  layout=rect(kit, TOP, (0, -138), (600, 36))),
            label(kit, "Version", "{MainMenu.Version}", size=18, alignment=LOWER_RIGHT, color=(0.7, 0.75, 0.85),
                  layout=rect(kit, BOTTOM_RIGHT, (-16, 12), (400, 28))),
            left_column(kit),
            right_column(kit),
            button(kit, "Abbrechen", "{MainMenu.Cancel}", [rect(kit, TOP_RIGHT, (-200, -330), (260, 64)),
                                                           upright(kit, TOP, (0, -300), (400, TOUCH))], "CancelJoin",
                   active=False),
            choose_side(kit),
            # Beside the panel, not in it: leaving the panel with escape keeps the popup.
            key_popup(kit),
            gameplay_settings(kit),
            settings_panel_use(),
        ]),
        error_popup(kit),
        rate_prompt(kit),
    ])


def spaceship(kit):
    """A small ship of boxes and cylinders, nose along its forward axis."""
    part = lambda name, mesh, pos, scale, material, rot=None: obj(  # noqa: E731
        name, position=pos, rotation=rot, scale=scale,
        components=[kit.comp("MeshRenderer", mesh=mesh, materials=[material])])
    return obj("Raumschiff", position=[2.6, 1.0, 1.0], rotation=[-6, 62, 0],
               components=[kit.comp("SpaceshipHover", amplitude=0.12, period=5)], children=[
        part("Rumpf", "cube", [0, 0, 0], [0.9, 0.5, 2.6], "Metal"),
        part("Nase", "sphere", [0, 0, 1.3], [0.8, 0.45, 0.9], "Metal"),
        part("Cockpit", "sphere", [0, 0.28, 0.7], [0.45, 0.3, 0.7], "Glass"),
        part("Fluegel", "cube", [0, -0.05, -0.3], [3.2, 0.08, 1.0], "Hazard"),
        part("Triebwerk links", "cylinder", [-0.55, 0, -1.35], [0.35, 0.3, 0.35], "Beacon", rot=[90, 0, 0]),
        part("Triebwerk rechts", "cylinder", [0.55, 0, -1.35], [0.35, 0.3, 0.35], "Beacon", rot=[90, 0, 0]),
    ])


def main_menu(kit):
    return {"objects": [
        obj("Einstellungen", components=[
            kit.comp("EinstellungenLaden", defaultLanguages=["localization/German.json"])]),
        obj("QVNetworkManager", components=[
            kit.comp("QVNetworkManager", playerTemplate="PlayerMultiplayer",
                     outfits=["AussehenBlue", "AussehenGreen", "AussehenYellow"]),
        ]),
        overlay(kit),
        spaceship(kit),
        obj("Menu Camera", tag="MainCamera", position=[0, 1.6, -6], components=[
            kit.comp("Camera", fieldOfView=60, clearFlags=2, backgroundColor=[0.02, 0.02, 0.06, 1]),
            kit.comp("AudioListener"),
        ]),
        obj("Licht", rotation=[40, 20, 0], components=[kit.comp("Light", lightType=1, intensity=1.0)]),
    ]}
