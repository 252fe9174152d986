/*
 * Writes modem commands from a buffer of their own. Each command fills that buffer, then goes
 * through Send, which presets the response bytes and makes one write.
 */
#include "modem_commands.h"

#include <algorithm>
#include <string_view>

#include "cp1251.h"

namespace talvik {

namespace {

constexpr std::uint8_t kModemFillByte = 0x01;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::string_view kEscape = "+++";
constexpr std::string_view kHangUp = "ATH\r";

static_assert(kDialTextLength + 1 <= std::tuple_size_v<decltype(ModemCommandLine::bytes)>,
              "the dial line must fit the modem's buffer");
static_assert(kModemFillLength <= MeterResponse::kSize);

void Send(MeterLink& link, std::size_t count) {
  // Done even when there is no serial layer.
  std::fill_n(link.response.bytes.begin(), kModemFillLength, kModemFillByte);
  if (link.serial != nullptr) {
    link.serial->SendBinary(link.session.portNumber, link.modemLine.bytes.data(), static_cast<std::uint16_t>(count));
  }
}

void SendText(MeterLink& link, std::string_view text) {
  // No length check here: the text must fit the 16-byte buffer.
  std::copy(text.begin(), text.end(), link.modemLine.bytes.begin());
  Send(link, text.size());
}

}  // namespace

void SendDialCommand(MeterLink& link, const std::string& phoneText) {
  auto& bytes = link.modemLine.bytes;
  const std::string line = Cp1251(phoneText);  // the modem reads code page 1251
  // Cut after the conversion, so the limit counts code page 1251 bytes, not UTF-8 ones.
  const std::size_t n = std::min(line.size(), kDialTextLength);
  std::copy_n(line.begin(), n, bytes.begin());
  // Also clears what an earlier command left: an 11-byte number gets blanks in bytes 11 to 14,
  // with CR at 15.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin() + kDialTextLength, kBlank);
  bytes[kDialTextLength] = kCr;
  Send(link, kDialTextLength + 1);
}

void SendEscape(MeterLink& link) { SendText(link, kEscape); }

void SendHangUp(MeterLink& link) { SendText(link, kHangUp); }

}  // namespace talvik
