"""The twenty levels: fixed start places and waiting passengers, and the route of each.

Start places and passenger places are the ones the level set-up uses (levelmanger); they are
repeated here only so the roads, stops and paths can be laid around them. Everything else is
chosen here: the corners each route drives through, which stops it serves in driving order,
and where the drop-off stops and end stations stand.
"""

# Level -> (x, y, z), yaw of the bus at its start place.
START = {
    1: ((985.24, -28.77, 553.22), 59.596),
    2: ((917.8, -28.94212, 655.5), -18.341),
    3: ((616.86, -28.8, 157.7), -270.064),
    4: ((985.24, -28.77, 553.22), 59.596),
    5: ((1322.36, -28.95, 642.17), -137.996),
    6: ((616.86, -28.8, 157.7), -270.064),
    7: ((985.24, -28.77, 553.22), 59.596),
    8: ((1481.46, -28.67, 957.48), -359.929),
    9: ((985.24, -28.77, 553.22), 59.596),
    10: ((1481.46, -28.67, 957.48), -359.929),
    11: ((901.12, -29.44, 2165.05), -0.199),
    12: ((1476.61, -29.57, 2257.59), -90),
    13: ((901.12, -29.44, 2165.05), -0.199),
    14: ((901.12, -29.44, 2165.05), -0.199),
    15: ((774.0867, -29.58, 2327.91), 0),
    16: ((901.12, -29.44, 2165.05), -0.199),
    17: ((901.12, -29.44, 2165.05), -0.199),
    18: ((901.12, -29.44, 2165.05), -0.199),
    19: ((901.12, -29.44, 2165.05), -0.199),
    20: ((901.12, -29.44, 2165.05), -0.199),
}

# Level -> {walker number: ((x, y, z), yaw)} for the waiting passengers the set-up places.
_G1 = {1: ((1054.29, -28.94212, 741.116), 56.978), 2: ((1053.815, -28.94211, 742.251), 63.045)}
_G2 = {3: ((1067, -28.94212, 724.86), 56.978), 4: ((1066.53, -28.94211, 726), 63.045)}
_G3b = {1: ((1388.45, -28.93, 838.772), 233.005), 2: ((1386.884, -28.93, 840.135), 225.166)}
_G5 = {1: ((1349.79, -28.951, 1069.66), 0), 2: ((1347.387, -28.9489, 1069.64), 0),
       3: ((1348.61, -28.955, 1069.74), 0), 4: ((1346.263, -28.941, 1069.839), 0)}
_C2 = {3: ((811.22, -29.553, 2131.396), 0), 4: ((809.163, -29.543, 2131.495), 0)}
_C4 = {1: ((769.25, -29.561, 2338.781), 90), 2: ((769.255, -29.564, 2336.34), 90)}
_C1all = {1: ((933.76, -29.572, 2280.51), 180), 2: ((932.952, -29.571, 2280.527), 180),
          3: ((931.38, -29.572, 2280.48), 180), 4: ((930.51, -29.567, 2280.51), 180)}
WAITING = {
    1: dict(_G1),
    2: {},
    3: {3: ((759.88, -29.01, 164.5), 174.883), 4: ((761.39, -29.01, 164.11), 173.115)},
    4: {1: ((1386.68, -28.945, 839.61), 230.016), 2: ((1387.7, -28.95, 838.51), -134.673), **_G2},
    5: {},
    6: {3: ((759.88, -29.01, 164.5), 174.883), 4: ((761.39, -29.01, 164.11), 173.115)},
    7: {**_G3b, **_G2},
    8: dict(_G5),
    9: {**_G3b, **_G2},
    10: dict(_G5),
    11: {1: ((933.318, -29.562, 2280.42), 180), 2: ((930.918, -29.562, 2280.4), 180)},
    12: {},
    13: dict(_C2),
    14: {1: ((769.252, -29.479, 2611.93), 90), 2: ((769.26, -29.49, 2614.41), 90), **_C2},
    15: {},
    16: {3: ((930.85, -29.49, 2280.444), 180), 4: ((933.338, -29.49, 2280.444), 180)},
    17: {**_C4, **_C2},
    18: dict(_C1all),
    19: {**_C4, **_C2},
    20: dict(_C1all),
}

SEATED_AT_START = {2: 2, 5: 4, 12: 2, 15: 4}

# Ground tops of the two worlds; every start place stands a few centimetres above its own.
OFFROAD_Y = -29.0
CITY_Y = -29.6

# Off-road corners (x, z).
_S1 = (985.24, 553.22)
_R1 = [_S1, (1028.3, 578.5), (1060, 640), (1060, 880), (1318.7, 912.2)]
_DE = ((1318.7, 912.2), (0.6428, -0.7660))  # the ridge road, heading 140


def _ridge(s):
    (x, z), (dx, dz) = _DE
    return (x + dx * s, z + dz * s)


_S3 = (616.86, 157.7)
_S5 = (1322.36, 642.17)
_F5 = (-0.66913, -0.74314)
_S2 = (917.8, 655.5)
_F2 = (-0.31466, 0.94921)
_S8 = (1481.46, 957.48)
_NORTH = [_S8, (1481.46, 1075.2), (1060, 1075.2)]

# City corners.
_S11 = (901.12, 2165.05)
_BLVD = 2274.9
_AVE_W = 774.4
_WEST = [_S11, (901.12, 2200), (850, 2200), (850, 2136.95), (_AVE_W, 2136.95)]


def _off(p, d, s):
    return (p[0] + d[0] * s, p[1] + d[1] * s)


# Each level: world, corners of its route, and its stops in driving order. A boarding stop
# names the walkers it serves; its door stands beside them. A drop-off stop or end station
# names the point of the road where the bus's door (or, for "park", the bus) should stop.
LEVELS = {
    1: dict(world="offroad", corners=_R1[:3] + [(1060, 870)],
            stops=[("pick", (1, 2)), ("drop", (1060, 830))]),
    2: dict(world="offroad", corners=[_S2, _off(_S2, _F2, 175)],
            stops=[("drop", _off(_S2, _F2, 120))]),
    3: dict(world="offroad", corners=[_S3, (940, 157.7)],
            stops=[("pickp", (3, 4)), ("dropp", (900, 157.7))]),
    4: dict(world="offroad", corners=_R1 + [_ridge(125)],
            stops=[("pickp", (3, 4)), ("pick", (1, 2))]),
    5: dict(world="offroad", corners=[_S5, _off(_S5, _F5, 175)],
            stops=[("dropall", _off(_S5, _F5, 70)), ("park", _off(_S5, _F5, 145))]),
    6: dict(world="offroad", corners=[_S3, (1040, 157.7)],
            stops=[("pickp", (3, 4)), ("dropp", (900, 157.7)), ("park", (1010, 157.7))]),
    7: dict(world="offroad", corners=_R1 + [_ridge(195)],
            stops=[("pickp", (3, 4)), ("pick", (1, 2)), ("dropall", _ridge(165))]),
    8: dict(world="offroad", corners=_NORTH,
            stops=[("pickall", (1, 2, 3, 4)), ("dropall", (1230, 1075.2)),
                   ("park", (1110, 1075.2))]),
    9: dict(world="offroad", corners=_R1 + [_ridge(290)],
            stops=[("pickp", (3, 4)), ("pick", (1, 2)), ("dropall", _ridge(165)),
                   ("park", _ridge(265))]),
    10: dict(world="offroad", corners=_NORTH,
             stops=[("pickall", (1, 2, 3, 4)), ("drop", (1260, 1075.2)),
                    ("dropp", (1190, 1075.2)), ("park", (1110, 1075.2))]),
    11: dict(world="city", corners=[_S11, (901.12, _BLVD), (1080, _BLVD)],
             stops=[("pick", (1, 2)), ("drop", (1050, _BLVD))]),
    12: dict(world="city", corners=[(1476.61, 2257.59), (1325, 2257.59)],
             stops=[("drop", (1380, 2257.59))]),
    13: dict(world="city", corners=_WEST + [(_AVE_W, 2255)],
             stops=[("pickp", (3, 4)), ("dropp", (_AVE_W, 2225))]),
    14: dict(world="city", corners=_WEST + [(_AVE_W, 2640)],
             stops=[("pickp", (3, 4)), ("pick", (1, 2))]),
    15: dict(world="city", corners=[(774.0867, 2327.91), (_AVE_W, 2380), (_AVE_W, 2680)],
             stops=[("dropall", (_AVE_W, 2450)), ("park", (_AVE_W, 2650))]),
    16: dict(world="city", corners=[_S11, (901.12, _BLVD), (1280, _BLVD)],
             stops=[("pickp", (3, 4)), ("dropp", (1050, _BLVD)), ("park", (1250, _BLVD))]),
    17: dict(world="city", corners=_WEST + [(_AVE_W, 2480)],
             stops=[("pickp", (3, 4)), ("pick", (1, 2)), ("dropall", (_AVE_W, 2450))]),
    18: dict(world="city", corners=[_S11, (901.12, _BLVD), (1280, _BLVD)],
             stops=[("pickall", (1, 2, 3, 4)), ("dropall", (1100, _BLVD)),
                    ("park", (1250, _BLVD))]),
    19: dict(world="city", corners=_WEST + [(_AVE_W, 2680)],
             stops=[("pickp", (3, 4)), ("pick", (1, 2)), ("dropall", (_AVE_W, 2450)),
                    ("park", (_AVE_W, 2650))]),
    20: dict(world="city", corners=[_S11, (901.12, _BLVD), (1280, _BLVD)],
             stops=[("pickall", (1, 2, 3, 4)), ("drop", (1030, _BLVD)),
                    ("dropp", (1130, _BLVD)), ("park", (1250, _BLVD))]),
}

# Traffic loops (corners, x z), one per world, on roads no route of that world uses.
TRAFFIC_LOOP = {
    "offroad": [(700, 380), (880, 380), (880, 580), (700, 580)],
    "city": [(960, 2150), (1160, 2150), (1160, 2240), (960, 2240)],
}

# How long the bus stands at a stop that releases it, seconds of game time, and how long a
# stop or end station takes from contact to the level-complete panel.
HOLD = {"pick": 11, "pickp": 9, "pickall": 16, "drop": 10, "dropp": 12, "dropall": 11}
FINISH = {"pick": 11 + 5, "drop": 13 + 5, "dropp": 11 + 5, "dropall": 11 + 5, "park": 2 + 5}
