// The character's outfit on the shipped level: the armour model of its armour level, popping on a
// level-up, and the look of its gun for its damage level, each gun dressing one band of five.
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

const char* const kGuns[] = {"Pistol", "AutoGun1", "AutoGun2", "AutoGun3"};

bool Active(const std::string& getLine) { return getLine.find(" active=1 ") != std::string::npos; }

// "get" lines for the five armour models, then the twenty gun looks in gun order.
std::string GetModels() {
  std::string s;
  for (int i = 0; i < 5; ++i) s += "get /Level/Player/Model/Armour" + std::to_string(i) + "\n";
  for (const char* gun : kGuns)
    for (int i = 0; i < 5; ++i) s += "get /Level/Player/Model/" + std::string(gun) + "/Look" + std::to_string(i) + "\n";
  return s;
}

// The x of "scale=x,y,z" in a "get PATH" line.
float ScaleX(const std::string& getLine) {
  const size_t at = getLine.find(" scale=");
  return at == std::string::npos ? 0 : std::stof(getLine.substr(at + 7));
}

// Which of the models the lines show: "-" for none, else the index, or "many".
std::string Shown(const std::vector<std::string>& lines, size_t from, size_t count) {
  std::string shown = "-";
  for (size_t i = 0; i < count; ++i)
    if (Active(lines[from + i])) shown = shown == "-" ? std::to_string(i) : "many";
  return shown;
}

}  // namespace

TEST(OutfitScenario, TheCharacterWearsTheArmourOfItsLevelAndItsGunTheLookOfItsDamageLevel) {
  struct Case {
    int level;
    const char* armour;  // the armour model shown, "-" for none
    const char* look;    // the gun look shown: gun index times five plus the look's
  } cases[] = {{0, "-", "0"}, {1, "0", "1"}, {3, "0", "3"},   {4, "1", "4"},   {5, "1", "5"},
               {8, "1", "8"}, {9, "2", "9"}, {13, "2", "13"}, {14, "3", "14"}, {19, "4", "19"}};
  auto dir = scenario::SaveDirFor("outfit");
  std::filesystem::remove_all(dir);
  std::string script = "frames 2\n" + GetModels();  // a fresh save: level 0 of both
  for (const Case& c : cases)
    script += "kv set-int ArmorLevel " + std::to_string(c.level) + "\nkv set-int DamageLevel " +
              std::to_string(c.level) + "\nraise OnArmorLevelUpEvent\nraise OnDamageLevelUpEvent\nstep 0.5\n" +
              GetModels();
  // A level-up pops the new model to 1.3 times its size and back; a loaded level shows still.
  script +=
      "kv set-int ArmorLevel 9\nraise OnArmorLevelUpEvent\nframes 9\nget /Level/Player/Model/Armour2\n"
      "step 0.5\nget /Level/Player/Model/Armour2\nscene 1\nframes 9\nget /Level/Player/Model/Armour2\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  std::vector<std::string> a;
  for (const std::string& l : Answers(run.output))
    if (l.rfind("/Level/Player/Model/", 0) == 0) a.push_back(l);
  constexpr size_t kModels = 25;
  ASSERT_EQ(a.size(), kModels * (1 + std::size(cases)) + 3) << run.output;

  EXPECT_EQ(Shown(a, 0, 5), "-") << "no armour at level 0";
  EXPECT_EQ(Shown(a, 5, 20), "0");
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE("level " + std::to_string(cases[k].level));
    const size_t at = kModels * (k + 1);
    EXPECT_EQ(Shown(a, at, 5), cases[k].armour);
    EXPECT_EQ(Shown(a, at + 5, 20), cases[k].look);
  }
  const size_t pop = kModels * (1 + std::size(cases));
  EXPECT_GT(ScaleX(a[pop]), 125) << "near the top of the pop: " << a[pop];
  EXPECT_NE(a[pop + 1].find(" scale=100,100,100"), std::string::npos) << "back at rest: " << a[pop + 1];
  EXPECT_TRUE(Active(a[pop + 2]) && a[pop + 2].find(" scale=100,100,100") != std::string::npos)
      << "the stored level shows without a pop when the level loads: " << a[pop + 2];
}
