#!/usr/bin/env python3
"""Builds the game's content: the scene list, the menu and loading scenes, the two play
scenes, the prefabs they share and the twenty level objects. The output under content/ is
committed; run this again after changing the level data:

    python3 tools/content/build.py            # writes content/
    python3 tools/content/build.py --check    # fails when content/ differs from the output
"""
import argparse
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import geometry as g  # noqa: E402
import jsonout  # noqa: E402
from levels import (CITY_Y, FINISH, HOLD, LEVELS, OFFROAD_Y, SEATED_AT_START, START,  # noqa: E402
                    TRAFFIC_LOOP, WAITING)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENT = os.path.join(ROOT, "content")

OUT = {}  # path under content/ -> json value


def emit(rel, value):
    OUT[rel] = value


# ---- small builders ------------------------------------------------------------------------

def obj(name, *, tag=None, active=None, pos=None, rot=None, scale=None, comps=None, kids=None):
    o = {"name": name}
    if tag is not None:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = [round(v, 4) for v in pos]
    if rot is not None:
        o["rotation"] = [round(v, 4) for v in rot]
    if scale is not None:
        o["scale"] = scale
    if comps:
        o["components"] = comps
    if kids:
        o["children"] = kids
    return o


def mesh(shape, size, color, offset=None, material=None, light=None, wheel=None, enabled=None):
    m = {"type": "Mesh", "shape": shape, "size": [round(v, 3) for v in size], "color": color}
    if enabled is not None:
        m["enabled"] = enabled
    if offset is not None:
        m["offset"] = [round(v, 3) for v in offset]
    if material:
        m["material"] = material
    if light:
        m["light"] = light
    if wheel:
        m["wheel"] = wheel
    return m


def part(name, pos, shape, size, color, **kw):
    """One mesh on its own object: the usual piece of a vehicle or a building."""
    rot = kw.pop("rot", None)
    kids = kw.pop("kids", None)
    return obj(name, pos=pos, rot=rot, comps=[mesh(shape, size, color, **kw)], kids=kids)


GLASS = [0.62, 0.78, 0.86, 0.35]
CABIN_LIGHT = "#fff1c4"


def solid_sphere(size):
    """The collider of a drawn sphere of this size: solid as the mesh is drawn, not its box."""
    return {"type": "BoxCollider", "sphere": True, "size": [round(v, 3) for v in size]}


def box(size, trigger=False, center=None):
    c = {"type": "BoxCollider", "size": [round(v, 3) for v in size]}
    if trigger:
        c["trigger"] = True
    if center is not None:
        c["center"] = center
    return c


def rect(anchor, size, offset=(0, 0), pivot=None):
    r = {"type": "Rect", "anchor": list(anchor), "size": list(size), "offset": list(offset)}
    r["pivot"] = list(pivot if pivot is not None else anchor)
    return r


def image(sprite=None, color=None):
    i = {"type": "Image"}
    if sprite:
        i["sprite"] = sprite
    if color:
        i["color"] = color
    return i


def text(t, size=28, color="#ffffff", enabled=None):
    c = {"type": "Text", "text": t, "fontSize": size, "color": color}
    if enabled is not None:
        c["enabled"] = enabled
    return c


def button(on_click=None, key=None, on_down=None, on_up=None, interactable=None):
    b = {"type": "Button"}
    if interactable is not None:
        b["interactable"] = interactable
    if on_click:
        b["onClick"] = on_click
    if on_down:
        b["onDown"] = on_down
    if on_up:
        b["onUp"] = on_up
    if key:
        b["key"] = key
    return b


def call(op, arg=None, object=None):
    c = {"call": op}
    if arg is not None:
        c["arg"] = arg
    if object is not None:
        c["object"] = object
    return c


def ui_button(name, anchor, size, offset, label, bindings, sprite="panel", color="#2d6cdf",
              key=None, active=None, font=26, interactable=None, kids=None):
    k = [obj("Label", comps=[text(label, font)])] if label else []
    return obj(name, active=active, comps=[rect(anchor, size, offset), image(sprite, color),
                                            button(bindings, key=key, interactable=interactable)],
               kids=k + (kids or []))


def clip_seconds(clip):
    """A committed clip's length, so that headless runs hold a clip for as long as it plays."""
    import wave
    with wave.open(os.path.join(CONTENT, "sounds", clip + ".wav")) as w:
        return round(w.getnframes() / w.getframerate(), 3)


def sound(name, clip, loop=False, volume=1.0, pitch=None, length=False, play=False, spatial=False):
    s = {"type": "SoundSource", "clip": clip}
    if loop:
        s["loop"] = True
    if play:
        s["playOnStart"] = True
    if volume != 1.0:
        s["volume"] = volume
    if pitch is not None:
        s["pitch"] = pitch
    if spatial:
        s["spatial"] = True
    if length:
        s["length"] = clip_seconds(clip)
    return obj(name, comps=[s])


def v3(p, y):
    return [round(p[0], 3), round(y, 3), round(p[1], 3)]


def overlay(name, active, label="Loading..."):
    """A full-screen loading cover with a turning ring."""
    return obj(name, active=active, comps=[image("loading", "#101820")], kids=[
        obj("Spinner", comps=[rect((0.5, 0.5), (96, 96)), image("spinner", "#ffd23f"),
                              {"type": "loadingrotation"}]),
        obj("Label", comps=[rect((0.5, 0.5), (400, 40), (0, 80)), text(label, 28)])])


# ---- the settings screen ---------------------------------------------------------------------

SETTINGS = ["settings.sensitivity", "settings.deadzone", "settings.effects",
            "settings.ambience", "settings.engine", "settings.camera", "settings.shadows",
            "settings.resolution", "settings.fps", "settings.hud", "settings.colourblind",
            "settings.voice", "settings.steering"]
KEY_ACTIONS = ["drive", "reverse", "left", "right", "brake", "camera", "pause"]


def settings_panels(here, back_key=None):
    """The settings screen and its key binding screen, on the canvas that `here` names ("" when
    the bindings' paths start at the canvas itself). Every option is a button whose press moves
    the setting on; the engine writes each label."""
    at = lambda name: here + "/" + name if here else name  # noqa: E731
    def option(i, key):
        col, row = i % 2, i // 2
        return ui_button("Option%d" % i, (0.5, 0), (420, 52), ((col - 0.5) * 440, 110 + row * 60),
                         key, [{"setting": key}], color="#34495e", font=22)

    def binding(i, action):
        return ui_button("Bind%d" % i, (0.5, 0), (640, 52), (0, 110 + i * 60), action,
                         [{"bind": action}], color="#34495e", font=22)

    screen = obj("Settings", active=False, comps=[image("panel", [0.06, 0.09, 0.14, 0.95])], kids=[
        obj("Title", comps=[rect((0.5, 0), (800, 60), (0, 30)), text("Settings", 44, "#ffd23f")])]
        + [option(i, k) for i, k in enumerate(SETTINGS)] + [
        ui_button("Keys", (1, 1), (200, 56), (-20, -20), "Keys and pad",
                  [{"deactivate": at("Settings")}, {"activate": at("KeyBindings")}],
                  color="#2d6cdf", font=24),
        ui_button("Back", (0, 1), (140, 56), (20, -20), "Back", [{"deactivate": at("Settings")}],
                  color="#7f8c8d", key=back_key, font=24)])
    keys = obj("KeyBindings", active=False, comps=[image("panel", [0.06, 0.09, 0.14, 0.95])], kids=[
        obj("Title", comps=[rect((0.5, 0), (800, 60), (0, 30)),
                            text("Keys and pad: press a row, then a key", 36, "#ffd23f")])]
        + [binding(i, a) for i, a in enumerate(KEY_ACTIONS)] + [
        ui_button("Reset", (1, 1), (200, 56), (-20, -20), "Reset keys", [{"bind": "reset"}],
                  color="#c0392b", font=24),
        ui_button("Back", (0, 1), (140, 56), (20, -20), "Back",
                  [{"deactivate": at("KeyBindings")}, {"activate": at("Settings")}],
                  color="#7f8c8d", font=24)])
    return [screen, keys]


def gear_button(name, anchor, size, offset, here):
    return ui_button(name, anchor, size, offset, "", [{"activate": here + "/Settings" if here else "Settings"}],
                     sprite="gear", color="#ffffff", key="G")


# ---- figures ---------------------------------------------------------------------------------

SHIRTS = ["#d9534f", "#5bc0de", "#f0ad4e", "#5cb85c", "#9b59b6", "#e67e22", "#34495e", "#1abc9c"]


def figure_prefab():
    """A standing person about 1.75 m tall, origin at the feet, facing +z."""
    return obj("Figure", kids=[
        obj("Legs", pos=(0, 0.45, 0), comps=[mesh("box", (0.36, 0.9, 0.22), "#2c3e50")]),
        obj("Body", pos=(0, 1.15, 0), comps=[mesh("capsule", (0.46, 0.62, 0.28), "#d9534f")]),
        obj("Head", pos=(0, 1.6, 0), comps=[mesh("sphere", (0.24, 0.26, 0.24), "#f1c27d")]),
    ])


def figure(name, pos=None, yaw=0.0, shirt=0, active=None, tag=None, comps=None):
    e = {"prefab": "../prefabs/figure.json", "name": name}
    if tag is not None:
        e["tag"] = tag
    if active is not None:
        e["active"] = active
    if pos is not None:
        e["position"] = [round(v, 4) for v in pos]
    e["rotation"] = [0, round(yaw, 3), 0]
    if comps:
        e["components"] = comps
    e["overrides"] = {"Body": {"components": {"Mesh": {"color": SHIRTS[shirt % len(SHIRTS)]}}}}
    return e


# ---- the bus -----------------------------------------------------------------------------------

DOOR = (-1.35, 0.0, 4.0)  # the front door, on the left, in the bus's own frame
# Boarding walk: a walking pace, from passengers waiting this far (m) before the door; the
# walk then lasts about 6 s, through the stop's first cut-scene cameras (held 4 s, then
# the back camera for 5 s).
BOARD_SPEED = 1.1
BOARD_PAST = 4.0
BUS_HALF_LENGTH = 6.1

LIVERY = {"Red": "#c0392b", "Red2": "#f5b7b1", "Blue": "#2471a3", "Blue2": "#aed6f1",
          "White": "#ecf0f1", "White2": "#85929e"}


def bus_wheel(name, x, z, steer):
    """A tyre with its hub and a spoke that shows it turning; the object's y is the axle."""
    return obj(name, pos=(x, 0.5, z), rot=(0, 0, 90),
               comps=[mesh("cylinder", (1.0, 0.32, 1.0), "#1c1c1c", wheel="steer" if steer else "spin")],
               kids=[part("Hub", (0, 0, 0), "cylinder", (0.56, 0.34, 0.56), "#b8bcc2"),
                     part("Spoke", (0, 0, 0), "box", (0.1, 0.35, 0.5), "#6c737b")])


def bus_livery(color):
    """The painted body in one colour: the skirt under the windows, the band over them, the
    pillars between them and the panels round the windscreen and the rear window."""
    kids = [part("Lower", (0, 0.85, 0), "box", (2.5, 1.0, 12), color),
            part("Upper", (0, 2.85, 0), "box", (2.5, 0.5, 12), color),
            part("RearPanel", (0, 1.55, -5.98), "box", (2.5, 0.4, 0.06), color)]
    for side in (-1, 1):
        x = 1.255 * side
        kids.append(part("Corner%s" % ("L" if side < 0 else "R"), (1.19 * side, 1.975, 5.97), "box",
                         (0.13, 1.25, 0.13), color))
        kids.append(part("RearCorner%s" % ("L" if side < 0 else "R"), (1.19 * side, 2.175, -5.97), "box",
                         (0.13, 0.85, 0.13), color))
        # the door side has its two doors where other pillars would be
        zs = [-5.2, -3.6, -2.0, 1.9, 3.2] if side < 0 else [-5.2, -3.6, -2.0, -0.4, 1.2, 2.8, 4.4]
        for k, z in enumerate(zs):
            kids.append(part("Pillar%s%d" % ("L" if side < 0 else "R", k + 1), (x, 1.975, z), "box",
                             (0.03, 1.25, 0.2), color))
    return kids


def bus_body():
    """Everything of the body the livery does not colour: glass, lamps, bumpers, mirrors, the
    destination board and the cabin lights seen through the windows on evening runs."""
    kids = [
        part("Windscreen", (0, 1.975, 6.01), "box", (2.3, 1.25, 0.04), GLASS, material="glass"),
        part("WindowsL", (-1.24, 1.975, -0.1), "box", (0.03, 1.2, 11.6), GLASS, material="glass"),
        part("WindowsR", (1.24, 1.975, -0.1), "box", (0.03, 1.2, 11.6), GLASS, material="glass"),
        part("RearWindow", (0, 2.175, -6.01), "box", (2.3, 0.85, 0.04), GLASS, material="glass"),
        part("Destination", (0, 2.82, 6.04), "box", (1.9, 0.3, 0.05), "#ffb000", material="lamp"),
        part("RearNumber", (0, 2.82, -6.04), "box", (0.7, 0.28, 0.05), "#ffb000", material="lamp"),
        part("CabinLights", (0, 2.58, 0), "box", (2.3, 0.03, 11.6), CABIN_LIGHT, material="lamp",
             light="evening"),
        part("Floor", (0, 1.36, 0), "box", (2.4, 0.04, 11.8), "#4a4f55"),
        part("FrontBumper", (0, 0.42, 6.08), "box", (2.6, 0.32, 0.2), "#2b2b2b"),
        part("RearBumper", (0, 0.42, -6.08), "box", (2.6, 0.32, 0.2), "#2b2b2b"),
        part("Grille", (0, 0.95, 6.02), "box", (1.2, 0.25, 0.04), "#3a3f44"),
    ]
    for side, n in ((-1, "L"), (1, "R")):
        kids += [
            part("MirrorArm" + n, (1.45 * side, 2.55, 5.85), "box", (0.45, 0.05, 0.05), "#2b2b2b"),
            part("Mirror" + n, (1.68 * side, 2.3, 5.9), "box", (0.08, 0.45, 0.28), "#2b2b2b"),
            part("Head" + n, (0.8 * side, 0.72, 6.05), "box", (0.42, 0.2, 0.05), "#fffbe6",
                 material="lamp", light="head"),
            part("Indicator" + n, (1.12 * side, 0.72, 6.05), "box", (0.18, 0.14, 0.05), "#ff9f1a",
                 material="lamp", light="indicatorLeft" if side < 0 else "indicatorRight"),
            part("SideIndicator" + n, (1.265 * side, 0.95, 5.0), "box", (0.03, 0.1, 0.25), "#ff9f1a",
                 material="lamp", light="indicatorLeft" if side < 0 else "indicatorRight"),
            part("Brake" + n, (1.0 * side, 0.95, -6.05), "box", (0.3, 0.3, 0.05), "#d00000",
                 material="lamp", light="brake"),
            part("Tail" + n, (1.0 * side, 0.7, -6.05), "box", (0.3, 0.14, 0.05), "#a00000",
                 material="lamp", light="head"),
            part("RearIndicator" + n, (1.0 * side, 1.18, -6.05), "box", (0.3, 0.12, 0.05), "#ff9f1a",
                 material="lamp", light="indicatorLeft" if side < 0 else "indicatorRight"),
        ]
    return kids


def bus_prefab():
    body = []
    for name, color in LIVERY.items():
        on = name.startswith("Red")
        if name.endswith("2"):  # roof and skirt stripe
            body.append(obj(name, active=on, kids=[
                obj("Roof", pos=(0, 3.15, 0), comps=[mesh("box", (2.4, 0.12, 11.4), color)]),
                obj("Stripe", pos=(0, 1.05, 0), comps=[mesh("box", (2.52, 0.22, 11.9), color)])]))
        else:
            body.append(obj(name, active=on, kids=bus_livery(color)))
    windows = bus_body()
    wheels = [bus_wheel("Wheel%d" % (i + 1), x, z, z > 0)
              for i, (x, z) in enumerate([(-1.1, 2.7), (1.1, 2.7), (-1.1, -2.9), (1.1, -2.9),
                                          (-1.1, -4.0), (1.1, -4.0)])]
    seats = [obj("Seated%d" % k, active=False, pos=(0.55 * (-1 if k % 2 else 1), 1.2, 1.5 if k <= 2 else -1.0),
                 kids=[obj("Body", pos=(0, 0.55, 0), comps=[mesh("capsule", (0.44, 0.55, 0.3), SHIRTS[k])]),
                       obj("Head", pos=(0, 1.0, 0), comps=[mesh("sphere", (0.24, 0.26, 0.24), "#f1c27d")])])
             for k in range(1, 5)]
    lights = []
    for k in range(1, 5):
        lights.append(obj("Free%d" % k, pos=(-1.3, 3.0, 5.0 - 0.35 * k),
                          comps=[mesh("sphere", (0.16, 0.16, 0.16), "#2ecc71")]))
        lights.append(obj("Taken%d" % k, active=False, pos=(-1.3, 3.0, 5.0 - 0.35 * k),
                          comps=[mesh("sphere", (0.18, 0.18, 0.18), "#e74c3c")]))
    # Three animated parts: the front and the middle door swing out on their front hinges,
    # the stop sign flashes.
    def door(name, z):
        return obj(name, pos=(-1.28, 1.45, z + 0.55), comps=[
            mesh("box", (0.06, 2.2, 1.1), "#3d4a56", offset=(0, 0, -0.55)),
            {"type": "Animator", "motion": "door"}], kids=[
            part("Pane", (-0.01, 0.25, -0.55), "box", (0.05, 1.3, 0.85), GLASS, material="glass")])
    anim = [
        door("Door", DOOR[2]),
        obj("StopSign", pos=(-1.5, 2.4, 2.6), comps=[mesh("cylinder", (0.5, 0.05, 0.5), "#e74c3c"),
                                                     {"type": "Animator", "motion": "pulse"}]),
        door("Door2", 0.0),
        obj("Step", pos=(-1.3, 0.3, DOOR[2]), comps=[mesh("box", (0.2, 0.08, 1.0), "#7f8c8d")]),
    ]

    def cam(name, pos, rot, depth, active=False, fov=60):
        return obj(name, active=active, pos=pos, rot=rot,
                   comps=[{"type": "Camera", "depth": depth, "fov": fov, "far": 1500}])

    # The driving camera stands at the bus's origin (the level set-up places it there); its
    # two views are the chase view (swinging round behind the bus) and the cab view, swapped
    # by the camera button.
    drive = obj("DriveCam", active=False, kids=[chase_camera(),
        cam("Cab", (-0.6, 2.25, 5.3), (6, 0, 0), 1, fov=70),
        steer_pad(),
    ])
    cams = [
        cam("Front", (-4.5, 2.2, 14), (4, 200, 0), 4),
        cam("End", (-9, 2.5, 3.5), (6, 90, 0), 5),
        cam("Back", (-5, 3.2, -12), (8, 20, 0), 4),
        cam("Orbit1", (-10, 5, 10), (18, 135, 0), 3),
        cam("Orbit2", (-12, 7, -2), (22, 80, 0), 3.1),
        cam("Orbit3", (-6, 9, 16), (30, 160, 0), 3.2),
    ]
    start = cam("StartCam", (9, 6, 20), (14, 215, 0), 2, active=True, fov=55)

    def board(name, cls, fields):
        return obj(name, active=False, pos=(DOOR[0], 1.2, DOOR[2]),
                   comps=[box((3.2, 2.4, 2.4), trigger=True), dict(type=cls, **fields)])

    cut = [
        board("Board12", "Animenable", {"p1": "Lights/Taken1", "p2": "Lights/Taken2",
                                        "civilian1": "Lights/Free1", "civilian2": "Lights/Free2",
                                        "frontcam": "Cams/Front", "endcam": "Cams/End"}),
        board("Board34", "animenable2", {"civilian3": "Lights/Free3", "civilian4": "Lights/Free4",
                                         "p3": "Lights/Taken3", "p4": "Lights/Taken4",
                                         "frontcam": "Cams/Front", "endcam": "Cams/End"}),
        obj("DoorGlow", active=False, pos=(DOOR[0] - 0.4, 0.05, DOOR[2]),
            comps=[mesh("plane", (1.6, 1, 1.6), "#f7dc6f")]),
        obj("AisleGlow", active=False, pos=(0, 1.25, 1.0), comps=[mesh("box", (0.6, 0.04, 8), "#f9e79f")]),
    ]
    endpoint = {
        "type": "Endpoint",
        "levelcomplete": "/Canvas/LevelComplete", "ratepanel": "/Canvas/RatePanel",
        "levelfail": "/Canvas/LevelFail", "rb": ".",
        "Anim1": "/Walkers/P1", "Anim2": "/Walkers/P2", "Anim3": "/Walkers/P3", "Anim4": "/Walkers/P4",
        "anim1": "/Walkers/P1", "anim2": "/Walkers/P2", "anim3": "/Walkers/P3", "anim4": "/Walkers/P4",
        "busanim1": "Parts/Door", "busanim2": "Parts/StopSign", "busanim3": "Parts/Door2",
        "animenable1": "Cut/Board12", "animenable2": "Cut/Board34",
        "animenable3": "Cut/DoorGlow", "animenable4": "Cut/AisleGlow",
        "sitp1": "Seats/Seated1", "sitp2": "Seats/Seated2", "sitp3": "Seats/Seated3",
        "sitp4": "Seats/Seated4",
        "camrotation1": "Cams/Orbit1", "camrotation2": "Cams/Orbit2", "camrotation3": "Cams/Orbit3",
        "backcam": "Cams/Back", "endcam": "Cams/End", "frontcam": "Cams/Front",
        "loading": "/Canvas/Loading",
        "drop": "/Sounds/StopEnd", "pick": "/Sounds/Pick", "metrostation": "/Sounds/Metro",
        "fail": "/Sounds/Fail", "dropp": "/Sounds/Alight", "parkmetro": "/Sounds/Park",
        "complete": "/Sounds/Complete", "picklittle": "/Sounds/PickLittle",
    }
    trig = {
        "type": "trigger",
        "levelcomplete": "/Canvas/LevelComplete", "levelfail": "/Canvas/LevelFail",
        "cantrol": "/Canvas/Control", "crash": "/Canvas/Crash", "crashh": "/Sounds/Crash",
        "message": "/Canvas/Message", "fwtext": "/Canvas/Message/Text",
        "park": "/Canvas/HUD/ParkOn", "park1": "/Canvas/HUD/ParkOff",
        "hittext": "/Canvas/HUD/Hits/Value", "cubetext": "/Canvas/HUD/CubeText",
    }
    return obj("Bus", tag="bus", pos=(985.24, -28.77, 553.22), rot=(0, 59.596, 0), comps=[
        {"type": "VehicleController", "steeringWheel": False, "mass": 11000, "maxSpeed": 18.0,
         "halfExtents": [1.25, 1.5, 6]},
        {"type": "RigidBody", "mass": 11000},
        box((2.6, 3.0, 2 * BUS_HALF_LENGTH), trigger=True, center=[0, 1.6, 0]),
        endpoint, trig,
        {"type": "Guide", "arrow": "Arrow", "label": "/Canvas/HUD/NextStop/Value"},
        feedback_component(),
        # The engine and tyres follow the bus; the spoken cues and the tick guide by ear.
        {"type": "VehicleSound", "engine": "Engine", "tyres": "Tyres", "gravel": "Gravel",
         "sealedRoads": ["/City/Roads"], "dirtRoads": ["/Offroad/Roads"]},
        {"type": "VoiceGuide", "nextStop": "/Sounds/Voice/NextStop", "turnLeft": "/Sounds/Voice/TurnLeft",
         "turnRight": "/Sounds/Voice/TurnRight", "stopHere": "/Sounds/Voice/StopHere",
         "missed": "/Sounds/Voice/Missed", "tick": "/Sounds/Tick"},
    ], kids=[
        # Route guidance: turns towards the nearest stop still to serve. Not drawn: the screen
        # shows the way instead.
        obj("Arrow", pos=(0, 4.4, 0), kids=[
            obj("Shaft", pos=(0, 0, -0.4), comps=[mesh("box", (0.35, 0.2, 1.8), "#ffd23f", enabled=False)]),
            obj("Head", pos=(0, 0, 0.75), rot=(0, 45, 0),
                comps=[mesh("box", (0.9, 0.2, 0.9), "#ffd23f", enabled=False)])]),
        obj("Body", kids=body + windows),
        obj("Wheels", kids=wheels),
        obj("Seats", kids=seats),
        obj("Lights", kids=lights),
        obj("Parts", kids=anim),
        obj("DoorPoint", pos=DOOR),
        obj("Cut", kids=cut),
        obj("Cams", kids=cams),
        drive, start,
        sound("Engine", "engine", loop=True, play=True, volume=0.5),
        sound("Tyres", "tyres", loop=True, play=True, volume=0),
        sound("Gravel", "gravel", loop=True, play=True, volume=0),
        feedback_sounds(),
    ])


def chase_camera():
    """The chase view: high enough over the roof to see the road from about 20 m beyond the
    bus's front, looking further ahead the faster the bus goes and a little into bends."""
    return obj("Chase", pos=(0, 6.5, -14), rot=(10, 0, 0), comps=[
        {"type": "Camera", "depth": 1, "fov": 60, "far": 1500},
        {"type": "ChaseCamera", "target": ".", "distance": 14, "height": 6.5, "lookAhead": 8,
         "lookAheadTime": 1.5, "lookAheadMax": 30, "leadTime": 0.5, "follow": 3.5}])


def steer_pad():
    """The Steermove scheme's touch pad, ahead of the bus: within the 100 m of a press's ray
    from the chase view and the cab view alike, across most of the screen."""
    return obj("SteerPad", pos=(0, 4, 60), comps=[box((160, 100, 1)), {"type": "Steermove"}],
               kids=[obj("Mark", comps=[mesh("sphere", (0.8, 0.8, 0.8), "#ffd23f")])])


def fail_title():
    """The level-failed panel serves the countdown, the crash and traffic alike: the engine
    titles it by what it saw happen first."""
    return {"type": "FailTitle", "title": "LevelFail/Box/Title", "crash": "Crash"}


def feedback_component():
    """The engine's knocks and bumps on the bus: a struck cone or barrier (tag "hit") knocks,
    wobbles and shakes the camera; anything else solid thuds as hard as it was hit."""
    return {"type": "Feedback", "knock": "Feel/Knock", "bump": "Feel/Bump"}


def feedback_sounds():
    return obj("Feel", kids=[sound("Knock", "knock", volume=0.9), sound("Bump", "bump")])


# ---- walkers ----------------------------------------------------------------------------------

DEPOT = {1: (-40, 0, -40), 2: (-42, 0, -40), 3: (-44, 0, -40), 4: (-46, 0, -40)}


def walkers_prefab(board_paths, alight_paths):
    """The four passenger walkers and the two seat swaps at the end of their boarding walk.
    board_paths / alight_paths: walker -> list of path object paths (one per level)."""
    kids = []
    for k in range(1, 5):
        followers = [
            {"type": "PathFollower", "role": "boarding", "enabled": False,
             "paths": board_paths[k], "speed": BOARD_SPEED, "startAt": "/Bus/DoorPoint",
             # the walker that starts farthest from the door ends the walk of both
             "events": ([{"point": -1, "call": [call("Waypointend.Waypoint",
                                                     object="/Walkers/Board12" if k == 1 else "/Walkers/Board34")]}]
                        if k in (1, 3) else [])},
            {"type": "PathFollower", "role": "alighting", "enabled": False,
             "paths": alight_paths[k], "speed": 2.0, "startAt": "/Bus/DoorPoint",
             "startOnEnable": True},
        ]
        if not followers[0]["events"]:
            del followers[0]["events"]
        kids.append(figure("P%d" % k, pos=(DEPOT[k][0], OFFROAD_Y, DEPOT[k][2]), shirt=k + 3,
                           tag="p%d" % k, comps=[
                               {"type": "Animator", "motion": "walk"},
                               box((0.6, 1.8, 0.6), trigger=True, center=[0, 0.9, 0])] + followers))
    for name, a, b in (("Board12", 1, 2), ("Board34", 3, 4)):
        kids.append(obj(name, comps=[{
            "type": "Waypointend", "anim1": "P%d" % a, "anim2": "P%d" % b,
            "sitperson1": "/Bus/Seats/Seated%d" % a, "sitperson2": "/Bus/Seats/Seated%d" % b,
            "person1": "P%d" % a, "person2": "P%d" % b}]))
    return obj("Walkers", kids=kids)


# ---- the play scene's screen ---------------------------------------------------------------------

def play_ui_prefab():
    """The HUD, the on-screen controls and the panels, with the buttons of "gameplay"; the
    scene "gameplay1" overrides the restart and next buttons (see SECOND_SCENE_BUTTONS)."""
    restart = "Controlmanager.Restart"
    nxt = "Controlmanager.Next"
    home = [call("Controlmanager.Home")]
    hud = obj("HUD", tag="hud", kids=[
        obj("Clock", comps=[rect((0.5, 0), (220, 64), (0, 16)), image("panel", [0, 0, 0, 0.45])], kids=[
            obj("Minutes", comps=[rect((0.5, 0.5), (80, 56), (-40, 0)), text("0", 40, "#ffd23f")]),
            obj("Colon", comps=[rect((0.5, 0.5), (20, 56), (0, 0)), text(":", 40, "#ffd23f")]),
            obj("Seconds", comps=[rect((0.5, 0.5), (80, 56), (40, 0)), text("0", 40, "#ffd23f")])]),
        obj("Hits", comps=[rect((0, 0), (200, 48), (16, 16)), image("panel", [0, 0, 0, 0.45])], kids=[
            obj("Label", comps=[rect((0, 0.5), (120, 40), (10, 0)), text("Hits left", 22)]),
            obj("Value", comps=[rect((1, 0.5), (60, 40), (-10, 0)), text("2", 30, "#ff6b6b")])]),
        obj("CubeText", comps=[rect((0.5, 0), (900, 50), (0, 96)),
                               text("Drive on and stop at the stop sign: passengers are waiting",
                                    28, "#ffffff", enabled=False)]),
        obj("NextStop", comps=[rect((1, 0), (200, 48), (-112, 96)), image("panel", [0, 0, 0, 0.45])], kids=[
            obj("Label", comps=[rect((0, 0.5), (90, 40), (10, 0)), text("Stop", 22)]),
            obj("Value", comps=[rect((1, 0.5), (110, 40), (-10, 0)), text("", 26, "#ffd23f")])]),
        obj("ParkOn", active=False, comps=[rect((0, 0), (56, 56), (230, 12)), image("check", "#2ecc71")]),
        obj("ParkOff", comps=[rect((0, 0), (56, 56), (230, 12)), image("circle", [1, 1, 1, 0.25])]),
        ui_button("Pause", (1, 0), (80, 80), (-16, 16), "", [call("Controlmanager.Pause"),
                                                               {"activate": "PausePanel"}],
                  sprite="pause", color="#ffffff", key="Escape"),
    ])
    control = obj("Control", tag="hud", active=False, kids=[
        obj("Gas", comps=[rect((1, 1), (120, 170), (-30, -30)), image("pedal", "#27ae60"),
                          button(on_down=[call("Needlepress.pres", object="Control/Gas")],
                                 on_up=[call("Needlepress.unpres", object="Control/Gas")]),
                          {"type": "Animator", "motion": "pulse"},
                          {"type": "Needlepress", "nedl": "Control/Gas"},
                          {"type": "Pedal", "input": "throttle"}]),
        obj("Brake", comps=[rect((1, 1), (120, 130), (-170, -30)), image("pedal", "#c0392b"),
                            button(on_down=[call("Needlepress.pres", object="Control/Brake")],
                                   on_up=[call("Needlepress.unpres", object="Control/Brake")]),
                            {"type": "Animator", "motion": "pulse"},
                            {"type": "Needlepress", "nedl": "Control/Brake"},
                            {"type": "Pedal", "input": "brake"}]),
        ui_button("SteerMode", (0, 1), (150, 56), (20, -30), "Wheel / keys",
                  [call("changecontrol.changeControl1")], font=20, color="#34495e"),
        ui_button("HideWheel", (0, 1), (150, 56), (20, -96), "Hide wheel",
                  [call("changecontrol.hidesteering")], font=20, color="#34495e"),
        ui_button("Camera", (1, 0), (80, 80), (-112, 16), "", [call("changecam.ChangeCamera")],
                  sprite="camera", color="#ffffff", key="C"),
    ])

    def panel(name, title, buttons, color="#1f2d3d", kids=None):
        return obj(name, active=False, comps=[image("panel", [0, 0, 0, 0.55])], kids=[
            obj("Box", comps=[rect((0.5, 0.5), (560, 380)), image("panel", color)], kids=[
                obj("Title", comps=[rect((0.5, 0), (520, 70), (0, 24)), text(title, 44, "#ffd23f")])]
                + (kids or []))] + buttons)

    row = lambda i, n: ((i - (n - 1) / 2) * 150, 90)  # noqa: E731
    pause = panel("PausePanel", "Paused", [
        ui_button("Resume", (0.5, 0.5), (130, 110), row(0, 3), "", [call("Controlmanager.Resume")],
                  sprite="play", color="#2ecc71"),
        ui_button("Restart", (0.5, 0.5), (130, 110), row(1, 3), "", [call(restart)],
                  sprite="restart", color="#f39c12"),
        ui_button("Home", (0.5, 0.5), (130, 110), row(2, 3), "", home, sprite="home", color="#3498db"),
        gear_button("Gear", (0.5, 0.5), (72, 72), (0, -60), "")])
    complete = panel("LevelComplete", "Level complete!", [
        ui_button("Home", (0.5, 0.5), (130, 110), row(0, 3), "", home, sprite="home", color="#3498db"),
        ui_button("Restart", (0.5, 0.5), (130, 110), row(1, 3), "", [call(restart)],
                  sprite="restart", color="#f39c12"),
        ui_button("Next", (0.5, 0.5), (130, 110), row(2, 3), "", [call(nxt)], sprite="next",
                  color="#2ecc71", key="Return")],
        kids=[obj("Stars", comps=[rect((0.5, 0.5), (300, 80), (0, -30)), image("star", "#ffd23f")])])
    rate = obj("RatePanel", active=False, comps=[rect((0.5, 1), (520, 120), (0, -20)),
                                                  image("panel", "#6c3483")], kids=[
        obj("Text", comps=[rect((0.5, 0), (500, 40), (0, 10)), text("Enjoying the ride? Rate us!", 26)]),
        ui_button("Rate", (0.5, 1), (160, 50), (-90, -10), "Rate", [call("Controlmanager.rateus")],
                  color="#27ae60", font=22),
        ui_button("Later", (0.5, 1), (160, 50), (90, -10), "Later", [{"deactivate": "RatePanel"}],
                  color="#7f8c8d", font=22)])
    fail = panel("LevelFail", "Level failed", [
        ui_button("Home", (0.5, 0.5), (130, 110), row(0, 2), "", home, sprite="home", color="#3498db"),
        ui_button("Restart", (0.5, 0.5), (130, 110), row(1, 2), "", [call(restart)],
                  sprite="restart", color="#f39c12", key="Return")], color="#641e16")
    crash = obj("Crash", active=False, comps=[image("panel", [0.8, 0.1, 0.1, 0.35])])
    message = obj("Message", active=False, comps=[rect((0.5, 0.5), (760, 110), (0, -160)),
                                                   image("panel", "#1f2d3d")], kids=[
        obj("Text", comps=[text("", 34, "#ff6b6b")])])
    return obj("Canvas", comps=[fail_title()],
               kids=[hud, control, pause, complete, rate, fail, crash, message] + settings_panels("") + [
                   overlay("Loading", False), overlay("Loding", False, "Next level...")])


def sounds_prefab():
    return obj("Sounds", kids=[
        sound("Offroad", "offroad", loop=True, volume=0.6), sound("City", "city", loop=True, volume=0.6),
        sound("Station", "announce"), sound("DropAnnounce", "announce", pitch=0.9),
        sound("StopEnd", "drop"), sound("Pick", "pickup"), sound("PickLittle", "pickup", pitch=1.25),
        sound("Metro", "announce", pitch=1.1), sound("Fail", "fail"), sound("Alight", "drop", pitch=0.85),
        sound("Park", "announce", pitch=0.8), sound("Complete", "complete"), sound("Crash", "crash"),
        sound("Horn", "horn"),
        # Guidance by ear: heard as from the driver's seat, under the master volume like the rest.
        obj("Voice", kids=[
            sound("NextStop", "voice/next_stop", length=True), sound("TurnLeft", "voice/turn_left", length=True),
            sound("TurnRight", "voice/turn_right", length=True), sound("StopHere", "voice/stop_here", length=True),
            sound("Missed", "voice/missed_stop", length=True),
        ]),
        sound("Tick", "tick", volume=0.5, length=True),
    ])


def game_prefab():
    lm = {"type": "levelmanger", "levels": ["/Levels/Level%d" % n for n in range(1, 21)],
          "player": "/Bus", "red": "/Bus/Body/Red", "red2": "/Bus/Body/Red2",
          "blue": "/Bus/Body/Blue", "blue2": "/Bus/Body/Blue2", "white": "/Bus/Body/White",
          "white2": "/Bus/Body/White2"}
    for k in range(1, 5):
        lm["passenger%d" % k] = "/Walkers/P%d" % k
    for k in range(1, 5):
        lm["sittingp%d" % k] = "/Bus/Seats/Seated%d" % k
    lm.update({"startcam": "/Bus/StartCam", "control": "/Canvas/Control",
               "station": "/Sounds/Station", "drop": "/Sounds/DropAnnounce",
               "drvcam": "/Bus/DriveCam", "city": "/Sounds/City", "offraod": "/Sounds/Offroad"})
    cm = {"type": "Controlmanager", "Pausepanel": "/Canvas/PausePanel", "pause": "/Canvas/HUD/Pause",
          "restart": "/Canvas/LevelFail/Restart", "home": "/Canvas/PausePanel/Home",
          "next": "/Canvas/LevelComplete/Next", "resume": "/Canvas/PausePanel/Resume",
          "loding": "/Canvas/Loding"}
    return obj("Game", comps=[lm, cm,
                              {"type": "changecontrol", "player1": "/Bus"},
                              {"type": "changecam", "drv1": "/Bus/DriveCam/Chase",
                               "drv2": "/Bus/DriveCam/Cab"}])


# ---- worlds -------------------------------------------------------------------------------------

ROAD_W = {"offroad": 10.0, "city": 12.0}
ROAD_COLOR = {"offroad": "#8d6e4a", "city": "#3d3f44"}
GROUND = {"offroad": dict(center=(1060, 620), size=(1150, 1150), color="#6b8e3d"),
          "city": dict(center=(1120, 2400), size=(900, 700), color="#9a9a92")}
WORLD_Y = {"offroad": OFFROAD_Y, "city": CITY_Y}
FILLET = 16.0


def route_line(n):
    lv = LEVELS[n]
    return g.rounded(lv["corners"], FILLET)


def road_pieces(world, lines):
    """Road meshes along every route of the world, one piece per straight stretch."""
    y = WORLD_Y[world] + 0.02
    seen = set()
    pieces = []
    w = ROAD_W[world]
    for line in lines:
        for i in range(1, len(line)):
            a, b = line[i - 1], line[i]
            L = g.dist(a, b)
            if L < 0.05:
                continue
            key = tuple(sorted([(round(a[0]), round(a[1])), (round(b[0]), round(b[1]))]))
            if key in seen:
                continue
            seen.add(key)
            mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            pieces.append(obj("Road%d" % len(pieces), pos=(mid[0], y, mid[1]),
                              rot=(0, g.heading(a, b), 0),
                              comps=[mesh("road", (w, 1, L + (0.6 if L < 5 else w * 0.5)),
                                          ROAD_COLOR[world]),
                                     # the surface the wheels roll freely on, 1 cm over the ground
                                     box((w, 0.2, L + (0.6 if L < 5 else w * 0.5)),
                                         center=[0, -0.11, 0])]))
    return pieces


def terminus(name, pos, h, y, city):
    """An end station beside the road on the bus's left: a hall, a roof over the platform."""
    l = g.left(h)
    f = g.fwd(h)
    c = g.add(pos, l, 17)
    color = "#5d6d7e" if city else "#a04000"
    kids = [
        obj("Hall", pos=(c[0], y + 4, c[1]), rot=(0, h, 0),
            comps=[mesh("box", (12, 8, 30), color), box((12, 8, 30))]),
        obj("Roof", pos=(g.add(pos, l, 9.5)[0], y + 4.2, g.add(pos, l, 9.5)[1]), rot=(0, h, 0),
            comps=[mesh("box", (5, 0.3, 26), "#d5d8dc")]),
        obj("Platform", pos=(g.add(pos, l, 9)[0], y + 0.15, g.add(pos, l, 9)[1]), rot=(0, h, 0),
            comps=[mesh("box", (4, 0.3, 28), "#bfc9ca")]),
        obj("Sign", pos=(g.add(g.add(pos, l, 8), f, 14)[0], y + 3, g.add(g.add(pos, l, 8), f, 14)[1]),
            rot=(0, h, 0), comps=[mesh("box", (0.2, 1.2, 3.2), "#1f618d" if city else "#f1c40f")]),
    ]
    if city:  # the metro entrance: a lit M over stairs, and a turning sculpture
        e = g.add(g.add(pos, l, 10), f, -16)
        kids.append(obj("MetroEntrance", pos=(e[0], y + 1.5, e[1]), rot=(0, h, 0),
                        comps=[mesh("box", (3.5, 3, 3.5), "#1a5276")], kids=[
                            obj("M", pos=(0, 2.3, 0), comps=[mesh("box", (1.2, 1.2, 0.2), "#e74c3c")])]))
        s = g.add(g.add(pos, l, 8), f, 22)
        kids.append(obj("Sculpture", pos=(s[0], y + 2.5, s[1]), comps=[
            mesh("box", (1.2, 1.2, 1.2), "#f4d03f"), {"type": "cemerarotation"}]))
    else:
        s = g.add(g.add(pos, l, 26), f, 18)
        kids.append(obj("Windmill", pos=(s[0], y + 6, s[1]), comps=[mesh("cylinder", (0.5, 12, 0.5), "#7b7d7d")],
                        kids=[obj("Rotor", pos=(0, 6, 0.4), comps=[mesh("box", (7, 0.4, 0.2), "#fdfefe"),
                                                                   {"type": "camrotate2"}])]))
    return obj(name, kids=kids)


def world_prefab(world, rng):
    y = WORLD_Y[world]
    levels = [n for n in LEVELS if LEVELS[n]["world"] == world]
    lines = [route_line(n) for n in levels]
    loop = g.rounded(TRAFFIC_LOOP[world] + [TRAFFIC_LOOP[world][0], TRAFFIC_LOOP[world][1]], 14)
    allroads = lines + [loop] + [g.extended(route_line(n), LANE_BACK, LANE_AHEAD) for n in levels]
    gd = GROUND[world]
    kids = [obj("Ground", pos=(gd["center"][0], y - 0.5, gd["center"][1]),
                comps=[mesh("box", (gd["size"][0], 1, gd["size"][1]), gd["color"]),
                       box((gd["size"][0], 1, gd["size"][1]))])]
    kids.append(obj("Roads", kids=road_pieces(world, allroads)))
    stops_xz = []
    for n in levels:
        for tag, where in LEVELS[n]["stops"]:
            stops_xz.append(where if not isinstance(where[0], int) else None)
    x0, z0 = gd["center"][0] - gd["size"][0] / 2 + 20, gd["center"][1] - gd["size"][1] / 2 + 20
    x1, z1 = gd["center"][0] + gd["size"][0] / 2 - 20, gd["center"][1] + gd["size"][1] / 2 - 20
    waiting = [p[0] for n in levels for p in WAITING[n].values()]
    waiting_xz = [(p[0], p[2]) for p in waiting]
    deco = []
    if world == "offroad":
        # Hills far from the tracks, trees beside them.
        for i in range(40):
            for _ in range(50):
                r = rng.uniform(25, 60)
                q = (rng.uniform(x0, x1), rng.uniform(z0, z1))
                if not g.near_any(q, allroads, r + 18):
                    deco.append(hill("Hill%d" % i, (q[0], y - r * 0.6, q[1]), r,
                                     rng.choice(["#5d7f34", "#6e8b3d", "#7a8450"])))
                    break
        trees = []
        for i in range(300):
            for _ in range(30):
                q = (rng.uniform(x0, x1), rng.uniform(z0, z1))
                if g.near_any(q, allroads, 13) or any(g.dist(q, w) < 12 for w in waiting_xz):
                    continue
                h = rng.uniform(5, 10)
                trees.append(obj("Tree%d" % i, pos=(q[0], y, q[1]), comps=[box((0.8, h, 0.8), center=[0, h / 2, 0])],
                                 kids=[obj("Trunk", pos=(0, h * 0.3, 0), comps=[mesh("cylinder", (0.5, h * 0.6, 0.5), "#6e4b2a")]),
                                       tree_crown(h, rng.choice(["#2e7d32", "#388e3c", "#33691e"]))]))
                break
        kids.append(obj("Hills", kids=deco))
        kids.append(obj("Trees", kids=trees))
        kids.append(terminus("QuarryTerminus", (1010, 157.7), 90, y, False))
        kids.append(terminus("RidgeTerminus", _ridge_point(265), 140, y, False))
        kids.append(terminus("NorthTerminus", (1110, 1075.2), -90, y, False))
        kids.append(terminus("HillTerminus", g.add((1322.36, 642.17), (-0.66913, -0.74314), 145), -137.996, y, False))
    else:
        blocks = []
        i = 0
        for bx in range(int(x0), int(x1), 30):
            for bz in range(int(z0), int(z1), 30):
                c = (bx + 15, bz + 15)
                half = rng.uniform(7, 10)
                corners = [c] + [(c[0] + sx * half, c[1] + sz * half) for sx in (-1, 1) for sz in (-1, 1)]
                if any(g.near_any(q, allroads, ROAD_W["city"] / 2 + 4) for q in corners):
                    continue
                if any(g.dist(c, w) < 14 for w in waiting_xz):
                    continue
                h = rng.choice([8, 12, 16, 20, 26, 34, 44])
                col = rng.choice(["#c0b283", "#a9a9a9", "#8e7f6f", "#b6a19e", "#6f7f8f", "#d6c6a5", "#7d8f69"])
                blocks.append(obj("Building%d" % i, pos=(c[0], y + h / 2, c[1]),
                                  comps=[mesh("box", (2 * half, h, 2 * half), col), box((2 * half, h, 2 * half))],
                                  kids=building_windows(c, half, h, allroads)))
                i += 1
        kids.append(obj("Buildings", kids=blocks))
        # Sidewalk kerbs along the streets.
        kerbs = []
        for line in allroads:
            for j in range(1, len(line)):
                a, b = line[j - 1], line[j]
                L = g.dist(a, b)
                if L < 8:
                    continue
                h = g.heading(a, b)
                for side in (-1, 1):
                    o = g.left(h)
                    m = g.add(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), o, side * (ROAD_W["city"] / 2 + 1.5))
                    kerbs.append(obj("Walk%d" % len(kerbs), pos=(m[0], y + 0.08, m[1]), rot=(0, h, 0),
                                     comps=[mesh("box", (3, 0.16, L), "#c8c8c0")]))
        kids.append(obj("Sidewalks", kids=kerbs))
        kids.append(obj("StreetLights", kids=street_lights(allroads, y)))
        # Junction markings: zebra crossings where routes turn.
        kids.append(terminus("EastMetro", (1250, 2274.9), 90, y, True))
        kids.append(terminus("NorthMetro", (774.4, 2650), 0, y, True))
    if world == "offroad":
        kids.append(obj("Fences", kids=fences(lines, allroads, levels, y)))
    else:  # (the renderer draws a ring of far hills round every world)
        kids.append(obj("Far", kids=far_scenery(world, y)))
    return obj("Offroad" if world == "offroad" else "City", kids=kids)


def tree_crown(h, color):
    """A tree's crown, solid as drawn: the chase camera is kept out of it like out of a hill."""
    size = (h * 0.55, h * 0.6, h * 0.55)
    return obj("Crown", pos=(0, h * 0.7, 0), comps=[mesh("sphere", size, color), solid_sphere(size)])


def building_windows(c, half, h, roads):
    """Rows of windows on the faces of a building that look onto a street: a band of glass a
    floor on each such face, up to eight floors (the renderer lights some on evening runs)."""
    out = []
    reach = ROAD_W["city"] / 2 + 14
    for nx, nz, name in ((1, 0, "E"), (-1, 0, "W"), (0, 1, "N"), (0, -1, "S")):
        ahead = (c[0] + nx * (half + 8), c[1] + nz * (half + 8))
        if not g.near_any(ahead, roads, reach):
            continue
        width = 2 * half - 2.4
        for f in range(min(8, int((h - 3) / 3.5))):
            yl = -h / 2 + 2.6 + f * 3.5
            pos = (nx * (half + 0.03), yl, nz * (half + 0.03))
            size = (0.05, 1.5, width) if nx else (width, 1.5, 0.05)
            out.append(part("Window%s%d" % (name, f + 1), pos, "box", size, "#33414e", material="window"))
    return out


STREET_LIGHT_STEP = 48.0  # m between street lights along a street


def street_lights(roads, y):
    """Lamps on the pavement along every street, sides taking turns; each lights the road
    under it on evening runs."""
    out = []
    half = ROAD_W["city"] / 2
    placed = []
    for line in roads:
        pl = g.Polyline(line)
        s, k = 10.0, 0
        while s < pl.total - 5:
            p, h = pl.at(s)
            side = 1 if k % 2 == 0 else -1
            q = g.add(p, g.left(h), side * (half + 0.9))
            s += STREET_LIGHT_STEP
            k += 1
            if g.near_any(q, roads, half + 0.5) or any(g.dist(q, o) < 16 for o in placed):
                continue
            placed.append(q)
            arm = -side  # the arm reaches out over the road
            out.append(obj("Lamp%d" % len(out), pos=(q[0], y, q[1]), rot=(0, h, 0), kids=[
                part("Pole", (0, 3.2, 0), "box", (0.16, 6.4, 0.16), "#5d6d7e"),
                part("Arm", (arm * 0.8, 6.35, 0), "box", (1.6, 0.1, 0.1), "#5d6d7e"),
                obj("Head", pos=(arm * 1.5, 6.25, 0), comps=[
                    mesh("box", (0.6, 0.14, 0.32), "#ffe7a8", material="lamp", light="evening"),
                    {"type": "Light", "lightType": "point", "color": "#ffd89a", "intensity": 1.2,
                     "range": 16}]),
            ]))
    return out


def fences(lines, roads, levels, y):
    """Field fences along the straight stretches of the tracks, well off the road, kept away
    from the stops; solid, like the barriers."""
    out = []
    stops = []
    for n in levels:
        pl = g.Polyline(route_line(n))
        for tag, where in LEVELS[n]["stops"]:
            anchor = centroid([WAITING[n][k][0] for k in where]) if tag.startswith("pick") else where
            stops.append(anchor)
    off = ROAD_W["offroad"] / 2 + 5.5
    for li, line in enumerate(lines):
        pl = g.Polyline(line)
        s = 30.0
        while s < pl.total - 60:
            a, h = pl.at(s)
            b, h2 = pl.at(s + 40)
            s += 90
            if abs((h2 - h + 180) % 360 - 180) > 1:
                continue  # only where the track runs straight
            side = 1 if (li + int(s)) % 2 else -1
            p0, p1 = g.add(a, g.left(h), side * off), g.add(b, g.left(h), side * off)
            mid = ((p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2)
            if any(g.dist(mid, q) < 45 for q in stops):
                continue
            if any(g.near_any(p, roads, off - 0.5) for p in (p0, mid, p1)):
                continue
            L = g.dist(p0, p1)
            kids = [part("Rail1", (0, 0.55, 0), "box", (0.06, 0.1, L), "#8b6b4a"),
                    part("Rail2", (0, 1.0, 0), "box", (0.06, 0.1, L), "#8b6b4a")]
            posts = max(2, int(L / 6) + 1)
            for j in range(posts):
                kids.append(part("Post%d" % (j + 1), (0, 0.6, -L / 2 + j * L / (posts - 1)), "box",
                                 (0.14, 1.2, 0.14), "#6e4b2a"))
            out.append(obj("Fence%d" % len(out), pos=(mid[0], y, mid[1]), rot=(0, h, 0),
                           comps=[box((0.2, 1.2, L), center=[0, 0.6, 0])], kids=kids))
    return out


def far_scenery(world, y):
    """The skyline beyond the city's ground on every side, so a street ends in towers rather
    than in fog: nothing to reach, nothing solid."""
    gd = GROUND[world]
    cx, cz = gd["center"]
    rx, rz = gd["size"][0] / 2, gd["size"][1] / 2
    rng = random.Random(7 if world == "offroad" else 11)
    out = []
    for i in range(28):
        a = 2 * math.pi * i / 28 + rng.uniform(-0.05, 0.05)
        # just past the edge of the ground, on an ellipse round it
        d = 1.0 + rng.uniform(0.12, 0.3)
        p = (cx + math.cos(a) * rx * 1.42 * d / 1.3, cz + math.sin(a) * rz * 1.42 * d / 1.3)
        for j in range(2):
            w, h = rng.uniform(30, 60), rng.uniform(40, 120)
            q = (p[0] + rng.uniform(-40, 40), p[1] + rng.uniform(-40, 40))
            out.append(part("Tower%d_%d" % (i, j), (q[0], y + h / 2, q[1]), "box", (w, h, w),
                            rng.choice(["#8a94a0", "#9aa3ad", "#7b8591", "#a59e94"])))
    return out


# A hill is the cap of a sphere whose centre lies 0.6 of its radius under the ground: solid as
# drawn, so the bus stops at its steep foot and the camera is kept out of it.
def hill(name, pos, r, color):
    size = (2 * r, 2 * r, 2 * r)
    return obj(name, pos=pos, comps=[mesh("sphere", size, color), solid_sphere(size)])


def _ridge_point(s):
    return (1318.7 + 0.6428 * s, 912.2 - 0.7660 * s)


# ---- levels -------------------------------------------------------------------------------------

def centroid(pts):
    return (sum(p[0] for p in pts) / len(pts), sum(p[2] for p in pts) / len(pts))


def level_object(n, rng):
    lv = LEVELS[n]
    world = lv["world"]
    y = WORLD_Y[world]
    start, yaw = START[n]
    line = route_line(n)
    pl = g.Polyline(line)
    stops = []
    after = 0.0
    paths = {}  # (kind, group) -> object path inside the level
    kids = []
    stop_objs, path_objs, furniture = [], [], []
    total_hold = 0
    finish = 0
    for idx, (tag, where) in enumerate(lv["stops"]):
        if tag in ("pick", "pickp", "pickall"):
            pts = [WAITING[n][k][0] for k in where]
            anchor = centroid(pts)
        else:
            anchor = where
        s_door, off = g.Polyline(line).project(anchor, after)
        if tag in ("pick", "pickp", "pickall"):
            # The door stops a few metres past the waiting passengers, so their walk to it
            # lasts into the stop's cut-scene cameras instead of being over before them.
            s_door += BOARD_PAST
        lead = 0.0 if tag == "park" else 4.0
        s_vol = s_door + lead
        c, h = pl.at(s_vol)
        stops.append((tag, s_vol))
        after = s_vol + 2
        name = "Stop%d_%s" % (idx + 1, tag)
        door_pt, hd = pl.at(s_door)
        # Expected pose of the bus when it is held: its trigger front touches the volume.
        bus_c = g.add(c, g.fwd(h), -(2.0 + BUS_HALF_LENGTH))
        door = g.add(g.add(bus_c, g.fwd(h), DOOR[2]), g.left(h), -DOOR[0])
        comps = [box((10, 4, 4), trigger=True, center=[0, 2, 0])]
        skids = [obj("Marker", pos=(0, 0.03, 0), comps=[mesh("plane", (ROAD_W[world] - 1, 1, 4),
                                                             [1, 0.85, 0.1, 0.35] if tag != "park" else [0.2, 0.6, 1, 0.4])])]
        side = g.left(h)
        if tag in ("pick", "pickp", "pickall"):
            group = "12" if tag == "pick" else "34" if tag == "pickp" else "all"
            ppath = "Paths/Board%s" % group
            path_objs.append(boarding_path("Board" + group, pts, bus_c, h, door, y))
            paths[("board", group)] = ppath
            furniture.append(shelter("Shelter%d" % (idx + 1), anchor, h, y, side, world))
            total_hold += HOLD[tag]
        elif tag in ("drop", "dropp", "dropall"):
            group = "12" if tag == "drop" else "34" if tag == "dropp" else "all"
            spot = g.add(g.add(door, side, 6.0), g.fwd(h), -1.0)
            path_objs.append(alight_path("Alight" + group, door, spot, h, y))
            paths[("alight", group)] = "Paths/Alight" + group
            walkers = (1, 2) if group == "12" else (3, 4) if group == "34" else (1, 2, 3, 4)
            standing = []
            for j, k in enumerate(walkers):
                q = g.add(g.add(spot, g.fwd(h), (j - (len(walkers) - 1) / 2) * 0.9), side, 0.6 * (j % 2))
                rel = (q[0] - c[0], q[1] - c[1])
                # local frame of the stop object (rotated by h): x = right, z = forward
                f, r = g.fwd(h), (math.cos(math.radians(h)), -math.sin(math.radians(h)))
                standing.append(figure("S%d" % (j + 1), pos=(g.dot(rel, r), 0, g.dot(rel, f)),
                                       yaw=90, shirt=k + 3, active=False))
            kids_stand = obj("Standing", kids=standing)
            cls = "Standingpassengerall" if tag == "dropall" else "Standingpasenger"
            fields = {"type": cls, "enabled": False}
            for j, k in enumerate(walkers):
                fields["p%d" % (j + 1)] = "/Walkers/P%d" % k
            for j in range(len(walkers)):
                fields["s%d" % (j + 1)] = "Stops/%s/Standing/S%d" % (name, j + 1)
            fields["part"] = "Stops/%s/Glow" % name
            comps.append(fields)
            skids.append(kids_stand)
            skids.append(obj("Glow", pos=(0, 0.06, 0), comps=[mesh("plane", (ROAD_W[world] - 2, 1, 3), [0.3, 1, 0.4, 0.45])]))
            furniture.append(shelter("Shelter%d" % (idx + 1), g.add(door, side, 7.5), h, y, side, world))
            total_hold += HOLD[tag]
        stop_objs.append(obj(name, tag=tag, pos=(c[0], y, c[1]), rot=(0, h, 0), comps=comps, kids=skids))
        if tag != "park":
            furniture.append(stop_bay("Bay%d" % (idx + 1), bus_c, h, y, world))
    last_tag = lv["stops"][-1][0]
    finish = FINISH[last_tag]
    total_hold -= HOLD.get(last_tag, 0)
    # the route for the autopilot and for guidance
    route_pts = [v3(p, y) for p in g.resample(line, 4.0)]
    kids.append(obj("Route", comps=[{"type": "Route", "points": route_pts}]))
    kids.append(obj("Stops", kids=stop_objs))
    kids.append(obj("Paths", kids=path_objs))
    kids.append(obj("Furniture", kids=furniture))
    # The countdown: a fair driver averages 5 m/s over the route, plus the stops; the level
    # gives about half as much again and at least a minute more.
    drive = stops[-1][1]
    need = 3 + drive / 5.0 + total_hold + finish
    budget = max(need * 1.5, need + 60)
    minutes = max(1, math.ceil((budget - 59) / 59))
    kids.append(obj("Clock", comps=[{"type": "Timer", "TotalTime": 60, "TotalTime2": minutes,
                                     "levelfail": "/Canvas/LevelFail", "loading": "/Canvas/Loading",
                                     "timer1": "/Canvas/HUD/Clock/Seconds", "timer2": "/Canvas/HUD/Clock/Minutes"}]))
    kids.append(obj("Hazards", kids=hazards(n, pl, stops, y, world, rng)))
    kids.append(obj("Markers", kids=markers(n, pl, stops, y, world)))
    kids.append(obj("Traffic", kids=traffic(n, world, y)))
    kids.append(bystanders(n, start, yaw, y))
    return obj("Level%d" % n, active=False, kids=kids), minutes, pl.total


def boarding_path(name, pts, bus_c, h, door, y):
    """Points 1..9 from the door's side out to the waiting passengers (point 0 is the door,
    which moves with the bus). Passengers on the far side walk round the front of the bus."""
    f, l = g.fwd(h), g.left(h)
    far = centroid(pts)
    approach = g.add(door, l, 1.2)
    rel = g.sub(far, bus_c)
    way = [approach]
    if g.dot(rel, l) < 0:  # standing on the bus's right: round the front
        front = g.add(bus_c, f, BUS_HALF_LENGTH + 2.2)
        way = [approach, g.add(front, l, 2.2), g.add(front, l, -2.2)]
    way.append(g.add(far, g.norm(g.sub(way[-1], far)), 0.8))
    dense = g.Polyline(way)
    kids = []
    for k in range(1, 10):
        p, _ = dense.at(dense.total * (k - 1) / 8.0)
        kids.append(obj("Point%d" % k, pos=(p[0], y, p[1])))
    return obj(name, kids=kids)


def alight_path(name, door, spot, h, y):
    l = g.left(h)
    a = g.add(door, l, 1.2)
    kids = []
    for k in range(1, 6):
        p = g.add(a, g.sub(spot, a), (k - 1) / 4.0)
        kids.append(obj("Point%d" % k, pos=(p[0], y, p[1])))
    return obj(name, kids=kids)


def stop_bay(name, bus_c, h, y, world):
    """Where the bus stands at a stop: a yellow box painted round it on the road and, off-road,
    a raised kerb on the door side where the passengers wait."""
    L, W = 2 * BUS_HALF_LENGTH + 2.0, 3.4
    paint = [1.0, 0.82, 0.1, 1]
    kids = [part("Fill", (0, 0.035, 0), "plane", (W, 1, L), [1.0, 0.82, 0.1, 0.12])]
    for sx in (-1, 1):
        kids.append(part("Side%d" % (sx + 2), (sx * W / 2, 0.04, 0), "plane", (0.16, 1, L), paint))
    for sz in (-1, 1):
        kids.append(part("End%d" % (sz + 2), (0, 0.04, sz * L / 2), "plane", (W, 1, 0.16), paint))
    if world == "offroad":
        half = ROAD_W[world] / 2
        kids.append(part("Kerb", (-(half + 1.3), 0.08, 0), "box", (2.6, 0.16, L + 6), "#b3b6b7"))
        kids.append(part("KerbEdge", (-(half + 0.05), 0.1, 0), "box", (0.12, 0.2, L + 6), "#e5e7e9"))
    return obj(name, pos=(bus_c[0], y, bus_c[1]), rot=(0, h, 0), kids=kids)


def shelter(name, anchor, h, y, side, world):
    back = g.add(anchor, side, 2.5)
    color = "#2e86c1" if world == "city" else "#873600"
    return obj(name, pos=(back[0], y, back[1]), rot=(0, h, 0), kids=[
        obj("Roof", pos=(0, 2.6, 0), comps=[mesh("box", (2.2, 0.12, 5), color)]),
        obj("Back", pos=(0, 1.3, 0), comps=[mesh("box", (0.1, 2.4, 5), [0.7, 0.85, 0.95, 0.5])]),
        obj("Pole", pos=(-1.2, 1.5, 3), comps=[mesh("cylinder", (0.12, 3, 0.12), "#909497")]),
        obj("Board", pos=(-1.2, 2.9, 3), comps=[mesh("box", (0.08, 0.6, 0.6), "#f4d03f")]),
        # the stop sign: a white plate with a green disc, and the timetable under it
        part("Plate", (-1.2, 3.0, 3.0), "box", (0.06, 0.7, 0.7), "#f8f9f9", rot=(0, 0, 0)),
        part("Disc", (-1.24, 3.0, 3.0), "cylinder", (0.5, 0.02, 0.5), "#1e8449", rot=(0, 0, 90)),
        part("Timetable", (-1.2, 1.7, 3.0), "box", (0.06, 0.5, 0.35), "#fdfefe"),
        part("Bench", (0.4, 0.45, 0), "box", (0.5, 0.08, 3.2), "#7b5e3b"),
    ])


def straight_at(pl, s, span=12):
    _, h0 = pl.at(s - span)
    _, h1 = pl.at(s + span)
    d = abs((h1 - h0 + 180) % 360 - 180)
    return d < 2.0


def clear_of_stops(s, stops, gap):
    return all(abs(s - t) > gap for _, t in stops)


def hazards(n, pl, stops, y, world, rng):
    """Cones and a barrier on the roadside (tag "hit": two strikes end the level) and a mud or
    oil patch off the road (tag "hit1": one touch ends it)."""
    out = []
    half = ROAD_W[world] / 2
    s = 40.0
    k = 0
    while s < pl.total - 30 and k < 4:
        if straight_at(pl, s) and clear_of_stops(s, stops, 30):
            p, h = pl.at(s)
            r = (math.cos(math.radians(h)), -math.sin(math.radians(h)))
            if k % 2 == 0:
                for j in range(3):
                    q = g.add(g.add(p, r, half + 2.0), g.fwd(h), j * 2.5)
                    out.append(obj("Cone%d_%d" % (k, j), tag="hit", pos=(q[0], y, q[1]),
                                   comps=[box((0.5, 0.8, 0.5), center=[0, 0.4, 0])],
                                   kids=[obj("Mesh", pos=(0, 0.4, 0), comps=[mesh("cylinder", (0.45, 0.8, 0.45), "#ff6f00")]),
                                         obj("Band", pos=(0, 0.5, 0), comps=[mesh("cylinder", (0.4, 0.12, 0.4), "#ffffff")])]))
            else:
                q = g.add(p, g.left(h), half + 2.5)
                out.append(obj("Barrier%d" % k, tag="hit", pos=(q[0], y, q[1]), rot=(0, h, 0),
                               comps=[box((0.4, 1.0, 3.0), center=[0, 0.5, 0])],
                               kids=[obj("Mesh", pos=(0, 0.5, 0), comps=[mesh("box", (0.4, 1.0, 3.0), "#e74c3c")]),
                                     obj("Stripe", pos=(0, 0.75, 0), comps=[mesh("box", (0.42, 0.2, 3.02), "#ffffff")])]))
            q = g.add(p, r if k % 2 else g.left(h), half + 9.0)
            out.append(obj("Patch%d" % k, tag="hit1", pos=(q[0], y, q[1]),
                           comps=[box((5, 2, 5), trigger=True, center=[0, 1, 0]),
                                  mesh("plane", (5, 1, 5), "#3e2723" if world == "offroad" else "#17202a",
                                       offset=[0, 0.04, 0])]))
            k += 1
            s += 70
        else:
            s += 10
    return out


def markers(n, pl, stops, y, world):
    """A message volume across the road soon after the start, then a marker that puts up the
    first sign and another that swaps it for the second (the second lights its lamp)."""
    out = []
    wanted = [("Message", 18.0), ("ShowSign", 32.0), ("SwapSign", 60.0)]
    placed = {}
    for name, s in wanted:
        while s < pl.total - 20 and not clear_of_stops(s, stops, 18):
            s += 6
        if s >= pl.total - 20:
            continue
        placed[name] = s
    half = ROAD_W[world] / 2
    for name, s in placed.items():
        p, h = pl.at(s)
        if name == "Message":
            out.append(obj("Message", tag="text", pos=(p[0], y, p[1]), rot=(0, h, 0),
                           comps=[box((ROAD_W[world] + 4, 4, 2), trigger=True, center=[0, 2, 0])]))
        elif name == "ShowSign":
            out.append(obj("ShowSign", pos=(p[0], y, p[1]), rot=(0, h, 0),
                           comps=[box((ROAD_W[world] + 4, 4, 2), trigger=True, center=[0, 2, 0]),
                                  {"type": "Cubeon", "cube1": "Markers/Sign1"}]))
        else:
            out.append(obj("SwapSign", pos=(p[0], y, p[1]), rot=(0, h, 0),
                           comps=[box((ROAD_W[world] + 4, 4, 2), trigger=True, center=[0, 2, 0]),
                                  {"type": "Cubeobjon", "cube1": "Markers/Sign2", "obj": "Markers/Sign1"}]))
    for k, key in ((1, "ShowSign"), (2, "SwapSign")):
        if key not in placed:
            continue
        p, h = pl.at(placed[key] + 14)
        q = g.add(p, g.left(h), half + 1.5)
        sign_kids = [obj("Post", pos=(0, 1.2, 0), comps=[mesh("cylinder", (0.1, 2.4, 0.1), "#909497")]),
                     obj("Board", pos=(0, 2.6, 0), comps=[mesh("box", (0.1, 0.9, 1.4), "#1e8449" if k == 1 else "#1f618d")])]
        comps = []
        if k == 2:
            sign_kids.append(obj("Lamp", active=False, pos=(0, 3.3, 0), comps=[mesh("sphere", (0.3, 0.3, 0.3), "#f7dc6f")]))
            comps = [{"type": "enable", "obj": "Markers/Sign2/Lamp"}]
        out.append(obj("Sign%d" % k, active=False, pos=(q[0], y, q[1]), rot=(0, h + 90, 0),
                       comps=comps, kids=sign_kids))
    return out


def traffic(n, world, y):
    loop = g.resample(g.rounded(TRAFFIC_LOOP[world] + [TRAFFIC_LOOP[world][0], TRAFFIC_LOOP[world][1]], 14), 10)
    # drop the repeated stretch so the loop closes on itself
    first = loop[0]
    cut = len(loop)
    for i in range(len(loop) - 1, 1, -1):
        if g.dist(loop[i], first) < 3:
            cut = i
            break
    loop = loop[:cut]
    pts = [obj("P%d" % i, pos=(p[0], y, p[1])) for i, p in enumerate(loop)]
    lane_pts, lane_cars = route_traffic(n, world, y)
    cars = []
    count = 2 if world == "city" else 1
    for c in range(count):
        startp = ((n * 7 + c * len(loop) // 2) % len(loop))
        p = loop[startp]
        cars.append({"prefab": "../prefabs/car.json", "name": "Car%d" % (c + 1),
                     "position": [round(p[0], 3), y, round(p[1], 3)],
                     "overrides": {".": {"components": {"PathFollower": {"startPoint": startp}}},
                                   "Body": {"components": {"Mesh": {"color": ["#f1c40f", "#16a085", "#8e44ad", "#d35400"][(n + c) % 4]}}}}})
    return [obj("Loop", kids=pts)] + cars + [obj("Lanes", kids=lane_pts)] + lane_cars


# ---- traffic on the route -------------------------------------------------------------------------

# Traffic keeps to the left: the bus drives the middle of the road, cars going its way keep
# this far to its left, oncoming cars as far to its right.
LANE = {"offroad": 3.5, "city": 4.0}
LANE_BACK = 60.0   # m the lanes run on behind the bus's start place
LANE_AHEAD = 45.0  # and past the end of the route
LANE_SPEED = 8.0   # m/s
# Cars on the lanes: which way they go and where they start, as a share of the route ("behind"
# starts on the stretch behind the bus and catches it up).
LANE_CARS = [("same", "behind"), ("oncoming", 0.35), ("same", 0.5), ("oncoming", 0.85)]


def _u_turn(centre, h, r, ahead):
    """Half a circle of radius r round `centre`: ahead, from the bus's left to its right;
    behind, from its right to its left."""
    l, f = g.left(h), g.fwd(h)
    out = []
    for k in range(1, 8):
        t = math.pi * k / 8
        a, b = math.cos(t), math.sin(t)
        if ahead:
            out.append((centre[0] + r * (a * l[0] + b * f[0]), centre[1] + r * (a * l[1] + b * f[1])))
        else:
            out.append((centre[0] + r * (-a * l[0] - b * f[0]), centre[1] + r * (-a * l[1] - b * f[1])))
    return out


def lane_line(n):
    """The route carried on at both ends, the line both lanes of the level's traffic follow."""
    return g.resample(g.extended(route_line(n), LANE_BACK, LANE_AHEAD), 2.0)


def lane_offsets(line, lane, side):
    """How far from the middle of the road the lane on `side` (1 left, -1 right) runs at each
    point: its ordinary distance, and further out on the outside of a bend, where the front of
    a 12 m bus swings out past the curve its rear wheels follow."""
    overhang = 9.1  # m from the rear axle to the front of the bus
    need = []
    for i in range(len(line)):
        k = g.turning(line, i, 3)
        outside = (k > 0 and side > 0) or (k < 0 and side < 0)  # right turn: the left is outside
        if not outside or abs(k) < 1e-3:
            need.append(lane)
            continue
        radius = 1 / abs(k)
        swing = math.hypot(radius + 1.3, overhang) - radius
        need.append(max(lane, swing + 0.95 + 0.6))
    # the front keeps swinging out a little way past the bend, and starts a little before
    return [max(need[max(0, i - 6):i + 7]) for i in range(len(need))]


def lane_loop(n):
    """The closed path of the level's traffic: out along the route in the left lane, round at
    the far end, back in the right lane and round behind the start. Returns the points and
    the loop distances where the outward and the return leg begin."""
    world = LEVELS[n]["world"]
    r = LANE[world]
    line = lane_line(n)
    out_leg = g.offset(line, lane_offsets(line, r, 1))
    back_leg = list(reversed(g.offset(line, [-d for d in lane_offsets(line, r, -1)])))
    end = _u_turn(line[-1], g.heading(line[-2], line[-1]), r, True)
    start = _u_turn(line[0], g.heading(line[0], line[1]), r, False)
    pts = out_leg + end + back_leg + start
    return pts, len(out_leg) + len(end)


def sparse(pts, turn=4.0, longest=24.0):
    """Which of the closely spaced loop points the path needs: every one in a bend, one every
    `longest` metres on the straight (the spline through them is the same road)."""
    kept = [0]
    for i in range(1, len(pts) - 1):
        a = pts[kept[-1]]
        h0 = g.heading(pts[max(0, kept[-1] - 1)], pts[kept[-1] + 1]) if kept[-1] + 1 < len(pts) else 0
        h1 = g.heading(pts[i], pts[i + 1])
        bend = abs((h1 - h0 + 180) % 360 - 180)
        if bend > turn or g.dist(a, pts[i]) >= longest:
            kept.append(i)
    kept.append(len(pts) - 1)
    return kept


def route_traffic(n, world, y):
    """The lane loop of the level and the cars on it, placed by the route's own distances."""
    pts, back_at = lane_loop(n)
    length = g.Polyline(route_line(n)).total
    ext = g.Polyline(lane_line(n)).total
    kept = sparse(pts)
    objs = [obj("P%d" % k, pos=(pts[i][0], y, pts[i][1])) for k, i in enumerate(kept)]
    cars = []
    for c, (way, where) in enumerate(LANE_CARS):
        s = 15.0 if where == "behind" else LANE_BACK + where * length  # along the lane line
        # points of the lane line are 2 m apart; the return leg runs it backwards
        i = int(round(s / 2.0))
        i = min(i, back_at - 9) if way == "same" else back_at + max(0, (int(round(ext / 2.0)) - i))
        i = max(0, min(len(pts) - 2, i))
        p, q = pts[i], pts[i + 1]
        start = max(k for k, j in enumerate(kept) if j <= i)  # the path point the car drives from
        kind = list(CAR_KINDS)[(n + c) % len(CAR_KINDS)]
        cars.append({"prefab": "../prefabs/%s.json" % kind, "name": "Car%d" % (c + 3),
                     "position": [round(p[0], 3), y, round(p[1], 3)],
                     "rotation": [0, round(g.heading(p, q), 2), 0],
                     "overrides": {".": {"components": {"PathFollower": {
                         "paths": ["../Lanes"], "startPoint": start, "speed": LANE_SPEED}}},
                         "Body": {"components": {"Mesh": {"color": ["#f1c40f", "#16a085", "#8e44ad", "#d35400",
                                                                     "#7f8c8d", "#2980b9"][(n + c) % 6]}}}}})
    return objs, cars


# Three kinds of car, so a street does not look cloned: (length, width, body height, cabin
# length, cabin height, cabin shift back, wheel track, axle from the middle, roof colour).
CAR_KINDS = {
    "car": dict(length=4.4, width=1.8, body=0.7, cabin=2.2, cabin_h=0.55, back=0.2, axle=1.4,
                roof="#d5d8dc"),
    "car_hatch": dict(length=3.7, width=1.7, body=0.75, cabin=2.0, cabin_h=0.6, back=0.45, axle=1.2,
                      roof="#2b2b2b"),
    "car_van": dict(length=4.8, width=1.95, body=1.0, cabin=3.6, cabin_h=1.0, back=0.5, axle=1.6,
                    roof="#ecf0f1"),
}


def car_prefab(kind="car"):
    k = CAR_KINDS[kind]
    L, W, bh = k["length"], k["width"], k["body"]
    top = 0.3 + bh  # the body stands on 0.3 m of wheel
    wheels = []
    for i, (x, z) in enumerate([(-W / 2 + 0.05, k["axle"]), (W / 2 - 0.05, k["axle"]),
                                (-W / 2 + 0.05, -k["axle"]), (W / 2 - 0.05, -k["axle"])]):
        wheels.append(obj("Wheel%d" % (i + 1), pos=(x, 0.36, z), comps=[{"type": "wheelrotation"}],
                          kids=[obj("Tyre", rot=(0, 0, 90), comps=[mesh("cylinder", (0.72, 0.26, 0.72), "#17202a")],
                                    kids=[part("Hub", (0, 0, 0), "box", (0.3, 0.28, 0.3), "#aab0b6")])]))
    cz = -k["back"]
    cabin_y = top + k["cabin_h"] / 2
    height = top + k["cabin_h"] + 0.06
    lamps = []
    for side, n in ((-1, "L"), (1, "R")):
        lamps += [part("Head" + n, (side * (W / 2 - 0.3), top - 0.2, L / 2 + 0.01), "box", (0.36, 0.14, 0.04),
                       "#fffbe6", material="lamp", light="head"),
                  part("Tail" + n, (side * (W / 2 - 0.25), top - 0.15, -L / 2 - 0.01), "box", (0.3, 0.16, 0.04),
                       "#c0392b", material="lamp", light="head"),
                  part("Mirror" + n, (side * (W / 2 + 0.08), top + 0.1, cz + k["cabin"] / 2 - 0.1), "box",
                       (0.14, 0.12, 0.2), "#2b2b2b")]
    return obj("Car", tag="car", comps=[
        box((W + 0.1, height, L), center=[0, height / 2, 0]),
        {"type": "PathFollower", "role": "traffic", "paths": ["../Loop"], "speed": 7, "loop": True,
         "startOnEnable": True},
        {"type": "SplineMove"},
    ], kids=[
        obj("Body", pos=(0, 0.3 + bh / 2, 0), comps=[mesh("box", (W, bh, L), "#f1c40f")]),
        part("Cabin", (0, cabin_y, cz), "box", (W - 0.12, k["cabin_h"], k["cabin"]), GLASS, material="glass"),
        part("Pillars", (0, cabin_y, cz), "box", (W - 0.16, k["cabin_h"], k["cabin"] - 0.5), "#2b2b2b"),
        part("Roof", (0, top + k["cabin_h"] + 0.03, cz), "box", (W - 0.1, 0.06, k["cabin"] + 0.05), k["roof"]),
        part("Bumpers", (0, 0.42, 0), "box", (W + 0.04, 0.18, L + 0.12), "#2b2b2b"),
        obj("Lamps", kids=lamps),
        obj("Wheels", kids=wheels),
        obj("Zone", pos=(0, 0, 9), comps=[box((9, 3, 20), trigger=True, center=[0, 1.5, 0]),
                                          {"type": "avoidtrafic", "wheels": ["Wheels/Wheel%d" % i for i in range(1, 5)],
                                           "car": ".", "Horn": "Horn"}]),
        obj("Horn", comps=[{"type": "SoundSource", "clip": "horn", "volume": 0.8, "spatial": True}]),
        sound("Engine", "engine", loop=True, play=True, volume=0.4, pitch=1.4, spatial=True),
    ])


def bystanders(n, start, yaw, y):
    """Four people watching the bus leave; they walk off 10 seconds into the level."""
    p = (start[0], start[2])
    l = g.left(yaw)
    f = g.fwd(yaw)
    kids = []
    for k in range(4):
        q = g.add(g.add(p, l, 8 + (k % 2)), f, -4 + 2 * k)
        kids.append(figure("Watcher%d" % (k + 1), pos=(q[0], y, q[1]), yaw=yaw - 90, shirt=k))
    return obj("Watchers", comps=[{"type": "passenger", "p1": "Watchers/Watcher1", "p2": "Watchers/Watcher2",
                                   "p3": "Watchers/Watcher3", "p4": "Watchers/Watcher4"}], kids=kids)


# ---- menus and loading screens ------------------------------------------------------------------

def menu_camera(bg):
    return obj("Camera", pos=(0, 3, -10), rot=(10, 0, 0),
               comps=[{"type": "Camera", "depth": 0, "background": bg}])


def startup_scene():
    links = [("Rate", "Rate us", "load.rateus"), ("Quorvel", "Quorvel", "load.quorvel"),
             ("Tarvenix", "Tarvenix", "load.tarvenix"), ("More", "More games", "load.more")]
    play = obj("Play", active=False, kids=[
        obj("Title", comps=[rect((0.5, 0), (900, 120), (0, 90)), text("KERBSIDE", 96, "#ffd23f")]),
        obj("Subtitle", comps=[rect((0.5, 0), (900, 50), (0, 200)),
                               text("Pick them up. Drop them off. Beat the clock.", 30)]),
        obj("Bus", comps=[rect((0.5, 0.5), (260, 130), (0, 0)), image("bus", "#c0392b")], kids=[
            obj("Wheel", comps=[rect((0.25, 1), (40, 40), (0, 0)), image("wheel", "#222222"),
                                {"type": "Loadrotater"}])]),
        ui_button("PlayButton", (0.5, 1), (260, 90), (0, -170), "PLAY", [{"load": "Main"}],
                  color="#27ae60", key="Return", font=40),
    ] + [ui_button(n, (0.5, 1), (200, 56), ((i - 1.5) * 220, -50), label, [call(op)], color="#34495e",
                   font=22) for i, (n, label, op) in enumerate(links)])
    return {"name": "load", "objects": [
        menu_camera("#1b2631"),
        obj("Startup", comps=[{"type": "load", "loading": "Canvas/Loading", "play": "Canvas/Play"}]),
        obj("Canvas", kids=[play, overlay("Loading", True, "Starting the engine...")]),
    ]}


def second_loading_scene():
    return {"name": "loading2", "objects": [
        menu_camera("#1b2631"),
        obj("Loader", comps=[{"type": "SecondLoading"}, {"type": "loadads"}]),
        obj("Canvas", kids=[obj("Cover", comps=[image("loading", "#101820")], kids=[
            obj("Spinner", comps=[rect((0.5, 0.5), (110, 110)), image("ring", "#ffd23f"),
                                  {"type": "Loadrotater"}]),
            obj("Label", comps=[rect((0.5, 0.5), (500, 40), (0, 90)), text("Loading...", 30)])])]),
    ]}


def level_grid(name, op, back_to):
    buttons, locks = [], []
    kids = []
    for k in range(1, 26):
        r, c = (k - 1) // 5, (k - 1) % 5
        b = obj("Level%d" % k, comps=[rect((0.5, 0.5), (118, 84), ((c - 2) * 136, (r - 2) * 100 + 30)),
                                      image("panel", "#2d6cdf" if k <= 10 else "#8e44ad" if k <= 20 else "#566573"),
                                      button([call(op, arg=k)], interactable=False)],
                kids=[obj("Label", comps=[text(str(k), 34)]),
                      obj("Lock", comps=[rect((1, 0), (34, 34), (-4, 4)), image("lock", "#f4d03f")])])
        kids.append(b)
        buttons.append("Canvas/Play/%s/Grid/Level%d" % (name, k))
        locks.append("Canvas/Play/%s/Grid/Level%d/Lock" % (name, k))
    title = "Choose a level" + (" - day run" if op.endswith("LevelSelection") else " - evening run")
    return obj(name, active=False, comps=[image("panel", [0.06, 0.09, 0.14, 0.92]),
                                          {"type": "UIManager", "levelButtons": buttons, "lckedImage": locks}],
               kids=[obj("Title", comps=[rect((0.5, 0), (800, 60), (0, 20)), text(title, 42, "#ffd23f")]),
                     obj("Hint", comps=[rect((0.5, 1), (900, 40), (0, -14)),
                                        text("Levels 1-10 off-road, 11-20 in the city", 22, "#bdc3c7")]),
                     obj("Grid", kids=kids),
                     ui_button("Back", (0, 0), (140, 56), (20, 20), "Back",
                               [{"deactivate": "Canvas/Play/%s" % name}, {"activate": back_to}],
                               color="#7f8c8d", key="Escape", font=24)])


def main_scene():
    home = obj("Home", kids=[
        obj("Title", comps=[rect((0.5, 0), (900, 110), (0, 60)), text("KERBSIDE", 84, "#ffd23f")]),
        ui_button("Start", (0.5, 0.5), (300, 86), (0, -40), "DRIVE",
                  [{"deactivate": "Canvas/Play/Home"}, {"activate": "Canvas/Play/Garage"}],
                  color="#27ae60", key="Return", font=40),
        ui_button("CityLevels", (0.5, 0.5), (300, 70), (0, 60), "City levels",
                  [call("Levelscity.PanelActive")], color="#8e44ad", font=30),
        ui_button("Rate", (0, 1), (150, 56), (20, -20), "Rate", [call("Levels.rateus")], color="#34495e", font=22),
        ui_button("More", (0, 1), (150, 56), (180, -20), "More games", [call("Levels.more")], color="#34495e", font=22),
        ui_button("Privacy", (0, 1), (150, 56), (340, -20), "Privacy", [call("Levels.Privacy")], color="#34495e", font=22),
        ui_button("Stars", (1, 1), (150, 56), (-100, -20), "", [call("Rateuss.rateus")], sprite="star",
                  color="#f4d03f"),
        ui_button("SoundOn", (1, 0), (72, 72), (-20, 20), "",
                  [{"activate": "SoundOff"}, {"activate": "Canvas/Play/Home/SoundMuted"},
                   {"deactivate": "Canvas/Play/Home/SoundOn"}], sprite="sound", color="#ffffff", key="M"),
        gear_button("Gear", (1, 0), (72, 72), (-104, 20), "Canvas"),
        ui_button("SoundMuted", (1, 0), (72, 72), (-20, 20), "",
                  [{"deactivate": "SoundOff"}, {"activate": "Canvas/Play/Home/SoundOn"},
                   {"deactivate": "Canvas/Play/Home/SoundMuted"}], sprite="sound_off", color="#ffffff",
                  key="M", active=False),
    ])
    garage = obj("Garage", active=False, comps=[image("panel", [0.06, 0.09, 0.14, 0.92])], kids=[
        obj("Title", comps=[rect((0.5, 0), (800, 60), (0, 30)), text("Garage: pick your bus", 44, "#ffd23f")]),
        obj("Red", comps=[rect((0.5, 0.5), (520, 240), (0, -20)), image("bus", "#c0392b")]),
        obj("Blue", active=False, comps=[rect((0.5, 0.5), (520, 240), (0, -20)), image("bus", "#2471a3")]),
        obj("White", active=False, comps=[rect((0.5, 0.5), (520, 240), (0, -20)), image("bus", "#ecf0f1")]),
        ui_button("Prev", (0.5, 0.5), (90, 90), (-360, -20), "", [call("RotateBus.prev")], sprite="left",
                  color="#ffffff", key="Left"),
        ui_button("Next", (0.5, 0.5), (90, 90), (360, -20), "", [call("RotateBus.Next")], sprite="right",
                  color="#ffffff", key="Right"),
        ui_button("Select", (0.5, 1), (260, 80), (0, -60), "SELECT", [call("RotateBus.Select")],
                  color="#27ae60", key="Return", font=34),
        ui_button("Back", (0, 0), (140, 56), (20, 20), "Back", [call("RotateBus.Back")],
                  color="#7f8c8d", key="Escape", font=24),
    ])
    modes = obj("Modes", active=False, comps=[image("panel", [0.06, 0.09, 0.14, 0.92])], kids=[
        obj("Title", comps=[rect((0.5, 0), (800, 60), (0, 60)), text("When do you drive?", 44, "#ffd23f")]),
        ui_button("Day", (0.5, 0.5), (320, 150), (-190, 0), "Day run",
                  [{"deactivate": "Canvas/Play/Modes"}, {"activate": "Canvas/Play/LevelSelect"}],
                  color="#f39c12", key="D", font=36),
        ui_button("Evening", (0.5, 0.5), (320, 150), (190, 0), "Evening run",
                  [{"deactivate": "Canvas/Play/Modes"}, {"activate": "Canvas/Play/LevelSelect2"}],
                  color="#6c3483", key="E", font=36),
        ui_button("Back", (0, 0), (140, 56), (20, 20), "Back",
                  [{"deactivate": "Canvas/Play/Modes"}, {"activate": "Canvas/Play/Garage"}],
                  color="#7f8c8d", key="Escape", font=24),
    ])
    city = []
    for n in range(1, 11):
        r, c = (n - 1) // 5, (n - 1) % 5
        # Sets the level number first, then starts the background load of the play scene.
        city.append(obj("City%d" % n, comps=[rect((0.5, 0.5), (130, 90), ((c - 2) * 150, r * 110 - 20)),
                                              image("panel", "#8e44ad"),
                                              button([call("Levels.LevelSelection", arg=10 + n),
                                                      call("Levelscity.level%dcity" % n)])],
                        kids=[obj("Label", comps=[text(str(10 + n), 34)])]))
    city_panel = obj("CityPanel", active=False, comps=[image("panel", [0.06, 0.09, 0.14, 0.92])], kids=[
        obj("Title", comps=[rect((0.5, 0), (800, 60), (0, 60)), text("City levels", 44, "#ffd23f")]),
        obj("Grid", kids=city),
        ui_button("Close", (0, 0), (140, 56), (20, 20), "Back", [{"deactivate": "Canvas/Play/CityPanel"}],
                  color="#7f8c8d", key="Escape", font=24),
    ])
    play = obj("Play", active=False, kids=[
        home, garage, modes,
        level_grid("LevelSelect", "Levels.LevelSelection", "Canvas/Play/Modes"),
        level_grid("LevelSelect2", "Levels.LevelSelection2", "Canvas/Play/Modes"),
        city_panel])
    return {"name": "Main", "objects": [
        menu_camera("#22313f"),
        obj("Menu", comps=[
            {"type": "Levels", "load1": "Canvas/Load1", "load2": "Canvas/Load2", "play": "Canvas/Play"},
            {"type": "Levelscity", "Levelpanel": "Canvas/Play/CityPanel", "load": "Canvas/CityLoad"},
            {"type": "RotateBus", "redbus": "Canvas/Play/Garage/Red", "blue": "Canvas/Play/Garage/Blue",
             "white": "Canvas/Play/Garage/White", "carselect": "Canvas/Play/Garage",
             "levelspanel": "Canvas/Play/Modes", "home": "Canvas/Play/Home"},
            {"type": "Rateuss"}]),
        obj("SoundOff", active=False, comps=[{"type": "soundoff"}]),
        obj("Canvas", kids=[play] + settings_panels("Canvas", "Escape") + [overlay("CityLoad", False, "Into the city..."),
                            overlay("Load2", False, "Loading the level..."), overlay("Load1", True)]),
    ]}


# ---- the play scenes -------------------------------------------------------------------------------

CAMERAS = ["DriveCam/Chase", "DriveCam/Cab", "StartCam", "Cams/Front", "Cams/End", "Cams/Back",
           "Cams/Orbit1", "Cams/Orbit2", "Cams/Orbit3"]
SECOND_SCENE_BUTTONS = {
    "PausePanel/Restart": "Controlmanager.Restart2",
    "LevelComplete/Restart": "Controlmanager.Restart2",
    "LevelFail/Restart": "Controlmanager.Restart2",
    "LevelComplete/Next": "Controlmanager.Next2",
}
TIME_OF_DAY = {
    "gameplay": dict(sun="#fff4e0", intensity=1.1, ambient=0.45, rot=(55, -35, 0), sky=None),
    "gameplay1": dict(sun="#ffa060", intensity=0.75, ambient=0.3, rot=(12, -70, 0),
                      sky=[0.86, 0.52, 0.36, 1]),
}


def play_scene(name):
    tod = TIME_OF_DAY[name]
    bus = {"prefab": "../prefabs/bus.json", "name": "Bus"}
    canvas = {"prefab": "../prefabs/play_ui.json", "name": "Canvas"}
    if tod["sky"]:
        bus["overrides"] = {c: {"components": {"Camera": {"background": tod["sky"]}}} for c in CAMERAS}
    if name == "gameplay1":
        canvas["overrides"] = {p: {"components": {"Button": {"onClick": [call(op)]}}}
                               for p, op in SECOND_SCENE_BUTTONS.items()}
    return {"name": name, "objects": [
        obj("Sun", rot=tod["rot"], comps=[{"type": "Light", "color": tod["sun"], "intensity": tod["intensity"],
                                            "ambient": tod["ambient"]}]),
        {"prefab": "../prefabs/offroad.json", "name": "Offroad"},
        {"prefab": "../prefabs/city.json", "name": "City"},
        obj("Levels", kids=[{"prefab": "../levels/level%02d.json" % n, "name": "Level%d" % n}
                            for n in range(1, 21)]),
        bus,
        {"prefab": "../prefabs/walkers.json", "name": "Walkers"},
        {"prefab": "../prefabs/sounds.json", "name": "Sounds"},
        canvas,
        {"prefab": "../prefabs/game.json", "name": "Game"},
    ]}


# ---- everything ------------------------------------------------------------------------------------

def build(route_component=True):
    OUT.clear()
    rng = random.Random(20240611)
    emit("scenes/scenes.json", {"scenes": ["load", "Main", "gameplay", "gameplay1", "loading2"]})
    emit("scenes/load.json", startup_scene())
    emit("scenes/Main.json", main_scene())
    emit("scenes/loading2.json", second_loading_scene())
    emit("scenes/gameplay.json", play_scene("gameplay"))
    emit("scenes/gameplay1.json", play_scene("gameplay1"))
    emit("prefabs/figure.json", figure_prefab())
    emit("prefabs/bus.json", bus_prefab())
    for kind in CAR_KINDS:
        emit("prefabs/%s.json" % kind, car_prefab(kind))
    emit("prefabs/play_ui.json", play_ui_prefab())
    emit("prefabs/sounds.json", sounds_prefab())
    emit("prefabs/game.json", game_prefab())
    emit("prefabs/offroad.json", world_prefab("offroad", rng))
    emit("prefabs/city.json", world_prefab("city", rng))
    board = {k: [] for k in range(1, 5)}
    alight = {k: [] for k in range(1, 5)}
    summary = []
    for n in range(1, 21):
        level, minutes, length = level_object(n, rng)
        if not route_component:
            for kid in level["children"]:
                if kid["name"] == "Route":
                    kid.pop("components")
        emit("levels/level%02d.json" % n, level)
        names = [k["name"] for k in level["children"] if k["name"] == "Paths"][0]
        paths = [k for k in level["children"] if k["name"] == "Paths"][0].get("children", [])
        for p in paths:
            full = "/Levels/Level%d/Paths/%s" % (n, p["name"])
            kind = p["name"][:5]
            group = p["name"][5:] if kind == "Board" else p["name"][6:]
            walkers = {"12": (1, 2), "34": (3, 4), "all": (1, 2, 3, 4)}[group]
            for k in walkers:
                (board if kind == "Board" else alight)[k].append(full)
        summary.append((n, minutes, length))
    emit("prefabs/walkers.json", walkers_prefab(board, alight))
    emit("../tests/scenarios/content/stops.json", stops_scenario(("gameplay", "gameplay1")))
    return summary


# Real seconds from a contact to the level-complete panel: the stop's own part, then the
# completion sequence (2 s, 1 s, then two 1 s waits at time scale 0.3).
COMPLETE_REAL = 2 + 1 + 2 / 0.3
STOP_TO_COMPLETION = {"pick": 11, "drop": 10, "dropp": 11, "dropall": 11, "park": 2}


def stops_scenario(scenes):
    """Every level of each play scene played by its stops in order, with contacts as the bus
    would make them: each stop but the last releases the bus, the last completes the level.
    The scenario runs its steps once per scene ("each"), the scene's name standing for
    "{each}"."""
    scene = "{each}"
    steps = []
    for n in range(1, 21):
        stops = LEVELS[n]["stops"]
        steps += [{"set": {"levelnum": n}}, {"load": scene}, {"wait": 3.1},
                  {"expect": {"active": {"Levels/Level%d" % n: True, "Bus/DriveCam": True}}}]
        for i, (tag, _) in enumerate(stops):
            ref = "Levels/Level%d/Stops/Stop%d_%s" % (n, i + 1, tag)
            steps.append({"enter": {"object": "#bus", "other": ref}})
            steps.append({"expect": {"kinematic": {"#bus": True}}})
            if i < len(stops) - 1:
                steps.append({"wait": HOLD[tag] + 0.2})
                steps.append({"expect": {"kinematic": {"#bus": False},
                                         "active": {"Canvas/LevelComplete": False}}})
                steps.append({"wait": 8.5})  # let the stop's cut-scene end before the next
            else:
                steps.append({"wait": STOP_TO_COMPLETION[tag] + COMPLETE_REAL - 0.3})
                steps.append({"expect": {"active": {"Canvas/LevelComplete": False}}})
                steps.append({"wait": 0.6})
                key = "level%d" % (n + 1)
                steps.append({"expect": {
                    "active": {"Canvas/LevelComplete": True, "Canvas/LevelFail": False,
                               "Canvas/RatePanel": n in (4, 8, 14, 18)},
                    "store": {key: "unlocked" if n < 20 else None}, "timeScale": 0}})
    return {"comment": "Generated by tools/content/build.py: the stops of levels 1 to 20 of each "
                       "play scene, touched in driving order, end each level in completion.",
            "each": list(scenes), "steps": steps}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true", help="compare with content/ instead of writing")
    ap.add_argument("--no-route-component", action="store_true",
                    help="leave the Route components out (for engines without them)")
    a = ap.parse_args()
    summary = build(route_component=not a.no_route_component)
    bad = 0
    for rel, value in sorted(OUT.items()):
        path = os.path.join(CONTENT, rel)
        data = jsonout.dumps(value)
        if a.check:
            old = open(path).read() if os.path.exists(path) else None
            if old != data:
                print("differs:", rel)
                bad += 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(data)
    if not a.check:
        for n, minutes, length in summary:
            print("level %2d: route %4.0f m, countdown 59 s + %d x 59 s" % (n, length, minutes))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
