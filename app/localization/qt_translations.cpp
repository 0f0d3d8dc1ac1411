/*
 * Swaps the application's one Qt translator, remembered between calls in a static pointer.
 */
#include "app/localization/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace veltora {

bool useQtTranslationsFor(const QLocale& locale) {
    // The application owns the translator and may delete it first; QPointer then reads as null.
    static QPointer<QTranslator> current;
    auto* application = QCoreApplication::instance();
    if (!application) {
        return false;
    }
    // The old translator goes before the new one is tried, so a failed load leaves none installed.
    if (current) {
        QCoreApplication::removeTranslator(current);
        current->deleteLater();
        current = nullptr;
    }
    auto* translator = new QTranslator(application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        translator->deleteLater();
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current = translator;
    return true;
}

}  // namespace veltora
