#pragma once

#include <QString>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veltora::devserver {

// The three languages of the website: "zh", "en", "ja".
struct Localized {
    const char* zh;
    const char* en;
    const char* ja;
    QString in(const QString& lang) const;
};

QString htmlEscape(const QString& text);

struct PageFrame {
    QString lang;
    QString title;
    QString path;          // the page's path below the language segment, e.g. "/support/"
    QString signedInName;  // empty when signed out
};

// A whole page: site header with navigation, main content, footer.
std::string renderPage(const PageFrame& frame, const QString& mainHtml);
void sendHtml(httplib::Response& res, int status, const std::string& html);

// A field of an application/x-www-form-urlencoded body.
QString formValue(const httplib::Request& req, const char* key);

}  // namespace veltora::devserver
