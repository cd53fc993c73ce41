#!/usr/bin/env python3
"""Writes the game's content as data: the render library, the crew
appearances, the scene list, the scenes and the templates.

Components whose kind no code registers yet are left out (and listed), so the
files always load; run this again when a kind arrives and commit the result.

    python3 scripts/content/make_content.py [OUTPUT]

OUTPUT is the folder that takes the files, the tree's assets/ unless given
(the content test writes into a temporary one and compares).
"""
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import library  # noqa: E402
import menus  # noqa: E402
import replay_scene  # noqa: E402
import station  # noqa: E402
import templates  # noqa: E402
import tutorial  # noqa: E402
from scene_kit import ROOT, Kit  # noqa: E402

SCENES = [("MainMenu", menus.main_menu), ("Tutorial", tutorial.build), ("SpaceStation", station.build),
          ("Replay", replay_scene.replay)]
OUTPUT = os.path.join(ROOT, "assets")


def write(relative, data):
    path = os.path.join(OUTPUT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


def main():
    kit = Kit()
    write("render/library.json", library.render_library())
    write("crew/appearances.json", library.appearances())
    write("scenes/scenes.json", [{"name": n, "file": f"scenes/{n}.json"} for n, _ in SCENES])
    for name, build in SCENES:
        write(f"scenes/{name}.json", build(kit))
    for name, doc in {**templates.build_all(kit), **replay_scene.templates(kit)}.items():
        write(f"templates/{name}.json", doc)
    if kit.left_out:
        print("left out, not registered yet:", ", ".join(sorted(kit.left_out)))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        OUTPUT = sys.argv[1]
    main()
