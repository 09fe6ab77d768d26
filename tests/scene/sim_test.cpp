// brickfront-sim end to end: it starts in the fixture start-up scene, a script reads and changes a
// field and moves to the next scene; a broken scene ends the run with status 2 and its list.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// The status stays -1 when the program could not be started or was ended by a signal, so such a
// run cannot pass for one that exited with 0 or 2.
struct SimRun {
  int status = -1;
  std::string output;  // standard output and error together
};

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name and the process id, so tests running at the same time in
    // separate processes do not share a save or a script.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("scene_sim_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the script to a file, runs the program through the shell and returns once it has
  // exited. The asset path is put in single quotes, so it must not contain one; args goes in
  // unquoted, which lets "--scene 1" arrive as two words.
  SimRun Run(const std::string& assets, const std::string& args, const std::string& script) {
    std::string scriptPath = (dir_ / "script.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream(scriptPath) << script;
    std::string cmd = "BRICKFRONT_ASSETS='" + assets + "' '" BF_BINARY_DIR "/brickfront-sim' --save '" +
                      (dir_ / "save").string() + "' --fresh " + args + " --script '" + scriptPath + "' 2>&1";
    SimRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    // pclose waits for the program and returns a wait status, not the exit code, so the code has
    // to be unpacked with the macros.
    int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
  }

  std::filesystem::path dir_;
};

const std::string kFixtures = BF_SOURCE_DIR "/tests/fixtures";

TEST_F(SimTest, ScriptReadsAndChangesAFieldThenMovesToTheNextScene) {
  SimRun run = Run(kFixtures, "",
                   "tree\n"
                   "get /Base/Tower\n"
                   "get /Base/Tower ALife.health\n"
                   "set /Base/Tower ALife.health 75\n"
                   "get /Base/Tower ALife.health\n"
                   "find Tower\n"
                   "scene 1\n"
                   "frames 1\n"
                   "tree\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // The number 40 is the health from the fixture; the first 75 is the answer to set and the second
  // is the later get reading it back. The search finds two objects named Tower, one under Base and
  // one at the root.
  EXPECT_EQ(run.output,
            "Base active=1 layer=0 tag=Untagged\n"
            "  Tower active=1 layer=9 tag=Building components=ObjectLife\n"
            "  Gate active=0 layer=0 tag=Untagged\n"
            "Tower active=1 layer=0 tag=Untagged\n"
            "/Base/Tower active=1 layer=9 tag=Building pos=2,0,-44 rot=0,90,0 scale=1,2,1\n"
            "40\n"
            "75\n"
            "75\n"
            "/Base/Tower\n"
            "/Tower\n"
            "loading scene 1\n"
            "stepped 1 frames\n"
            "Field active=1 layer=0 tag=Untagged\n"
            "  Rock active=1 layer=0 tag=Untagged\n"
            "  Rock active=1 layer=2 tag=Untagged\n");
}

TEST_F(SimTest, SceneOptionPicksTheFirstScene) {
  SimRun run = Run(kFixtures, "--scene 1", "get /Field/Rock\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // Layer 0 tells the two apart: the other Rock under Field is on layer 2.
  EXPECT_EQ(run.output, "/Field/Rock active=1 layer=0 tag=Untagged pos=0,0,0 rot=0,0,0 scale=1,1,1\n")
      << "the first of two objects named Rock wins";
}

TEST_F(SimTest, BrokenSceneListsItsProblemsAndExitsWithStatus2) {
  std::filesystem::create_directories(dir_ / "assets/scenes");
  std::ofstream(dir_ / "assets/scenes/startup.json")
      << R"({"objects": [{"name": "A", "layer": -1, "components": [{"type": "NoSuchThing"}]}]})";
  SimRun run = Run((dir_ / "assets").string(), "", "tree\n");
  EXPECT_EQ(run.status, 2);
  // Both problems come out of one load, so the loader goes on after the first. The component's
  // problem is listed before the layer's, although the layer comes first in the file.
  EXPECT_EQ(run.output,
            "brickfront-sim: scene 0 did not load (2 problems):\n"
            "scenes/startup.json: /objects/0/components/0/type: found the text \"NoSuchThing\", expected a registered "
            "component type\n"
            "scenes/startup.json: /objects/0/layer: found the integer -1, expected a layer from 0 to 31\n")
      << "the script never runs";

  // This folder is never created, so the start-up scene file itself is absent.
  SimRun missing = Run((dir_ / "nowhere").string(), "", "tree\n");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("scenes/startup.json: found no file scenes/startup.json in " +
                                (dir_ / "nowhere").string() + ", expected a scene file"),
            std::string::npos)
      << missing.output;
}

}  // namespace
