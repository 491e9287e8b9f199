// Find Next and Replace All against the naive loops they stand for, on texts over a small alphabet.
#include "../tests/NaiveSearch.h"

#include <QApplication>

#include <cstdlib>
#include <cstdint>

namespace {

// With letters whose cases differ in bytes: é and É; k, K and the Kelvin sign; σ, ς and Σ.
const QList<QByteArray> alphabet = {"a", "A", "b", " ", "-", "\xC3\xA9", "\xC3\x89", "k", "K", "\xE2\x84\xAA",
                                    "\xCF\x83", "\xCF\x82", "\xCE\xA3"};

// Whole characters from the input, with the positions where each starts.
QByteArray take(const uint8_t *&p, const uint8_t *end, int count, QList<qint64> *starts = nullptr)
{
    QByteArray out;
    for (int i = 0; i < count && p < end; ++i, ++p) {
        if (starts)
            *starts << out.size();
        out += alphabet[*p % alphabet.size()];
    }
    if (starts)
        *starts << out.size();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_findreplace";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const uint8_t *p = data, *end = data + size;
    const uint8_t flags = *p++;
    const FindReplace::Options o {bool(flags & 1), bool(flags & 2), bool(flags & 4)};
    const int whatLength = 1 + *p++ % 3, withLength = *p++ % 4;
    const uint8_t selection = *p++;
    const QByteArray what = take(p, end, whatLength);
    const QByteArray with = take(p, end, withLength);
    QList<qint64> starts;
    // Long enough that a replacement of the same length can take many more steps than there are
    // characters before Replace All ends.
    const QByteArray text = take(p, end, 40, &starts);
    const qsizetype first = (selection & 15) % starts.size();
    const qint64 start = starts[first];
    const qint64 length = starts[first + (selection >> 4) % (starts.size() - first)] - start;

    static NaiveSearch naive;
    if (!naive.disagreement(text, start, length, what, with, o).isEmpty())
        std::abort();
    return 0;
}
