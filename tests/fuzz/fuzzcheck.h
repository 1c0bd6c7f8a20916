#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: a broken one ends the run like a crash, so
// that libFuzzer keeps the input that showed it.
#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", what, __FILE__, __LINE__);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline QByteArray fuzzBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Any sequence of UTF-16 units, lone surrogates and all, as text in memory may hold.
inline QString fuzzUtf16(const std::uint8_t* data, std::size_t size) {
    return QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
}
