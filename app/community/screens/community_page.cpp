#include "app/community/screens/community_page.h"

#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/token_duo_frame.h"
#include "app/design_system/token_duo_scaffold.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace veltora {

CommunityPage::CommunityPage(CommunityScreenServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {}

CommunityPage::~CommunityPage() = default;

void CommunityPage::buildFrame(QWidget* body) {
    auto* frame = new TokenDuoFrame([this, body](QWidget* parent) -> QWidget* {
        m_titleBar = new TokenTitleBar(QString());
        auto* scaffold = new TokenDuoScaffold(m_titleBar, body, parent);
        connect(scaffold, &TokenDuoScaffold::backRequested, this, [this] { PageNavigator::close(this); });
        return scaffold;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

AppLocale CommunityPage::locale() const {
    return communityLocale(this, m_services);
}

QString CommunityPage::text(const char* key) const {
    return AppStrings::text(locale(), QLatin1String(key));
}

void CommunityPage::markErrorLine(QLabel* line) {
    m_errorLine = line;
    paintErrorLine();
}

void CommunityPage::paintErrorLine() {
    if (!m_errorLine) {
        return;
    }
    // A style sheet, not the palette: the application's style sheet restores saved palettes.
    m_errorLine->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(currentVeltoraTheme().error.name(QColor::HexArgb)));
}

bool CommunityPage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            paintErrorLine();
            break;
        default:
            break;
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        auto* carrier = TokenAppleAppearance::of(this);
        if (carrier && carrier != m_localeCarrier) {
            m_localeCarrier = carrier;
            connect(carrier, &TokenAppleAppearance::localeChanged, this, &CommunityPage::retext,
                    Qt::UniqueConnection);
        }
        retext();
    }
    return handled;
}

}  // namespace veltora
