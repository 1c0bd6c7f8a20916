#pragma once

#include <QByteArray>

// A recording as the company server keeps it: RIFF/WAVE, PCM, 8 kHz, mono, 16-bit
// little-endian samples. The phone simulator has no voice to record, so it is a tone.
namespace wav {

constexpr int kSampleRate = 8000;

// seconds of a sine tone at frequencyHz, faded in and out so players do not click.
QByteArray tone(int seconds, int frequencyHz = 440);

} // namespace wav
