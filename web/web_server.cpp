/*
 * Serves the archive's web pages, downloads and JSON API over HTTP or TLS. Dispatch() gets a
 * request from the HTTP server, Handle() matches its path against kRoutes, settles who is asking
 * and calls the route's handler, and the Reply travels back to Dispatch(), which adds the common
 * headers and writes it out. Handlers share one open store, the sessions and a cache of gathered
 * months, and take the time from the request. Open() has to succeed before requests are served,
 * because the handlers that read the store use store_ without checking it.
 */
#include "web_server.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QUrlQuery>

#include <map>
#include <vector>

#include "acknowledgements.h"
#include "api_tokens.h"
#include "audit.h"
#include "login_guard.h"
#include "pages.h"
#include "poll_request.h"
#include "query_statistics.h"
#include "web_data.h"
#include "web_tables.h"

namespace talvik::web {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

const char kSessionCookie[] = "talvik_session";
const char kLoginCookie[] = "talvik_login";  // the login form's CSRF token, before any session
// Bytes of a request body, 65536. Handle() refuses what is larger, so a body of exactly this size
// still passes.
constexpr qsizetype kMaxBody = 64 * 1024;
// Counted in bytes of UTF-8, not in letters: 500 bytes hold 250 Cyrillic letters.
constexpr std::size_t kMaxComment = 500;

// Texts of the answers.
const char kWrongLogin[] = "Неверное имя пользователя или пароль.";
// LoginSubmit() fills %1 with the login as cut for counting, %2 with the time the lock ends and %3
// with the minutes left.
const char kLocked[] = "Слишком много неудачных попыток входа для «%1»: вход закрыт до %2 (ещё %3 мин).";
const char kStaleForm[] = "Форма устарела или подделана: откройте страницу заново и повторите.";
const char kNoRight[] = "Недостаточно прав: это может сделать оператор или администратор.";
const char kNotFoundTitle[] = "Не найдено";
const char kNotFound[] = "Такой страницы нет.";
const char kNoMeter[] = "Прибора с таким заводским номером нет в базе показаний.";
const char kSeveralMeters[] =
    "Этот заводской номер есть у нескольких приборов на разных узлах учета: укажите узел (node=).";
const char kBadDate[] = "Неверная дата: нужен месяц ГГГГ-ММ или сутки ГГГГ-ММ-ДД.";
const char kStoreFailedTitle[] = "База показаний недоступна";
const char kNoItem[] = "Такого пункта в списке внимания нет (список мог измениться): откройте страницу заново.";
// A complete JSON body, sent as it stands without QJsonDocument, so the quotes and braces here
// have to stay valid JSON.
const char kApiUnauthorized[] = "{\"error\":\"нужен ключ API: заголовок Authorization: Bearer КЛЮЧ\"}";
const char kApiNotFound[] = "{\"error\":\"не найдено\"}";
const char kTooLarge[] = "Слишком большой запрос.";
const char kPollAsked[] =
    "Опрос узла «%1» заказан: обход «%2» с заданиями «%3». Его возьмет следующий опрос talvarc-cli poll с этими "
    "заданиями; ход виден в таблице ниже.";
// Takes the same three values in the same order as kPollAsked: RoundsPoll() picks one of the two
// texts and fills either with one arg() call.
const char kPollAlready[] = "Опрос узла «%1» уже заказан и ждет опроса: обход «%2» с заданиями «%3».";
const char kPollRefused[] = "Опрос не заказан: %1.";

std::string Utf8(const QString& s) { return s.toStdString(); }

// Splits the Cookie header at ';' and trims each part, since browsers put a space after the
// semicolon. The name must match whole, the first cookie of that name wins, and the value is what
// follows the first '='. An absent cookie gives an empty string.
std::string Cookie(const QHttpServerRequest& request, const char* name) {
  const QByteArray header = request.value("Cookie");
  for (const QByteArray& part : header.split(';')) {
    const QByteArray item = part.trimmed();
    const qsizetype eq = item.indexOf('=');
    if (eq > 0 && item.left(eq) == name) return item.mid(eq + 1).toStdString();
  }
  return {};
}

// application/x-www-form-urlencoded
std::map<std::string, std::string> FormFields(const QByteArray& body) {
  std::map<std::string, std::string> fields;
  QByteArray text = body;
  // Done before percent-decoding: a real plus arrives as %2B and must survive. In the same way the
  // text is split at '&' first, so %26 stays inside its value: "a=1%2B1+x%26y" gives a = "1+1
  // x&y".
  text.replace('+', ' ');
  for (const QByteArray& pair : text.split('&')) {
    const qsizetype eq = pair.indexOf('=');
    // Drops a pair with no '=' (eq is -1) and one with an empty name (eq is 0).
    if (eq <= 0) continue;
    const std::string key = QByteArray::fromPercentEncoding(pair.left(eq)).toStdString();
    // The first of repeated fields is kept, later ones are ignored.
    if (!fields.count(key)) fields[key] = QByteArray::fromPercentEncoding(pair.mid(eq + 1)).toStdString();
  }
  return fields;
}

// The month by the server's local time zone, not by UTC, so it turns at local midnight.
Month ThisMonth(std::int64_t nowS) {
  const QDate d = QDateTime::fromSecsSinceEpoch(nowS).date();
  return Month{d.year(), d.month()};
}

// Pads the day by hand to the YYYY-MM-DD form: 5 March 2024 gives "2024-03" + "-" + "0" + "5".
std::string DayText(const PcDateTime& d) {
  return Month{d.year, d.month}.Text() + "-" + (d.day < 10 ? "0" : "") + std::to_string(d.day);
}

PcDateTime Yesterday(std::int64_t nowS) {
  // The step back is made on the calendar date, not by subtracting 86400 seconds, so months, years
  // and clock changes come out right: 1 March 2024 gives 29 February.
  const QDate d = QDateTime::fromSecsSinceEpoch(nowS).date().addDays(-1);
  return PcDateTime{d.year(), d.month(), d.day(), 0, 0, 0};
}

}  // namespace

// How Handle() admits a request: Public and Static go straight to the handler with no session
// looked up, Session needs a signed-in user, Api takes either a session or a Bearer token.
enum class Access { Public, Static, Session, Api };

// What a handler knows of its request. Dispatch() fills the address and time, Handle() the
// captures and, past the Public and Static routes, the session and viewer. The form is parsed by
// Handle() for POSTs with a session and by LoginSubmit() for itself. Since http is a reference, a
// Request must not outlive the call that made it.
struct WebServer::Request {
  const QHttpServerRequest& http;
  QStringList captures;
  std::string remote;
  std::int64_t nowS = 0;
  std::string cookie;  // the session's
  std::optional<Session> session;
  Viewer viewer;
  std::map<std::string, std::string> form;
  std::string Query(const char* key) const {
    // An absent key gives an empty string here, the same as an empty value; OptionalQuery() tells
    // them apart.
    return Utf8(http.query().queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded));
  }
  // A key the request may leave out (absent is not the same as empty).
  std::optional<std::string> OptionalQuery(const char* key) const {
    // MetersNamed() depends on the difference: "node=" asks for the meter read on site, while no
    // node at all leaves the serial's meters on whatever nodes they are.
    if (!http.query().hasQueryItem(QString::fromLatin1(key))) return std::nullopt;
    return Query(key);
  }
  // Number 0 is the whole path and 1 the first group in the route's pattern. A number past the
  // last group gives an empty string.
  std::string Capture(int n) const { return Utf8(captures.value(n)); }
};

// A handler's answer, a 200 HTML page unless changed. Content-Type has its own field, and
// Dispatch() works out Content-Length, so neither belongs in `headers`.
struct WebServer::Reply {
  Status status = Status::Ok;
  QByteArray type = "text/html; charset=utf-8";
  QByteArray body;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  bool cacheable = false;  // static files only
};

namespace {

using Reply = WebServer::Reply;

Reply Page(const std::string& html, Status status = Status::Ok) {
  Reply r;
  r.status = status;
  r.body = QByteArray::fromStdString(html);
  return r;
}

Reply Redirect(const QByteArray& to) {
  Reply r;
  // 303 makes the browser fetch the target with GET even after a POST, so reloading the page it
  // lands on does not send the form again.
  r.status = Status::SeeOther;
  r.headers.emplace_back("Location", to);
  return r;
}

Reply Json(const std::string& json, Status status = Status::Ok) {
  Reply r;
  r.status = status;
  r.type = "application/json; charset=utf-8";
  r.body = QByteArray::fromStdString(json);
  return r;
}

Reply Download(std::string bytes, const QByteArray& type, std::string fileName) {
  // The name goes into a header: only letters, digits, '.', '_', '-' of it.
  std::erase_if(fileName, [](char c) {
    // A quote or a line break would end the file name or the header early. The test works on
    // bytes, so letters outside ASCII drop out whole: "A/12 7.csv" becomes "A127.csv".
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-');
  });
  Reply r;
  r.type = type;
  r.body = QByteArray::fromStdString(bytes);
  r.headers.emplace_back("Content-Disposition", QByteArray("attachment; filename=\"") + fileName.c_str() + "\"");
  return r;
}

}  // namespace

// One row of the routing table. Handle() compares the viewer's role with `role` using <, so the
// values of Role have to rise with the rights. A request admitted by a token is handed on before
// that comparison, so rows with Access::Api are to stay at Role::Viewer.
struct WebServer::Route {
  Method method;
  const char* path;  // a whole-path regular expression
  Access access;
  Role role;
  Reply (WebServer::*handler)(Request&);
};

// Every page and what it needs. A path that matches none is 404; nothing is
// ever looked up on the disk by a name from the request.
const WebServer::Route WebServer::kRoutes[] = {
    {Method::Get, "/login", Access::Public, Role::Viewer, &WebServer::LoginForm},
    {Method::Post, "/login", Access::Public, Role::Viewer, &WebServer::LoginSubmit},
    {Method::Post, "/logout", Access::Session, Role::Viewer, &WebServer::Logout},
    {Method::Get, "/static/(web\\.css|web\\.js)", Access::Static, Role::Viewer, &WebServer::Static},
    {Method::Get, "/", Access::Session, Role::Viewer, &WebServer::Fleet},
    {Method::Get, "/meter/([^/]{1,64})", Access::Session, Role::Viewer, &WebServer::Meter},
    {Method::Get, "/summary", Access::Session, Role::Viewer, &WebServer::SummaryIndex},
    {Method::Get, "/summary/(\\d{4}-\\d{2})", Access::Session, Role::Viewer, &WebServer::Summary},
    {Method::Get, "/attention", Access::Session, Role::Viewer, &WebServer::Attention},
    {Method::Post, "/attention/acknowledge", Access::Session, Role::Operator, &WebServer::AttentionAcknowledge},
    {Method::Get, "/rounds", Access::Session, Role::Viewer, &WebServer::Rounds},
    {Method::Post, "/rounds/poll", Access::Session, Role::Operator, &WebServer::RoundsPoll},
    {Method::Get, "/download/hourly/([^/]{1,64})/(\\d{4}-\\d{2}-\\d{2})\\.csv", Access::Session, Role::Viewer,
     &WebServer::DownloadHourly},
    {Method::Get, "/download/daily/([^/]{1,64})/(\\d{4}-\\d{2})\\.csv", Access::Session, Role::Viewer,
     &WebServer::DownloadDaily},
    {Method::Get, "/download/summary/(\\d{4}-\\d{2})\\.(txt|csv|pdf)", Access::Session, Role::Viewer,
     &WebServer::DownloadSummary},
    {Method::Get, "/api/meters", Access::Api, Role::Viewer, &WebServer::ApiMeters},
    {Method::Get, "/api/meters/([^/]{1,64})/(hourly|daily|monthly)", Access::Api, Role::Viewer,
     &WebServer::ApiHistory},
};

WebServer::WebServer(StoreLocation location, WebConfig config)
    : location_(std::move(location)), config_(std::move(config)),
      now_([] { return QDateTime::currentSecsSinceEpoch(); }) {
  // No routes are registered with the HTTP server itself, so its handler for unmatched requests
  // receives them and the routing is left to kRoutes.
  http_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    Dispatch(request, std::move(responder));
  });
}

WebServer::~WebServer() = default;

// Returns an empty string when the server is ready, otherwise the reason. Each step stops the
// rest: libsodium, the store, the query statistics, then the web tables, which live in the same
// database.
QString WebServer::Open() {
  if (!SodiumReady()) return QStringLiteral("libsodium не запускается");
  store_ = std::make_unique<ReadingStore>(location_);
  // Opened for writing because acknowledgements, the audit and poll requests are stored here
  // besides the readings being read.
  if (QString why = store_->Open(ReadingStore::OpenMode::Write); !why.isEmpty()) return why;
  // The fleet's month is a few queries over every meter: the planner must
  // know the store's shape to seek each meter's rows.
  if (QString why = RefreshQueryStatistics(*store_); !why.isEmpty()) return why;
  QSqlDatabase db = store_->Database();
  return EnsureWebTables(db);
}

// Returns the port bound, or 0 with the reason in *why, which is left untouched on success. With
// port 0 the system picks a free one and the return value tells which.
quint16 WebServer::Listen(const QHostAddress& host, quint16 port, QString* why) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!config_.tlsCert.isEmpty()) {
    QFile certFile(config_.tlsCert), keyFile(config_.tlsKey);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
      *why = QStringLiteral("не читается сертификат или ключ TLS: %1, %2").arg(config_.tlsCert, config_.tlsKey);
      return 0;
    }
    const QSslCertificate cert(&certFile, QSsl::Pem);
    // Read into memory because the key may be parsed twice, and a file read by the first attempt
    // would be at its end for the second.
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    // QSslKey has to be told the algorithm and gives a null key on a mismatch, so RSA is tried
    // first and then EC.
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
      *why = QStringLiteral("сертификат или ключ TLS не в формате PEM");
      return 0;
    }
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(key);
  }
  // A backlog for a centre's bursts: 100 browsers at once are not turned
  // away to their SYN retry (QTcpServer's own backlog is 50). Under TLS the
  // listener is a QSslServer, which hands over a connection only after its
  // handshake (sslSetup alone covers the HTTP server's own listen(), not a
  // listener given to bind()).
  QTcpServer* tcp = nullptr;  // the HTTP server's child: it goes with it
  if (config_.tlsCert.isEmpty()) {
    tcp = new QTcpServer(&http_);
  } else {
    auto* ssl = new QSslServer(&http_);
    // Set before listening, so that the first connection already finds the certificate and key.
    ssl->setSslConfiguration(tls);
    tcp = ssl;
  }
  // Has to come before listen(), which is where the system is given the backlog.
  tcp->setListenBacklogSize(1024);
  quint16 bound = 0;
  if (tcp->listen(host, port)) {
    bound = tcp->serverPort();
    http_.bind(tcp);
  } else {
    // The listener is already a child of http_, so after a failed attempt it would otherwise stay
    // until the server is destroyed.
    delete tcp;
  }
  if (bound == 0) *why = QStringLiteral("не удалось слушать %1:%2 (порт занят или нет прав)").arg(host.toString()).arg(port);
  return bound;
}

void WebServer::Dispatch(const QHttpServerRequest& http, QHttpServerResponder&& responder) {
  // The values go by position in the order Request declares its fields, so a field added in the
  // middle moves the rest. The clock is read once here: the session check, the cache, the audit
  // and the page then agree on the time.
  Request request{http, {}, Utf8(http.remoteAddress().toString()), now_(), {}, {}, {}, {}};
  Reply reply = Handle(request);
  // Every answer: no framing by another site, nothing from elsewhere, no guessing of types.
  reply.headers.emplace_back("Content-Security-Policy", "default-src 'self'");
  reply.headers.emplace_back("X-Frame-Options", "DENY");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  reply.headers.emplace_back("Referrer-Policy", "no-referrer");
  // Pages hold readings and form tokens, so the browser is told to store none of them. The
  // stylesheet and script may be reused for 300 seconds.
  reply.headers.emplace_back("Cache-Control", reply.cacheable ? "private, max-age=300" : "no-store");
  if (config_.secureCookies || !config_.tlsCert.isEmpty())
    reply.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
  // The order is fixed by HTTP: status line, headers, body. The length is that of the encoded
  // bytes, so the body must not change after it is written.
  responder.writeStatusLine(reply.status);
  responder.writeHeader("Content-Type", reply.type);
  for (const auto& [name, value] : reply.headers) responder.writeHeader(name, value);
  responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
  responder.writeBody(reply.body);
}

// Checks run from cheap to costly: path and method, body size, then session or token, role, and
// for a POST the form token. A handler behind Access::Session can therefore rely on r.viewer being
// filled and its role being sufficient.
WebServer::Reply WebServer::Handle(Request& r) {
  // Compiled once, on the first request, in the order of kRoutes: the loop below uses one index
  // for both. Anchoring makes a pattern cover the whole path, so "/summary" does not also match
  // "/summary/2024-03".
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> out;
    for (const Route& route : kRoutes)
      out.emplace_back(QRegularExpression::anchoredPattern(QString::fromLatin1(route.path)));
    return out;
  }();
  // Patterns see the decoded path, so their length limits count characters and not percent codes:
  // a Cyrillic letter sent as %D0%90 is one of the 64 allowed in a serial.
  const QString path = r.http.url().path(QUrl::FullyDecoded);
  const bool api = path.startsWith(QStringLiteral("/api/"));
  const Route* found = nullptr;
  bool otherMethod = false;
  for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
    const QRegularExpressionMatch m = patterns[i].match(path);
    if (!m.hasMatch()) continue;
    if (kRoutes[i].method != r.http.method()) {
      // The search goes on because a path may have a row for each method, as /login has for GET
      // and POST. Only when no row fits both does the answer become 405 instead of 404.
      otherMethod = true;
      continue;
    }
    found = &kRoutes[i];
    r.captures = m.capturedTexts();
    break;
  }
  if (!found && otherMethod) {
    Reply reply = Page(MessagePage(nullptr, kNotFoundTitle, kNotFound), Status::MethodNotAllowed);
    return reply;
  }
  if (!found) return api ? Json(kApiNotFound, Status::NotFound) : Page(MessagePage(nullptr, kNotFoundTitle, kNotFound), Status::NotFound);
  // Tested before FormFields() copies and splits the body. No session has been looked up yet, so
  // the page is made without a viewer.
  if (r.http.body().size() > kMaxBody) return Page(MessagePage(nullptr, kTooLarge, kTooLarge), Status::PayloadTooLarge);
  if (found->access == Access::Public || found->access == Access::Static) return (this->*found->handler)(r);

  QSqlDatabase db = store_->Database();
  r.cookie = Cookie(r.http, kSessionCookie);
  r.session = sessions_.Touch(r.cookie, r.nowS);
  std::optional<Role> role;
  if (r.session) {
    // Read from the database on each such request and not kept in the session, so a changed role
    // or a removed user takes effect at the next click.
    role = UserRole(db, r.session->login);
    if (!role) {  // removed meanwhile
      sessions_.End(r.cookie);
      r.session.reset();
    }
  }
  // A signed-in browser may use the API too and falls through to the role check below. The token
  // is tried only when there is no session.
  if (found->access == Access::Api && !r.session) {
    const QByteArray auth = r.http.value("Authorization");
    if (auth.startsWith("Bearer ")) {
      // 7 is the length of "Bearer " with its space, so "Bearer abc" leaves "abc".
      if (const auto name = TokenName(db, auth.mid(7).trimmed().toStdString())) {
        r.viewer = Viewer{"api:" + *name, Role::Viewer, {}};  // tokens read only
        return (this->*found->handler)(r);
      }
    }
    return Json(kApiUnauthorized, Status::Unauthorized);
  }
  // A POST whose session has ended lands here as well; the 303 turns it into a GET of the login
  // form, and what the form held is not carried over.
  if (!r.session) return Redirect("/login");
  // The role is certain to be set: a session whose user has none was dropped above.
  r.viewer = Viewer{r.session->login, *role, r.session->csrf};
  if (*role < found->role) return Page(MessagePage(&r.viewer, "Нет прав", kNoRight), Status::Forbidden);
  if (found->method == Method::Post) {
    r.form = FormFields(r.http.body());
    // The page's form must carry the session's own token, which another site cannot read, though
    // the browser might send the cookie for it. A missing field reads as an empty string.
    if (!SameSecret(r.form["csrf"], r.session->csrf))
      return Page(MessagePage(&r.viewer, "Форма отклонена", kStaleForm), Status::Forbidden);
  }
  return (this->*found->handler)(r);
}

WebServer::Reply WebServer::LoginForm(Request&) {
  // The token goes both into the form and into a cookie, and LoginSubmit() compares the two.
  // Nothing is remembered on the server for a visitor who has not signed in.
  const std::string token = RandomToken();
  Reply reply = Page(LoginPage(token, {}, {}));
  reply.headers.emplace_back("Set-Cookie", QByteArray(kLoginCookie) + "=" + token.c_str() +
                                               "; Path=/login; HttpOnly; SameSite=Strict" +
                                               (config_.secureCookies || !config_.tlsCert.isEmpty() ? "; Secure" : ""));
  return reply;
}

// Parses and checks its own form, since Handle() passes public routes on before its token check.
// The order matters: form token, lock, password, and only then a session.
WebServer::Reply WebServer::LoginSubmit(Request& r) {
  r.form = FormFields(r.http.body());
  const std::string login = r.form["login"];
  const std::string token = Cookie(r.http, kLoginCookie);
  if (!SameSecret(r.form["csrf"], token)) return Page(MessagePage(nullptr, "Форма отклонена", kStaleForm), Status::Forbidden);
  QSqlDatabase db = store_->Database();
  // Failures are looked up and audited under at most 64 bytes of the name, so an overlong login
  // cannot swell the records. The password check still gets the full login.
  const std::string key = login.substr(0, 64);
  const auto failures = FailedLoginTimes(db, key, r.nowS - kWindowS - kLockS);
  // Asked before the password is checked, so during a lock even the right password is refused.
  if (const auto until = LockedUntil(failures, r.nowS)) {
    Audit(db, r.nowS, key, kEventLoginLocked, {}, r.remote);
    // Adding 59 rounds the minutes up, so the text does not say 0 while the lock holds: 61 seconds
    // left give 120 / 60 = 2, and 1 second gives 1.
    const QString text = QString::fromUtf8(kLocked)
                             .arg(QString::fromStdString(key),
                                  QDateTime::fromSecsSinceEpoch(*until).toString(QStringLiteral("HH:mm:ss")))
                             .arg((*until - r.nowS + 59) / 60);
    return Page(LoginPage(token, login, Utf8(text)), Status::TooManyRequests);
  }
  if (!CheckPassword(db, login, r.form["password"])) {
    Audit(db, r.nowS, key, kEventLoginFailed, {}, r.remote);
    // The form is shown again with the same token, which still matches the cookie the browser
    // holds, so no new cookie is needed. The text does not say whether the name or the password
    // was wrong.
    return Page(LoginPage(token, login, kWrongLogin), Status::Unauthorized);
  }
  Audit(db, r.nowS, login, kEventLogin, {}, r.remote);
  const std::string cookie = sessions_.Create(login, r.nowS);
  Reply reply = Redirect("/");
  const QByteArray secure = config_.secureCookies || !config_.tlsCert.isEmpty() ? "; Secure" : "";
  reply.headers.emplace_back("Set-Cookie", QByteArray(kSessionCookie) + "=" + cookie.c_str() +
                                               "; Path=/; HttpOnly; SameSite=Strict" + secure);
  // Removes the login form's cookie. The path has to be the one it was set with, or the browser
  // would treat this as a different cookie and keep the old one.
  reply.headers.emplace_back("Set-Cookie", QByteArray(kLoginCookie) + "=; Path=/login; Max-Age=0; HttpOnly; SameSite=Strict" + secure);
  return reply;
}

WebServer::Reply WebServer::Logout(Request& r) {
  QSqlDatabase db = store_->Database();
  Audit(db, r.nowS, r.viewer.login, kEventLogout, {}, r.remote);
  // Ends the session on the server, so a copy of the cookie is of no use afterwards; clearing it
  // in the browser is the lesser half.
  sessions_.End(r.cookie);
  Reply reply = Redirect("/login");
  reply.headers.emplace_back("Set-Cookie", QByteArray(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
  return reply;
}

WebServer::Reply WebServer::StoreFailed(Request& r, const QString& why) {
  return Page(MessagePage(&r.viewer, kStoreFailedTitle, Utf8(why)), Status::ServiceUnavailable);
}

WebServer::Reply WebServer::NotFound(Request& r) {
  return Page(MessagePage(&r.viewer, kNotFoundTitle, kNotFound), Status::NotFound);
}

WebServer::Reply WebServer::Fleet(Request& r) {
  const std::string monthText = r.Query("month");
  const std::optional<Month> month = monthText.empty() ? ThisMonth(r.nowS) : ParseMonth(monthText);
  if (!month) return Page(MessagePage(&r.viewer, "Парк приборов", kBadDate), Status::BadRequest);
  // The rows are this request's own, so the filter and the sort below leave the cached month as it
  // was for the next viewer.
  auto fleet = GatherFleet(months_.Get(*store_, *month, r.nowS));
  if (!fleet.error.isEmpty()) return StoreFailed(r, fleet.error);
  const std::string filter = r.Query("q"), sort = r.Query("sort");
  if (!filter.empty()) {
    // Case folding works on QString because it covers Cyrillic, which a comparison by bytes would
    // not. A row stays if its node or its serial contains the text.
    const QString needle = QString::fromStdString(filter).toCaseFolded();
    std::erase_if(fleet.data, [&](const FleetRow& row) {
      return !QString::fromStdString(row.node).toCaseFolded().contains(needle) &&
             !QString::fromStdString(row.serial).toCaseFolded().contains(needle);
    });
  }
  const auto by = [&](auto field) {
    // Stable, so rows with equal fields keep the order they were gathered in. Text is compared as
    // text: serial "10" comes before "9". An unknown sort name leaves the order alone.
    std::stable_sort(fleet.data.begin(), fleet.data.end(), [&](const FleetRow& a, const FleetRow& b) { return field(a) < field(b); });
  };
  if (sort == "node") by([](const FleetRow& x) { return x.node; });
  if (sort == "serial") by([](const FleetRow& x) { return x.serial; });
  if (sort == "last") by([](const FleetRow& x) { return x.lastRead; });
  // The time of the gathering, not of this request: a page opened at 12:00:40 from a month
  // gathered at 12:00:00 shows 12:00:00. It has to be asked after Get(), which may have gathered
  // anew.
  const std::string asOf = Utf8(QDateTime::fromSecsSinceEpoch(months_.GatheredAt(*month)).toString(QStringLiteral("HH:mm:ss")));
  return Page(FleetPage(r.viewer, month->Text(), asOf, filter, sort, fleet.data));
}

WebServer::Reply WebServer::Meter(Request& r) {
  const std::string dayText = r.Query("day"), monthText = r.Query("month");
  const std::optional<PcDateTime> day = dayText.empty() ? Yesterday(r.nowS) : ParseDay(dayText);
  std::optional<Month> month = monthText.empty() ? std::optional<Month>() : ParseMonth(monthText);
  // Without a month the day's own is shown, so on 1 March the page opens with the last day of
  // February and the month of February. A month that was given but not understood stays empty and
  // is refused on the next line.
  if (monthText.empty() && day) month = Month{day->year, day->month};
  if (!day || !month) return Page(MessagePage(&r.viewer, "Прибор", kBadDate), Status::BadRequest);
  const std::string serial = r.Capture(1);
  const auto meters = MetersNamed(*store_, serial, r.OptionalQuery("node"));
  if (!meters.error.isEmpty()) return StoreFailed(r, meters.error);
  if (meters.data.empty()) return Page(MessagePage(&r.viewer, kNotFoundTitle, kNoMeter), Status::NotFound);
  // The serial belongs to several nodes: the page offers the choice and carries the day and month
  // along. Downloads and the API cannot ask, so OneMeter() answers 409 there.
  if (meters.data.size() > 1) {
    std::vector<std::string> nodes;
    for (const StoredMeter& m : meters.data) nodes.push_back(m.node);
    return Page(MeterChoicePage(r.viewer, serial, nodes, DayText(*day), month->Text()));
  }
  const auto meter = GatherMeter(*store_, meters.data.front(), *day, *month);
  if (!meter.error.isEmpty()) return StoreFailed(r, meter.error);
  return Page(MeterPage(r.viewer, meter.data));
}

// The one meter a download or the API names by serial and, when the serial
// is several meters', by node; otherwise the answer that says why not.
std::optional<WebServer::Reply> WebServer::OneMeter(Request& r, const std::string& serial, StoredMeter& meter,
                                                    bool json) {
  // Nothing returned means success, with `meter` filled in; otherwise the caller sends the
  // returned answer and must not use `meter`. The `json` flag keeps API errors in JSON.
  const auto meters = MetersNamed(*store_, serial, r.OptionalQuery("node"));
  const auto error = [&](const QString& text, Status status) {
    if (!json) return Page(MessagePage(&r.viewer, status == Status::NotFound ? kNotFoundTitle : "Прибор", Utf8(text)), status);
    // Built by QJsonDocument so that quotes or backslashes in a store's message are escaped.
    return Json(QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact).toStdString(),
                status);
  };
  if (!meters.error.isEmpty()) return json ? error(meters.error, Status::ServiceUnavailable) : StoreFailed(r, meters.error);
  if (meters.data.empty()) return json ? error(QString::fromUtf8(kNoMeter), Status::NotFound) : NotFound(r);
  if (meters.data.size() > 1) return error(QString::fromUtf8(kSeveralMeters), Status::Conflict);
  meter = meters.data.front();
  return std::nullopt;
}

WebServer::Reply WebServer::SummaryIndex(Request& r) {
  const std::string monthText = r.Query("month");
  const std::optional<Month> month = monthText.empty() ? ThisMonth(r.nowS) : ParseMonth(monthText);
  if (!month) return Page(MessagePage(&r.viewer, "Сводка за месяц", kBadDate), Status::BadRequest);
  // Turns the month field's ?month=2024-03 into the path /summary/2024-03. The address is built
  // from the parsed month, not from the text received.
  return Redirect(QByteArray("/summary/") + month->Text().c_str());
}

WebServer::Reply WebServer::Summary(Request& r) {
  const std::optional<Month> month = ParseMonth(r.Capture(1));
  // The route's pattern checks only the digits, so 2024-13 gets this far and ParseMonth() has the
  // last word.
  if (!month) return Page(MessagePage(&r.viewer, "Сводка за месяц", kBadDate), Status::NotFound);
  const auto summary = GatherSummary(months_.Get(*store_, *month, r.nowS), *month);
  if (!summary.error.isEmpty()) return StoreFailed(r, summary.error);
  return Page(SummaryPage(r.viewer, summary.data));
}

WebServer::Reply WebServer::Attention(Request& r) {
  const std::string monthText = r.Query("month");
  const std::optional<Month> month = monthText.empty() ? ThisMonth(r.nowS) : ParseMonth(monthText);
  if (!month) return Page(MessagePage(&r.viewer, "Требуют внимания", kBadDate), Status::BadRequest);
  auto items = GatherAttention(months_.Get(*store_, *month, r.nowS), *month);
  if (!items.error.isEmpty()) return StoreFailed(r, items.error);
  QSqlDatabase db = store_->Database();
  const auto acks = Acknowledgements(db, month->Text());
  // Acknowledgements are read afresh for each page and joined by key, not kept with the cached
  // month, so a new one shows at once.
  for (AttentionRow& row : items.data)
    if (const auto it = acks.find(row.key); it != acks.end()) {
      row.acknowledged = true;
      row.by = it->second.login;
      row.at = it->second.at;
      row.comment = it->second.comment;
    }
  return Page(AttentionPage(r.viewer, month->Text(), items.data));
}

WebServer::Reply WebServer::AttentionAcknowledge(Request& r) {
  const std::string key = r.form["key"];
  std::string comment = r.form["comment"];
  if (comment.size() > kMaxComment) comment.resize(kMaxComment);
  // Only an item the list holds now: the key names month, meter and kind.
  const std::string monthText = key.substr(0, key.find('|'));
  // The text before the first '|' of the key; a key without one is tried whole.
  const std::optional<Month> month = ParseMonth(monthText);
  if (!month) return Page(MessagePage(&r.viewer, "Требуют внимания", kNoItem), Status::BadRequest);
  const auto items = GatherAttention(months_.Get(*store_, *month, r.nowS), *month);
  if (!items.error.isEmpty()) return StoreFailed(r, items.error);
  const bool listed = std::any_of(items.data.begin(), items.data.end(), [&](const AttentionRow& row) { return row.key == key; });
  if (!listed) return Page(MessagePage(&r.viewer, "Требуют внимания", kNoItem), Status::BadRequest);
  QSqlDatabase db = store_->Database();
  // Saved first and audited after, so the audit does not record an acknowledgement that failed to
  // be stored.
  if (const QString why = Acknowledge(db, key, r.viewer.login, comment); !why.isEmpty()) return StoreFailed(r, why);
  Audit(db, r.nowS, r.viewer.login, kEventAcknowledge, key, r.remote);
  return Redirect(QByteArray("/attention?month=") + monthText.c_str());
}

WebServer::Reply WebServer::Rounds(Request& r) {
  const auto rounds = GatherRounds(*store_);
  if (!rounds.error.isEmpty()) return StoreFailed(r, rounds.error);
  return Page(RoundsPage(r.viewer, rounds.data));
}

WebServer::Reply WebServer::RoundsPoll(Request& r) {
  const std::string node = r.form["node"];
  const std::string when = Utf8(QDateTime::fromSecsSinceEpoch(r.nowS).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  poll::RequestedPoll asked;
  const poll::StoreAnswer answer = poll::RequestNodePoll(*store_, node, r.viewer.login, when, asked);
  // Two kinds of failure: the store could not be used, which is 503, or the request was refused,
  // which is shown as a notice on the rounds page with status 400.
  if (!answer.Ok() && !answer.refused) return StoreFailed(r, answer.error);
  QSqlDatabase db = store_->Database();
  std::string notice;
  Status status = Status::Ok;
  if (!answer.Ok()) {
    notice = Utf8(QString::fromUtf8(kPollRefused).arg(answer.error));
    status = Status::BadRequest;
  } else {
    // The request is the same however often it is sent: the page shows it, no redirect needed.
    notice = Utf8(QString::fromUtf8(asked.already ? kPollAlready : kPollAsked)
                      .arg(QString::fromStdString(node), QString::fromStdString(asked.round),
                           QString::fromStdString(asked.jobs)));
    // Asking again for a poll that is already waiting adds no second audit record.
    if (!asked.already) Audit(db, r.nowS, r.viewer.login, kEventPollRequested, asked.round, r.remote);
  }
  // Gathered after the request is stored, so the table already includes it.
  auto rounds = GatherRounds(*store_);
  if (!rounds.error.isEmpty()) return StoreFailed(r, rounds.error);
  rounds.data.notice = notice;
  return Page(RoundsPage(r.viewer, rounds.data), status);
}

WebServer::Reply WebServer::DownloadHourly(Request& r) {
  const std::optional<PcDateTime> day = ParseDay(r.Capture(2));
  if (!day) return NotFound(r);
  StoredMeter meter;
  if (auto refused = OneMeter(r, r.Capture(1), meter, false)) return std::move(*refused);
  auto csv = HourlyCsv(*store_, meter, *day);
  if (!csv.error.isEmpty()) return StoreFailed(r, csv.error);
  // The serial comes from the store and the date from the path, as in "12345_chas_2024-03-05.csv".
  return Download(std::move(csv.data), "text/csv; charset=utf-8", meter.serial + "_chas_" + r.Capture(2) + ".csv");
}

WebServer::Reply WebServer::DownloadDaily(Request& r) {
  const std::optional<Month> month = ParseMonth(r.Capture(2));
  if (!month) return NotFound(r);
  StoredMeter meter;
  if (auto refused = OneMeter(r, r.Capture(1), meter, false)) return std::move(*refused);
  auto csv = DailyCsv(*store_, meter, *month);
  if (!csv.error.isEmpty()) return StoreFailed(r, csv.error);
  return Download(std::move(csv.data), "text/csv; charset=utf-8", meter.serial + "_sut_" + r.Capture(2) + ".csv");
}

WebServer::Reply WebServer::DownloadSummary(Request& r) {
  const std::optional<Month> month = ParseMonth(r.Capture(1));
  if (!month) return NotFound(r);
  // The three files of the month, each made from the same gathered month.
  struct Kind {
    const char* extension;
    Gathered<std::string> (*make)(const summary::StoredMonth&, const Month&);
    QByteArray type;
  };
  // The three makers share one signature, so a new format needs a row here and its extension in
  // the route's pattern.
  static const Kind kKinds[] = {{"txt", &SummaryTextFile, "text/plain; charset=windows-1251"},
                                {"csv", &SummaryCsvFile, "text/csv; charset=utf-8"},
                                {"pdf", &SummaryPdfFile, "application/pdf"}};
  const std::string extension = r.Capture(2);
  for (const Kind& kind : kKinds) {
    if (extension != kind.extension) continue;
    auto file = kind.make(months_.Get(*store_, *month, r.nowS), *month);
    if (!file.error.isEmpty()) return StoreFailed(r, file.error);
    // substr(5) takes the month with its leading zero from the path's text: "2024-03" gives "03"
    // and the name "svodka_2024_03.txt".
    const std::string name = "svodka_" + std::to_string(month->year) + "_" + r.Capture(1).substr(5) + "." + extension;
    return Download(std::move(file.data), kind.type, name);
  }
  return NotFound(r);
}

WebServer::Reply WebServer::ApiMeters(Request&) {
  const auto json = MetersJson(*store_);
  if (!json.error.isEmpty())
    return Json(QJsonDocument(QJsonObject{{QStringLiteral("error"), json.error}}).toJson(QJsonDocument::Compact).toStdString(),
                Status::ServiceUnavailable);
  return Json(json.data);
}

WebServer::Reply WebServer::ApiHistory(Request& r) {
  const std::string serial = r.Capture(1), kindName = r.Capture(2);
  // The last case needs no test of its own, as the route's pattern admits just these three words.
  const ArchiveKind kind = kindName == "hourly" ? ArchiveKind::Hourly : kindName == "daily" ? ArchiveKind::Daily : ArchiveKind::Monthly;
  const auto error = [](const QString& text, Status status) {
    return Json(QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact).toStdString(), status);
  };
  StoredMeter meter;
  if (auto refused = OneMeter(r, serial, meter, true)) return std::move(*refused);
  QString usage;
  const auto json = HistoryJson(*store_, meter, kind, r.Query("period"), &usage);
  // A period that could not be used is the caller's mistake, 400, and is looked at before the
  // store's own error, 503. A period left out reaches HistoryJson() as an empty string.
  if (!usage.isEmpty()) return error(usage, Status::BadRequest);
  if (!json.error.isEmpty()) return error(json.error, Status::ServiceUnavailable);
  return Json(json.data);
}

WebServer::Reply WebServer::Static(Request& r) {
  // The two files compiled into the program; the name only picks one of them.
  const bool css = r.Capture(1) == "web.css";
  // The ":/" prefix reads from the resources inside the program, so no path on the disk is
  // involved.
  QFile file(css ? QStringLiteral(":/web/static/web.css") : QStringLiteral(":/web/static/web.js"));
  if (!file.open(QIODevice::ReadOnly)) return NotFound(r);
  Reply reply;
  reply.type = css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8";
  reply.body = file.readAll();
  reply.cacheable = true;
  return reply;
}

}  // namespace talvik::web
