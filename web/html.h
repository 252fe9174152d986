#pragma once
// The one way a page is written: markup only from string literals of our own
// sources (a consteval constructor refuses anything computed), every other
// text through Text() or Url(), which escape it. A text from the store, a
// node directory or a request therefore cannot become markup by mistake.
#include <string>
#include <string_view>

namespace talvik::web {

class Markup {
 public:
  // consteval: only a constant (a literal in the source) compiles here.
  template <std::size_t N>
  consteval Markup(const char (&literal)[N]) : text_(literal, N - 1) {}  // NOLINT: implicit on purpose
  std::string_view View() const { return text_; }

 private:
  std::string_view text_;
};

class Html {
 public:
  Html& operator<<(Markup markup) {
    out_ += markup.View();
    return *this;
  }
  // Any text for the element's content or a quoted attribute value.
  Html& Text(std::string_view text);
  // A path segment or query value, percent-encoded (safe inside an attribute too).
  Html& Url(std::string_view text);
  Html& Number(long long value);
  // A piece written through Html elsewhere.
  Html& Append(const Html& piece) {
    out_ += piece.out_;
    return *this;
  }
  const std::string& Str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// & < > " ' as entities; invalid UTF-8 bytes as U+FFFD.
std::string EscapeHtml(std::string_view text);
// Everything but A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace talvik::web
