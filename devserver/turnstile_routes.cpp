#include "devserver/turnstile_routes.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <mutex>

#include "build_settings.h"
#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_state.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

constexpr qint64 kTokenSeconds = 300;

// A stand-in for the provider's script: the same entry points the pages use, a visible box, and a
// token fetched from this server for the widget's site key and action.
constexpr char kScript[] = R"js((function () {
  'use strict';
  var script = document.currentScript;
  var base = 'https://challenges.cloudflare.com';
  var params = {};
  if (script && script.src) {
    try {
      var u = new URL(script.src);
      base = u.origin;
      u.searchParams.forEach(function (v, k) { params[k] = v; });
    } catch (e) { /* keep the defaults */ }
  }
  var widgets = {};
  var next = 1;
  function call(fn, arg) {
    if (typeof fn === 'string') { fn = window[fn]; }
    if (typeof fn === 'function') { try { fn(arg); } catch (e) { setTimeout(function () { throw e; }); } }
  }
  function find(ref) {
    if (ref === undefined || ref === null) {
      for (var k in widgets) { return widgets[k]; }
      return null;
    }
    if (typeof ref === 'string' && widgets[ref]) { return widgets[ref]; }
    var el = typeof ref === 'string' ? document.querySelector(ref) : ref;
    for (var id in widgets) { if (widgets[id].el === el) { return widgets[id]; } }
    return null;
  }
  function run(w) {
    w.token = null;
    w.box.textContent = 'Verifying…';
    var x = new XMLHttpRequest();
    x.open('POST', base + '/turnstile/v0/dev/token');
    x.setRequestHeader('Content-Type', 'text/plain');
    x.onload = function () {
      var answer = null;
      try { answer = JSON.parse(x.responseText); } catch (e) { answer = null; }
      if (x.status === 200 && answer && answer.token) {
        w.token = answer.token;
        w.box.textContent = 'Success (development check)';
        call(w.opts.callback, answer.token);
      } else {
        w.box.textContent = 'Verification failed';
        call(w.opts['error-callback'], (answer && answer.error) || 'failed');
      }
    };
    x.onerror = function () {
      w.box.textContent = 'Verification failed';
      call(w.opts['error-callback'], 'network');
    };
    x.send(JSON.stringify({ sitekey: w.opts.sitekey, action: w.opts.action || '' }));
  }
  var api = {
    render: function (container, opts) {
      var el = typeof container === 'string' ? document.querySelector(container) : container;
      if (!el) { throw new Error('turnstile: container not found'); }
      opts = opts || {};
      if (!opts.sitekey) { throw new Error('turnstile: sitekey required'); }
      var id = 'cf-chl-widget-' + (next++);
      var box = document.createElement('div');
      box.className = 'cf-turnstile-standin';
      box.setAttribute('data-widget-id', id);
      box.style.cssText = 'font:13px sans-serif;padding:8px;border:1px solid #888;border-radius:4px;';
      box.textContent = 'Human check (development)';
      el.appendChild(box);
      var w = { id: id, el: el, box: box, opts: opts, token: null };
      widgets[id] = w;
      if (opts.execution !== 'execute') { run(w); }
      return id;
    },
    execute: function (ref) {
      var w = find(ref);
      if (!w) { throw new Error('turnstile: unknown widget'); }
      run(w);
    },
    reset: function (ref) {
      var w = find(ref);
      if (w) { w.token = null; w.box.textContent = 'Human check (development)'; }
    },
    remove: function (ref) {
      var w = find(ref);
      if (w) { w.box.remove(); delete widgets[w.id]; }
    },
    getResponse: function (ref) {
      var w = find(ref);
      return w ? w.token : undefined;
    },
    isExpired: function () { return false; },
    ready: function (fn) { call(fn); }
  };
  window.turnstile = api;
  if (params.render !== 'explicit') {
    var auto = function () {
      var els = document.querySelectorAll('.cf-turnstile');
      for (var i = 0; i < els.length; i++) {
        var d = els[i].dataset;
        api.render(els[i], { sitekey: d.sitekey, action: d.action, callback: d.callback,
                             'error-callback': d.errorCallback });
      }
    };
    if (document.readyState === 'loading') { document.addEventListener('DOMContentLoaded', auto); } else { auto(); }
  }
  if (params.onload) { call(params.onload); }
})();
)js";

void allowAnyOrigin(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Methods", "POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
}

}  // namespace

bool consumeTurnstileToken(DevState& state, const QString& token, const QString& action) {
    auto it = state.turnstileTokens.find(QString::fromStdString(sha256Hex(token.toStdString())));
    if (it == state.turnstileTokens.end()) {
        return false;
    }
    const bool good = it->action == action && it->expiresAt > state.now();
    // Checked once, whatever the outcome, as the provider's verification does.
    state.turnstileTokens.erase(it);
    return good;
}

void registerTurnstileRoutes(httplib::Server& server, DevState& state) {
    server.Get(kTurnstileScriptPath, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kScript, "text/javascript; charset=utf-8");
        res.set_header("Cache-Control", "no-store");
    });
    server.Options(kTurnstileTokenPath, [](const httplib::Request&, httplib::Response& res) {
        allowAnyOrigin(res);
        res.status = 204;
    });
    server.Post(kTurnstileTokenPath, [&state](const httplib::Request& req, httplib::Response& res) {
        allowAnyOrigin(res);
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString sitekey = body.value("sitekey").toString();
        const QString action = body.value("action").toString();
        static const QRegularExpression actionPattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
        std::lock_guard lock(state.mutex);
        if (!state.switches.turnstilePasses) {
            sendError(res, 403, "challenge_failed");
            return;
        }
        if (sitekey != QLatin1String(build::kTurnstileSiteKey)) {
            sendError(res, 400, "sitekey_invalid");
            return;
        }
        if (!actionPattern.match(action).hasMatch()) {
            sendError(res, 400, "action_invalid");
            return;
        }
        const QString token = QStringLiteral("tsv_") + QString::fromStdString(randomToken());
        state.turnstileTokens.insert(QString::fromStdString(sha256Hex(token.toStdString())),
                                     TurnstileToken{action, state.now() + kTokenSeconds});
        sendOk(res, {{"token", token}, {"action", action}});
    });
}

}  // namespace veltora::devserver
