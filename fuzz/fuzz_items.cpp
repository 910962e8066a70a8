// The text-item reader: items end at a comma or a line end. No item holds a separator, and the
// items written one a line read back as the same items.
#include "core/io/TextFile.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList items = platform::splitItems(bytes);
    if (items.size() > qsizetype(size) + 1)
        std::abort();
    for (const QString &item : items) {
        if (item.contains(QLatin1Char(',')) || item.contains(QLatin1Char('\r')) ||
            item.contains(QLatin1Char('\n')))
            std::abort();
    }
    if (platform::splitItems(platform::linesContent(items)) != items)
        std::abort();
    return 0;
}
