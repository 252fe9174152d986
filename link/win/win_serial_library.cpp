/*
 * Runs blocking Win32 serial I/O over a table of 256 slots indexed by the 8-bit port number, so a
 * port number needs no range check. Opening maps the number to a device name, takes the handle and
 * sets the line; a refusal by the system leaves its reason in the slot for OpenFailure. Each
 * transfer first sets the handle's time-outs, and a transfer that fails closes the slot and marks
 * it lost. The slot's generation lets a receive that calls the pump notice that the port was
 * closed meanwhile.
 */
#include "win_serial_library.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform_paths.h"
#include "port_open_probe.h"

namespace talvik {

namespace {

// A send may take its wire time plus this before we give up on it.
constexpr DWORD kSendSlackMs = 1000;

using Clock = std::chrono::steady_clock;

bool SetReadTimeout(HANDLE h, DWORD ms) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = 0;  // only the total time counts: a slice waits for all it asks
  t.ReadTotalTimeoutMultiplier = 0;
  // All zeros would mean no time-out, and ReadFile could then block for good; hence at least 1 ms.
  t.ReadTotalTimeoutConstant = std::max<DWORD>(ms, 1);
  t.WriteTotalTimeoutMultiplier = 0;
  // SetCommTimeouts replaces read and write limits together; SendBinary puts its own write limit
  // in before each write.
  t.WriteTotalTimeoutConstant = 0;
  return SetCommTimeouts(h, &t) != 0;
}

}  // namespace

WinSerialLibrary::WinSerialLibrary(DeviceMapper mapper) : mapper_(std::move(mapper)) {
  // Calling an empty std::function throws, so mapper_ is filled here and OpenCom can call it
  // unchecked.
  if (!mapper_) mapper_ = [](std::uint8_t port) { return SerialDeviceForPort(port); };
}

WinSerialLibrary::~WinSerialLibrary() {
  for (Slot& slot : slots_) {
    if (slot.handle != nullptr) ClosePort(slot);
  }
}

PortOpenDiagnosis WinSerialLibrary::OpenFailure(std::uint8_t port) const {
  PortOpenDiagnosis why = slots_[port].whyNotOpen;
  why.port = port;
  return why;
}

// Must follow the failing Win32 call directly, as it reads GetLastError. It puts that code back at
// the end because the calls in between may overwrite it.
int WinSerialLibrary::Refuse(std::uint8_t port, const std::string& device) {
  // The system's words for the failure, taken before anything else can change them.
  const DWORD error = GetLastError();
  std::string reason;
  char* text = nullptr;
  // The system allocates the text and stores its address through the cast pointer; LocalFree
  // releases it. If no text is found, n is 0, the reason stays empty and LocalFree gets a null,
  // which it accepts.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<char*>(&text), 0, nullptr);
  if (n > 0) reason.assign(text, n);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  slots_[port].whyNotOpen = DiagnosePortOpen(port, PortMapping{device, {}, PortLink::kFixed}, 0, reason);
  SetLastError(error);
  return -1;
}

void WinSerialLibrary::SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

bool WinSerialLibrary::IsOpen(std::uint8_t port) const { return slots_[port].handle != nullptr; }

int WinSerialLibrary::OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parityCode,
                              std::uint8_t stopBitsCode) {
  Slot& slot = slots_[port];
  // The old handle must go first: share mode 0 below allows no second handle on the device.
  if (slot.handle != nullptr) ClosePort(slot);
  slot.whyNotOpen = PortOpenDiagnosis{};
  slot.lost = false;
  const std::string device = mapper_(port);
  // The open codes are the system's own parity and stop-bit numbers.
  if (device.empty() || dataBits < 5 || dataBits > 8 || parityCode > SPACEPARITY || stopBitsCode > TWOSTOPBITS) {
    return -1;
  }
  HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Refuse(port, device);
  // Configure works on the slot's handle, so it is stored before the line is set.
  slot.handle = h;
  if (!Configure(port, baud, dataBits, parityCode, stopBitsCode)) {
    Refuse(port, device);
    // Refuse left the failing code as the last error; it is saved here because closing the handle
    // may change it.
    const DWORD error = GetLastError();
    ClosePort(slot);
    SetLastError(error);  // for a caller that reports it
    return -1;
  }
  return 0;
}

bool WinSerialLibrary::Configure(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits,
                                 std::uint8_t parityCode, std::uint8_t stopBitsCode) {
  Slot& slot = slots_[port];
  // Checked again because Configure can also be called directly, without OpenCom.
  if (slot.handle == nullptr || dataBits < 5 || dataBits > 8 || parityCode > SPACEPARITY ||
      stopBitsCode > TWOSTOPBITS) {
    return false;
  }
  HANDLE h = static_cast<HANDLE>(slot.handle);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Starting from the present settings keeps the fields that are not assigned below.
  bool ok = GetCommState(h, &dcb) != 0;
  dcb.BaudRate = baud;
  dcb.ByteSize = dataBits;
  dcb.Parity = parityCode;
  dcb.StopBits = stopBitsCode;
  dcb.fBinary = TRUE;
  dcb.fParity = parityCode != NOPARITY;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  // With these on, data bytes equal to the XON and XOFF characters would act as flow control,
  // fNull would drop zero bytes, and fAbortOnError would stop all I/O after a line error until
  // ClearCommError.
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // Line converters powered from the modem lines want them raised.
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  ok = ok && SetCommState(h, &dcb) != 0;
  // Kept only once the line has taken it, since SendBinary works out its time limit from it.
  if (ok) slot.baud = baud;
  return ok;
}

bool WinSerialLibrary::SetRequestToSend(std::uint8_t port, bool on) {
  Slot& slot = slots_[port];
  return slot.handle != nullptr && EscapeCommFunction(static_cast<HANDLE>(slot.handle), on ? SETRTS : CLRRTS) != 0;
}

int WinSerialLibrary::CloseCom(std::uint8_t port) {
  if (slots_[port].handle != nullptr) ClosePort(slots_[port]);
  return 0;
}

// Needs an open slot; the handle is not checked here.
void WinSerialLibrary::ClosePort(Slot& slot) {
  ++slot.generation;
  CloseHandle(static_cast<HANDLE>(slot.handle));
  slot.handle = nullptr;
}

int WinSerialLibrary::SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) {
  Slot& slot = slots_[port];
  if (slot.handle == nullptr) return -1;
  HANDLE h = static_cast<HANDLE>(slot.handle);
  COMMTIMEOUTS t{};
  GetCommTimeouts(h, &t);
  // Ten bits a byte, rounded up to a whole millisecond: 960 bytes at 9600 baud give 1000 ms, so
  // the limit becomes 2000 ms. The largest count, 65535, makes a product of 655350000, which fits
  // 32 bits.
  const DWORD wireMs = slot.baud > 0 ? (DWORD{count} * 10 * 1000 + slot.baud - 1) / slot.baud : 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = kSendSlackMs + wireMs;
  DWORD written = 0;
  if (!SetCommTimeouts(h, &t) || !WriteFile(h, data, count, &written, nullptr)) {
    ClosePort(slot);
    slot.lost = true;
    return -1;
  }
  // A write that times out succeeds with a short count: the result is -1, but the port stays open
  // and is not marked lost.
  return written == count ? count : -1;
}

std::int16_t WinSerialLibrary::ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs,
                                             std::uint16_t count, std::uint16_t* report) {
  std::uint16_t scratch = 0;
  std::uint16_t& word = report != nullptr ? *report : scratch;
  Slot& slot = slots_[port];
  if (slot.handle == nullptr) {
    word = kReceivePortError;
    return -1;
  }
  const std::uint32_t generation = slot.generation;
  // One deadline covers all slices, so time spent in the pump counts too. With a pump and 50 ms,
  // the reads last at most 20, 20 and 10 ms.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  DWORD got = 0;
  bool failed = false;
  for (bool first = true; got < count; first = false) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The first round runs even with nothing left, so a time-out of 0 still collects bytes that
    // have already arrived.
    if (left <= 0 && !first) break;
    // Without a pump one read waits the whole time; with one, a slice.
    const DWORD slice = static_cast<DWORD>(std::max<long long>(pump_ ? std::min<long long>(left, kSliceMs) : left, 1));
    HANDLE h = static_cast<HANDLE>(slot.handle);
    DWORD n = 0;
    if (!SetReadTimeout(h, slice) || !ReadFile(h, buffer + got, count - got, &n, nullptr)) {
      ClosePort(slot);
      slot.lost = true;
      failed = true;
      break;
    }
    got += n;
    if (got < count && pump_) {
      pump_();
      // A null handle would not be enough to test: the pump may have closed and reopened the port,
      // and those bytes belong to a new session.
      if (slot.generation != generation) {  // closed while the window ran
        failed = true;
        break;
      }
    }
  }
  return ReceiveOutcome(static_cast<std::uint64_t>(got), static_cast<std::uint64_t>(count), failed, word);
}

}  // namespace talvik
