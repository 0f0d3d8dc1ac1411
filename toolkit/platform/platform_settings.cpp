/*
 * Each setter ignores a value equal to the current one and otherwise stores first and signals
 * second, so a directly connected slot that calls the getter sees the new value.
 */
#include "platform_settings.h"

namespace veltora::toolkit {

void PlatformSettings::setColorScheme(ColorScheme scheme) {
    if (scheme == m_colorScheme) {
        return;
    }
    m_colorScheme = scheme;
    emit colorSchemeChanged(scheme);
}

void PlatformSettings::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion) {
        return;
    }
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}

void PlatformSettings::setLocale(const QLocale& locale) {
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    emit localeChanged(locale);
}

}  // namespace veltora::toolkit
