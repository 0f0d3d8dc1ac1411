/*
 * Looks up four short community texts in a table with one row per language. The locale picks the
 * row and the key picks the column, with English standing in for languages that have no row.
 */
#include "app/community/native_content_label.h"

#include <QHash>
#include <array>

namespace veltora {

namespace {

using Row = std::array<const char*, 4>;

// Built once, on the first call. The columns must follow the order of NativeContentKey, whose
// numeric value is used as the index.
const QHash<QString, Row>& rows() {
    static const QHash<QString, Row> table{
        {QStringLiteral("zh"), {"社区示例内容", "当前没有匹配的公开内容。", "屏蔽作者", "取消本机屏蔽"}},
        {QStringLiteral("zh-Hant"), {"社群示例內容", "目前沒有符合的公開內容。", "封鎖作者", "解除本機封鎖"}},
        {QStringLiteral("en"),
         {"Community sample content", "No matching public content is available.", "Block author",
          "Clear local blocks"}},
        {QStringLiteral("ja"),
         {"コミュニティのサンプル投稿", "該当する公開コンテンツはありません。", "投稿者をブロック",
          "端末のブロックを解除"}},
        {QStringLiteral("ko"),
         {"커뮤니티 예시 콘텐츠", "일치하는 공개 콘텐츠가 없습니다.", "작성자 차단", "기기 차단 해제"}},
        {QStringLiteral("fr"),
         {"Exemple de contenu communautaire", "Aucun contenu public correspondant.", "Bloquer cet auteur",
          "Effacer les blocages locaux"}},
        {QStringLiteral("th"),
         {"เนื้อหาตัวอย่างในชุมชน", "ไม่พบเนื้อหาสาธารณะที่ตรงกัน", "บล็อกผู้เขียน", "ล้างการบล็อกในอุปกรณ์"}},
        {QStringLiteral("de"),
         {"Community-Beispielinhalt", "Keine passenden öffentlichen Inhalte.", "Autor blockieren",
          "Lokale Sperren aufheben"}},
    };
    return table;
}

}  // namespace

QString nativeContentLabel(const AppLocale& locale, NativeContentKey key) {
    const bool traditional =
        locale.languageCode == QLatin1String("zh") && locale.scriptCode == QLatin1String("Hant");
    // "zh" with script "Hant" reads the row "zh-Hant"; "zh" with another script, or none, reads
    // "zh".
    const QString rowKey = traditional ? QStringLiteral("zh-Hant") : locale.languageCode;
    const auto found = rows().constFind(rowKey);
    // The fallback subscript returns a copy, so this expression is a temporary that the const
    // reference keeps alive until the return.
    const Row& row = found != rows().cend() ? *found : rows()[QStringLiteral("en")];
    return QString::fromUtf8(row[static_cast<size_t>(key)]);
}

}  // namespace veltora
