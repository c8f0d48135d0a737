// libFuzzer target for the release archive's reader, the judgement made before anything of an
// update is unpacked. Whatever the archive holds, every entry it accepts is a plain relative path
// with no ".." in it, and its data lie inside the archive.
#include "update/release_archive.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tovanel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView archive(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const std::optional<QList<ReleaseEntry>> entries = readRelease(archive, why);
    if (!entries) {
        if (why.isEmpty())
            std::abort();
        return 0;
    }
    for (const ReleaseEntry& entry : *entries) {
        if (entry.path.isEmpty() || entry.path.startsWith(u'/')
            || entry.path.split(u'/').contains(QStringLiteral("..")))
            std::abort();
        if (!entry.data.isEmpty()
            && (entry.data.data() < archive.data()
                || entry.data.data() + entry.data.size() > archive.data() + archive.size()))
            std::abort();
    }
    return 0;
}
