// The KWP2000 protocol's frame layer: request frames, answer parsing and the reactions to
// answers, with a worker that is never started (no bus, no threads).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "WorkerTestSupport.h"
#include "engine/Kwp2000Protocol2.h"
#include "engine/Sequence.h"
#include "engine/Serialcomm2ftdi.h"
#include "engine/Threadlist.h"

namespace {

using Values = std::vector<int16_t>;

// Builds a heap array holding the values in order. An empty list gives an empty array, which Frame
// replaces with a null parameter pointer.
std::unique_ptr<TSmallIntArray> Array(const Values& values) {
  auto array = std::make_unique<TSmallIntArray>();
  for (int16_t value : values)
    array->Add(value);
  return array;
}

// A null array reads as no values, so a missing response parameter compares equal to an empty
// list.
Values ValuesOf(const TSmallIntArray* array) {
  return array ? array->Values() : Values{};
}

class Kwp2000ProtocolTest : public ::testing::Test {
 protected:
  // Target 0x10 and source 0xF1 are the two address bytes that addressed frames carry after the
  // format byte, target first, as the request and answer frames in these tests show.
  Kwp2000ProtocolTest() { worker->SetAddresses(0x10, 0xF1); }

  // The frame of a one-step request.
  Values Frame(int serviceId, const Values& params, int32_t headerMode, int32_t lengthMode) {
    TSequenceObject object(skExecuteSequence);
    object.AddRequest(
        std::make_unique<TSequence>(serviceId, params.empty() ? nullptr : Array(params)));
    // The 0x55 put in beforehand must not survive. The expected frames start with the format byte,
    // so BuildRequestFrame replaces whatever the array held.
    TSmallIntArray frame{0x55};
    protocol.BuildRequestFrame(&object, &frame, 0, headerMode, lengthMode);
    return frame.Values();
  }

  // Processes `frame` as the answer to step `index` of `object`.
  void Process(TSequenceObject& object, const Values& frame, int index = 0) {
    Process(protocol, object, frame, index);
  }
  static void Process(TKwp2000Protocol& receiver, TSequenceObject& object, const Values& frame,
                      int index = 0) {
    const auto array = Array(frame);
    receiver.ProcessResponse(&object, array.get(), index);
  }
  // A frame without addresses around `payload`, with its checksum.
  static Values Framed(const Values& payload) {
    // The length byte is the payload size, and the checksum is the low byte of the sum of the
    // length and the payload. For example, {0xC1, 0xEF, 0x8F} becomes {0x03, 0xC1, 0xEF, 0x8F,
    // 0x42}, since 0x03+0xC1+0xEF+0x8F = 0x242.
    Values frame{static_cast<int16_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    int sum = 0;
    for (int16_t value : frame)
      sum += value;
    frame.push_back(static_cast<int16_t>(sum & 0xFF));
    return frame;
  }

  std::string ByteLog() const {
    std::ifstream in(worker->LogFileName());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TRecordingLog memo;
  TCommThreadList requests;
  TCommThreadList responses;
  TestLogDirectory logFolder;
  // The worker is declared after the log, the lists and the folder it is given, and before
  // protocol, which is built from worker.get(). Reordering these members would hand the protocol a
  // null worker.
  std::unique_ptr<TKwp2000Thread> worker =
      std::make_unique<TKwp2000Thread>(&memo, &requests, &responses, logFolder.Path());
  TKwp2000Protocol protocol{worker.get(), &memo};
};

// Each row is one request built from a single step and sent to the fixture's addresses. In the
// first row, 0x81 is the format byte of an addressed header carrying length 1. The checksum is
// 0x81+0x10+0xF1+0x81 = 0x203, so its low byte 0x03 closes the frame.
TEST_F(Kwp2000ProtocolTest, RequestFrames) {
  struct Case {
    int serviceId;
    Values params;
    int32_t headerMode;
    int32_t lengthMode;
    Values frame;
  };
  // Header mode 0 drops the addresses (0x01), mode 1 adds 0x40 without addresses, and mode 3 adds
  // 0xC0 with them (checksum 0xC1+0x10+0xF1+0x3E = 0x200, so 0x00). Length modes 0 and 1 put the
  // length in its own byte after the header and leave zero in the format byte. Mode 3 builds the
  // same frame as mode 2 here.
  const Case cases[] = {
      {0x81, {}, 2, 2, {0x81, 0x10, 0xF1, 0x81, 0x03}},
      {0x81, {}, 2, 0, {0x80, 0x10, 0xF1, 0x01, 0x81, 0x03}},
      {0x3E, {}, 0, 2, {0x01, 0x3E, 0x3F}},
      {0x3E, {}, 1, 2, {0x41, 0x3E, 0x7F}},
      {0x3E, {}, 3, 2, {0xC1, 0x10, 0xF1, 0x3E, 0x00}},
      {0x3E, {}, 0, 1, {0x00, 0x01, 0x3E, 0x3F}},
      {0x3E, {}, 0, 3, {0x01, 0x3E, 0x3F}},
      {0x21, {0x01}, 0, 2, {0x02, 0x21, 0x01, 0x24}},
      {0x21, {0x01}, 2, 1, {0x80, 0x10, 0xF1, 0x02, 0x21, 0x01, 0xA5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Frame(c.serviceId, c.params, c.headerMode, c.lengthMode), c.frame)
        << std::hex << c.serviceId << " header " << c.headerMode << " length " << c.lengthMode;
  }
}

TEST_F(Kwp2000ProtocolTest, LengthMovesToItsOwnByteBeyond63) {
  struct Case {
    int params;
    Values header;  // format byte, then the length byte when there is one
    size_t size;
  };
  // With 62 parameters plus the service id, the frame holds 63 bytes, which fit the format byte as
  // 0x3F. With 63 parameters, the 64 bytes move to a length byte after a 0x00 format byte. With
  // 254 parameters, the length reaches 255, the largest value one byte holds.
  const Case cases[] = {
      {62, {0x3F}, 1 + 63 + 1},
      {63, {0x00, 64}, 2 + 64 + 1},
      {254, {0x00, 255}, 2 + 255 + 1},
  };
  for (const Case& c : cases) {
    const Values frame = Frame(0x31, Values(static_cast<size_t>(c.params), 0x01), 0, 2);
    ASSERT_EQ(frame.size(), c.size) << c.params;
    EXPECT_EQ(Values(frame.begin(), frame.begin() + static_cast<long>(c.header.size())), c.header);
    // The checksum covers the header bytes, the service id and every 0x01 parameter. For 62
    // parameters: 0x31 + 62 + 0x3F = 0xAE.
    EXPECT_EQ(frame.back(),
              (0x31 + c.params + c.header[0] + (c.header.size() > 1 ? c.header[1] : 0)) & 0xFF);
  }
}

TEST_F(Kwp2000ProtocolTest, NoFrameWithoutARequestOrBeyondTheLengthByte) {
  // 255 parameters plus the service id make 256 bytes, beyond any length byte, so no frame is
  // built.
  EXPECT_TRUE(Frame(0x31, Values(255, 0x01), 0, 2).empty());
  TSequenceObject receiveOnly(skExecuteSequence);
  // A null request stands for a receive-only step, which has nothing to send.
  receiveOnly.AddRequest(nullptr);
  TSmallIntArray frame{0x55};
  // The preset 0x55 is removed even though no frame is built, so callers never see stale bytes.
  protocol.BuildRequestFrame(&receiveOnly, &frame, 0, 0, 2);
  EXPECT_EQ(frame.Count(), 0);
  frame.Add(0x55);
  // An index past the only step also leaves the frame empty.
  protocol.BuildRequestFrame(&receiveOnly, &frame, 1, 0, 2);
  EXPECT_EQ(frame.Count(), 0);
  protocol.BuildRequestFrame(&receiveOnly, nullptr, 0, 0, 2);  // nothing to fill
}

TEST_F(Kwp2000ProtocolTest, ChecksumSumsAtMostTheArray) {
  const TSmallIntArray array{0x81, 0x10, 0xF1, 0x81};
  struct Case {
    int count;
    int32_t sum;
  };
  // A count beyond the array's four bytes (9) still sums only those four, giving 0x203. Counts of
  // 0 and -1 sum nothing. A count of 2 sums 0x81+0x10 = 0x91.
  const Case cases[] = {{0, 0}, {2, 0x91}, {4, 0x203}, {9, 0x203}, {-1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(TKwp2000Protocol::Checksum(array, c.count), c.sum);
}

TEST_F(Kwp2000ProtocolTest, BaudRateTable) {
  struct Case {
    uint8_t id;
    int32_t rate;
  };
  // Each id without a rate of its own falls back to 10400, the rate that id 20 also gives. Here
  // these are 0, 6, 15, 169, 249, 251 and 255.
  const Case cases[] = {{1, 9600},     {2, 19200},   {3, 38400},   {4, 57600},  {5, 115200},
                        {16, 9600},    {20, 10400},  {32, 12800},  {96, 51200}, {168, 256000},
                        {250, 187500}, {0, 10400},   {6, 10400},   {15, 10400}, {169, 10400},
                        {249, 10400},  {251, 10400}, {255, 10400}, {47, 18800}, {64, 25600}};
  for (const Case& c : cases)
    EXPECT_EQ(TKwp2000Protocol::BaudRateForId(c.id), c.rate) << int(c.id);
}

TEST_F(Kwp2000ProtocolTest, StartDiagnosticSessionChoosesTheBaudRateOfTheSwitch) {
  struct Case {
    Values params;
    uint8_t id;
    int32_t rate;
  };
  // The id is read from the parameters after 0x81. A nonzero second byte is used as it is, and any
  // third byte is then ignored. A zero second byte hands over to a third byte when there is one
  // (0xFA gives 187500); otherwise the id stays 0, which the table maps to 10400. With no second
  // byte, the default id 20 stays.
  const Case cases[] = {{{0x81}, 20, 10400},          {{0x81, 0x14}, 0x14, 10400},
                        {{0x81, 0x05}, 0x05, 115200}, {{0x81, 0x00, 0xFA}, 0xFA, 187500},
                        {{0x81, 0x00}, 0x00, 10400},  {{0x81, 0x02, 0xFA}, 0x02, 19200}};
  for (const Case& c : cases) {
    TSequenceObject object(skExecuteSequence);
    object.AddRequest(std::make_unique<TSequence>(0x10, Array(c.params)));
    // A build with a null frame fills nothing; the id is checked after the real build that
    // follows.
    protocol.BuildRequestFrame(&object, nullptr, 0, 0, 2);
    TSmallIntArray frame;
    protocol.BuildRequestFrame(&object, &frame, 0, 0, 2);
    EXPECT_EQ(protocol.BaudRateId(), c.id);
    // The positive answer 0x50 to service 0x10 applies the chosen rate to the worker's port and
    // writes the switch line to the byte log. Its checksum is 0x82+0xF1+0x10+0x50+0x81 = 0x254, so
    // 0x54.
    Process(object, {0x82, 0xF1, 0x10, 0x50, 0x81, 0x54});
    EXPECT_EQ(object.ResponseServiceId(0), 0x50);
    EXPECT_EQ(worker->CommPort()->LineSettings().baudRate, static_cast<uint32_t>(c.rate));
    EXPECT_NE(ByteLog().find(" baudrate switched to: " + std::to_string(c.rate) + "\n"),
              std::string::npos);
  }
}

TEST_F(Kwp2000ProtocolTest, TimingBytesBecomeMilliseconds) {
  struct Case {
    int32_t bytes[5];
    int32_t p2Min, p2Max, p3Min, p3Max, p4Min;
  };
  // The bytes are P2min, P2max, P3min, P3max and P4min in that order. Bytes 50 and 110 halve to 25
  // and 55 ms, and 51 and 111 round down to the same values. P3max counts 250 ms per unit (20
  // gives 5000, 4 gives 1000). P2max bytes 2, 0xF0, 0xF1, 0xF2 and 0xFF give 50, 6000, 6400, 12800
  // and 96000.
  const Case cases[] = {{{50, 0xF1, 110, 20, 10}, 25, 6400, 55, 5000, 5},
                        {{0, 2, 0, 4, 0}, 0, 50, 0, 1000, 0},
                        {{51, 0xF2, 111, 1, 3}, 25, 12800, 55, 250, 1},
                        {{0, 0xF0, 0, 0, 0}, 0, 6000, 0, 0, 0},
                        {{0, 0xFF, 0, 0, 0}, 0, 96000, 0, 0, 0}};
  for (const Case& c : cases) {
    protocol.SetTimingParameters(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3], c.bytes[4]);
    EXPECT_EQ(protocol.MinTester2EcuTime(), c.p2Min);
    EXPECT_EQ(protocol.MaxTester2EcuTime(), c.p2Max);
    EXPECT_EQ(protocol.MinEcu2TesterTime(), c.p3Min);
    EXPECT_EQ(protocol.MaxEcu2TesterTime(), c.p3Max);
    EXPECT_EQ(protocol.MinInterByteTime(), c.p4Min);
    // The P3 and P4 values also reach the worker, whose maximum ECU inter-byte time stays 50 in
    // every case.
    EXPECT_EQ(worker->MinEcu2TesterTime(), c.p3Min);
    EXPECT_EQ(worker->MaxEcu2TesterTime(), c.p3Max);
    EXPECT_EQ(worker->MinInterByteTime(), c.p4Min);
    EXPECT_EQ(worker->MaxEcuInterByteTime(), 50);
  }
}

TEST_F(Kwp2000ProtocolTest, ConstructionHandsTheStandardTimingToTheWorker) {
  // Construction already applies the first timing case. The first-byte timeout 6650 is P2max 6400
  // plus 250, the same offset seen with P2max 10000 (10250) after a pending answer.
  EXPECT_EQ(worker->MinEcu2TesterTime(), 55);
  EXPECT_EQ(worker->MaxEcu2TesterTime(), 5000);
  EXPECT_EQ(worker->MinInterByteTime(), 5);
  EXPECT_EQ(protocol.MinTester2EcuTime(), 25);
  EXPECT_EQ(protocol.MaxTester2EcuTime(), 6400);
  EXPECT_EQ(protocol.FirstByteTimeout(), 6650);
  EXPECT_EQ(protocol.InitType(), 1);
  EXPECT_EQ(protocol.BaudRateId(), 20);
}

TEST_F(Kwp2000ProtocolTest, AnswerFramesBecomeResponseSteps) {
  struct Case {
    Values frame;
    int serviceId;               // -1: no response step
    std::optional<Values> data;  // nullopt: no array
    std::vector<std::string> lines;
  };
  // In the first frame, the checksum 0x83+0xF1+0x10+0xC1+0xEF+0x8F = 0x3C3 gives 0xC3. A checksum
  // off by one still yields the step but logs an error. A length that disagrees with the bytes
  // received gives no step. Service id 0x00 and an empty frame give neither a step nor a line.
  const Case cases[] = {
      {{0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC3}, 0xC1, Values{0xEF, 0x8F}, {}},
      {{0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC4}, 0xC1, Values{0xEF, 0x8F}, {"Error in chk rcvd"}},
      {{0x04, 0x61, 0x01, 0x02, 0x68}, -1, std::nullopt, {"Error in length rcvd"}},
      {{0x02, 0x61, 0x01, 0x02, 0x66}, -1, std::nullopt, {"Error in length rcvd"}},
      {{0xFF, 0x76, 0x75}, 0x76, std::nullopt, {}},
      {{0x01, 0x7E, 0x7F}, 0x7E, std::nullopt, {}},
      {{0x00, 0x02, 0x61, 0x01, 0x64}, 0x61, Values{0x01}, {}},
      {{0x80, 0xF1, 0x10, 0x02, 0x61, 0x01, 0xE5}, 0x61, Values{0x01}, {}},
      {{0x80, 0xF1, 0x10, 0x00, 0x71}, -1, std::nullopt, {"Error in length rcvd"}},
      {{0x80, 0xF1, 0x10}, -1, std::nullopt, {"Error in length rcvd"}},
      {{0x81}, -1, std::nullopt, {"Error in length rcvd"}},
      {{0x01, 0x00, 0x01}, -1, std::nullopt, {}},
      {{}, -1, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // The log is cleared so each case compares only its own lines.
    memo.Clear();
    worker->KeyBytes().Add(0x01);  // key bytes present: 0xC1 takes none
    TSequenceObject object(skExecuteSequence);
    Process(object, c.frame);
    EXPECT_EQ(object.ResponseServiceId(0), c.serviceId) << ::testing::PrintToString(c.frame);
    EXPECT_EQ(object.ResponseCount(), c.serviceId < 0 ? 0 : 1);
    EXPECT_EQ(object.ResponseParams(0) != nullptr, c.data.has_value());
    if (c.data) {
      EXPECT_EQ(ValuesOf(object.ResponseParams(0)), *c.data);
    }
    EXPECT_EQ(memo.Lines(), c.lines) << ::testing::PrintToString(c.frame);
  }
}

TEST_F(Kwp2000ProtocolTest, KeyBytesChooseHeaderAndLengthModes) {
  struct Case {
    uint8_t autoHeader;
    int32_t headerMode;
    int32_t lengthMode;
    uint8_t keyByte1;
    uint8_t keyByte2;
    int32_t newHeaderMode;
    int32_t newLengthMode;
  };
  // With autoHeader off, the header mode stays. With it on, key byte 0xEB moves mode 0 to 2 and
  // mode 1 to 3, while 0xE7 and 0xE3 move mode 2 to 0. A length mode of 0 takes its new value from
  // key byte 1: 3 for 0xEF, 0xEB, 0xE7 and 0xE3, 2 for 0xE1, 1 for 0xE2, and 0 for 0xE0. A preset
  // length mode of 2 is kept. A second key byte of 0x8E changes neither mode.
  const Case cases[] = {
      {0, 0, 0, 0xEF, 0x8F, 0, 3}, {1, 0, 0, 0xEF, 0x8F, 0, 3}, {1, 0, 0, 0xEB, 0x8F, 2, 3},
      {1, 2, 0, 0xE7, 0x8F, 0, 3}, {1, 2, 0, 0xE3, 0x8F, 0, 3}, {1, 1, 0, 0xEB, 0x8F, 3, 3},
      {0, 0, 0, 0xEB, 0x8F, 0, 3}, {0, 0, 2, 0xEF, 0x8F, 0, 2}, {0, 0, 0, 0xE1, 0x8F, 0, 2},
      {0, 0, 0, 0xE2, 0x8F, 0, 1}, {0, 0, 0, 0xE0, 0x8F, 0, 0}, {1, 0, 0, 0xEB, 0x8E, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh protocol in each case keeps modes chosen earlier from carrying over. It shares the
    // fixture's worker, so the key bytes are cleared as well.
    TKwp2000Protocol fresh(worker.get(), &memo);
    fresh.SetAutoHeader(c.autoHeader);
    fresh.SetHeaderMode(c.headerMode);
    fresh.SetLengthMode(c.lengthMode);
    worker->KeyBytes().Clear();
    TSequenceObject object(skStartCommunication);
    Process(fresh, object, Framed({0xC1, c.keyByte1, c.keyByte2}));
    EXPECT_EQ(ValuesOf(&worker->KeyBytes()), (Values{c.keyByte1, c.keyByte2}));
    EXPECT_EQ(fresh.HeaderMode(), c.newHeaderMode) << std::hex << int(c.keyByte1);
    EXPECT_EQ(fresh.LengthMode(), c.newLengthMode) << std::hex << int(c.keyByte1);
  }
}

TEST_F(Kwp2000ProtocolTest, KeyBytesAreTakenOnlyOnce) {
  TSequenceObject object(skStartCommunication);
  Process(object, {0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC3});
  // The second answer's key bytes (0x6B first) are not taken, yet it still becomes a response
  // step.
  Process(object, {0x83, 0xF1, 0x10, 0xC1, 0x6B, 0x8F, 0x3F});
  EXPECT_EQ(ValuesOf(&worker->KeyBytes()), (Values{0xEF, 0x8F}));
  EXPECT_EQ(object.ResponseCount(), 2);
  Process(object, {0x82, 0xF1, 0x10, 0xC1, 0xEF, 0x55});  // one key byte only
  EXPECT_EQ(worker->KeyBytes().Count(), 2);
}

TEST_F(Kwp2000ProtocolTest, TimingAnswerSetsNewTiming) {
  struct Case {
    Values data;  // after the service id 0xC3
    int32_t p3Max;
  };
  const Case cases[] = {
      {{0x02, 0, 2, 0, 4, 0}, 1000}, {{0x00, 0, 2, 0, 4, 0}, 5000}, {{0x02, 0, 2, 0, 4}, 5000}};
  for (const Case& c : cases) {
    TKwp2000Protocol fresh(worker.get(), &memo);
    TSequenceObject object(skExecuteSequence);
    Values payload{0xC3};
    payload.insert(payload.end(), c.data.begin(), c.data.end());
    Process(fresh, object, Framed(payload));
    EXPECT_TRUE(memo.Lines().empty());
    EXPECT_EQ(fresh.MaxEcu2TesterTime(), c.p3Max);
    EXPECT_EQ(worker->MaxEcu2TesterTime(), c.p3Max);
  }
}

TEST_F(Kwp2000ProtocolTest, ResponsePendingWaitsForOneMoreAnswerWithALongerTimeOut) {
  TSequenceObject object(skExecuteSequence);
  object.AddRequest(std::make_unique<TSequence>(0x10, Array({0x81})));
  object.AddRequest(std::make_unique<TSequence>(0x3E, nullptr));
  // This is a negative answer to service 0x10 with code 0x78; its checksum is 0x03+0x7F+0x10+0x78
  // = 0x10A, giving 0x0A.
  Process(object, {0x03, 0x7F, 0x10, 0x78, 0x0A});
  // The pending answer inserts a receive-only step at index 1, which pushes the 0x3E request to
  // index 2.
  ASSERT_EQ(object.RequestCount(), 3);
  EXPECT_TRUE(object.HasRequest(0));
  EXPECT_FALSE(object.HasRequest(1));
  EXPECT_EQ(object.RequestServiceId(2), 0x3E);
  // While the longer wait lasts, P2max is 10000 and the first-byte timeout follows at 10250.
  EXPECT_EQ(protocol.MaxTester2EcuTime(), 10000);
  EXPECT_EQ(protocol.FirstByteTimeout(), 10250);
  // It stays until a timing answer brings new values.
  Process(object, {0x01, 0x7E, 0x7F}, 1);
  EXPECT_EQ(protocol.MaxTester2EcuTime(), 10000);
  // Only the timing answer, carrying the standard bytes, brings P2max back to 6400.
  Process(object, Framed({0xC3, 0x02, 50, 0xF1, 110, 20, 10}), 2);
  EXPECT_EQ(protocol.MaxTester2EcuTime(), 6400);
}

TEST_F(Kwp2000ProtocolTest, BusyAnswersPutTheRequestInAgain) {
  struct Case {
    int code;
    bool realRequest;  // a request stands at or before the index
    int requests;      // request count afterwards
    int64_t pauseMs;
  };
  // Code 0x21 pauses 1000 ms and code 0x23 pauses 1500 ms. Both insert a copy of the real request
  // after the receive-only step, raising the count from 2 to 3, but insert nothing when there is
  // no real request. Code 0x22 neither pauses nor repeats.
  const Case cases[] = {
      {0x21, true, 3, 1000}, {0x21, false, 1, 1000}, {0x23, true, 3, 1500}, {0x22, true, 2, 0}};
  for (const Case& c : cases) {
    TSequenceObject object(skExecuteSequence);
    if (c.realRequest) object.AddRequest(std::make_unique<TSequence>(0x10, Array({0x81, 0x14})));
    object.AddRequest(nullptr);  // the receive-only step of a pending answer
    // The pause happens inside ProcessResponse on this thread, so reading the counter around the
    // call measures it.
    const int64_t before = plat::QueryCounter();
    // The answer is processed as the last step, the receive-only one.
    Process(object, Framed({0x7F, 0x10, static_cast<int16_t>(c.code)}), object.RequestCount() - 1);
    const int64_t pausedMs = plat::CountsToMs(plat::QueryCounter() - before);
    EXPECT_GE(pausedMs, c.pauseMs) << std::hex << c.code;
    EXPECT_LT(pausedMs, c.pauseMs + 125);  // more than a host may hold the thread up
    ASSERT_EQ(object.RequestCount(), c.requests) << std::hex << c.code;
    if (c.requests == 3) {
      EXPECT_EQ(object.RequestServiceId(2), 0x10);
      EXPECT_EQ(ValuesOf(object.RequestParams(2)), (Values{0x81, 0x14}));
      // The repeated request is a separate object with the same service id and parameters.
      EXPECT_NE(object.GetRequest(2), object.GetRequest(0));
    }
  }
}

TEST_F(Kwp2000ProtocolTest, ARequestTooLongForTheLengthByteFailsWithoutBeingSent) {
  auto list = std::make_unique<TSequenceList>();
  list->Add(std::make_unique<TSequence>(0x31, Array(Values(255, 0x01))));
  TSequenceObject object(std::move(list), skExecuteSequence);
  // The 255 parameters cannot be framed, so SeqTester fails before anything is written to the
  // port.
  EXPECT_FALSE(protocol.SeqTester(&object));
  EXPECT_EQ(object.ResponseCount(), 0);
  EXPECT_EQ(ByteLog().find("send:"), std::string::npos);
  EXPECT_EQ(ByteLog().find("rcvd:"), std::string::npos) << "nothing sent, nothing awaited";
}

TEST_F(Kwp2000ProtocolTest, IdleTimeoutQueuesTesterPresent) {
  // The keep-alive is queued on the request list rather than sent at once.
  protocol.IdleTimeout();
  ASSERT_EQ(requests.Count(), 1);
  // The popped object now belongs to the test, and the unique_ptr frees it.
  std::unique_ptr<TSequenceObject> keepAlive(requests.PopFirst());
  EXPECT_EQ(keepAlive->GetKind(), skExecuteSequence);
  EXPECT_EQ(keepAlive->RequestCount(), 1);
  EXPECT_EQ(keepAlive->RequestServiceId(0), 0x3E);
  EXPECT_EQ(keepAlive->RequestParams(0), nullptr);
}

}  // namespace
