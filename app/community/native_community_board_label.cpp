/*
 * Maps board keys to display names from one fixed table with a Chinese, a Japanese and an English
 * column. Label lookups go through a hash index that points into the table, while the key list
 * walks the table itself, so a board added there shows up in both. An unknown key is shown as it
 * stands and is not treated as an error.
 */
#include "app/community/native_community_board_label.h"

#include <QHash>

namespace veltora {

namespace {

// The key is read as Latin-1 and must stay plain ASCII to match; the three labels are UTF-8.
struct BoardRow {
    const char* key;
    const char* zh;
    const char* en;
    const char* ja;
};

// The class boards pair the two titles of a career with " / " in every language.
constexpr BoardRow kBoards[] = {
    {"official.castle-notice", "王城告示板", "Castle Notice Board", "王都掲示板"},
    {"official.announcements", "官方公告", "Official Announcements", "公式のお知らせ"},
    {"official.updates", "更新日志", "Patch Notes", "アップデート情報"},
    {"official.events", "活动公告", "Event Notices", "イベント情報"},
    {"official.maintenance", "维护公告", "Maintenance Notices", "メンテナンス情報"},
    {"official.rules", "社区守则", "Community Rules", "コミュニティ規約"},
    {"adventure.general", "综合讨论", "General Discussion", "総合雑談"},
    {"adventure.newcomers", "新手提问", "Newcomer Questions", "初心者質問"},
    {"adventure.guides", "玩家攻略", "Player Guides", "プレイヤー攻略"},
    {"adventure.combat", "战斗讨论", "Combat Discussion", "戦闘談義"},
    {"adventure.exploration", "世界探索", "World Exploration", "ワールド探索"},
    {"pet.general", "幻兽闲谈", "Phantom Beast Talk", "幻獣雑談"},
    {"pet.training", "幻兽培养", "Training", "幻獣育成"},
    {"pet.skills", "技能搭配", "Skill Builds", "スキル構成"},
    {"pet.showcase", "幻兽展示", "Showcase", "幻獣紹介"},
    {"pet.questions", "幻兽问答", "Questions", "幻獣質問"},
    {"creation.screenshots", "游戏截图", "Screenshots", "スクリーンショット"},
    {"creation.characters", "角色展示", "Character Showcase", "キャラクター紹介"},
    {"creation.pets", "幻兽展示", "Phantom Beast Showcase", "幻獣紹介"},
    {"creation.fanart", "同人创作", "Fan Creations", "ファン創作"},
    {"creation.stories", "冒险故事", "Stories & Journeys", "冒険物語"},
    {"market.sell", "出售", "Selling", "売ります"},
    {"market.buy", "收购", "Buying", "買います"},
    {"market.trade", "交换", "Trading", "交換"},
    {"market.prices", "价格讨论", "Price Discussion", "相場談義"},
    {"party.find", "寻找队友", "Find Party Members", "パーティー募集"},
    {"party.static", "固定队招募", "Static Recruitment", "固定パーティー募集"},
    {"party.dungeon", "副本招募", "Dungeon Recruitment", "ダンジョン募集"},
    {"party.social", "交友互动", "Friends & Social", "フレンド・交流"},
    {"feedback.game", "游戏建议", "Game Suggestions", "ゲームへの提案"},
    {"feedback.balance", "平衡性讨论", "Balance Discussion", "バランス談義"},
    {"feedback.bugs", "Bug反馈", "Bug Reports", "不具合報告"},
    {"feedback.website", "网站建议", "Website Suggestions", "ウェブサイトへの提案"},
    {"feedback.community", "社区建议", "Community Suggestions", "コミュニティへの提案"},
    {"career.fighter", "拳师 / 拳宗", "Fist Adept / Fist Master", "拳士 / 拳聖"},
    {"career.pet-master", "御兽师 / 御兽宗师", "Beast Binder / Beast Warden", "獣使い / 獣王"},
    {"career.merchant", "行商 / 金略师", "Wayfarer Merchant / Golden Strategist", "行商人 / 黄金軍師"},
    {"career.mage", "元素师 / 元素贤者", "Elementalist / Element Sage", "元素術士 / 元素賢者"},
    {"career.light-believer", "晨光使者 / 晨光贤者", "Dawn Envoy / Dawn Sage", "暁の使者 / 暁の賢者"},
    {"career.dark-believer", "暮影织者 / 暮影贤者", "Dusk Weaver / Dusk Sage", "黄昏の織り手 / 黄昏の賢者"},
    {"career.sword-warrior", "剑卫 / 剑圣", "Sword Warden / Sword Master", "剣衛士 / 剣聖"},
    {"career.blade-warrior", "刀锋突袭者 / 刀圣", "Blade Raider / Blade Master", "刃の襲撃者 / 刀聖"},
    {"career.axe-warrior", "斧卫 / 斧圣", "Axe Warden / Axe Master", "斧衛士 / 斧聖"},
};

// Built on the first call and shared afterwards. The stored pointers stay valid because the table
// has static storage. Keys must be unique: a repeated one would make the index point at its last
// row, while the key list would name it twice.
const QHash<QString, const BoardRow*>& boardsByKey() {
    static const QHash<QString, const BoardRow*> index = [] {
        QHash<QString, const BoardRow*> byKey;
        for (const BoardRow& row : kBoards) {
            byKey.insert(QString::fromLatin1(row.key), &row);
        }
        return byKey;
    }();
    return index;
}

}  // namespace

// For "market.buy", language "ja" gives "買います", while "fr" matches neither comparison and gives
// "Buying". An unlisted key such as "market.other" comes back unchanged.
QString nativeCommunityBoardLabel(const QString& boardKey, const AppLocale& locale) {
    const BoardRow* row = boardsByKey().value(boardKey, nullptr);
    if (!row) {
        return boardKey;
    }
    const char* label = locale.languageCode == QLatin1String("zh")   ? row->zh
                        : locale.languageCode == QLatin1String("ja") ? row->ja
                                                                     : row->en;
    // A null or empty label also falls back to the key, so a table row with a gap still shows
    // something.
    return label && *label ? QString::fromUtf8(label) : boardKey;
}

// Reads the table and not the index, because a QHash has no dependable order.
QStringList nativeCommunityBoardKeys() {
    QStringList keys;
    for (const BoardRow& row : kBoards) {
        keys.append(QString::fromLatin1(row.key));
    }
    return keys;
}

}  // namespace veltora
