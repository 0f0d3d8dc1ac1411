#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// The system's file open panel; read-only access to what the user picks.
class FileSelector {
public:
    virtual ~FileSelector() = default;
    // The chosen file's path, or std::nullopt when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters) = 0;
};

}  // namespace veltora::toolkit
