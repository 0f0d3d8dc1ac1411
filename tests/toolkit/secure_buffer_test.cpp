// The pages that hold secrets while they are used: the kernel marks them to be left out of core
// dumps, and they are zero after a wipe.
#include "toolkit/secure_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace veltora::test {
namespace {

// The VmFlags of the mapping that holds `address`, as /proc/self/smaps lists them.
QStringList mappingFlags(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    static const QRegularExpression range(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) "));
    for (const QString& line : QString::fromLatin1(smaps.readAll()).split(u'\n')) {
        const QRegularExpressionMatch match = range.match(line);
        if (match.hasMatch()) {
            inside = match.captured(1).toULongLong(nullptr, 16) <= at &&
                     at < match.captured(2).toULongLong(nullptr, 16);
        } else if (inside && line.startsWith(QStringLiteral("VmFlags:"))) {
            return line.mid(8).split(u' ', Qt::SkipEmptyParts);
        }
    }
    return {};
}

TEST(SecureBuffer, WholePagesLeftOutOfDumpsAndZeroAfterAWipe) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    for (const std::size_t asked : {std::size_t(0), std::size_t(1), page, page + 1}) {
        SCOPED_TRACE(asked);
        toolkit::SecureBuffer buffer(asked);
        ASSERT_GE(buffer.size(), std::max<std::size_t>(asked, 1));
        EXPECT_EQ(buffer.size() % page, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % page, 0u);
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + buffer.size(),
                                [](unsigned char b) { return b == 0; }));

        // Every page of it, the last one included, is marked.
        EXPECT_TRUE(mappingFlags(buffer.data()).contains(QStringLiteral("dd")));
        EXPECT_TRUE(mappingFlags(buffer.data() + buffer.size() - 1).contains(QStringLiteral("dd")));

        std::memset(buffer.data(), 0x5a, buffer.size());
        buffer.wipe();
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + buffer.size(),
                                [](unsigned char b) { return b == 0; }));
    }
}

}  // namespace
}  // namespace veltora::test
