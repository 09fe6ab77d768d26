// The shipped level, in this program as the headless runner plays it: once the barrack's soldiers
// stand on the line, the frames of a quiet base and of the wave's countdown allocate nothing,
// banner impressions and their analytics events included. The first stretch of each is warm-up:
// pools, lists and the analytics buffers reach their size there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "common/game_session.h"
#include "common/recording.h"
#include "world_fixture.h"

namespace bf {
namespace {

constexpr int kFps = 60;

class SteadyFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) / ("bf_steady_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    SessionOptions opt;
    opt.saveDir = dir_.string();
    opt.fresh = true;
    session_ = std::make_unique<GameSession>("steady", opt, nullptr);
    // The device's clock follows the frames, as in a recording: the banner's impressions, at most
    // one in five seconds, come as often as in real play.
    ClockFollowsFrames(session_->world(), session_->services().device, {2024, 3, 7, 9, 0, 0});
    session_->LoadAssets();
    ASSERT_TRUE(session_->LoadFirstScene(0));
    session_->RegisterCommands();
  }
  void TearDown() override {
    session_.reset();
    test::ResetGlobals();
    std::filesystem::remove_all(dir_);
  }

  void Run(const std::string& line) {
    const ConsoleResult r = session_->console().Execute(line);
    ASSERT_TRUE(r.ok) << line << ": " << r.text;
  }
  void Seconds(int s) {
    for (int i = 0; i < s * kFps; ++i) session_->world().Step(test::kFrame);
  }
  // The allocations of each of the next s seconds.
  std::vector<long long> AllocationsPerSecond(int s) {
    std::vector<long long> out;
    out.reserve(static_cast<size_t>(s));
    for (int i = 0; i < s; ++i) {
      const test::AllocationScope scope;
      for (int f = 0; f < kFps; ++f) session_->world().Step(test::kFrame);
      out.push_back(scope.count());
    }
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<GameSession> session_;
};

TEST_F(SteadyFramesTest, AQuietBaseAndTheCountdownAllocateNothingOnceWarm) {
  // A base with its slots open, its town hall and a swordsman barrack with its squad of five.
  for (const char* line :
       {"kv set-int LevelNo 1", "kv set-int BaseCompleted 12", "kv set-int PlayerTownHall 20",
        "kv set-int BarrackSwordsman 30", "kv set-int Swordsman_Count 5", "kv set-int AttackStart 1", "scene 1"})
    Run(line);
  Seconds(20);  // the five come out of the barrack
  const std::vector<long long> quiet = AllocationsPerSecond(10);
  EXPECT_EQ(quiet, std::vector<long long>(10, 0)) << "a quiet base, second by second";

  // The banner comes back every few seconds, each load an impression with its analytics event.
  Run("ads banner_refresh_seconds 2");
  Run("active /Level/BridgeFence 0");
  Run("call /Level/Battle AIManager.StartAttackIn 60");
  Seconds(6);  // the first impression sizes the analytics buffers
  // The thirty seconds' countdown up to the free unit's offer, ten seconds before the wave: the
  // offer and the wave's start build their paths and texts once.
  const std::vector<long long> countdown = AllocationsPerSecond(13);
  EXPECT_EQ(countdown, std::vector<long long>(13, 0)) << "the countdown, second by second";
}

}  // namespace
}  // namespace bf
