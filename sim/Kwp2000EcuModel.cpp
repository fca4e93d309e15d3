/*
 * Simulates a KWP2000 ECU that is told about line edges and tester bytes, each with its time, and
 * schedules its own bytes through Emit, whose result is used as that byte's end time. Edges feed
 * the 5-baud receiver and the fast-initialisation check. OnTimer runs either the 5-baud decode or
 * the end of the current phase. OnTesterByte hands each byte to the handler for phase_: request
 * assembly, the key-byte complement, or the block protocol. phase_, deadline_, rx_, baudRate_ and
 * timing_ are shared by all paths; each wake-up resets the rate and timing, and a reply may change
 * the rate.
 */
#include "sim/Kwp2000EcuModel.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {
constexpr uint8_t kSync = 0x55;
constexpr uint8_t kBlockEnd = 0x03;
constexpr uint8_t kBlockAcknowledge = 0x09;
constexpr uint8_t kBlockEndOfCommunication = 0x06;
constexpr uint8_t kBlockIdentification = 0xF6;
constexpr uint8_t kStartCommunication = 0x81;
constexpr int kStartCommunicationAnswer = 0xC1;
constexpr int kStopCommunicationAnswer = 0xC2;

// Equal to the bitwise inverse of the byte; for example 0x8A gives 0x75.
uint8_t Complement(uint8_t value) {
  return static_cast<uint8_t>(0xFF - value);
}

// A negative answer whose payload is 0x7F, the service and 0x78. After such a frame SendFrames
// waits pendingDelayMs rather than the answer delay.
bool IsResponsePending(const Bytes& frame) {
  const auto parsed = ParseKwp2000Frame(frame);
  return parsed && parsed->payload.size() == 3 && parsed->payload[0] == 0x7F &&
         parsed->payload[2] == 0x78;
}

// A receiver takes bytes sent at a rate within 2 % of its own: a real interface runs at the
// rate its clock divider gives, which is near the one asked for.
bool ReadableAt(int senderRate, int ownRate) {
  // Multiplying avoids rounding by division. At an own rate of 10400, 10400 / 50 = 208, so senders
  // from 10192 to 10608 are read.
  return std::abs(senderRate - ownRate) * 50 <= ownRate;
}

// Each injected fault count is used up one frame or answer at a time. A count of zero or below
// stays as it is and reports false.
bool Consume(int& counter) {
  if (counter <= 0) return false;
  --counter;
  return true;
}
}  // namespace

Kwp2000EcuModel::Kwp2000EcuModel(Kwp2000EcuConfig config,
                                 std::unique_ptr<Kwp2000EcuResponder> responder)
    : config_(std::move(config)),
      responder_(std::move(responder)),
      baudRate_(config_.baudRate),
      timing_(config_.timing) {}

void Kwp2000EcuModel::InjectTruncation(int frames, int bytesDropped) {
  truncatedFrames_ = frames;
  truncateBy_ = bytesDropped;
}

void Kwp2000EcuModel::InjectLateByte(int frames, int byteIndex, int delayMs) {
  lateFrames_ = frames;
  lateByteIndex_ = byteIndex;
  lateByteDelayMs_ = delayMs;
}

// The earlier of the 5-baud decode time and the phase deadline, or nothing when neither is set.
std::optional<int64_t> Kwp2000EcuModel::NextTimer() const {
  const std::optional<int64_t> decodeAt = fiveBaud_.DecodeTime();
  if (decodeAt && deadline_) return std::min(*decodeAt, *deadline_);
  return decodeAt ? decodeAt : deadline_;
}

void Kwp2000EcuModel::OnTimer(int64_t now) {
  // Loops because a handler can set a timer that is already due. When the decode and the deadline
  // fall at the same time, the decode runs first.
  for (std::optional<int64_t> next = NextTimer(); next && *next <= now; next = NextTimer()) {
    if (next == fiveBaud_.DecodeTime()) {
      DecodeFiveBaud();
    } else {
      Sleep();
    }
  }
}

// --- wake-up -----------------------------------------------------------------------------

void Kwp2000EcuModel::OnLineLow(int64_t at) {
  // A new low drops any partial request and any pulse still waiting for its first byte.
  rx_.clear();
  fastInitPulseEnd_.reset();
  fiveBaud_.OnLow(at);
}

// A pulse that may also be a start bit cut short is a fast initialisation once the tester's first
// byte follows it; a 5-baud address has none.
void Kwp2000EcuModel::OnLineHigh(int64_t at) {
  const std::optional<int64_t> low = fiveBaud_.OnHigh(at);
  // OnHigh gives a length only for the first low pulse. With the defaults, only pulses of 20 to
  // 170 ms count. A pulse under 80 ms has already ended the 5-baud capture, so it starts fast
  // initialisation at once. A longer pulse may be a start bit, so it is held until a tester byte
  // decides.
  if (!low || *low < Ms(config_.fastInitLowMinMs) || *low > Ms(config_.fastInitLowMaxMs)) return;
  if (fiveBaud_.DecodeTime()) {
    fastInitPulseEnd_ = at;
  } else {
    BeginFastInit(at);
  }
}

void Kwp2000EcuModel::TakeFastInitPulse(int64_t byteEnd) {
  const int64_t pulseEnd = *fastInitPulseEnd_;
  fastInitPulseEnd_.reset();
  // The held pulse counts only when the byte ends within startWindowMs of the pulse's end.
  // Otherwise the 5-baud capture runs on to its decode.
  if (byteEnd - pulseEnd > Ms(config_.startWindowMs)) return;
  fiveBaud_.Cancel();
  BeginFastInit(pulseEnd);
}

void Kwp2000EcuModel::DecodeFiveBaud() {
  const std::optional<FiveBaudAddress> wake = fiveBaud_.Decode();
  if (!wake) return;
  fastInitPulseEnd_.reset();
  // Every decoded address is recorded, including ones this ECU does not answer.
  wakeUps_.push_back({Kwp2000WakeUp::Kind::FiveBaud, wake->address, wake->end});
  if (!config_.identity.Answers(wake->address) || TakeSilence()) return Sleep();
  BeginKeyBytes(wake->address, wake->end);
}

void Kwp2000EcuModel::BeginFastInit(int64_t at) {
  wakeUps_.push_back({Kwp2000WakeUp::Kind::Fast, -1, at});
  // Restores the configured rate and timing that an earlier session's reply may have changed.
  // Clearing blockDone_ lets the next 5-baud wake-up play the block protocol again.
  baudRate_ = config_.baudRate;
  timing_ = config_.timing;
  blockDone_ = false;
  phase_ = Phase::FastInitWait;
  deadline_ = at + Ms(config_.startWindowMs);
}

void Kwp2000EcuModel::BeginKeyBytes(uint8_t address, int64_t addressEnd) {
  baudRate_ = config_.baudRate;
  timing_ = config_.timing;
  wakeAddress_ = address;
  // Only a wake-up before the tester's end block plays the block protocol.
  blockPlaying_ = config_.blockWakeUp && !blockDone_;
  const uint8_t keyByte1 = blockPlaying_ ? config_.blockKeyByte1 : config_.identity.keyByte1;
  keyByte2_ = blockPlaying_ ? config_.blockKeyByte2 : config_.identity.keyByte2;
  // Each key byte starts keyByteDelayMs after the end of the previous byte. The tester's
  // complement must then come within complementWaitMs of key byte 2's end, or OnTimer puts the ECU
  // to sleep.
  int64_t end = Emit(kSync, addressEnd + Ms(config_.syncDelayMs));
  end = Emit(keyByte1, end + Ms(config_.keyByteDelayMs));
  end = Emit(keyByte2_, end + Ms(config_.keyByteDelayMs));
  phase_ = Phase::KeyBytesSent;
  deadline_ = end + Ms(config_.complementWaitMs);
}

void Kwp2000EcuModel::OnKeyByteComplement(uint8_t value, int64_t end) {
  // A wrong complement ends the wake-up.
  if (value != Complement(keyByte2_)) return Sleep();
  if (blockPlaying_) return BeginBlocks(end);
  const int64_t last = Emit(Complement(wakeAddress_), end + Ms(config_.complementDelayMs));
  EnterSession(last);
}

// --- requests ----------------------------------------------------------------------------

void Kwp2000EcuModel::OnTesterByte(uint8_t value, int baudRate, int64_t end) {
  // A held pulse is decided first, so that if fast initialisation begins, this byte already counts
  // as the start of a request.
  if (fastInitPulseEnd_) TakeFastInitPulse(end);
  // Bytes at an unreadable rate are dropped in every phase, together with any partial request.
  if (!ReadableAt(baudRate, baudRate_)) {
    rx_.clear();
    return;
  }
  switch (phase_) {
    case Phase::FastInitWait:
    case Phase::InSession:
      return AcceptRequestByte(value, end);
    case Phase::KeyBytesSent:
      return OnKeyByteComplement(value, end);
    case Phase::BlockSend:
      return OnBlockAcknowledge(value, end);
    case Phase::BlockReceive:
      return OnBlockByte(value, end);
    case Phase::Asleep:
      return;
  }
}

void Kwp2000EcuModel::AcceptRequestByte(uint8_t value, int64_t end) {
  const int64_t longestPause = ByteTime(baudRate_) + Ms(config_.requestGapMs);
  // A gap longer than one byte time plus requestGapMs starts a new frame.
  if (!rx_.empty() && end - lastRxEnd_ > longestPause) rx_.clear();
  rx_.push_back(value);
  lastRxEnd_ = end;
  // Each request byte in a session moves the P3max deadline.
  if (phase_ == Phase::InSession) KeepSessionUntil(end);
  // A negative size drops the bytes as no frame. Once the size is reached, swap hands the frame on
  // and leaves rx_ empty.
  const int size = Kwp2000FrameSize(rx_);
  if (size < 0) {
    rx_.clear();
  } else if (static_cast<size_t>(size) == rx_.size()) {
    Bytes frame;
    frame.swap(rx_);
    HandleRequest(std::move(frame), end);
  }
}

bool Kwp2000EcuModel::Accepts(const Kwp2000EcuFrame& frame) const {
  if (!frame.checksumOk || frame.payload.empty()) return false;
  if (frame.addressed && !config_.identity.Answers(frame.target)) return false;
  // StartCommunication is taken in both FastInitWait and InSession. Other services are taken only
  // in a session, and only in forms the key byte offers.
  if (frame.ServiceId() == kStartCommunication) return true;
  return phase_ == Phase::InSession && FormOfferedByKeyByte(frame, config_.identity.keyByte1);
}

void Kwp2000EcuModel::HandleRequest(Bytes bytes, int64_t end) {
  const auto frame = ParseKwp2000Frame(std::move(bytes));
  if (!frame || !Accepts(*frame) || TakeSilence()) return;
  // The answer never comes before the current timing's P2min.
  const int answerDelayMs = std::max(config_.answerDelayMs, timing_.P2MinMs());
  const Kwp2000EcuReply reply = responder_->Answer(*frame, timing_, end);
  const int64_t last = SendFrames(reply.frames, end, answerDelayMs);
  // In a session, P3max is counted from the last answer byte.
  if (phase_ == Phase::InSession) KeepSessionUntil(last);
  ApplyEffects(reply.frames, reply.baudRate, last);
}

int64_t Kwp2000EcuModel::SendFrames(const std::vector<Bytes>& frames, int64_t requestEnd,
                                    int answerDelayMs) {
  // For example, a response-pending frame followed by the final answer: the first starts 25 ms
  // after the request's end, the second 200 ms after the first one's end.
  int64_t end = requestEnd;
  int64_t pause = Ms(answerDelayMs);
  for (const Bytes& frame : frames) {
    end = SendFrame(frame, end + pause);
    pause = Ms(IsResponsePending(frame) ? config_.pendingDelayMs : answerDelayMs);
  }
  return end;
}

int64_t Kwp2000EcuModel::SendFrame(Bytes frame, int64_t at) {
  // The fault counters are consumed independently, so one frame can carry several faults.
  if (Consume(badChecksumFrames_) && !frame.empty()) ++frame.back();
  if (Consume(truncatedFrames_)) {
    // min keeps the size from wrapping; dropping more bytes than the frame has leaves it empty,
    // and its end is `at`.
    frame.resize(frame.size() - std::min(frame.size(), static_cast<size_t>(truncateBy_)));
  }
  const bool late = Consume(lateFrames_);
  int64_t end = at;
  for (size_t i = 0; i < frame.size(); ++i) {
    // A late byte delays only its own start, but every later byte follows from its end, so they
    // shift too.
    int64_t start = i == 0 ? at : end + Ms(config_.interByteMs);
    if (late && static_cast<int>(i) == lateByteIndex_) start += Ms(lateByteDelayMs_);
    end = Emit(frame[i], start);
  }
  return end;
}

void Kwp2000EcuModel::ApplyEffects(const std::vector<Bytes>& frames, int baudRate, int64_t last) {
  for (const Bytes& bytes : frames) {
    const auto frame = ParseKwp2000Frame(bytes);
    if (!frame) continue;
    // A positive StartCommunication answer only moves FastInitWait into a session; inside a
    // session it changes nothing.
    if (frame->ServiceId() == kStartCommunicationAnswer && phase_ == Phase::FastInitWait) {
      EnterSession(last);
    }
    if (frame->ServiceId() == kStopCommunicationAnswer) Sleep();
  }
  // The new rate applies after the frames, which were already sent at the old rate. A rate of 0
  // keeps the current one.
  if (baudRate > 0) baudRate_ = baudRate;
}

void Kwp2000EcuModel::EnterSession(int64_t lastActivity) {
  phase_ = Phase::InSession;
  rx_.clear();
  KeepSessionUntil(lastActivity);
}

void Kwp2000EcuModel::KeepSessionUntil(int64_t lastActivity) {
  deadline_ = lastActivity + Ms(timing_.P3MaxMs());
}

void Kwp2000EcuModel::Sleep() {
  // Only the end of a KWP2000 session clears blockDone_.
  if (phase_ == Phase::InSession) blockDone_ = false;
  phase_ = Phase::Asleep;
  deadline_.reset();
  rx_.clear();
}

bool Kwp2000EcuModel::TakeSilence() {
  return Consume(silentAnswers_);
}

// --- block-protocol wake-up --------------------------------------------------------------

void Kwp2000EcuModel::BeginBlocks(int64_t at) {
  pendingBlocks_.clear();
  for (const Bytes& data : config_.blockIdentification) {
    Bytes block{kBlockIdentification};
    block.insert(block.end(), data.begin(), data.end());
    pendingBlocks_.push_back(std::move(block));
  }
  blockCounter_ = 0;
  // With no identification blocks, the chain opens with an acknowledge block.
  const Bytes first = pendingBlocks_.empty() ? Bytes{kBlockAcknowledge} : pendingBlocks_.front();
  if (!pendingBlocks_.empty()) pendingBlocks_.pop_front();
  SendBlock(first, at + Ms(config_.blockAnswerDelayMs));
}

void Kwp2000EcuModel::SendBlock(const Bytes& content, int64_t at) {
  txBlock_.clear();
  // The length byte counts every byte but the end byte. For content {0x09} this gives 03, counter,
  // 09, 03, matching OnBlockByte's check rx_.size() == rx_[0].
  txBlock_.push_back(static_cast<uint8_t>(content.size() + 2));
  txBlock_.push_back(++blockCounter_);
  txBlock_.insert(txBlock_.end(), content.begin(), content.end());
  txBlock_.push_back(kBlockEnd);
  txIndex_ = 0;
  phase_ = Phase::BlockSend;
  EmitBlockByte(at);
}

void Kwp2000EcuModel::EmitBlockByte(int64_t at) {
  const int64_t end = Emit(txBlock_[txIndex_], at);
  // The end byte is not acknowledged, so after it the ECU receives at once.
  if (txIndex_ + 1 == txBlock_.size()) {
    phase_ = Phase::BlockReceive;
    rx_.clear();
  }
  deadline_ = end + Ms(config_.blockWaitMs);
}

void Kwp2000EcuModel::OnBlockAcknowledge(uint8_t value, int64_t end) {
  // The tester's complement must match the byte just sent; otherwise the ECU sleeps.
  if (value != Complement(txBlock_[txIndex_])) return Sleep();
  ++txIndex_;
  EmitBlockByte(end + Ms(config_.blockByteDelayMs));
}

void Kwp2000EcuModel::OnBlockByte(uint8_t value, int64_t end) {
  deadline_ = end + Ms(config_.blockWaitMs);
  // The byte after a complete block must be the end byte; it is neither stored nor complemented.
  const bool complete = !rx_.empty() && rx_.size() == rx_[0];
  if (complete) {
    if (value != kBlockEnd) return Sleep();
    return OnBlockReceived(end);
  }
  // A length below 3 cannot hold a counter and a title.
  if (rx_.empty() && value < 3) return Sleep();
  rx_.push_back(value);
  Emit(Complement(value), end + Ms(config_.blockByteDelayMs));
}

void Kwp2000EcuModel::OnBlockReceived(int64_t end) {
  // SendBlock increments before sending, so the next block's counter follows the tester's.
  blockCounter_ = rx_[1];
  const uint8_t title = rx_[2];
  rx_.clear();
  // The phase is set directly instead of through Sleep, which keeps blockDone_ set so the next
  // 5-baud wake-up is answered as KWP2000.
  if (title == kBlockEndOfCommunication) {
    blockDone_ = true;
    phase_ = Phase::Asleep;
    deadline_.reset();
    return;
  }
  Bytes next{kBlockAcknowledge};
  // An acknowledge fetches the next chain block; any other title, or an empty chain, is answered
  // with an acknowledge.
  if (title == kBlockAcknowledge && !pendingBlocks_.empty()) {
    next = pendingBlocks_.front();
    pendingBlocks_.pop_front();
  }
  SendBlock(next, end + Ms(config_.blockAnswerDelayMs));
}

int64_t Kwp2000EcuModel::Emit(uint8_t value, int64_t at) {
  // Every byte goes out at the current baudRate_.
  return Put(value, at, baudRate_);
}

}  // namespace sim
