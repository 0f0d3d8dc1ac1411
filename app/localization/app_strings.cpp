/*
 * Reduces any locale or language tag to one of eight fixed locales and reads texts for the result.
 * Control runs from text() through localeTag() and resolveLocale() to a table tag, which selects a
 * table in StringTables::bundled(). The dependency also runs the other way: the first use of the
 * bundled tables calls supportedLocales() and localeTag() to learn which tables to read. Neither
 * of those two may therefore look up a text, or the tables' static would be entered again during
 * its own initialisation.
 */
#include "app/localization/app_strings.h"

#include <QHash>

#include "app/localization/string_tables.h"

namespace veltora {

using namespace Qt::StringLiterals;

namespace {

// supportedLocales() copies these into its list on its first call, so that call has to come after
// this file's statics are initialised. A static object in another file that asks earlier could fix
// empty codes in the list.
const QString kChinese = u"zh"_s;
const QString kTraditional = u"Hant"_s;
const QString kEnglish = u"en"_s;

// The codes are compared as written, so "HK" matches and "hk" does not. An empty country is no
// match either, which leaves the decision to the script.
bool isTraditionalChineseRegion(const QString& countryCode) {
    return countryCode == u"TW"_s || countryCode == u"HK"_s || countryCode == u"MO"_s;
}

// This and the two functions below pick their locale by position. Reordering supportedLocales()
// without changing the indexes here would make resolveLocale() answer with the wrong language.
const AppLocale& simplifiedChinese() {
    return AppStrings::supportedLocales().at(0);
}

const AppLocale& traditionalChinese() {
    return AppStrings::supportedLocales().at(1);
}

const AppLocale& english() {
    return AppStrings::supportedLocales().at(2);
}

}  // namespace

// The given locale is reduced once, here, so locale() reports the supported one and not what was
// passed in. text() reduces it again through localeTag(), which changes nothing, because each
// supported locale resolves to itself.
AppStrings::AppStrings(const AppLocale& locale) : m_locale(resolveLocale(locale)) {}

QString AppStrings::text(const QString& key) const {
    return StringTables::bundled().text(localeTag(m_locale), key);
}

// Takes a locale in any form and needs no instance: language "zh" with country "HK" reads the
// table "zh-Hant".
QString AppStrings::text(const AppLocale& locale, const QString& key) {
    return StringTables::bundled().text(localeTag(locale), key);
}

// The list also decides which tables are read at start of use, one per entry. The two Chinese
// entries share a language code and differ in the rest: Simplified is marked by its country,
// Traditional by its script. A new locale belongs after the first three, whose positions are used
// above, and needs a name in nativeLanguageName().
const QList<AppLocale>& AppStrings::supportedLocales() {
    static const QList<AppLocale> locales{
        {kChinese, {}, u"CN"_s}, {kChinese, kTraditional, {}},
        {kEnglish, {}, {}},      {u"ja"_s, {}, {}},
        {u"ko"_s, {}, {}},       {u"fr"_s, {}, {}},
        {u"th"_s, {}, {}},       {u"de"_s, {}, {}},
    };
    return locales;
}

AppLocale AppStrings::resolveLocale(const AppLocale& locale) {
    // Chinese is settled before the loop because the list holds two entries for "zh". Matching by
    // language alone would stop at the first and give Simplified for every Chinese locale.
    if (locale.languageCode == kChinese) {
        // Either sign is enough. "zh" with country "TW" and no script is Traditional, and so is
        // "zh" with script "Hant" and no country.
        if (locale.scriptCode == kTraditional || isTraditionalChineseRegion(locale.countryCode)) {
            return traditionalChinese();
        }
        return simplifiedChinese();
    }
    // Country and script play no part for the other languages: "fr" with country "CA" gives the
    // plain "fr" entry, whose country is empty.
    for (const AppLocale& supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode) {
            return supported;
        }
    }
    // Reached by a language outside the list, such as "es", and by an empty language code.
    return english();
}

// The tag names the table's JSON file, its entry in StringTables and the entry in
// nativeLanguageName(), so a changed spelling has to change in all three places.
QString AppStrings::localeTag(const AppLocale& locale) {
    const AppLocale resolved = resolveLocale(locale);
    if (resolved.languageCode != kChinese) {
        return resolved.languageCode;
    }
    return resolved.scriptCode == kTraditional ? u"zh-Hant"_s : u"zh-CN"_s;
}

// Accepts both separators: "zh_Hant_TW" becomes the parts "zh", "Hant" and "TW", which resolve to
// Traditional Chinese. Letters keep their case, so "ZH-TW" matches no language and ends as
// English.
AppLocale AppStrings::fromTag(const QString& tag) {
    QString normalized = tag;
    normalized.replace(u'_', u'-');
    const QStringList parts = normalized.split(u'-');

    AppLocale locale;
    // split() gives at least one part even for an empty tag, so first() has something to return.
    // The language is then empty and resolves to English.
    locale.languageCode = parts.first();
    for (const QString& part : parts) {
        // A script is recognised by its length alone, four letters as in "Hant", and the first
        // such part wins.
        if (part.size() == 4) {
            locale.scriptCode = part;
            break;
        }
    }
    // The search starts after the language, which is itself two or three letters long and would
    // otherwise be taken for the country. Three characters are allowed as well as two because a
    // region may be a number, as in "es-419".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 2 || parts[i].size() == 3) {
            locale.countryCode = parts[i];
            break;
        }
    }
    return resolveLocale(locale);
}

// Tells a real match from a fallback, which resolveLocale() does not: for "es" that function
// returns English, while this one returns false.
bool AppStrings::isSupportedLanguage(const AppLocale& locale) {
    for (const AppLocale& supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode) {
            return true;
        }
    }
    return false;
}

// The names are found by tag, so a locale the app does not speak gets "English", the language it
// would be shown in. A supported locale without an entry here would get an empty name.
QString AppStrings::nativeLanguageName(const AppLocale& locale) {
    static const QHash<QString, QString> names{
        {u"zh-CN"_s, u"简体中文"_s}, {u"zh-Hant"_s, u"繁體中文"_s}, {u"en"_s, u"English"_s},
        {u"ja"_s, u"日本語"_s},      {u"ko"_s, u"한국어"_s},        {u"fr"_s, u"Français"_s},
        {u"th"_s, u"ไทย"_s},         {u"de"_s, u"Deutsch"_s},
    };
    return names.value(localeTag(locale));
}

// The lookup does not consult this list: text() finds a key that is in the tables whether or not
// it is named here. A new text therefore needs its key added in both places for the two to agree.
const QStringList& AppStrings::keys() {
    static const QStringList all{
        u"home"_s,
        u"home_security"_s,
        u"home_more"_s,
        u"home_tagline"_s,
        u"home_signed_out"_s,
        u"home_account_title"_s,
        u"home_account_guest"_s,
        u"home_account_active"_s,
        u"home_signed_in_intro"_s,
        u"home_bound_intro"_s,
        u"home_view_security"_s,
        u"home_explore"_s,
        u"home_security_desc"_s,
        u"home_plaza_desc"_s,
        u"home_museum_desc"_s,
        u"home_more_desc"_s,
        u"quick_register"_s,
        u"forgot_password"_s,
        u"forgot_account"_s,
        u"shared_account_note"_s,
        u"storage_space"_s,
        u"museum_cache"_s,
        u"clear_cache"_s,
        u"language"_s,
        u"version"_s,
        u"register_email"_s,
        u"register_confirm_password"_s,
        u"register_country"_s,
        u"register_subdivision"_s,
        u"register_city"_s,
        u"register_real_name"_s,
        u"register_birth_date"_s,
        u"register_adult"_s,
        u"register_review_policies"_s,
        u"register_shared_account"_s,
        u"register_read_policies"_s,
        u"register_policy_player_rules"_s,
        u"register_policy_privacy"_s,
        u"register_policy_data_processing"_s,
        u"register_accept_rules"_s,
        u"register_accept_privacy"_s,
        u"register_cross_border"_s,
        u"register_code_sent"_s,
        u"registration_form_invalid"_s,
        u"policy_version_mismatch"_s,
        u"policy_view_required"_s,
        u"turnstile_unavailable"_s,
        u"change_password"_s,
        u"old_password"_s,
        u"new_password"_s,
        u"password_changed"_s,
        u"password_invalid"_s,
        u"email_verified"_s,
        u"email_unverified"_s,
        u"plaza_all"_s,
        u"plaza_search"_s,
        u"plaza_new_topic"_s,
        u"plaza_reply"_s,
        u"plaza_title"_s,
        u"plaza_body"_s,
        u"plaza_publish"_s,
        u"plaza_choose_category"_s,
        u"plaza_choose_topic"_s,
        u"plaza_more"_s,
        u"plaza_bookmark"_s,
        u"plaza_report"_s,
        u"plaza_reported"_s,
        u"plaza_select_character"_s,
        u"plaza_character_required"_s,
        u"plaza_images_pending_cdn"_s,
        u"museum_search"_s,
        u"museum_heading_level"_s,
        u"museum_cdn_unavailable"_s,
        u"museum_choose_item"_s,
        u"museum_no_items"_s,
        u"museum_favorite"_s,
        u"app_name"_s,
        u"token"_s,
        u"game"_s,
        u"news"_s,
        u"museum"_s,
        u"pet_guide"_s,
        u"work_guide"_s,
        u"story_guide"_s,
        u"player"_s,
        u"support"_s,
        u"bind"_s,
        u"offline_ready"_s,
        u"copy"_s,
        u"login_approval"_s,
        u"no_pending_login_challenges"_s,
        u"approve"_s,
        u"reject"_s,
        u"login_challenge_resolved"_s,
        u"security_devices"_s,
        u"not_bound"_s,
        u"time_warning"_s,
        u"public_loading"_s,
        u"sign_in"_s,
        u"community"_s,
        u"faq"_s,
        u"official_game_website"_s,
        u"download_game"_s,
        u"official_player_center"_s,
        u"contact_support"_s,
        u"retry"_s,
        u"cancel"_s,
        u"copy_link"_s,
        u"website_open_failed"_s,
        u"website_link_copied"_s,
        u"network_error"_s,
        u"content_outdated"_s,
        u"game_update_unavailable"_s,
        u"news_update_unavailable"_s,
        u"guide_update_unavailable"_s,
        u"support_update_unavailable"_s,
        u"account_service_unavailable"_s,
        u"login_invalid_credentials"_s,
        u"login_verified_email_required"_s,
        u"login_email_delivery_unavailable"_s,
        u"login_rate_limited"_s,
        u"login_otp_invalid"_s,
        u"login_otp_locked"_s,
        u"sentrel_service_unavailable"_s,
        u"account_signed_in"_s,
        u"initializing_security_device"_s,
        u"retry_device_setup"_s,
        u"sign_in_again"_s,
        u"device_replacement_required"_s,
        u"device_key_revoked"_s,
        u"cross_account_device_binding_forbidden"_s,
        u"device_setup_rejected"_s,
        u"account_session_expired"_s,
        u"platform_security_unavailable"_s,
        u"setup_error_reference"_s,
        u"manage_security_devices"_s,
        u"emergency_unbind"_s,
        u"existing_account_login"_s,
        u"no_registration"_s,
        u"account_label"_s,
        u"password_label"_s,
        u"email_otp"_s,
        u"send_email_otp"_s,
        u"password_verified"_s,
        u"use_local_token"_s,
        u"complete_login"_s,
        u"sms_otp"_s,
        u"sms_unavailable"_s,
        u"binding_code"_s,
        u"binding_code_help"_s,
        u"waiting_binding"_s,
        u"bound"_s,
        u"copy_binding_code"_s,
        u"open_website"_s,
        u"refresh_status"_s,
        u"complete_web_binding"_s,
        u"dynamic_code"_s,
        u"dynamic_after_binding"_s,
        u"unlock_token"_s,
        u"biometric_reason"_s,
        u"biometric_enable_reason"_s,
        u"biometric_unlock_setting"_s,
        u"biometric_unlock_help"_s,
        u"biometric_unavailable"_s,
        u"biometric_enable_failed"_s,
        u"continue_without_biometrics"_s,
        u"sessions"_s,
        u"notifications"_s,
        u"account_recovery"_s,
        u"account_management"_s,
        u"account_sign_out"_s,
        u"request_account_deletion"_s,
        u"official_browser"_s,
        u"close"_s,
        u"web_back"_s,
        u"web_forward"_s,
        u"external_website_title"_s,
        u"external_website_domain"_s,
        u"open_external_browser"_s,
        u"open_full_browser"_s,
        u"full_browser_unavailable"_s,
        u"bind_on_device"_s,
        u"bind_password"_s,
        u"bind_email_code"_s,
        u"bind_success"_s,
        u"bind_failed"_s,
        u"binding_device_setup_needed"_s,
        u"web_sso_failed"_s,
        u"select_file_title"_s,
        u"select_file_disclosure"_s,
        u"continue_action"_s,
        u"privacy_summary"_s,
        u"privacy_policy"_s,
        u"terms_of_service"_s,
        u"official_website"_s,
        u"token_other_account"_s,
        u"token_other_account_named"_s,
        u"token_not_recognised"_s,
        u"token_remove"_s,
        u"token_remove_body"_s,
        u"token_replace"_s,
        u"token_replace_body"_s,
        u"device_key_missing"_s,
        u"time_follows_service_ahead"_s,
        u"time_follows_service_behind"_s,
        u"duration_seconds"_s,
        u"duration_minutes_seconds"_s,
        u"duration_hours_minutes"_s,
        u"token_secret_invalid"_s,
        u"vault_unavailable"_s,
        u"password_verified_email"_s,
        u"login_email_otp_invalid"_s,
        u"login_challenge_invalid"_s,
        u"current_password_incorrect"_s,
        u"register_username_taken"_s,
        u"register_email_taken"_s,
        u"register_email_code_invalid"_s,
        u"register_start_again"_s,
        u"policy_wait_seconds"_s,
        u"code_copied"_s,
        u"binding_code_copied"_s,
        u"preference_not_saved"_s,
        u"keyring_unlock_pending"_s,
        u"security_chip_not_answering"_s,
        u"security_chip_not_permitted"_s,
        u"security_chip_missing"_s,
        u"plaza_posts"_s,
        u"plaza_title_required"_s,
        u"plaza_body_too_long"_s,
        u"plaza_report_reason"_s,
        u"plaza_reply_sent"_s,
        u"register_resend_code"_s,
        u"register_resend_wait"_s,
        u"register_previous_step"_s,
        u"plaza_unreachable"_s,
        u"token_signed_out_intro"_s,
    };
    return all;
}

}  // namespace veltora
