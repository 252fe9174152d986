/*
 * Puts the common frame around page content. Head writes everything up to the opened body, and
 * each page function then adds its main part and closes the document. PageLayout serves a known
 * viewer, with navigation and logout; LoginPage and a MessagePage without a viewer write a bare
 * frame.
 */
#include "html.h"
#include "pages.h"

namespace talvik::web {

namespace {

// Leaves the body element open, so each caller has to close it. The suffix appears in the window
// title only, not in the page's heading.
void Head(Html& h, const std::string& title) {
  h << "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  h.Text(title) << " — ТАЛВИК</title><link rel=\"stylesheet\" href=\"/static/web.css\">"
                   "<script src=\"/static/web.js\" defer></script></head><body>";
}

}  // namespace

// The title is plain text and is escaped at both its places; the body is Html and goes in
// unchanged.
std::string PageLayout(const Viewer& viewer, const std::string& title, const Html& body) {
  Html h;
  Head(h, title);
  h << "<header><nav><a href=\"/\">Парк приборов</a> <a href=\"/attention\">Требуют внимания</a> "
       "<a href=\"/summary\">Сводка за месяц</a> <a href=\"/rounds\">Обходы</a></nav><form class=\"logout\" method=\"post\" action=\"/logout\">"
       "<span class=\"who\">";
  h.Text(viewer.login) << " (";
  h.Text(RoleName(viewer.role)) << ")</span><input type=\"hidden\" name=\"csrf\" value=\"";
  // Logging out is a POST form, not a link, and carries the viewer's csrf value as a hidden field.
  h.Text(viewer.csrf) << "\"><button type=\"submit\">Выйти</button></form></header><main><h1>";
  h.Text(title) << "</h1>";
  h.Append(body) << "</main></body></html>\n";
  // Moves the buffer out, so h is not to be used afterwards.
  return h.Take();
}

std::string LoginPage(const std::string& csrf, const std::string& login, const std::string& message) {
  Html h;
  Head(h, "Вход");
  h << "<main class=\"login\"><h1>Диспетчерская ТАЛВИК: вход</h1>";
  // An empty message leaves no paragraph at all. The login is filled in again below, the password
  // never is.
  if (!message.empty()) {
    h << "<p class=\"error\" id=\"message\">";
    h.Text(message) << "</p>";
  }
  h << "<form method=\"post\" action=\"/login\"><input type=\"hidden\" name=\"csrf\" value=\"";
  h.Text(csrf) << "\"><label>Имя пользователя <input name=\"login\" id=\"login\" autocomplete=\"username\" value=\"";
  h.Text(login) << "\" required></label><label>Пароль <input type=\"password\" name=\"password\" id=\"password\" "
                   "autocomplete=\"current-password\" required></label><button type=\"submit\" id=\"enter\">Войти"
                   "</button></form></main></body></html>\n";
  return h.Take();
}

std::string MessagePage(const Viewer* viewer, const std::string& title, const std::string& message) {
  Html body;
  body << "<p class=\"error\" id=\"message\">";
  body.Text(message) << "</p>";
  // A null viewer means nobody to name in the header, so the same body gets the bare frame and a
  // link to the login page.
  if (viewer) return PageLayout(*viewer, title, body);
  Html h;
  Head(h, title);
  h << "<main><h1>";
  h.Text(title) << "</h1>";
  h.Append(body) << "<p><a href=\"/login\">Вход</a></p></main></body></html>\n";
  return h.Take();
}

}  // namespace talvik::web
