#pragma once

#include "app/localization/app_locale.h"

#include <QString>
#include <QStringList>

namespace veltora {

// The name of a board ("adventure.general") in `locale`: Chinese (Simplified and Traditional
// alike) and Japanese have their own labels, every other language reads English. A key the
// table does not know is returned as it is.
QString nativeCommunityBoardLabel(const QString& boardKey, const AppLocale& locale);

// Every board key of the table, in table order.
QStringList nativeCommunityBoardKeys();

}  // namespace veltora
