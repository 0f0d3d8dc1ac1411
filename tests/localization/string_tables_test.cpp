/*
 * Checks the JSON string tables from two sides. The raw bytes of each table are read from the Qt
 * resources and compared with AppStrings::keys(), and the same tables are then read through
 * StringTables::bundled(), so a fault in a file and a fault in loading it show up separately.
 * Further tests judge the texts themselves: exact English wording, Latin product names, values
 * copied between locales, and the script a text is written in. The lookup tests at the end use
 * small documents built in memory, so their fallback results do not depend on the real
 * translations.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

#include "app/localization/app_strings.h"
#include "app/localization/string_tables.h"
#include "tests/support/qt_printers.h"

namespace veltora {
namespace {

using namespace Qt::StringLiterals;

// The key-order test and the product-name test loop over this list. A tag must be spelled exactly
// like its resource file, because the path is built from it. The copy test and the script test
// have case lists of their own, so a new locale has to be entered there too.
const QStringList kTags{u"zh-CN"_s, u"zh-Hant"_s, u"en"_s, u"ja"_s, u"ko"_s, u"fr"_s, u"th"_s, u"de"_s};

// The leading ":" makes QFile look in the resources built into the program, so "fr" opens
// :/veltora/localization/strings/fr.json whatever the working directory is. A resource that cannot
// be opened gives an empty array, the same result as an empty file; the caller reports both with
// one check.
QByteArray bundledDocument(const QString& tag) {
    QFile file(u":/veltora/localization/strings/"_s + tag + u".json"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The member names as they stand in the file, one member a line: the order a translator sees.
QStringList keysInFileOrder(const QByteArray& document) {
    // With MultilineOption "^" matches at the start of each line, so a name is found only when it
    // comes first on its line. The line "a": "b: c" yields just a, because the colon has to follow
    // the closing quote of the name. Two members on one line would yield only the first. Being
    // static, the pattern is compiled once and reused for the later tables.
    static const QRegularExpression member(u"^\\s*\"([^\"]+)\"\\s*:"_s, QRegularExpression::MultilineOption);
    QStringList keys;
    auto it = member.globalMatch(QString::fromUtf8(document));
    while (it.hasNext()) {
        keys << it.next().captured(1);
    }
    return keys;
}

// An ASSERT ends the whole test, so the tags after a broken table are not looked at in that run.
// The EXPECT checks carry on and can report several bad keys of one table together.
TEST(BundledStringTables, EveryTableHasExactlyTheKeysInTableOrder) {
    for (const QString& tag : kTags) {
        // Adds the tag to each failure message of this pass; most of the messages below name a key
        // or a position but not the table.
        SCOPED_TRACE(tag.toStdString());
        const QByteArray document = bundledDocument(tag);
        ASSERT_FALSE(document.isEmpty()) << "table missing from the resources";

        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(document, &error);
        // Checked before the object is used: after a parse error fromJson returns a null document,
        // and the key checks below would then fail one by one without giving the cause.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // A top-level array is valid JSON as well, but object() would turn it into an empty
        // object.
        ASSERT_TRUE(json.isObject());
        const QJsonObject object = json.object();

        // Order has to come from the raw text. QJsonObject keeps its members sorted by name and
        // holds one value for a repeated name, so neither the file's order nor a duplicate can be
        // seen in it.
        const QStringList inFile = keysInFileOrder(document);
        const QStringList& expected = AppStrings::keys();
        // The common part is compared before the sizes, which makes the message point at the place
        // of the mistake. With a, b, c expected and a, c in the file, it stops at position 1
        // instead of only saying 2 against 3. It stops at the first difference because one missing
        // key shifts the positions after it. The std::min keeps the index inside the shorter list.
        for (qsizetype i = 0; i < std::min(inFile.size(), expected.size()); ++i) {
            ASSERT_EQ(inFile[i], expected[i]) << "first key out of table order, at position " << i;
        }
        // Catches what the loop above cannot: a file that ends early, or one that has further keys
        // after a correct beginning.
        EXPECT_EQ(inFile.size(), expected.size());
        // The parsed object also counts members the line pattern misses. If an unknown member
        // shares a line with a known one, the two lists above still agree, but the object has one
        // entry more than AppStrings::keys().
        EXPECT_EQ(object.size(), AppStrings::keys().size()) << "a key appears twice or is unknown";
        for (const QString& key : AppStrings::keys()) {
            // A missing key gives an undefined value, which is not a string either, so the next
            // check covers both a missing key and a wrong type. Its toString() is empty, so a
            // missing key is reported by both expectations.
            const QJsonValue value = object.value(key);
            EXPECT_TRUE(value.isString()) << key.toStdString() << " is missing or not a text";
            // Trimmed first, so a text made only of spaces counts as empty.
            EXPECT_FALSE(value.toString().trimmed().isEmpty()) << key.toStdString() << " is empty";
        }
        // The same table as the loader sees it. hasTable() alone would not be enough, since it is
        // also true for a damaged document, as the last test shows; the size check proves that the
        // loaded table has as many entries as there are keys.
        EXPECT_TRUE(StringTables::bundled().hasTable(tag));
        EXPECT_EQ(StringTables::bundled().table(tag).size(), AppStrings::keys().size());
    }
}

// One expected text. The comparison covers the whole string, so a changed comma, or three dots in
// place of the single ellipsis character, is a failure. A key that is not in the list below is
// checked only for having a text that is not blank.
struct QuotedText {
    QString key;
    QString text;
};

// The English wording the screens are written with, word for word.
const QuotedText kEnglish[]{
    {u"home_security"_s, u"Security"_s},
    {u"home_more"_s, u"More"_s},
    {u"home_tagline"_s, u"Your account, security, community and game reference, together."_s},
    {u"home_signed_out"_s, u"Create or sign in to your account to manage security and community."_s},
    {u"home_account_title"_s, u"VELTORA Account"_s},
    {u"home_account_guest"_s, u"Signed out"_s},
    {u"home_account_active"_s, u"Signed in"_s},
    {u"home_signed_in_intro"_s, u"Your account is connected. Find security status and codes in Security."_s},
    {u"home_bound_intro"_s, u"Your account is connected. Codes are available offline on this device."_s},
    {u"home_view_security"_s, u"View security"_s},
    {u"home_explore"_s, u"Your essentials"_s},
    {u"home_security_desc"_s, u"Codes, device binding and account protection"_s},
    {u"home_plaza_desc"_s, u"Read and join the community"_s},
    {u"home_museum_desc"_s, u"Explore characters, creatures, play and story"_s},
    {u"home_more_desc"_s, u"More official services and tools"_s},
    {u"quick_register"_s, u"Create account"_s},
    {u"forgot_password"_s, u"Forgot password"_s},
    {u"forgot_account"_s, u"Forgot account"_s},
    {u"shared_account_note"_s,
     u"Use the same VELTORA Account across the website, game and apps. You can register here."_s},
    {u"language"_s, u"Language"_s},
    {u"version"_s, u"Version"_s},
    {u"register_email"_s, u"Email"_s},
    {u"register_confirm_password"_s, u"Confirm password"_s},
    {u"register_country"_s, u"Country or region"_s},
    {u"register_subdivision"_s, u"State or province"_s},
    {u"register_city"_s, u"City"_s},
    {u"register_real_name"_s, u"Legal name"_s},
    {u"register_birth_date"_s, u"Date of birth"_s},
    {u"register_adult"_s, u"I am at least 18"_s},
    {u"register_review_policies"_s, u"Review terms"_s},
    {u"register_shared_account"_s, u"Create a VELTORA Account for the website, game and Token."_s},
    {u"register_read_policies"_s, u"Read the current documents before continuing."_s},
    {u"register_policy_player_rules"_s, u"User rules"_s},
    {u"register_policy_privacy"_s, u"Privacy policy"_s},
    {u"register_policy_data_processing"_s, u"Data processing notice"_s},
    {u"register_accept_rules"_s, u"I agree to the user rules"_s},
    {u"register_accept_privacy"_s, u"I agree to the privacy policy"_s},
    {u"register_cross_border"_s, u"I agree to the displayed cross-border data notice"_s},
    {u"register_code_sent"_s, u"A verification code was sent to your email."_s},
    {u"registration_form_invalid"_s, u"Check the username, email, password, age and region."_s},
    {u"policy_version_mismatch"_s, u"The terms changed. Please read them again."_s},
    {u"policy_view_required"_s, u"Read and accept all required documents."_s},
    {u"turnstile_unavailable"_s, u"Security verification is unavailable. Please try again."_s},
    {u"change_password"_s, u"Change password"_s},
    {u"old_password"_s, u"Current password"_s},
    {u"new_password"_s, u"New password"_s},
    {u"password_changed"_s, u"Password changed."_s},
    {u"password_invalid"_s, u"Check the new password and confirmation."_s},
    {u"email_verified"_s, u"Email verified"_s},
    {u"email_unverified"_s, u"Email not verified"_s},
    {u"plaza_all"_s, u"All boards"_s},
    {u"plaza_search"_s, u"Search posts"_s},
    {u"plaza_new_topic"_s, u"New post"_s},
    {u"plaza_reply"_s, u"Reply"_s},
    {u"plaza_title"_s, u"Title"_s},
    {u"plaza_body"_s, u"Message"_s},
    {u"plaza_publish"_s, u"Publish"_s},
    {u"plaza_choose_category"_s, u"Choose a board first."_s},
    {u"plaza_report"_s, u"Report"_s},
    {u"plaza_reported"_s, u"Report submitted."_s},
    {u"plaza_character_required"_s, u"Create a game character first."_s},
    {u"plaza_images_pending_cdn"_s, u"Images are temporarily unavailable in the app."_s},
    {u"museum_search"_s, u"Search the Museum"_s},
    {u"museum_cdn_unavailable"_s,
     u"The Museum cannot update right now. Downloaded content remains available."_s},
    {u"museum_no_items"_s, u"No public entries yet."_s},
    {u"app_name"_s, u"VELTORA Token"_s},
    {u"token"_s, u"Token"_s},
    {u"news"_s, u"News"_s},
    {u"museum"_s, u"Museum"_s},
    {u"support"_s, u"Support"_s},
    {u"offline_ready"_s, u"Codes work offline"_s},
    {u"copy"_s, u"Copy"_s},
    {u"not_bound"_s, u"No token is bound"_s},
    {u"time_warning"_s, u"Device time may affect your token. Check system time."_s},
    {u"public_loading"_s, u"Loading official VELTORA content…"_s},
    {u"sign_in"_s, u"Sign in to VELTORA"_s},
    {u"community"_s, u"Tessari Plaza"_s},
    {u"faq"_s, u"FAQ"_s},
    {u"official_game_website"_s, u"Official game website"_s},
    {u"retry"_s, u"Retry"_s},
    {u"cancel"_s, u"Cancel"_s},
    {u"website_open_failed"_s, u"The webpage could not be opened"_s},
    {u"website_link_copied"_s, u"The website link was copied."_s},
    {u"network_error"_s, u"The service is temporarily unavailable. Try again later."_s},
    {u"content_outdated"_s,
     u"You are viewing cached content. Pull to refresh when your connection returns."_s},
    {u"game_update_unavailable"_s, u"Game information cannot be updated right now. Try again later."_s},
    {u"news_update_unavailable"_s, u"News cannot be updated right now. Try again later."_s},
    {u"guide_update_unavailable"_s, u"The Museum cannot be updated right now. Try again later."_s},
    {u"support_update_unavailable"_s, u"Support content is temporarily unavailable. Try again later."_s},
    {u"account_service_unavailable"_s, u"The account service is temporarily unavailable. Try again later."_s},
    {u"login_invalid_credentials"_s, u"The account name or password is incorrect."_s},
    {u"login_verified_email_required"_s,
     u"This account does not have a verified email. Verify it in Account Center first."_s},
    {u"login_email_delivery_unavailable"_s,
     u"Your password was verified, but the email code could not be sent. Try again later."_s},
    {u"login_rate_limited"_s, u"Too many attempts. Try again later."_s},
    {u"login_otp_invalid"_s, u"The code is incorrect. Use the current code shown in VELTORA Token."_s},
    {u"login_otp_locked"_s, u"Too many incorrect codes. Start the sign-in process again."_s},
    {u"sentrel_service_unavailable"_s,
     u"VELTORA Token security is temporarily unavailable. Try again later."_s},
    {u"account_signed_in"_s, u"VELTORA account signed in"_s},
    {u"initializing_security_device"_s, u"Restoring this VELTORA Token security device…"_s},
    {u"retry_device_setup"_s, u"Retry security device setup"_s},
    {u"sign_in_again"_s, u"Sign in again"_s},
    {u"device_replacement_required"_s,
     u"Another VELTORA Token security device is already bound to this account. Replace or unbind it in Security Devices first."_s},
    {u"device_key_revoked"_s, u"This device key is no longer valid. Bind it again from Security Devices."_s},
    {u"cross_account_device_binding_forbidden"_s,
     u"This device key belongs to another account and cannot be used for this account."_s},
    {u"device_setup_rejected"_s,
     u"This device security key could not be registered. Retry or check the system security settings."_s},
    {u"account_session_expired"_s, u"This sign-in session has expired. Please sign in again."_s},
    {u"platform_security_unavailable"_s,
     u"This device could not create or read its security key. Check the screen lock and system security settings."_s},
    {u"setup_error_reference"_s, u"Reference"_s},
    {u"manage_security_devices"_s, u"Manage security devices"_s},
    {u"emergency_unbind"_s, u"Emergency unbind Token"_s},
    {u"existing_account_login"_s, u"Sign in with an existing VELTORA account"_s},
    {u"no_registration"_s, u"You can register or sign in here. The 60-second code protects your account."_s},
    {u"account_label"_s, u"VELTORA account"_s},
    {u"password_label"_s, u"Password"_s},
    {u"email_otp"_s, u"Email verification code"_s},
    {u"send_email_otp"_s, u"Send email code"_s},
    {u"password_verified"_s,
     u"Security verification: this account uses VELTORA Token. Enter its current 6-digit code."_s},
    {u"use_local_token"_s, u"Use the code on this device"_s},
    {u"complete_login"_s, u"Complete sign-in"_s},
    {u"binding_code"_s, u"Token binding code"_s},
    {u"binding_code_help"_s, u"Use this code in VELTORA Account Center to bind this device."_s},
    {u"waiting_binding"_s, u"Waiting for website binding"_s},
    {u"bound"_s, u"Bound"_s},
    {u"copy_binding_code"_s, u"Copy binding code"_s},
    {u"refresh_status"_s, u"Refresh binding status"_s},
    {u"dynamic_code"_s, u"Verification Code"_s},
    {u"dynamic_after_binding"_s,
     u"Verification Code security setup is in progress. Pull to refresh shortly."_s},
    {u"unlock_token"_s, u"Unlock with biometrics"_s},
    {u"biometric_reason"_s, u"Authenticate to view your dynamic token"_s},
    {u"biometric_enable_reason"_s, u"Authenticate to enable biometric unlock"_s},
    {u"biometric_unlock_setting"_s, u"Biometric unlock"_s},
    {u"biometric_unlock_help"_s,
     u"Optional. It only unlocks this signed-in app locally and never replaces your password or email code."_s},
    {u"biometric_unavailable"_s,
     u"No usable biometrics are set up on this device. VELTORA Token will continue to work normally."_s},
    {u"biometric_enable_failed"_s,
     u"Biometric unlock was not enabled. VELTORA Token will continue to work normally."_s},
    {u"continue_without_biometrics"_s, u"Continue without biometrics"_s},
    {u"account_management"_s, u"Account management"_s},
    {u"account_sign_out"_s, u"Sign out"_s},
    {u"request_account_deletion"_s, u"Request account or data deletion"_s},
    {u"official_browser"_s, u"Official VELTORA Browser"_s},
    {u"close"_s, u"Close"_s},
    {u"external_website_title"_s, u"Leaving VELTORA"_s},
    {u"external_website_domain"_s, u"Destination domain:"_s},
    {u"open_external_browser"_s, u"Open in system browser"_s},
    {u"bind_on_device"_s, u"Finish binding on this device"_s},
    {u"bind_password"_s, u"Enter your VELTORA password"_s},
    {u"bind_email_code"_s, u"Enter the 6-digit email verification code"_s},
    {u"bind_success"_s, u"This device is now bound."_s},
    {u"bind_failed"_s,
     u"Binding was not completed. Check your password, email code, and device time, then try again."_s},
    {u"binding_device_setup_needed"_s, u"The security key is not ready. Set up this device again."_s},
    {u"web_sso_failed"_s, u"A secure website session could not be created. Try again later."_s},
    {u"continue_action"_s, u"Continue"_s},
    {u"privacy_summary"_s,
     u"VELTORA Token handles account security, community and Museum data. Dynamic keys stay on this device and are not used for advertising profiles."_s},
    {u"privacy_policy"_s, u"Privacy Policy"_s},
    {u"terms_of_service"_s, u"Terms of Service"_s},
    {u"official_website"_s, u"Official Website"_s},
};

// Reads through AppStrings::text(), so picking the table from an AppLocale is tested together with
// the wording. A deliberate change of an English text has to be made both in the table and in the
// list above.
TEST(BundledStringTables, EnglishUsesTheScreensOwnWording) {
    // Only the first field is filled, so "en" alone has to be enough to find the English table.
    const AppLocale english{u"en"_s, {}, {}};
    for (const QuotedText& quoted : kEnglish) {
        EXPECT_EQ(AppStrings::text(english, quoted.key), quoted.text) << quoted.key.toStdString();
    }
}

// The app name must be identical in each locale. The other keys only have to contain the name
// somewhere, which leaves a translator free to place it where the sentence needs it; contains() is
// case-sensitive, so the capitals must stay.
TEST(BundledStringTables, ProductNamesStayInLatinLetters) {
    for (const QString& tag : kTags) {
        const StringTables::Table table = StringTables::bundled().table(tag);
        EXPECT_EQ(table.value(u"app_name"_s), u"VELTORA Token"_s) << tag.toStdString();
        for (const QString& key : {u"home_account_title"_s, u"account_label"_s, u"official_browser"_s}) {
            EXPECT_TRUE(table.value(key).contains(u"VELTORA"_s))
                << tag.toStdString() << ' ' << key.toStdString();
        }
    }
}

// One pair to compare: the table under test and the one it might have been copied from.
struct DistinctCase {
    QString tag;
    QString reference;
};

// A table pasted from another locale would pass every key check; its values give it away. A few
// values may rightly agree (the product name, "Version", "FAQ").
TEST(BundledStringTables, TranslationsAreNotCopiesOfAnotherTable) {
    // Each locale other than English is set against English. The last two rows compare tables that
    // could be mistaken for one another while both differ from English: the two Chinese ones, and
    // German with French.
    const DistinctCase cases[]{
        {u"zh-CN"_s, u"en"_s}, {u"zh-Hant"_s, u"en"_s},    {u"ja"_s, u"en"_s},
        {u"ko"_s, u"en"_s},    {u"fr"_s, u"en"_s},         {u"th"_s, u"en"_s},
        {u"de"_s, u"en"_s},    {u"zh-Hant"_s, u"zh-CN"_s}, {u"de"_s, u"fr"_s},
    };
    for (const DistinctCase& c : cases) {
        const StringTables::Table table = StringTables::bundled().table(c.tag);
        const StringTables::Table reference = StringTables::bundled().table(c.reference);
        qsizetype same = 0;
        for (const QString& key : AppStrings::keys()) {
            // Counts the keys whose two texts are identical, character for character; a text that
            // differs only in punctuation does not count as a copy.
            same += table.value(key) == reference.value(key) ? 1 : 0;
        }
        // Integer division sets the limit: 150 to 159 keys all give 15, so 14 equal texts pass and
        // 15 fail. With fewer than ten keys the limit would be 0 and the check could not pass at
        // all.
        EXPECT_LT(same, AppStrings::keys().size() / 10)
            << c.tag.toStdString() << " against " << c.reference.toStdString();
    }
}

// The scripts are alternatives: a text needs a character from just one of them.
struct ScriptCase {
    QString tag;
    QList<QChar::Script> scripts;
};

// One fitting character is enough, so a translation may contain Latin names, digits and
// punctuation. An empty text has no such character and gives false.
bool containsScript(const QString& text, const QList<QChar::Script>& scripts) {
    for (const QChar c : text) {
        if (scripts.contains(c.script())) {
            return true;
        }
    }
    return false;
}

// English, French and German have no row because they share the Latin script, so this check could
// not tell them apart. It cannot separate the two Chinese tables either, as both are Han; the copy
// test does that. Japanese accepts three scripts, since a short label may be written wholly in one
// of them.
TEST(BundledStringTables, TextsAreWrittenInTheirOwnScript) {
    const ScriptCase cases[]{
        {u"zh-CN"_s, {QChar::Script_Han}},
        {u"zh-Hant"_s, {QChar::Script_Han}},
        {u"ja"_s, {QChar::Script_Han, QChar::Script_Hiragana, QChar::Script_Katakana}},
        {u"ko"_s, {QChar::Script_Hangul}},
        {u"th"_s, {QChar::Script_Thai}},
    };
    for (const ScriptCase& c : cases) {
        const StringTables::Table table = StringTables::bundled().table(c.tag);
        for (const QString& key : AppStrings::keys()) {
            // ProductNamesStayInLatinLetters requires this text to be Latin in each table, so it
            // would fail here.
            if (key == u"app_name"_s) {
                continue;
            }
            // No other key is excused. A label such as "FAQ" left in Latin letters is tolerated by
            // the copy test in small numbers, but fails here for the locales listed above.
            EXPECT_TRUE(containsScript(table.value(key), c.scripts))
                << c.tag.toStdString() << ' ' << key.toStdString() << ": " << table.value(key).toStdString();
        }
    }
}

// A small set of tables: French lacks one key, German is damaged, Thai has a value of the wrong type.
StringTables fixtureTables(bool withEnglish) {
    // The German document lacks its closing brace. The Thai one has a number for "greeting" beside
    // a valid "farewell", so it shows whether one bad value costs the whole table or only its own
    // key. Japanese is left out on purpose, to stand for a locale with no table.
    QHash<QString, QByteArray> documents{
        {u"fr"_s, R"({"greeting": "Bonjour"})"},
        {u"de"_s, R"({"greeting": "Hallo")"},
        {u"th"_s, R"({"greeting": 5, "farewell": "ลาก่อน"})"},
    };
    // Optional, so that the same damaged tables can be read both with the English fallback and
    // without it.
    if (withEnglish) {
        documents.insert(u"en"_s, R"({"greeting": "Hello", "farewell": "Goodbye"})");
    }
    return StringTables::fromJson(documents);
}

struct LookupCase {
    QString tag;
    QString key;
    QString expected;
};

// Follows the lookup order: the table of the tag, then English, then the key itself. An expected
// text equal to its key means that neither table had a string for it.
TEST(StringTablesLookup, FallsBackToEnglishThenToTheKey) {
    const StringTables tables = fixtureTables(true);
    // French has no "farewell", so English answers with "Goodbye"; "unknown" is in neither table
    // and comes back as it is. German (damaged), the Thai number 5 and Japanese (no table) all end
    // at the English "Hello", while the Thai "farewell" is still served from its own table.
    const LookupCase cases[]{
        {u"fr"_s, u"greeting"_s, u"Bonjour"_s}, {u"fr"_s, u"farewell"_s, u"Goodbye"_s},
        {u"fr"_s, u"unknown"_s, u"unknown"_s},  {u"de"_s, u"greeting"_s, u"Hello"_s},
        {u"th"_s, u"greeting"_s, u"Hello"_s},   {u"th"_s, u"farewell"_s, u"ลาก่อน"_s},
        {u"ja"_s, u"greeting"_s, u"Hello"_s},   {u"en"_s, u"unknown"_s, u"unknown"_s},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(tables.text(c.tag, c.key), c.expected) << c.tag.toStdString() << ' ' << c.key.toStdString();
    }
}

// The absence of English must not disturb a text that the locale has itself; only the missing one
// turns into its key.
TEST(StringTablesLookup, WithoutEnglishTheKeyIsTheLastResort) {
    const StringTables tables = fixtureTables(false);
    EXPECT_EQ(tables.text(u"fr"_s, u"greeting"_s), u"Bonjour"_s);
    EXPECT_EQ(tables.text(u"fr"_s, u"farewell"_s), u"farewell"_s);
    // A damaged document still counts as a table, so hasTable() tells that a document was
    // supplied, not that it has texts.
    EXPECT_TRUE(tables.hasTable(u"de"_s));
    EXPECT_TRUE(tables.table(u"de"_s).isEmpty()) << "a damaged document yields an empty table";
}

}  // namespace
}  // namespace veltora
