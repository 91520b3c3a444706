"""The prompt's tones, short and soft, into resources/Sound: a bell of two
notes for a new chat message ("BELL7.wav") and a single chime for notices
("notice.wav"). 16-bit mono PCM at 22050 Hz."""
import math
import os
import struct
import wave

from .canvas import SKIN

OUT = os.path.join(os.path.dirname(SKIN), 'resources', 'Sound')
RATE = 22050


def tone(notes, path):
    samples = []
    for freq, start, length in notes:
        first = int(start * RATE)
        while len(samples) < first + int(length * RATE):
            samples.append(0.0)
        for i in range(int(length * RATE)):
            t = i / RATE
            envelope = min(1.0, t / 0.01) * math.exp(-t * 6.0)
            value = envelope * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t))
            samples[first + i] += 0.35 * value
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b''.join(struct.pack('<h', int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def draw():
    os.makedirs(OUT, exist_ok=True)
    tone([(880.0, 0.0, 0.35), (1174.7, 0.12, 0.45)], os.path.join(OUT, 'BELL7.wav'))
    tone([(659.3, 0.0, 0.5)], os.path.join(OUT, 'notice.wav'))
