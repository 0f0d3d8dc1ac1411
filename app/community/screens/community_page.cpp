/*
 * Gives a pushed board page its frame, title bar and back handling, and looks up its texts by
 * locale. A derived page passes its body to buildFrame(); the constructor doesn't do so.
 */
#include "app/community/screens/community_page.h"

#include "app/design_system/page_navigator.h"
#include "app/design_system/token_duo_frame.h"
#include "app/design_system/token_duo_scaffold.h"
#include "app/design_system/token_title_bar.h"
#include "app/localization/app_strings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltora {

CommunityPage::CommunityPage(CommunityScreenServices services, QWidget* parent)
    : PushedPage(parent), m_services(std::move(services)) {}

CommunityPage::~CommunityPage() = default;

void CommunityPage::buildFrame(QWidget* body) {
    // The title bar is made inside this callback, so m_titleBar is null until the frame has run
    // it.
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

// Worked out at each call and not stored, so text() uses the locale in force at that moment.
AppLocale CommunityPage::locale() const {
    return communityLocale(this, m_services);
}

QString CommunityPage::text(const char* key) const {
    return AppStrings::text(locale(), QLatin1String(key));
}

}  // namespace veltora
