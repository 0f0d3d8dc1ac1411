#pragma once

#include <QString>
#include <QStringList>

namespace veltora::host {

// The Chromium switches a shipped build refuses to take from its environment: those that change
// where names resolve, which proxy carries the traffic, or whether certificates are checked. With
// any of them, anyone who can set a variable for the app could send the official pages elsewhere.
bool redirectsTraffic(const QString& flag);

// `flags` (the text of QTWEBENGINE_CHROMIUM_FLAGS) without the switches above; those dropped go
// to `dropped`.
QString withoutRedirectingFlags(const QString& flags, QStringList* dropped);

}  // namespace veltora::host
