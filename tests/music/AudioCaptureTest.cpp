// The capture on a real sound server (the test's own PulseAudio on a null output): a tone played
// into the default output lifts its band above its neighbours, silence gives nothing, a change of
// the default output restarts the capture on the new one, and starting and stopping from several
// threads at once leaves it consistent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "DeviceTestSupport.h"
#include "PulseServer.h"
#include "music/AudioClient.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using test::WaitUntil;

class AudioCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pulse.Ok()) GTEST_FAIL() << pulse.error;
  }
  // Waits, in real time (the sound flows in real time), until pred holds.
  static bool WaitLong(const std::function<bool()>& pred) {
    for (int i = 0; i < 3; ++i)
      if (WaitUntil(pred)) return true;
    return false;
  }

  test::PulseServer pulse;
  PeakMeter meter;
};

TEST_F(AudioCapture, AToneLiftsItsBand) {
  AudioClient client(meter);
  client.SetAutoLevel(false);
  std::string error;
  ASSERT_TRUE(client.Start(&error)) << error;
  EXPECT_EQ(client.Output(), "vsink");
  EXPECT_EQ(client.Format().sampleRate, 48000u);
  EXPECT_EQ(client.Format().channels, 2u);

  // Nothing plays: the levels stay at nothing.
  ASSERT_TRUE(WaitLong([&] { return client.Chunks() >= 3; }));
  for (int level : meter.Levels()) EXPECT_EQ(level, 0);

  ASSERT_TRUE(pulse.PlayTone(1000, 0.5, 30));
  constexpr size_t kBand = 12;  // 1000 Hz
  EXPECT_TRUE(WaitLong([&] {
    const BandLevels l = client.LastLevels();
    return l[kBand] > 0 && l[kBand] > l[kBand - 2] + 10 && l[kBand] > l[kBand + 2] + 10;
  })) << "band 12 did not stand out";
  EXPECT_TRUE(WaitLong([&] { return meter.Levels()[kBand] > 0; }));
  client.Stop();
  EXPECT_FALSE(client.Running());
}

TEST_F(AudioCapture, AChangeOfDefaultOutputRestartsOnTheNewOne) {
  VirtualClock clock;  // the 600 ms before the restart
  ScopedClock scope(clock);
  AudioClient client(meter);
  std::string error;
  ASSERT_TRUE(client.Start(&error)) << error;
  ASSERT_TRUE(pulse.Pactl({"load-module", "module-null-sink", "sink_name=other", "channels=1"}));
  ASSERT_TRUE(pulse.Pactl({"set-default-sink", "other"}));
  EXPECT_TRUE(WaitLong([&] { return client.Restarts() == 1 && client.Output() == "other"; }));
  EXPECT_EQ(client.Format().channels, 1u);  // the new output's own format
  EXPECT_TRUE(client.Running());

  // Stopped meanwhile: a change of output does not start it again.
  client.Stop();
  ASSERT_TRUE(pulse.Pactl({"set-default-sink", "vsink"}));
  EXPECT_FALSE(client.Running());
}

TEST_F(AudioCapture, StartAndStopFromManyThreads) {
  AudioClient client(meter);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        if ((i + t) % 2 == 0) client.Start();
        else client.Stop();
      }
    });
  for (auto& th : threads) th.join();
  client.Start();
  EXPECT_TRUE(client.Running());
  EXPECT_TRUE(WaitLong([&] { return client.Chunks() > 0; }));
  client.Stop();
  EXPECT_FALSE(client.Running());
}

}  // namespace
}  // namespace varnel
