#include "app/design_system/cjk_line_breaks.h"
#include "app/localization/app_strings.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>
#include <QTextBoundaryFinder>

using namespace veltora;
using namespace Qt::StringLiterals;

namespace {

// Widths in ems, so the expected lines can be counted by eye: a kana, an ideograph or a
// full-width mark is one, any other character half of one.
qreal ems(QStringView piece) {
    qreal width = 0;
    for (const uint c : piece.toUcs4()) {
        const bool wide =
            (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60);
        width += wide ? 1.0 : 0.5;
    }
    return width;
}

QString text(const char* tag, const char* key) {
    return AppStrings::text(AppStrings::fromTag(QString::fromLatin1(tag)), QString::fromLatin1(key));
}

// The lines of `text` at `width` ems, trailing spaces cut as they are when painted.
QStringList linesOf(const QString& text, qreal width) {
    const auto breaks = CjkLineBreaks::of(text);
    if (!breaks) {
        return {QStringLiteral("(left to Qt)")};
    }
    QStringList lines;
    for (const TextLineSpan& span : breaks->lines(width, ems)) {
        QString line = text.mid(span.start, span.length);
        while (line.endsWith(QLatin1Char(' '))) {
            line.chop(1);
        }
        lines << line;
    }
    return lines;
}

qsizetype graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// The characters of a line that carry words, its closing punctuation and spaces left out.
qsizetype wordLength(QString line) {
    while (!line.isEmpty() && (line.back().isPunct() || line.back().isSpace())) {
        line.chop(1);
    }
    return graphemes(line);
}

// Words ICU's phrases part are kept whole: a compound noun, a noun made a verb, a verb and its
// て-form ending.
TEST(CjkLineBreaks, CompoundsAndVerbEndingsAreNeverSplit) {
    const struct {
        const char16_t* text;
        const char16_t* split;
    } cases[] = {
        {u"アカウントは連携済みです。セキュリティの状態と認証コードは「セキュリティ」で確認できます。",
         u"認証 / コード"},
        {u"VELTORA アカウントセンターでこのコードを入力すると、このデバイスを連携できます。",
         u"連携 / できます"},
        {u"次のアップデートをとても楽しみにしています。よろしくお願いします。", u"し / ています"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // From widths that hold the word and its ending; a narrower line breaks inside, as Qt would.
        for (qreal width = 10; width <= text.size(); ++width) {
            EXPECT_FALSE(linesOf(text, width).join(u" / ").contains(QString::fromUtf16(c.split)))
                << "at " << width << ": " << linesOf(text, width).join(u" / ").toStdString();
        }
    }
}

struct BreakCase {
    const char* tag;
    const char* key;
    qreal width;
    const char16_t* lines;  // joined by " / "
};

// The app's own sentences at widths where Qt's breaking leaves a fragment of a word alone on the
// last line (…守り / ます。, …扱い / ます。, …くださ / い。, 用于广 / 告画像。) or splits a word
// across lines (ア / カウント保護).
TEST(CjkLineBreaks, TheAppsSentencesBreakAtPhrasesAndLeaveNoWidow) {
    // clang-format off
    const BreakCase cases[] = {
        {"ja", "no_registration", 39,
         u"ここで登録またはサインインできます。60 秒ごとに変わるコードがアカウントを / 守ります。"},
        {"ja", "no_registration", 16,
         u"ここで登録またはサインイン / できます。60 秒ごとに変わる / コードがアカウントを守ります。"},
        {"ja", "privacy_summary", 39,
         u"VELTORA Token はアカウントのセキュリティ、コミュニティ、ミュージアムのデータを / "
         u"扱います。ワンタイムキーはこのデバイスに保存され、広告プロファイルには / 使われません。"},
        // The particle stays with the Latin word before it: no line starts with は.
        {"ja", "privacy_summary", 8,
         u"VELTORA Token は / アカウントの / セキュリティ、 / コミュニティ、 / ミュージアムの / データを / "
         u"扱います。 / ワンタイムキーは / このデバイスに / 保存され、 / 広告プロファイル / には / 使われません。"},
        {"ja", "time_warning", 40,
         u"デバイスの時刻がトークンに影響する場合があります。システムの時刻を / 確認してください。"},
        {"ja", "home_security_desc", 16, u"認証コード、デバイス連携、 / アカウント保護"},
        {"ja", "home_signed_out", 20,
         u"アカウントを作成またはサインインすると、 / セキュリティの管理やコミュニティへの / 参加ができます。"},
        {"ja", "shared_account_note", 20,
         u"公式サイト、ゲーム、各アプリで同じ / VELTORA アカウントを使えます。ここから / 登録することもできます。"},
        // Chinese fills its lines as it always does, between any two characters...
        {"zh-CN", "no_registration", 20, u"你可以在这里注册或登录。每 60 秒更新的验 / 证码保护你的账号。"},
        {"zh-CN", "home_signed_out", 16, u"注册或登录账号，即可管理安全设置 / 并参与社区。"},
        {"zh-CN", "privacy_summary", 43,
         u"VELTORA Token 处理账号安全、社区和博物馆数据。动态密钥仅保存在本设备上，不会用于 / 广告画像。"},
        // ...and a widow takes the whole word before it along.
        {"zh-CN", "privacy_summary", 42,
         u"VELTORA Token 处理账号安全、社区和博物馆数据。动态密钥仅保存在本设备上，不会用于 / 广告画像。"},
        {"zh-Hant", "home_signed_out", 20, u"註冊或登入帳號，即可管理安全設定並 / 參與社群。"},
    };
    // clang-format on
    for (const BreakCase& c : cases) {
        EXPECT_EQ(linesOf(text(c.tag, c.key), c.width).join(u" / "), QString::fromUtf16(c.lines))
            << c.tag << " " << c.key << " at " << c.width;
    }
}

struct ShapeCase {
    const char16_t* text;
    qreal width;
    const char16_t* lines;  // joined by " / "
};

TEST(CjkLineBreaks, LineFeedsPhrasesWiderThanTheLineAndEmptyLines) {
    // clang-format off
    const ShapeCase cases[] = {
        // Each paragraph breaks on its own and the line feed is in no line.
        {u"コードをコピーしました。\n\nクリップボードは消去されます。", 8,
         u"コードをコピー / しました。 /  / クリップボードは / 消去されます。"},
        // A phrase wider than the line breaks inside, where Qt would; the rest goes on.
        {u"セキュリティデバイスを守ります。", 5, u"セキュリ / ティデバイ / スを / 守ります。"},
        // A widow cut from such a phrase (読みくださ / い。) takes the word before it along.
        {u"続行する前に、最新の文書をお読みください。", 6, u"続行する / 前に、最新の / 文書をお / 読み / ください。"},
        // Not even one character fits: each stands alone.
        {u"守ります。", 0.5, u"守 / り / ま / す / 。"},
    };
    // clang-format on
    for (const ShapeCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(linesOf(text, c.width).join(u" / "), QString::fromUtf16(c.lines))
            << text.toStdString() << " at " << c.width;
    }
}

// Text without kana or ideographs keeps Qt's breaking: Latin, Thai (Qt's dictionary breaking),
// Korean (spaces between words), German.
TEST(CjkLineBreaks, OtherScriptsAreLeftToQt) {
    for (const char* tag : {"en", "th", "ko", "de", "fr"}) {
        for (const char* key : {"privacy_summary", "no_registration", "home_signed_out"}) {
            EXPECT_FALSE(CjkLineBreaks::of(text(tag, key)).has_value()) << tag << " " << key;
        }
    }
    EXPECT_FALSE(CjkLineBreaks::of(QString()).has_value());
    EXPECT_TRUE(CjkLineBreaks::of(u"VELTORA 账号"_s).has_value());
}

// Every string of the Japanese and Chinese tables at every width from a narrow column to a
// wide one: the lines hold the whole text in order, each fits, and no multi-line paragraph ends
// on a fragment of a word (ます。, さい。) or, in Chinese, on three characters or fewer.
TEST(CjkLineBreaks, NoStringOfTheTablesEndsOnAFragment) {
    for (const char* tag : {"ja", "zh-CN", "zh-Hant"}) {
        const AppLocale locale = AppStrings::fromTag(QString::fromLatin1(tag));
        for (const QString& key : AppStrings::keys()) {
            const QString whole = AppStrings::text(locale, key);
            const auto breaks = CjkLineBreaks::of(whole);
            if (!breaks) {
                continue;
            }
            for (int width = 6; width <= 40; ++width) {
                const QList<TextLineSpan> spans = breaks->lines(width, ems);
                QString joined;
                QStringList paragraph;
                const auto checkEnd = [&] {
                    if (paragraph.size() < 2) {
                        return;
                    }
                    const QString last = paragraph.last().trimmed();
                    const bool fragment =
                        !last.isEmpty() && wordLength(last) <= 3 &&
                        (last.front().script() == QChar::Script_Hiragana || (tag[0] == 'z' && width >= 8));
                    EXPECT_FALSE(fragment) << tag << " " << key.toStdString() << " at " << width << ": "
                                           << paragraph.join(u" / ").toStdString();
                };
                for (const TextLineSpan& span : spans) {
                    if (span.start > joined.size()) {
                        joined += whole.mid(joined.size(), span.start - joined.size());
                        checkEnd();
                        paragraph.clear();
                    }
                    const QString line = whole.mid(span.start, span.length);
                    joined += line;
                    paragraph << line;
                    EXPECT_TRUE(ems(line.trimmed()) <= width || graphemes(line.trimmed()) == 1)
                        << tag << " " << key.toStdString() << " at " << width << ": " << line.toStdString();
                }
                checkEnd();
                EXPECT_EQ(joined, whole) << tag << " " << key.toStdString() << " at " << width;
            }
        }
    }
}

}  // namespace
