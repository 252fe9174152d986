#pragma once
// talvarc-web's server on Qt HTTP Server: one table of routes, each with who
// may use it; the session, the CSRF token of every form, the lock-out of a
// guessed login, the audit trail and the headers every answer carries are
// decided here once, before any page is gathered (web_data) and written
// (pages). Runs on the thread that made it; its store connection too.
#include <QHostAddress>
#include <QHttpServer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "reading_store.h"
#include "store_queries.h"
#include "sessions.h"
#include "web_data.h"
#include "web_users.h"

namespace talvik::web {

struct WebConfig {
  bool secureCookies = false;  // under TLS (its own or a proxy's): cookies only over HTTPS
  QString tlsCert, tlsKey;     // PEM files; empty: plain HTTP
};

class WebServer {
 public:
  WebServer(StoreLocation location, WebConfig config);
  ~WebServer();
  // Opens the store and the web page's tables; the Russian reason on failure.
  QString Open();
  // The port listened on, 0 on failure (then why says so).
  quint16 Listen(const QHostAddress& host, quint16 port, QString* why);
  // For tests: the clock (seconds since 1970).
  void SetClock(std::function<std::int64_t()> now) { now_ = std::move(now); }

  struct Request;
  struct Reply;

 private:
  void Dispatch(const QHttpServerRequest& request, QHttpServerResponder&& responder);
  Reply Handle(Request& request);

  Reply LoginForm(Request& r);
  Reply LoginSubmit(Request& r);
  Reply Logout(Request& r);
  Reply Fleet(Request& r);
  Reply Meter(Request& r);
  Reply SummaryIndex(Request& r);
  Reply Summary(Request& r);
  Reply Attention(Request& r);
  Reply AttentionAcknowledge(Request& r);
  Reply Rounds(Request& r);
  Reply RoundsPoll(Request& r);
  Reply DownloadHourly(Request& r);
  Reply DownloadDaily(Request& r);
  Reply DownloadSummary(Request& r);
  Reply ApiMeters(Request& r);
  Reply ApiHistory(Request& r);
  Reply Static(Request& r);

  std::optional<Reply> OneMeter(Request& r, const std::string& serial, StoredMeter& meter, bool json);
  Reply StoreFailed(Request& r, const QString& why);
  Reply NotFound(Request& r);

  struct Route;
  static const Route kRoutes[];

  StoreLocation location_;
  WebConfig config_;
  std::unique_ptr<ReadingStore> store_;
  QHttpServer http_;
  SessionTable sessions_;
  MonthCache months_;
  std::function<std::int64_t()> now_;
};

}  // namespace talvik::web
