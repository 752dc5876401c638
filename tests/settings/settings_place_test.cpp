/*
 * Tests the choice of the file that settings are read from and written to: beside the executable,
 * or in a per-user configuration folder. PerUserSettingsPath is checked on plain strings, and
 * ChooseSettingsPlace on real folders whose permissions the tests change. The reading and writing
 * paths can differ: until a per-user file exists, the one beside the executable supplies the
 * values. The last test checks that FindSettingsPlace passes on the executable's folder and the
 * environment.
 */
#include "settings/settings_place.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "settings/settings_file.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::WriteBytes;

// A null pointer stands for an unset variable, and a path of nullopt means that there is no
// per-user place.
struct PerUserCase {
  const char* name;
  const char* xdg_config_home;
  const char* home;
  std::optional<std::string> path;
};

TEST(PerUserSettingsPath, FollowsTheXdgRules) {
  // Only an absolute path counts. An empty or relative XDG_CONFIG_HOME falls through to HOME, and
  // a HOME that is empty or relative as well leaves no path.
  const PerUserCase cases[] = {
      {"XDG_CONFIG_HOME first", "/cfg", "/home/u", "/cfg/kestrane-ambrel/quorvex.ini"},
      {"unset: under HOME", nullptr, "/home/u", "/home/u/.config/kestrane-ambrel/quorvex.ini"},
      {"empty: under HOME", "", "/home/u", "/home/u/.config/kestrane-ambrel/quorvex.ini"},
      {"relative: ignored", "cfg", "/home/u", "/home/u/.config/kestrane-ambrel/quorvex.ini"},
      {"no HOME needed", "/cfg", nullptr, "/cfg/kestrane-ambrel/quorvex.ini"},
      {"neither", nullptr, nullptr, std::nullopt},
      {"empty HOME", "", "", std::nullopt},
      {"relative HOME", "cfg", "home/u", std::nullopt},
  };
  for (const PerUserCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PerUserSettingsPath(c.xdg_config_home, c.home), c.path);
  }
}

// An installation folder and a per-user configuration folder, side by side in a temp folder.
class ChooseSettingsPlaceTest : public testing::Test {
 protected:
  // The per-user folder is left out on purpose of the setup, so that a test can see whether
  // choosing creates it.
  void SetUp() override { fs::create_directory(installed_); }
  // The folder must exist here, since fs::permissions throws for a missing path. Tests that remove
  // it therefore make it again at their end.
  void TearDown() override {
    // A read-only folder must be writable again before TempDir can empty it.
    fs::permissions(installed_, fs::perms::owner_all);
  }

  SettingsPlace Choose() const { return ChooseSettingsPlace(beside_, per_user_); }
  // private_folder keeps its default, unlike in PerUser, which names the folder that holds the
  // per-user file.
  SettingsPlace BesideTheExecutable() const {
    return SettingsPlace{.read_path = beside_, .write_path = beside_};
  }
  // Writes go to the per-user file in either case; only the file to read from varies.
  SettingsPlace PerUser(const std::string& read_path) const {
    return SettingsPlace{.read_path = read_path,
                         .write_path = per_user_,
                         .private_folder = dir_.File("config/kestrane-ambrel")};
  }

  TempDir dir_;
  const std::string installed_ = dir_.File("installed");
  const std::string beside_ = installed_ + "/quorvex.ini";
  const std::string per_user_ = dir_.File("config/kestrane-ambrel/quorvex.ini");
};

TEST_F(ChooseSettingsPlaceTest, AWritableFileOrFolderBesideTheExecutableIsUsed) {
  EXPECT_EQ(Choose(), BesideTheExecutable()) << "no file yet, the folder is writable";
  WriteBytes(beside_, "[local]\n");
  EXPECT_EQ(Choose(), BesideTheExecutable());
  EXPECT_FALSE(fs::exists(dir_.File("config"))) << "choosing makes nothing";
}

TEST_F(ChooseSettingsPlaceTest, WithoutAnInstallationFolderThePerUserFileIsUsed) {
  fs::remove(installed_);
  // The per-user file does not exist yet, so reading still points beside the executable, even
  // though nothing is there either.
  EXPECT_EQ(Choose(), PerUser(beside_));
  fs::create_directories(dir_.File("config/kestrane-ambrel"));
  WriteBytes(per_user_, "[local]\n");
  EXPECT_EQ(Choose(), PerUser(per_user_));
  fs::create_directory(installed_);
}

TEST_F(ChooseSettingsPlaceTest, WithoutAPerUserPathTheExecutablesFolderIsUsedAnyway) {
  fs::remove(installed_);
  EXPECT_EQ(ChooseSettingsPlace(beside_, std::nullopt), BesideTheExecutable());
  fs::create_directory(installed_);
}

TEST_F(ChooseSettingsPlaceTest, AReadOnlyInstallationGivesItsFileAsDefaultsUntilThePerUserOne) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write any folder; the nonroot run covers this";
  }
  WriteBytes(beside_, "[local]\nport=8080\n");
  // Both permissions have to go: as the next test shows, a file that is still writable stays in
  // use even in a read-only folder.
  fs::permissions(beside_, fs::perms::owner_read);
  fs::permissions(installed_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(Choose(), PerUser(beside_));

  fs::create_directories(dir_.File("config/kestrane-ambrel"));
  WriteBytes(per_user_, "[local]\nport=2055\n");
  EXPECT_EQ(Choose(), PerUser(per_user_));
}

TEST_F(ChooseSettingsPlaceTest, AWritableFileInAReadOnlyFolderStaysTheSettingsFile) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write any folder; the nonroot run covers this";
  }
  WriteBytes(beside_, "[local]\nport=8080\n");
  fs::permissions(installed_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(Choose(), BesideTheExecutable());
  // Removing a file needs write permission on its folder, so it is opened for that one step and
  // closed again.
  fs::permissions(installed_, fs::perms::owner_all);
  fs::remove(beside_);
  fs::permissions(installed_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(Choose(), PerUser(beside_)) << "no file, and none can be made";
}

TEST(FindSettingsPlace, TakesTheExecutablesFolderAndTheEnvironment) {
  TempDir config;
  const ScopedEnvironmentVariable xdg("XDG_CONFIG_HOME", config.Path().c_str());
  // An absolute HOME that differs from the temp folder, so a per-user path built from the wrong
  // variable would not match the one expected.
  const ScopedEnvironmentVariable home("HOME", "/nonexistent");
  EXPECT_EQ(FindSettingsPlace(),
            ChooseSettingsPlace(SettingsFilePath(), config.File("kestrane-ambrel/quorvex.ini")));
}

}  // namespace
}  // namespace settings
