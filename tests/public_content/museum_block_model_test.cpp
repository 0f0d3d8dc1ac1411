/*
 * Runs a fixed guide of seven blocks through a block model and checks which rows are left after a
 * query, and what each row reports through its roles. Content is set before any query, and the
 * rows are read back through the model's indexes as a view would read them. The last test reads
 * the content object directly, to show that its blocks are stored unchanged.
 */
#include "app/public_content/museum_block_model.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace veltora {
namespace {

using RowKind = MuseumBlockModel::RowKind;

// Tests address these blocks by position: 2 is the picture with alt text, 3 the picture with empty
// alt text, 4 the link and 6 the last text. Moving or inserting a block means updating those
// numbers and the expected lists.
std::shared_ptr<const MuseumContent> guide() {
    return std::make_shared<const MuseumContent>(QList<MuseumBlock>{
        {QStringLiteral("Phantom Beasts"), std::nullopt, std::nullopt, true},
        {QStringLiteral("FIRE beasts attack."), std::nullopt, std::nullopt, false},
        {QStringLiteral("Fire beast portrait"), std::nullopt, QStringLiteral("https://veltora.net/fire.png"),
         false},
        {QStringLiteral(""), std::nullopt, QStringLiteral("https://veltora.net/blank.png"), false},
        {QStringLiteral("Water beasts"), QUrl(QStringLiteral("https://veltora.net/en/guide/beasts/#water")),
         std::nullopt, false},
        {QStringLiteral("Ἑλλάς ΣΟΦΊΑ"), std::nullopt, std::nullopt, false},
        {QStringLiteral("幻獣の炎"), std::nullopt, std::nullopt, false},
    });
}

// An empty text still adds an entry, so the list is as long as rowCount() and the blank picture
// shows up as "".
QStringList texts(const MuseumBlockModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.index(row).data().toString();
    }
    return shown;
}

TEST(MuseumBlockModel, TheFieldTextFiltersTrimmedAndInLowerCaseWhateverTheBlocksCase) {
    struct Case {
        const char* field;
        QStringList shown;
    };
    const Case cases[] = {
        {"",
         {"Phantom Beasts", "FIRE beasts attack.", "Fire beast portrait", "", "Water beasts", "Ἑλλάς ΣΟΦΊΑ",
          "幻獣の炎"}},
        {"  FIRE  ", {"FIRE beasts attack.", "Fire beast portrait"}},
        {"Beasts", {"Phantom Beasts", "FIRE beasts attack.", "Water beasts"}},
        {"\tσοφ", {"Ἑλλάς ΣΟΦΊΑ"}},
        {"炎", {"幻獣の炎"}},
        {"beasts attack ", {"FIRE beasts attack."}},
        {"ice", {}},
    };
    MuseumBlockModel model;
    model.setContent(guide());
    for (const Case& c : cases) {
        // One model serves all the cases, so each query has to replace the one before. For "beasts
        // attack " the trailing space must go, because the block has a full stop after "attack".
        model.setQuery(MuseumContent::queryOf(QString::fromUtf8(c.field)));
        EXPECT_EQ(texts(model), c.shown) << c.field;
    }
}

TEST(MuseumBlockModel, PicturesShowAsAltTextOnlyWhileFilteringAndOnlyWhenItMatches) {
    MuseumBlockModel model;
    model.setContent(guide());
    EXPECT_EQ(model.index(2).data(MuseumBlockModel::KindRole).value<RowKind>(), RowKind::Image);
    EXPECT_EQ(model.index(2).data(MuseumBlockModel::ImageUrlRole).toString(), "https://veltora.net/fire.png");
    EXPECT_EQ(model.index(3).data(MuseumBlockModel::KindRole).value<RowKind>(), RowKind::Image);

    // This query skips queryOf, so it is written trimmed and in lower case already. Rows are
    // renumbered: block 2 is now row 0.
    model.setQuery(QStringLiteral("portrait"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(MuseumBlockModel::KindRole).value<RowKind>(), RowKind::ImageAlt);
    EXPECT_EQ(model.index(0).data().toString(), "Fire beast portrait");

    model.setQuery(QStringLiteral("water"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(MuseumBlockModel::KindRole).value<RowKind>(), RowKind::Link);
    EXPECT_EQ(model.index(0).data(MuseumBlockModel::LinkRole).toUrl(),
              QUrl("https://veltora.net/en/guide/beasts/#water"));
    // The block index still counts in the unfiltered content, so row 0 here reports 4.
    EXPECT_EQ(model.index(0).data(MuseumBlockModel::BlockIndexRole).toInt(), 4);
}

TEST(MuseumContent, KeepsEveryBlockAsItCame) {
    const auto content = guide();
    EXPECT_EQ(content->block(0),
              (MuseumBlock{QStringLiteral("Phantom Beasts"), std::nullopt, std::nullopt, true}));
    EXPECT_EQ(content->block(2).imageUrl, QStringLiteral("https://veltora.net/fire.png"));
    EXPECT_EQ(content->block(4).link, QUrl(QStringLiteral("https://veltora.net/en/guide/beasts/#water")));
    EXPECT_EQ(content->block(6).text, QStringLiteral("幻獣の炎"));
}

}  // namespace
}  // namespace veltora
