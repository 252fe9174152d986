#pragma once
// What the exchange knows of the line itself since Start (or since a round's
// node began): whether it sends each request back, how late its meter
// answers, and the requests sent lately, whose answers may still come. It
// moves only on evidence, and counts the evidence that moved it.
#include <array>
#include <cstdint>

#include "meter_frame.h"

namespace talvik {

enum class LineEcho : std::uint8_t {
  kUnknown,  // nothing seen yet either way
  kEchoes,   // a copy of the request came before the meter's answer to it
  kQuiet,    // an answer unlike the request came straight after a send
};

// The read window a slow line earns: how late it answered plus this margin,
// never more than the cap.
inline constexpr std::int32_t kLatenessMarginMs = 500;
inline constexpr std::int32_t kReadWindowCapMs = 15000;

struct LineState {
  LineEcho echo = LineEcho::kUnknown;
  // The evidence: copies followed within the same read by the meter's
  // answer to that request; answers unlike the request straight after the
  // send; copies taken for answers while the line was not known either way.
  std::int32_t copiesBeforeAnswer = 0;
  std::int32_t answersFirst = 0;
  std::int32_t copiesTaken = 0;
  // The latest an answer was seen to come after its request (0: never
  // after its read window), and how often that was seen.
  std::int32_t latenessMs = 0;
  std::int32_t lateAnswers = 0;
  // The line answered nothing for so long that the job gave it up: every
  // exchange fails at once until the line is forgotten.
  bool givenUp = false;
  bool slownessTold = false;

  bool Echoes() const { return echo == LineEcho::kEchoes; }
  bool Quiet() const { return echo == LineEcho::kQuiet; }
  // Returns true when this moved the line from unknown to echoing.
  bool SawCopyBeforeAnswer() {
    ++copiesBeforeAnswer;
    if (echo != LineEcho::kUnknown) return false;
    echo = LineEcho::kEchoes;
    return true;
  }
  void SawAnswerFirst() {
    ++answersFirst;
    if (echo == LineEcho::kUnknown) echo = LineEcho::kQuiet;
  }
  // An answer `ms` after its request, past the window it was read in.
  // Returns true when the read window grew.
  bool SawLateAnswer(std::int32_t ms, std::int32_t windowMs) {
    if (ms <= windowMs) return false;
    ++lateAnswers;
    if (ms <= latenessMs) return false;
    latenessMs = ms;
    return true;
  }
  // The main read's time for each attempt.
  std::int32_t ReadWindowMs(std::int32_t baseMs) const {
    if (latenessMs == 0) return baseMs;
    const std::int32_t w = latenessMs + kLatenessMarginMs;
    return w < baseMs ? baseMs : (w > kReadWindowCapMs ? kReadWindowCapMs : w);
  }
};

// One request sent earlier in the session.
struct SentRequest {
  std::array<std::uint8_t, kFrameLength> bytes{};
  bool valid = false;
};

// The requests sent lately, newest first, in a fixed ring: the exchange
// allocates nothing. The newest (the request before this one) also keeps
// what the next exchange needs to tell a late answer to it.
inline constexpr std::size_t kRecentRequests = 16;

struct RecentRequests {
  std::array<SentRequest, kRecentRequests> ring{};
  std::size_t newest = 0;  // index of the request before
  // Of the request before: frames sent whose own answers it did not take,
  // when its last frame went out and when its answer came (ms on the
  // steady clock), and the answer it took.
  int unanswered = 0;
  std::int64_t lastSendMs = 0;
  std::array<std::uint8_t, kFrameLength> answer{};
  bool answered = false;
  // When the latest whole answer came, whichever request it was for.
  std::int64_t lastFrameMs = 0;

  const SentRequest& Before() const { return ring[newest]; }
  const SentRequest& At(std::size_t age) const { return ring[(newest + kRecentRequests - age) % kRecentRequests]; }
  void Push(const std::uint8_t* frame) {
    newest = (newest + 1) % kRecentRequests;
    SentRequest& r = ring[newest];
    for (std::size_t i = 0; i < kFrameLength; ++i) r.bytes[i] = frame[i];
    r.valid = true;
  }
};

}  // namespace talvik
