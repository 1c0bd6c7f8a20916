#!/usr/bin/env python3
"""Writes desk/sounds/ring.wav, the desk's ring: two short bursts of a two-tone chirp,
then quiet, looped by the desk while a call rings. Made here, of sine waves alone, so
that the program carries no sound of anyone else's. Run again only to change it."""
import math
import struct
import sys
import wave

RATE = 8000
out = sys.argv[1] if len(sys.argv) > 1 else "desk/sounds/ring.wav"

samples = []
def tone(seconds, freqs, volume=0.35):
    n = int(RATE * seconds)
    for i in range(n):
        t = i / RATE
        # Soft edges: no click at the start and end of each burst.
        edge = min(1.0, i / 80, (n - i) / 80)
        v = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        samples.append(int(127 + 127 * volume * edge * v))

def quiet(seconds):
    samples.extend([128] * int(RATE * seconds))

for _ in range(2):
    tone(0.4, (440, 480))
    quiet(0.2)
quiet(1.0)

with wave.open(out, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(RATE)
    w.writeframes(bytes(samples))
