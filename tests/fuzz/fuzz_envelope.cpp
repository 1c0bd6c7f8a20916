// The messaging channel's incoming frames: parsing and sorting whatever the server sends,
// and the writer's output read back as the same message.
#include "fuzzcheck.h"
#include "link/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray frame = fuzzBytes(data, size);
    const std::optional<Incoming> m = parseIncoming(frame);
    if (!m)
        return 0;
    const IncomingKind kind = classify(*m);
    (void)loginReplyAccepted(*m);
    (void)multiLineFlags(m->v[7]);
    const std::array<QString, 8> captions = resultButtonCaptions(*m);
    FUZZ_CHECK(resultFilterItems(captions).size() == 9, "nine filter items");

    // What we write from those values reads back as the same message.
    QStringList v;
    for (const QString& s : m->v)
        v.append(s);
    const QByteArray written = envelope(m->cmd, v);
    const std::optional<Incoming> back = parseIncoming(written);
    FUZZ_CHECK(back.has_value() || written.size() > kMaxIncomingFrame, "own envelope parses");
    if (back) {
        FUZZ_CHECK(back->cmd == m->cmd, "cmd survives the writer");
        FUZZ_CHECK(back->v == m->v, "slots survive the writer");
        FUZZ_CHECK(classify(*back) == kind || kind == IncomingKind::UpdateApp,
                   "same kind after writing");
        FUZZ_CHECK(written.startsWith("{\"cmd\":\"") && written.endsWith("\"}"),
                   "cmd first, compact");
    }
    return 0;
}
