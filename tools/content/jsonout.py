"""Writes scene JSON that stays readable in a diff: short lists and small objects on one line."""
import json


def _num(v):
    if isinstance(v, float):
        r = round(v, 4)
        if r == int(r) and abs(r) < 1e15:
            return str(int(r))
        return repr(r)
    return json.dumps(v)


def _flat(v):
    if isinstance(v, (list, tuple)):
        return "[" + ", ".join(_flat(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ", ".join(json.dumps(k) + ": " + _flat(x) for k, x in v.items()) + "}"
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return _num(v)
    return json.dumps(v)


def _dump(v, indent, width):
    flat = _flat(v)
    if len(flat) + indent <= width or not isinstance(v, (list, dict)) or not v:
        return flat
    pad = " " * (indent + 1)
    if isinstance(v, dict):
        items = []
        for k, x in v.items():
            head = pad + json.dumps(k) + ": "
            flat_x = _flat(x)
            if len(head) + len(flat_x) <= width or not isinstance(x, (list, dict)) or not x:
                items.append(head + flat_x)
            else:
                items.append(head + _dump(x, indent + 1, width))
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    if all(isinstance(x, (list, tuple)) and all(isinstance(y, (int, float)) for y in x) for x in v):
        # a list of points: several on a line
        lines, line = [], []
        for x in v:
            line.append(_flat(x))
            if len(", ".join(line)) > width - indent - 4:
                lines.append(", ".join(line[:-1]))
                line = [line[-1]]
        lines.append(", ".join(line))
        return "[\n" + ",\n".join(pad + l for l in lines) + "\n" + " " * indent + "]"
    items = [pad + _dump(x, indent + 1, width) for x in v]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def dumps(v, width=100):
    return _dump(v, 0, width) + "\n"


def write(path, v):
    import os
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(dumps(v))
