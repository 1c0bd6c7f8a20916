/*
 * Builds a complete WAV file in memory: a 44-byte header whose sizes are worked out before any
 * sample exists, then the samples, with every number written through the little-endian helpers.
 */
#include "wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

namespace wav {

QByteArray tone(int seconds, int frequencyHz) {
    constexpr quint16 channels = 1;
    constexpr quint16 bitsPerSample = 16;
    constexpr quint16 blockAlign = channels * bitsPerSample / 8;
    // A negative length counts as zero and yields a header alone; one second gives 8000 samples,
    // 16000 data bytes and a RIFF size of 16036.
    const quint32 samples = quint32(std::max(seconds, 0)) * kSampleRate;
    const quint32 dataBytes = samples * blockAlign;

    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF", 4);
    put32(out, 36 + dataBytes); // everything after this field
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16); // size of the PCM format chunk
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, kSampleRate);
    put32(out, kSampleRate * blockAlign); // bytes per second
    put16(out, blockAlign);
    put16(out, bitsPerSample);
    out.append("data", 4);
    put32(out, dataBytes);

    const double amplitude = 0.3 * 32767;
    const quint32 fade = kSampleRate / 50; // 20 ms
    for (quint32 i = 0; i < samples; ++i) {
        // Distance to the nearer end, so one ramp serves both: with a fade of 160 samples, edge 80
        // gives gain 0.5.
        const quint32 edge = std::min(i, samples - 1 - i);
        const double gain = edge < fade ? double(edge) / fade : 1.0;
        const double s = std::sin(2 * std::numbers::pi * frequencyHz * i / kSampleRate);
        // The peak, about 9830, fits qint16; the unsigned cast keeps a negative sample's bits.
        put16(out, quint16(qint16(std::lround(amplitude * gain * s))));
    }
    return out;
}

} // namespace wav
