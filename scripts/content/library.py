"""The render library (textures as generator recipes, materials) and the crew
appearances: what assets/render/library.json and assets/crew/appearances.json
hold."""

CREW_COLOURS = {
    # name: (suit base, suit thread, cap colours of the three caps)
    "Blue": ([0.10, 0.22, 0.70], [0.18, 0.34, 0.85],
             [[0.08, 0.18, 0.62], [0.12, 0.26, 0.78], [0.06, 0.14, 0.50]]),
    "Green": ([0.10, 0.52, 0.20], [0.18, 0.66, 0.28],
              [[0.08, 0.45, 0.16], [0.14, 0.58, 0.24], [0.06, 0.36, 0.12]]),
    "Yellow": ([0.86, 0.72, 0.08], [0.96, 0.84, 0.22],
               [[0.80, 0.66, 0.06], [0.92, 0.78, 0.16], [0.70, 0.56, 0.04]]),
}

# Hair colours: (base, highlight). Each colour's crew draw from all of them,
# so hair is what tells two crew members of one colour apart.
HAIR = [
    ([0.05, 0.04, 0.04], [0.22, 0.19, 0.17]),
    ([0.24, 0.14, 0.07], [0.48, 0.33, 0.18]),
    ([0.72, 0.56, 0.28], [0.95, 0.85, 0.55]),
    ([0.45, 0.16, 0.07], [0.78, 0.38, 0.18]),
]


def textures():
    t = {
        "FloorPanels": {"generator": "checker", "width": 64, "height": 64, "cells": 4,
                        "a": [0.32, 0.34, 0.37], "b": [0.28, 0.30, 0.33]},
        "FloorGrate": {"generator": "stripes", "width": 32, "height": 32, "count": 8,
                       "a": [0.20, 0.21, 0.23], "b": [0.36, 0.37, 0.40], "duty": 0.3},
        "WallPanels": {"generator": "noise", "width": 64, "height": 64, "seed": 21, "cells": 4,
                       "octaves": 3, "a": [0.62, 0.64, 0.68], "b": [0.76, 0.78, 0.82]},
        "Hazard": {"generator": "stripes", "width": 32, "height": 32, "count": 4, "angle": 45,
                   "a": [0.95, 0.75, 0.05], "b": [0.12, 0.12, 0.12]},
        "Glass": {"generator": "gradient", "width": 8, "height": 32,
                  "a": [0.55, 0.75, 0.95, 0.20], "b": [0.75, 0.90, 1.0, 0.35]},
        "Starfield": {"generator": "noise", "width": 128, "height": 128, "seed": 5, "cells": 32,
                      "octaves": 1, "a": [0.0, 0.0, 0.02], "b": [0.55, 0.6, 0.8]},
        "Metal": {"generator": "noise", "width": 32, "height": 32, "seed": 9, "cells": 8,
                  "octaves": 2, "a": [0.18, 0.19, 0.21], "b": [0.30, 0.31, 0.34]},
        "ScreenGreen": {"generator": "stripes", "width": 32, "height": 32, "count": 16, "angle": 90,
                        "a": [0.10, 0.85, 0.35], "b": [0.05, 0.55, 0.22]},
        "ScreenRed": {"generator": "stripes", "width": 32, "height": 32, "count": 16, "angle": 90,
                      "a": [0.95, 0.15, 0.10], "b": [0.60, 0.08, 0.05]},
        "Planks": {"generator": "stripes", "width": 32, "height": 32, "count": 4, "angle": 90,
                   "a": [0.55, 0.38, 0.20], "b": [0.46, 0.31, 0.16], "duty": 0.85},
        "PosterPaper": {"generator": "gradient", "width": 32, "height": 64,
                        "a": [0.10, 0.12, 0.20], "b": [0.25, 0.30, 0.45]},
        "SparkSheet": {"generator": "glowSheet", "columns": 5, "rows": 5, "frameSize": 32,
                       "color": [0.5, 0.9, 1.0, 1.0]},
        "Skin": {"generator": "noise", "width": 32, "height": 32, "seed": 77, "cells": 4, "octaves": 2,
                 "a": [0.86, 0.68, 0.54], "b": [0.95, 0.79, 0.66]},
        "Details": {"generator": "noise", "width": 32, "height": 32, "seed": 78, "cells": 4,
                    "octaves": 2, "a": [0.08, 0.08, 0.09], "b": [0.16, 0.16, 0.18]},
        "SecuritySuit": {"generator": "fabric", "width": 64, "height": 64, "seed": 90, "threads": 16,
                         "a": [0.16, 0.16, 0.18], "b": [0.26, 0.26, 0.30]},
        "SecurityCap": {"generator": "stripes", "width": 32, "height": 32, "count": 1, "angle": 90,
                        "duty": 0.8, "a": [0.15, 0.15, 0.17], "b": [0.75, 0.10, 0.08]},
        "White": {"generator": "solid", "width": 4, "height": 4, "color": [1, 1, 1]},
    }
    for ci, (colour, (base, thread, caps)) in enumerate(CREW_COLOURS.items()):
        seed = 1000 * (ci + 1)
        t[f"Crew{colour}Suit"] = {"generator": "fabric", "width": 64, "height": 64, "seed": seed,
                                  "threads": 16, "a": base, "b": thread}
        for k, cap in enumerate(caps):
            if k == 1:
                # A thin band round the cap in the suit's thread colour.
                t[f"Crew{colour}Cap{k}"] = {"generator": "stripes", "width": 32, "height": 32,
                                            "count": 1, "angle": 90, "duty": 0.85,
                                            "a": cap, "b": thread}
            else:
                t[f"Crew{colour}Cap{k}"] = {"generator": "fabric", "width": 32, "height": 32,
                                            "seed": seed + 10 + k, "threads": 8,
                                            "a": cap, "b": thread}
        for k, (hb, hh) in enumerate(HAIR):
            t[f"Crew{colour}Strands{k}"] = {"generator": "hair", "width": 64, "height": 64,
                                            "seed": seed + 100 + k, "strands": 40,
                                            "a": hb, "b": hh}
            t[f"Crew{colour}StrandsThin{k}"] = {"generator": "hair", "width": 64, "height": 64,
                                                "seed": seed + 200 + k, "strands": 28,
                                                "thin": True, "a": hb, "b": hh}
    return t


def materials():
    m = {
        "Floor": {"mainTexture": "FloorPanels", "mainTextureScale": [4, 4]},
        "FloorGrate": {"mainTexture": "FloorGrate", "mainTextureScale": [2, 6]},
        "Wall": {"mainTexture": "WallPanels", "mainTextureScale": [3, 1]},
        "Hazard": {"mainTexture": "Hazard"},
        "Glass": {"shader": "Transparent", "mainTexture": "Glass"},
        "Space": {"shader": "Unlit", "mainTexture": "Starfield", "emissionColor": [0.6, 0.65, 0.8],
                  "keywords": ["_EMISSION"]},
        "Metal": {"mainTexture": "Metal"},
        "Terminal": {"mainTexture": "Metal", "color": [0.8, 0.85, 0.9]},
        "ScreenGreen": {"mainTexture": "ScreenGreen"},
        "ScreenRed": {"mainTexture": "ScreenRed"},
        "Transmitter": {"mainTexture": "Metal", "color": [0.7, 0.75, 0.95]},
        "Beacon": {"mainTexture": "White", "color": [0.4, 0.8, 1.0]},
        "Crate": {"mainTexture": "Planks"},
        "Door": {"mainTexture": "Metal", "color": [0.75, 0.78, 0.82]},
        "DoorStripe": {"mainTexture": "Hazard"},
        "Poster": {"mainTexture": "PosterPaper"},
        "Lamp": {"shader": "Unlit", "mainTexture": "White", "emissionColor": [1.0, 0.95, 0.85],
                 "keywords": ["_EMISSION"]},
        "Spark": {"shader": "Additive", "mainTexture": "SparkSheet"},
        "RouteLine": {"shader": "Unlit", "mainTexture": "White", "color": [0.2, 0.9, 1.0, 0.8],
                      "emissionColor": [0.2, 0.9, 1.0], "keywords": ["_EMISSION"]},
        # The highlight drawn round a focused device or crew member.
        "Highlight": {"shader": "Outline", "mainTexture": "White", "outlineColor": [1.0, 0.85, 0.2, 1.0]},
        "MapMarker": {"shader": "Unlit", "mainTexture": "White"},
        "CrewSkin": {"mainTexture": "Skin"},
        "CrewDetails": {"mainTexture": "Details"},
        "SecuritySuit": {"mainTexture": "SecuritySuit"},
        "SecurityCap": {"mainTexture": "SecurityCap"},
        "CrewHair": {"mainTexture": "CrewBlueStrands0"},
        "CrewHairThin": {"shader": "Transparent", "mainTexture": "CrewBlueStrandsThin0"},
    }
    for colour in CREW_COLOURS:
        m[f"Crew{colour}Suit"] = {"mainTexture": f"Crew{colour}Suit"}
        m[f"Crew{colour}Cap"] = {"mainTexture": f"Crew{colour}Cap0"}
    return m


def render_library():
    return {"textures": textures(), "materials": materials()}


def appearances():
    out = {"appearances": {}, "outfits": []}
    for ci, colour in enumerate(CREW_COLOURS):
        name = f"Aussehen{colour}"
        out["appearances"][name] = {
            "color": ci,
            "suitTexture": f"Crew{colour}Suit",
            "capTextures": [f"Crew{colour}Cap{k}" for k in range(3)],
            "strandsTextures": [f"Crew{colour}Strands{k}" for k in range(len(HAIR))],
            "strandsThinTextures": [f"Crew{colour}StrandsThin{k}" for k in range(len(HAIR))],
        }
        out["outfits"].append(name)
    return out


def body_materials(colour=None):
    """The six material slots of a body: skin, details, suit, cap, hair, thin hair."""
    if colour is None:
        return ["CrewSkin", "CrewDetails", "SecuritySuit", "SecurityCap", "CrewHair", "CrewHairThin"]
    return ["CrewSkin", "CrewDetails", f"Crew{colour}Suit", f"Crew{colour}Cap", "CrewHair", "CrewHairThin"]
