# The recogniser the backend runs when no speech program is installed: it
# hears a 16 kHz mono 16-bit WAV file with pocketsphinx and prints the
# timed words as one line of JSON. Usage: recogniser.py WAV [--language L]
import array
import json
import math
import os
import sys
import wave

MODELS = os.environ.get("TULVO_SPEECH_MODELS") or "/usr/share/pocketsphinx/model"
RATE = 16000
FRAMES_A_SECOND = 100  # pocketsphinx's default -frate
STEP = RATE // FRAMES_A_SECOND  # samples a frame
END_SILENCE = 80  # frames of silence that end a phrase
LONGEST = 30 * FRAMES_A_SECOND  # a phrase longer than this is cut at its quietest frame


def fail(message, code):
    sys.stderr.write(message + "\n")
    sys.exit(code)


def culture(name):
    lang, _, region = name.replace("_", "-").partition("-")
    return lang.lower() + ("-" + region.upper() if region else "")


def recognisers():
    """The installed models by culture name, in name order."""
    found = []
    try:
        names = sorted(os.listdir(MODELS))
    except OSError:
        return found
    for name in names:
        folder = os.path.join(MODELS, name)
        model = {
            "hmm": os.path.join(folder, name),
            "lm": os.path.join(folder, name + ".lm.bin"),
            "dict": os.path.join(folder, "cmudict-" + name + ".dict"),
        }
        if os.path.isfile(os.path.join(model["hmm"], "mdef")) and all(
            os.path.isfile(model[k]) for k in ("lm", "dict")
        ):
            found.append((culture(name), model))
    return found


def choose(installed, language):
    if language:
        for name, model in installed:
            if name.lower() == language.lower():
                return name, model
        two = language.split("-")[0].lower()
        for name, model in installed:
            if name.split("-")[0] == two:
                return name, model
        fail(
            "This computer has no speech recognition for %s; installed: %s"
            % (language, ", ".join(name for name, _ in installed)),
            4,
        )
    shown = os.environ.get("LC_ALL") or os.environ.get("LC_MESSAGES") or os.environ.get("LANG")
    if shown:
        wanted = culture(shown.split(".")[0])
        for name, model in installed:
            if name == wanted:
                return name, model
    return installed[0]


def levels(samples):
    """The loudness (RMS) of each frame of the 16-bit samples."""
    try:
        import warnings

        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            import audioop
        return [
            audioop.rms(samples[at : at + STEP * 2], 2) for at in range(0, len(samples), STEP * 2)
        ]
    except ImportError:
        values = array.array("h", samples[: len(samples) // 2 * 2])
        if sys.byteorder == "big":
            values.byteswap()
        return [
            math.sqrt(sum(v * v for v in values[at : at + STEP]) / len(values[at : at + STEP]))
            for at in range(0, len(values), STEP)
        ]


def phrases(level):
    """The frame spans [first, end) of the phrases: sound between stretches
    of at least END_SILENCE quiet frames, none longer than LONGEST."""
    if not level:
        return []
    quiet = max(100.0, max(level) / 56)  # 35 dB under the loudest frame
    spans = []
    first = None
    hushed = 0
    for at, value in enumerate(level):
        if value >= quiet:
            if first is None:
                first = at
            hushed = 0
        elif first is not None:
            hushed += 1
            if hushed >= END_SILENCE:
                spans.append((first, at - hushed + 1))
                first = None
        if first is not None and at + 1 - first >= LONGEST:
            window = range(first + LONGEST * 2 // 3, at + 1)
            cut = min(window, key=lambda f: level[f]) + 1
            spans.append((first, cut))
            first = cut if cut <= at else None
            hushed = 0
    if first is not None:
        spans.append((first, len(level)))
    # A little of the quiet either side, so no word is cut at its edges.
    pad = FRAMES_A_SECOND // 4
    return [(max(0, f - pad), min(len(level), e + pad)) for f, e in spans]


def words_of(decoder, offset):
    """The words of the phrase just ended, offset seconds into the sound."""
    logmath = decoder.get_logmath()
    out = []
    for seg in decoder.seg():
        text = seg.word
        # Silences, sentence marks and noises are not words.
        if not text or text[0] in "<[":
            continue
        text = text.split("(")[0]  # an alternative pronunciation: "the(2)"
        start = offset + seg.start_frame / FRAMES_A_SECOND
        end = offset + (seg.end_frame + 1) / FRAMES_A_SECOND
        conf = min(max(logmath.exp(seg.prob), 0.0), 1.0)
        out.append(
            {"start": round(start, 3), "end": round(end, 3), "text": text, "conf": round(conf, 3)}
        )
    return out


def main():
    argv = sys.argv[1:]
    language = ""
    if len(argv) == 3 and argv[1] == "--language":
        language = argv[2]
    elif len(argv) != 1:
        fail("usage: recogniser.py WAV [--language L]", 2)
    try:
        from pocketsphinx import Decoder
    except ImportError:
        Decoder = None
    installed = recognisers()
    if Decoder is None or not installed:
        fail(
            "This computer has no speech recognition installed: install the Debian packages "
            "python3-pocketsphinx and pocketsphinx-en-us",
            3,
        )
    name, model = choose(installed, language)

    with wave.open(argv[0], "rb") as sound:
        if sound.getnchannels() != 1 or sound.getsampwidth() != 2 or sound.getframerate() != RATE:
            fail("the sound must be 16 kHz mono 16-bit WAV", 1)
        samples = sound.readframes(sound.getnframes())
    config = Decoder.default_config()
    config.set_string("-hmm", model["hmm"])
    config.set_string("-lm", model["lm"])
    config.set_string("-dict", model["dict"])
    config.set_string("-logfn", os.devnull)
    # Phrases are found here; silence kept in keeps the frames counting true time.
    config.set_boolean("-remove_silence", False)
    decoder = Decoder(config)
    words = []
    for first, end in phrases(levels(samples)):
        decoder.start_utt()
        decoder.process_raw(samples[first * STEP * 2 : end * STEP * 2], False, True)
        decoder.end_utt()
        words += words_of(decoder, first / FRAMES_A_SECOND)

    print(json.dumps({"language": name, "engine": "os", "words": words},
                     separators=(",", ":"), ensure_ascii=False))


main()
