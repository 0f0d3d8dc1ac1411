#include <httplib.h>

#include <QByteArray>

#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

// Small pictures for the guide pages and the board's attachments, kept in the binary so the
// server needs no data folder.
constexpr char kBannerPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwCAMAAADZyI/9AAAABGdBTUEAALGPC/"
    "xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAAk1BMVEUbOmsfPGojP2knQWkrRGgvRmg0SWc4S2"
    "Y8TmZAUGVEU2VJVWRNWGRRWmNVXWJZX2JeYmFiZGFmZ2BqaWBubF9zbl53cV57c11/"
    "dl2DeFyHe1yMfVuQgFqUglqYhVmch1mhililjFipj1etkVaxlFa2llW6mVW+m1TCnlTGoFPLo1LPpVLTqFHXqlHbrVDgsFD///"
    "8Uf+QjAAAAAWJLR0Qwrtwt5AAAAAd0SU1FB+oMHgQgLkBm3lgAAAB9SURBVFjDtcEHAkIAAEDR39BQoqXQoEWk7n+"
    "7TvHfA9tAxlDGSMZYRiBjImMqYyZjLiOUsZCxlBHJWMmIZSQy1jI2MrYydjL2MlIZBxlHGZmMXEYh4yTjLOMi4yqjlFHJuMm4y3jIeMp"
    "4yahlNDLeMloZnYyPjF7GV8ZP9gdgZqcQZYOOhAAAACV0RVh0ZGF0ZTpjcmVhdGUAMjAyNi0xMi0zMFQwNDozMjo0NiswMDowMIYQvSs"
    "AAAAldEVYdGRhdGU6bW9kaWZ5ADIwMjYtMTItMzBUMDQ6MzI6NDYrMDA6MDD3TQWXAAAAAElFTkSuQmCC";
constexpr char kBeastPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAMAAABg3Am1AAAABGdBTUEAALGPC/"
    "xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAABxVBMVEUqH1wsIVwuI1wwJFwxJV0yJl0tIVw1KF"
    "03Kl04LF45LV46LV47Ll4uIlw4K149MF4/"
    "Ml9BM19CNF9DNV81KV05LF49L15AMl9FN2BHOWBJO2BLPGBLPWFMPWEvI1w0J11ENmBIOWBOPmFQQGFSQmFTQ2JURGJURWIrH1w2KV1E"
    "Nl9IOmBWRmJYSGJaSmNcS2NdTGMrIFw8L15HOGBYR2JbSmNeTWNgT2RjUWRkUmRlU2RmVGQ3K15XR2JfTmRmVGVpV2VrWGVtWmVuW2ZP"
    "QGFaSWNnVWVxXmZzYGZ1YWd2Ymd3Y2dVRWJqWGVvXGZzX2Z5ZWd8Z2h9aWh/amh/"
    "a2hiUGRyXmZ6Zmh+"
    "aWiBbGmEb2mGcGmHcmmIcmpoVmWCbWmJc2qMdmqOeGqQeWuRemt0YGd6ZmeFb2mOd2qUfWuXf2yYgWyZgWyAa2iLdWqVfmuchG2fh22h"
    "iG2iiW2Se2uYgGyki26njm6pkG6qkW+ehm2oj26skm+wlW+"
    "yl3CzmHC0mXC4nHG6n3G7oHGxlnC2m3DAo3LCpnLEp3K9oXHHqnPLrXPNr3TJrHPPsXTTtHXVt3Xau3bevnbhwXfmxXftzHn///"
    "84vDwEAAAAAWJLR0SWkWkrOQAAAAd0SU1FB+"
    "oMHgQgLkBm3lgAAAOmSURBVEjHpVb5PypRFMdMKobUULRYGlMIk6UastWQjC3JOpZirIWEqZAtlV22//dFb+PzPJ/"
    "73vfn7733nO8553tuRsb/IzMLgnkpwFBW5tfsbIjHFwhzchEkN0co4POg7L/"
    "S82B+PiIqEEvQFCTiAhGSz4fzPo8FLiySytDiErlCqVIpFfKSYlQmLSqEP4mstEwoFZdXKNRYJa7RajV4JaZWVJSLpcKy0j/"
    "Qq6BqRFajU2F4bV09oU+BqK+rxTGVrkaGVENVH/"
    "kNsKBR0qTENM0Go4lsaTWbW1tIk9HQrMGUTZJGAdzw4X64TYTq1Hg70UF2dlmsVApWS1cn2UG042odKmqD378BCUSovFvbYyRtFqrX3k"
    "f399N99l7KYiONPdpuOSoSQO/yrW5M8QcMJvPg0DDtGHGOulyjzhEHPTw0aDYZBlInGqt/"
    "yzyzDJHougeIMZt1nJ6YnJpmZmZnZ5jpqckJetxqGyMGunUSpOyXurBQ1qTWGsbmKLvDOc+4PQuLLLu44HEz806HnZobM2jVTTIh/"
    "LO+hdIaJd5jslFLy64V9yq7tu71+bzra+yqe8W1vETZTD24skZa+KPmcJFYh7UbzVb78gazyW75/"
    "NuBnZ3Att+3xW4yG8t2q9nYjunERd+fyOZLy1Uaghwcd7gYz+6eP8AFQ+FwKMgF/"
    "Hu7HsblGB8kCY2qXMpPdyKUL6vAmjtsQ7RzZXPXu88dHEaOjo+PIocH3L53d3PFSQ/"
    "ZOpqxCll+WloegipwA2kZnph3s3v7XDhycnoWjZ6dnkTC3P4e656fGLaQBlyBIrw3TfmiYnWtsZOiJ5nVLT8XPo9F44mLi0Q8GjsPc/"
    "6tVWaSpjqNtepiEf9V2SxBQQlWZ+rqdUy5WV/"
    "gIBK7TFxd39xcXyUuY5GDgI91Tzl6u0x1WEmBIOs1BaFYXllPWuwj0541P3d4Ek3c3t0nk/d3t4noySHnX/"
    "NMj9gtZH2lXCx8TQLOkShwosXa52QW1reDkdP41V3y4fHxIXl3FT+NBLfXFxhnn7WFwBWSnFdhebmoUqNvpejRmUVvIHR0lri+"
    "f3h6fn56uL9OnB2FAt7FmVGaatVrlGguLy2SSqs3U/2uWda3Ez6OXtwkH59fXp4fkzcX0ePwjo+ddfVTZr1WlZYJ/"
    "ABoSMBJA8sKXDjg1gBuPvD2Bh4g4BEFNwFgmwE3MmCrBDdjcLsHXijgKwt8Kf7D2s0AXuxvnQj2dUhHBvQ5+"
    "RLfAPk9vqRrhBUJAAAAJXRFWHRkYXRlOmNyZWF0ZQAyMDI2LTEyLTMwVDA0OjMyOjQ2KzAwOjAwhhC9KwAAACV0RVh0ZGF0ZTptb2RpZ"
    "nkAMjAyNi0xMi0zMFQwNDozMjo0NiswMDowMPdNBZcAAAAASUVORK5CYII=";

constexpr char kSiteCss[] = R"css(
body { margin: 0; font-family: sans-serif; background: #07152f; color: #e8edf7; }
header.site-header, footer { background: #0d2247; padding: 12px 24px; }
header.site-header a, footer a { color: #f4d27a; margin-right: 16px; }
main { max-width: 880px; margin: 0 auto; padding: 24px; }
main a { color: #8fc1ff; }
.notice { padding: 12px; border-radius: 8px; background: #13305e; }
.notice.error { background: #5e1313; }
form label { display: block; margin: 12px 0 4px; }
input[type=text], input[type=email] { padding: 8px; border-radius: 6px; border: 1px solid #3b5b8c; }
button { padding: 8px 16px; border-radius: 6px; border: 0; background: #f4d27a; color: #07152f; }
)css";

void servePng(httplib::Response& res, const char* base64) {
    res.set_content(QByteArray::fromBase64(QByteArray(base64)).toStdString(), "image/png");
    res.set_header("Cache-Control", "public, max-age=3600");
}

}  // namespace

void registerStaticAssets(httplib::Server& server) {
    server.Get("/static/site.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kSiteCss, "text/css; charset=utf-8");
    });
    server.Get(R"(/static/guide/(banner|world)\.png)",
               [](const httplib::Request&, httplib::Response& res) { servePng(res, kBannerPng); });
    server.Get(R"(/static/guide/(beast|class)\.png)",
               [](const httplib::Request&, httplib::Response& res) { servePng(res, kBeastPng); });
    server.Get("/static/guide/not-a-picture.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("this is text, not a picture", "image/png");
    });
    server.Get(R"(/static/community/[a-z0-9_-]+\.png)",
               [](const httplib::Request&, httplib::Response& res) { servePng(res, kBannerPng); });
}

}  // namespace veltora::devserver
