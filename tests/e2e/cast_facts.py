"""Reads an asciicast (version 2) file and prints what the recording tests
check, one "name value" a line. Exits with status 1 and the reason when the
file is not a valid asciicast: not UTF-8, a line that is not JSON, a header
or an event of the wrong shape.

    python3 cast_facts.py FILE FIRST_TEXT SECOND_TEXT
    python3 cast_facts.py --until LABEL FILE OUT

FIRST_TEXT and SECOND_TEXT name two screens: the time of the first output
event holding each is printed. With --until, OUT gets the header and the
events up to the first marker named LABEL, which is where a player seeking
to that chapter stands; status 1 when there is no such marker."""
import json
import sys


def fail(why):
    print(why)
    sys.exit(1)


def read_cast(path):
    """The header and the events of the file, each line kept as it is."""
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("not UTF-8: %s" % e)
    if not text.endswith("\n"):
        fail("the last line does not end in a line feed")
    lines = text[:-1].split("\n")
    try:
        header = json.loads(lines[0])
        events = [json.loads(line) for line in lines[1:]]
    except json.JSONDecodeError as e:
        fail("not JSON: %s" % e)
    if not isinstance(header, dict):
        fail("the header is not an object")
    for event in events:
        if (not isinstance(event, list) or len(event) != 3
                or type(event[0]) not in (int, float) or event[1] not in ("o", "m")
                or not isinstance(event[2], str)):
            fail("not an output event or a marker: %r" % (event,))
    return header, events, lines


def until(label, path, out):
    header, events, lines = read_cast(path)
    for at, event in enumerate(events):
        if event[1] == "m" and event[2] == label:
            with open(out, "w", encoding="utf-8") as f:
                f.write("\n".join(lines[:at + 2]) + "\n")
            return
    fail("no marker %r" % label)


def main():
    if sys.argv[1] == "--until":
        until(*sys.argv[2:5])
        return
    path, first_text, second_text = sys.argv[1:4]
    header, all_events, _ = read_cast(path)
    for name in ("version", "width", "height", "timestamp"):
        if type(header.get(name)) is not int:
            fail("the header's %s is not an integer" % name)
    print("version", header["version"])
    print("width", header["width"])
    print("height", header["height"])
    print("title", header.get("title"))
    print("term", header.get("env", {}).get("TERM"))

    # Output events and markers share one timeline.
    last = 0.0
    ordered = True
    for event in all_events:
        ordered = ordered and event[0] >= last
        last = event[0]
    events = [e for e in all_events if e[1] == "o"]
    print("events", len(events))
    print("in_order", int(ordered))
    print("first_at", events[0][0] if events else -1)
    for name, wanted in (("first_text_at", first_text), ("second_text_at", second_text)):
        print(name, next((e[0] for e in events if wanted in e[2]), -1))
    # What belongs to the player's terminal, not to the frames: the alternate
    # screen, bracketed paste and the window title.
    modes = ("\x1b[?1049", "\x1b[?47", "\x1b[?2004", "\x1b]")
    print("mode_events", sum(1 for e in events if any(m in e[2] for m in modes)))
    # The markers' labels in order, as a JSON list.
    print("markers", json.dumps([e[2] for e in all_events if e[1] == "m"]))
    # The last event's text as JSON, to see how the recording was finished.
    print("last_event", json.dumps(events[-1][2]) if events else "")


main()
