#pragma once

#include <QLocale>

namespace veltora {

// Qt's own texts (the context menu of a text field, standard dialog buttons) in the app's
// language: the installed translation of Qt for `locale` replaces the one loaded before, and
// Qt re-texts what is on screen. False when the system has none for it (Qt's English then).
bool useQtTranslationsFor(const QLocale& locale);

}  // namespace veltora
